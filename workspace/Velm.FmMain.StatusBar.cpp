// The main window's status panels and the progress of its long operations.
#include "workspace/Velm.FmMain.StatusBar.h"

#include "core/Velm.Prog.h"
#include "workspace/uFrmTaskPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QStringList>

namespace kv {

namespace {

// Milliseconds since the first call, as the static clock starts then. Only the difference of two
// readings means anything, such as a task's age in ShowText.
qint64 TickCount() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A panel: its text, and an icon drawn IconLeft pixels right of its left edge.
class TStatusPanel : public QLabel {
public:
    using QLabel::QLabel;
    QImage Icon;
    int IconLeft = 0;

protected:
    // The label paints its text first and the icon goes over it, centred in height: a 16 pixel
    // icon in a panel 22 high starts at 3.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (Icon.isNull()) return;
        QPainter painter(this);
        painter.drawImage(QPoint(IconLeft, (height() - Icon.height()) / 2), Icon);
    }
};

} // namespace

TFmMainStatusBar::TFmMainStatusBar(QStatusBar* Bar, std::function<void()> TasksChanged,
                                   std::function<void(int)> DoubleClicked)
    : QObject(Bar), FTasksChanged(std::move(TasksChanged)), FDoubleClicked(std::move(DoubleClicked)) {
    // The element icons hold the book pictures; the rest are drawn.
    const std::unique_ptr<TImageList> icons =
        TImageListBuilder{QStringLiteral("KvUI.dll"), QStringLiteral("KVVICOS"), 16, 16, 0xFFFFFF}.Build();
    constexpr int BookIcon = 17, GreyBookIcon = 19;
    auto picture = [](QChar Mark, const QColor& Colour) {
        return VoucherPicture(Mark, Colour, 16).pixmap(16, 16).toImage();
    };
    // The position in this list is the number SetIcon takes, so pictures can be appended but not
    // reordered; the empty image at 1 keeps the grey book at 2.
    FImages = std::make_unique<TImageList>(16, 16);
    FImages->Add(icons->Image(BookIcon));     // 0 connected
    FImages->Add(QImage());                   // 1 unused
    FImages->Add(icons->Image(GreyBookIcon)); // 2 not logged in
    FImages->Add(picture(u'断', QColor(0xD0, 0x30, 0x30)));
    FImages->Add(picture(u'宽', QColor(0x30, 0x60, 0xC0)));
    FImages->Add(picture(u'宽', QColor(0x90, 0x90, 0x90)));

    const int widths[5] = {0, 100, 180, 36, 100};
    for (int i = 0; i < 5; ++i) {
        FPanels[i] = new TStatusPanel(Bar);
        if (i == 0)
            Bar->addWidget(FPanels[i], 1);
        else {
            FPanels[i]->setMinimumWidth(widths[i]);
            Bar->addPermanentWidget(FPanels[i]);
        }
    }
    FPanels[2]->setAlignment(Qt::AlignCenter);
    // The indent keeps the user's name clear of the 16 pixel icon at the left edge. Panel 3 is at
    // least 36 wide, so an icon starting at 10 leaves 10 on its other side.
    FPanels[1]->setIndent(16);
    static_cast<TStatusPanel*>(FPanels[3])->IconLeft = 10;
    for (int i : {1, 3, 4})
        FPanels[i]->installEventFilter(this);
}

TFmMainStatusBar::~TFmMainStatusBar() = default;

void TFmMainStatusBar::SetIcon(int Panel, int Index) {
    FPanelIcon[size_t(Panel)] = Index;
    auto* panel = static_cast<TStatusPanel*>(FPanels[size_t(Panel)]);
    panel->Icon = FImages->Image(Index);
    panel->update();
}

void TFmMainStatusBar::ShowHint(const QString& Tip) {
    const qsizetype bar = Tip.indexOf(QLatin1Char('|'));
    if (FTaskList.empty()) FPanels[0]->setText(bar < 0 ? Tip : Tip.mid(bar + 1));
}

// The double click is reported and then passed on, so the label still gets its event.
bool TFmMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick)
        for (int i : {1, 3, 4})
            if (watched == FPanels[i]) FDoubleClicked(i);
    return QObject::eventFilter(watched, event);
}

QString TFmMainStatusBar::TaskNames() const {
    QStringList names;
    for (const TTaskInfo& task : FTaskList)
        names << task.TaskName;
    return names.join(QLatin1Char('|'));
}

int TFmMainStatusBar::BeginStepTask(const QString& name, int stepCount) {
    FStoped = false;
    FTaskList.push_back({name, TickCount(), stepCount, 1});
    FTasksChanged();
    return 0;
}

// The end of an inner task counts as one step of the task around it: an outer task of 4 steps at
// step 1 moves to 2, from 25% to 50%. An extra call with no task running is ignored.
void TFmMainStatusBar::EndTask() {
    if (FTaskList.empty()) return;
    FTaskList.pop_back();
    if (!FTaskList.empty()) {
        FTaskList.back().StepIndex++;
    } else {
        FPanels[0]->clear();
    }
    FTasksChanged();
}

// The list must not be empty; the callers test that. Tasks A and B, info "x", 3500 ms, 40 percent
// and step 2 of 4 give "A|B x 3s 40% [50%]". The step share is the innermost task's and is left
// out for a task of one step. The events run at the end may begin or end tasks, so the reference
// to the task must not be used after them.
void TFmMainStatusBar::RepaintProgress(const QString& Info, uint32_t ElapsedMs, int Percent, bool Marquee) {
    const TTaskInfo& task = FTaskList.back();
    const int stepPercent = task.StepCount <= 0 ? 100 : task.StepIndex * 100 / task.StepCount;
    QString text = TaskNames();
    if (!Info.isEmpty()) text += QStringLiteral(" ") + Info;
    text += QStringLiteral(" %1s").arg(ElapsedMs / 1000);
    if (!Marquee) text += QStringLiteral(" %1%").arg(Percent);
    if (task.StepCount > 1) text += QStringLiteral(" [%1%]").arg(stepPercent);
    FPanels[0]->setText(text);
    // Keep the window painted and let a click on the stop button through.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

int TFmMainStatusBar::ShowPosition(const QString& text, uint32_t elapsedMs, int percent) {
    if (FTaskList.empty()) return 1;
    RepaintProgress(text, elapsedMs, percent, false);
    return 0;
}

int TFmMainStatusBar::ShowMarquee(const QString& text, uint32_t elapsedMs) {
    if (FTaskList.empty()) return 1;
    RepaintProgress(text, elapsedMs, 0, true);
    return 0;
}

int TFmMainStatusBar::ShowText(const QString& text) {
    if (FTaskList.empty()) return 1;
    return ShowMarquee(text, uint32_t(TickCount() - FTaskList.back().StartTick));
}

} // namespace kv
