// The window progress callback and the pool of idle progress windows.
#include "core/Velm.PTaskCB.Window.h"

#include "core/Velm.FmProgress.h"

#include <QApplication>

namespace kv {

namespace {

// Idle progress windows; the last one returned is taken first.
std::vector<QPointer<TFmProgress>>& Pool() {
    static std::vector<QPointer<TFmProgress>> pool;
    return pool;
}

TFmProgress* TakeWindow() {
    auto& pool = Pool();
    while (!pool.empty()) {
        QPointer<TFmProgress> window = pool.back();
        pool.pop_back();
        if (window) return window;
    }
    auto* window = new TFmProgress();
    // The pooled windows die with the application's main loop, before the application object.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] { window->deleteLater(); });
    return window;
}

} // namespace

TWindowPTaskCB::~TWindowPTaskCB() {
    if (fmp) EndDisplay();
}

TFmProgress* TWindowPTaskCB::Window() const {
    return fmp;
}

bool TWindowPTaskCB::QueryStoped() {
    return fmp && fmp->GetStoped();
}

void TWindowPTaskCB::BeginDisplay() {
    fmp = TakeWindow();
    // A running modal dialog refuses the input of every window outside it: the progress
    // window joins the dialog, so that its stop takes the user's clicks and keys.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != fmp->parentWidget())
        fmp->setParent(modal, fmp->windowFlags());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == fmp || !window->isVisible() || !window->isEnabled()) continue;
        WindowList.push_back({window, window->focusWidget()});
        window->setEnabled(false);
    }
    fmp->setEnabled(true); // a disabled dialog disables the windows it holds
}

void TWindowPTaskCB::TaskBegun() {
    if (!fmp) return;
    fmp->SetAlphaBlendValue(160);
    fmp->SetStoped(false);
}

void TWindowPTaskCB::Display(const TProgressDrawer& drawer) {
    if (fmp) {
        fmp->ADrawer = drawer;
        fmp->bViewed = true;
        QCoreApplication::postEvent(fmp, new QEvent(TFmProgress::WM_SHOWPROGRESS));
    }
    ProcessOneMessage();
}

void TWindowPTaskCB::EndDisplay() {
    for (const TDisabledWindow& disabled : WindowList) {
        if (!disabled.Window) continue;
        disabled.Window->setEnabled(true);
        // Given back without taking the focus from another window: an inactive window only
        // remembers it for its next activation.
        if (disabled.Focus && !disabled.Window->focusWidget()) disabled.Focus->setFocus(Qt::OtherFocusReason);
    }
    WindowList.clear();
    if (!fmp) return;
    fmp->bViewed = false;
    fmp->hide();
    // Idle, it belongs to no dialog: the pool keeps it beyond the dialog's life.
    if (fmp->parentWidget()) fmp->setParent(nullptr, fmp->windowFlags());
    Pool().emplace_back(fmp);
    fmp = nullptr;
}

} // namespace kv
