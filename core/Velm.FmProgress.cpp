// The progress window's layout, painting and the showing of a posted drawer.
#include "core/Velm.FmProgress.h"

#include "core/SysUtils.h"
#include "core/Velm.Fonts.h"
#include "core/Variant.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace kv {

namespace {

constexpr int InitialAlpha = 160;
const QString TimeCaption = QStringLiteral("时间：");

// The time still needed when elapsedMs gave percent (1..100) of the work.
uint32_t RemainingMs(uint32_t elapsedMs, int percent) {
    int64_t total = (int64_t(elapsedMs) * 100 + percent / 2) / percent;
    return uint32_t(std::clamp<int64_t>(total - elapsedMs, 0, std::numeric_limits<uint32_t>::max()));
}

} // namespace

TFmProgress::TFmProgress(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(373, 120);
    QFont font = ProgramFont(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);

    LTaskName = new QLabel(this);
    LTaskName->setGeometry(33, 16, 306, 16);
    Image1 = new QLabel(this);
    Image1->setGeometry(32, 36, 306, 24);
    LTime = new QLabel(TimeCaption, this);
    LTime->setGeometry(33, 79, 226, 16);
    Estop = new QToolButton(this);
    Estop->setGeometry(263, 80, 77, 27);
    Estop->setAutoRaise(true);
    Estop->setText(QStringLiteral("中止(&T)"));
    Estop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    Estop->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QPalette red = Estop->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    Estop->setPalette(red);
    connect(Estop, &QToolButton::clicked, this, [this] { FStoped = true; });

    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 13, 13);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetAlphaBlendValue(InitialAlpha);
}

int TFmProgress::AlphaBlendValue() const {
    return qRound(windowOpacity() * 255);
}

void TFmProgress::SetAlphaBlendValue(int value) {
    setWindowOpacity(std::clamp(value, 0, 255) / 255.0);
}

bool TFmProgress::event(QEvent* e) {
    if (e->type() != WM_SHOWPROGRESS) return QDialog::event(e);
    if (bViewed) ShowDrawer();
    return true;
}

void TFmProgress::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(0xE0, 0xE0, 0xE0));
    canvas.fillRect(rect(), gradient);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(palette().color(QPalette::Highlight));
    canvas.drawRoundedRect(QRect(0, 0, width() - 2, height() - 2), 13.5, 13.5);
}

void TFmProgress::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    QWidget* active = QApplication::activeWindow();
    FActiveBefore = active != this ? active : nullptr;
    QWidget* focus = QApplication::focusWidget();
    FFocusBefore = focus && focus->window() != this ? focus : nullptr;
    // The window system activates a window on request only: without it the keys, Alt+T too,
    // would go on reaching the window below.
    Estop->setFocus(Qt::ActiveWindowFocusReason);
    activateWindow();
}

void TFmProgress::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    // Another window that took the activation meanwhile keeps it.
    if (QWidget* active = QApplication::activeWindow(); active && active != this) return;
    QWidget* window = FFocusBefore && FFocusBefore->isVisible() ? FFocusBefore->window() : FActiveBefore.data();
    if (!window || !window->isVisible()) return;
    // An inactive window's control takes the focus when the window is activated.
    if (FFocusBefore && FFocusBefore->isEnabled() && FFocusBefore->window() == window && !window->focusWidget())
        FFocusBefore->setFocus(Qt::ActiveWindowFocusReason);
    window->activateWindow();
}

void TFmProgress::ShowDrawer() {
    QImage bitmap;
    ADrawer.DrawToBitmap(Image1->width(), Image1->height(), TProgressDrawer::dfFrame, bitmap);
    Image1->setPixmap(QPixmap::fromImage(bitmap));
    LTaskName->setText(ADrawer.TaskName);
    if (ADrawer.bMarquee) {
        SetAlphaBlendValue(InitialAlpha);
        LTime->clear();
    } else {
        int p = std::min(ADrawer.Percent, 100);
        SetAlphaBlendValue(InitialAlpha - MulDiv(std::max(p, 0) - 50, 120, 100));
        // Nothing is known about the remaining time before time has passed and the first
        // percent is done; the line then shows its caption, not an estimate of an earlier task.
        if (ADrawer.tickCnt != 0 && p > 0)
            LTime->setText(Format(u"估算剩余时间 %s ", {MSecToTimeText(RemainingMs(ADrawer.tickCnt, p))}));
        else
            LTime->setText(TimeCaption);
    }
    if (isVisible())
        raise();
    else
        show();
    repaint();
    ProcessOneMessage();
}

} // namespace kv
