// The wizard window.
#include "core/Velm.Wizard.Fm.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/velm.MsgBox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kv {

namespace {

const QString NextCaption = QStringLiteral("下一步(&N)");
const QString FinishCaption = QStringLiteral("完成(&F)");

// The welcome picture: a band that fades from the program's blue to white.
QPixmap WelcomePicture() {
    QPixmap picture(164, 280);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, 280);
    gradient.setColorAt(0, QColor(0x1F, 0x4E, 0x9A));
    gradient.setColorAt(1, QColor(0xE8, 0xF0, 0xFB));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 90));
    // Each ring moves 14 right and 22 up and loses 6 of its radius: the first has centre (40, 200)
    // and radius 60, the last (110, 90) and radius 30.
    for (int i = 0; i < 6; ++i) painter.drawEllipse(QPoint(40 + i * 14, 200 - i * 22), 60 - i * 6, 60 - i * 6);
    return picture;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QRect& geometry, int pixelSize, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    // The size is in pixels because the labels have fixed pixel rectangles; a point size would
    // grow with the screen's DPI and could overflow them.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

// CustomizeWindowHint with only the title hint leaves out the close button. A close request can
// still come from the system, which closeEvent handles.
TFmWizard::TFmWizard(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      NbWizard(new QStackedWidget(this)), BtBack(new QPushButton(QStringLiteral("< 上一步(&B)"), this)),
      BtNext(new QPushButton(NextCaption, this)), BtCancel(new QPushButton(QStringLiteral("取消"), this)) {
    setWindowTitle(QStringLiteral("向导"));
    setFixedSize(494, 332);
    NbWizard->setObjectName(QStringLiteral("NbWizard"));
    NbWizard->setGeometry(0, 0, 494, 280);

    auto* welcome = new QWidget(NbWizard);
    welcome->setObjectName(QStringLiteral("PageWelcome"));
    welcome->setAutoFillBackground(true);
    welcome->setBackgroundRole(QPalette::Base);
    auto* picture = new QLabel(welcome);
    picture->setGeometry(0, 0, 164, 280);
    picture->setPixmap(WelcomePicture());
    LTitleWelCome = NewLabel(welcome, QStringLiteral("LTitleWelCome"), QRect(180, 16, 300, 56), 19, true);
    LInfoWelCome = NewLabel(welcome, QStringLiteral("LInfoWelCome"), QRect(180, 84, 300, 140), 12, false);
    NewLabel(welcome, QStringLiteral("LContinue"), QRect(180, 248, 300, 20), 12, false)
        ->setText(QStringLiteral("要继续,请单击下一步"));
    // The welcome page becomes index 0 and the step page, added below, index 1. The other methods
    // test these numbers, so the order must stay.
    NbWizard->addWidget(welcome);

    auto* step = new QWidget(NbWizard);
    step->setObjectName(QStringLiteral("PageStep"));
    auto* titlePanel = new QWidget(step);
    titlePanel->setGeometry(0, 0, 494, 49);
    titlePanel->setAutoFillBackground(true);
    titlePanel->setBackgroundRole(QPalette::Base);
    LPageTitle = NewLabel(titlePanel, QStringLiteral("LPageTitle"), QRect(16, 16, 460, 24), 12, true);
    auto* titleLine = new QFrame(step);
    titleLine->setGeometry(0, 49, 494, 2);
    titleLine->setFrameShape(QFrame::HLine);
    titleLine->setFrameShadow(QFrame::Sunken);
    plContentStep = new QWidget(step);
    plContentStep->setObjectName(QStringLiteral("plContentStep"));
    plContentStep->setGeometry(0, 51, 494, 229);
    // This layout stays empty until ShowStep has the context put its panel here.
    auto* content = new QVBoxLayout(plContentStep);
    content->setContentsMargins(0, 0, 0, 0);
    NbWizard->addWidget(step);

    auto* line = new QFrame(this);
    line->setGeometry(0, 282, 494, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    BtBack->setObjectName(QStringLiteral("BtBack"));
    BtBack->setGeometry(214, 296, 85, 25);
    BtNext->setObjectName(QStringLiteral("BtNext"));
    BtNext->setGeometry(299, 296, 85, 25);
    BtNext->setDefault(true);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(398, 296, 85, 25);
    // A focused auto-default button takes over the Enter key. With this off for Back and Cancel,
    // Enter stays with Next.
    BtBack->setAutoDefault(false);
    BtCancel->setAutoDefault(false);
    connect(BtBack, &QPushButton::clicked, this, Guarded([this] { AcBackExecute(); }));
    connect(BtNext, &QPushButton::clicked, this, Guarded([this] { AcNextExecute(); }));
    connect(BtCancel, &QPushButton::clicked, this, Guarded([this] { AcCancelExecute(); }));

    NbWizard->setCurrentIndex(0);
    BtBack->hide();
    UpdateButtons();
}

// A lent panel is a child of this window and would be deleted with it while the context still
// points to it. The base destructor deletes the children after this body, so there is still time
// to return it.
TFmWizard::~TFmWizard() {
    DetachStep();
}

// A null context is accepted: the texts are then empty and UpdateButtons keeps Next disabled.
void TFmWizard::Init(IWizContext* context) {
    WizContext = context;
    const QString title = context ? context->Get_Title() : QString();
    setWindowTitle(title);
    LTitleWelCome->setText(Format(u"欢迎使用 %s 向导", {title}));
    LInfoWelCome->setText(context ? context->Get_WelcomeInfo() : QString());
    NbWizard->setCurrentIndex(0);
    BtBack->hide();
    BtNext->setText(NextCaption);
    UpdateButtons();
}

void TFmWizard::AcNextExecute() {
    // The disabled button alone is not enough, since the timer in AfterStep calls this method
    // directly.
    if (FWorking || FCancelled || !WizContext) return;
    if (NbWizard->currentIndex() == 0) {
        // Start comes before ShowStep because the context may choose its first step there; the
        // upgrade context moves from step 0 to step 1 and only then offers a proc.
        WizContext->Start();
        NbWizard->setCurrentIndex(1);
        BtBack->show();
        ShowStep();
        AfterStep(true);
        return;
    }
    if (WizContext->IsFinished()) {
        // A proc that raises keeps the window open on the step, so the user can try again or
        // cancel.
        if (NextProc && !RunProc(std::exchange(NextProc, {}))) {
            AfterStep(false);
            return;
        }
        // Cancel stays enabled while the proc runs, so it may have been confirmed meanwhile; the
        // dialog must then end as rejected, not accepted.
        if (FCancelled) {
            CloseCancelled();
            return;
        }
        DetachStep();
        accept();
        return;
    }
    if (!NextProc) return;
    // The result of RunProc becomes the permission for an automatic Next, so a proc that raised
    // cannot start itself again in a loop.
    AfterStep(RunProc(std::exchange(NextProc, {})));
}

void TFmWizard::AcBackExecute() {
    if (FWorking || FCancelled || NbWizard->currentIndex() != 1) return;
    if (PriorProc) {
        RunProc(std::exchange(PriorProc, {}));
        AfterStep(false); // Back never presses Next by itself
        return;
    }
    DetachStep();
    NbWizard->setCurrentIndex(0);
    BtBack->hide();
    BtNext->setText(NextCaption);
    // The pending proc belongs to the step just left. The next press of Next calls Start and asks
    // the context for a new one.
    NextProc = {};
    UpdateButtons();
}

void TFmWizard::AcCancelExecute() {
    if (FCancelled) return;
    const QString title = WizContext ? WizContext->Get_Title() : windowTitle();
    if (!TMsgBox{title, Format(u"确认取消本次 %s 操作?", {title})}.OkCancel()) return;
    if (WizContext) WizContext->Cancel();
    // Nothing resets this flag, so from here on Next, Back and further cancel requests do nothing.
    FCancelled = true;
    // When work is running, this call is nested in the event loop of that work, so the window must
    // stay until RunProc has returned.
    if (FWorking)
        UpdateButtons(); // the running work sees the stop and returns; the window closes then
    else
        CloseCancelled();
}

// Runs the proc synchronously under Guard, whose result tells whether it raised, so FWorking is
// cleared either way. The buttons are not refreshed afterwards: the callers do that through
// AfterStep or close the window.
bool TFmWizard::RunProc(TWizProc proc) {
    FWorking = true;
    UpdateButtons();
    const bool ran = Guard(proc, windowTitle());
    FWorking = false;
    return ran;
}

void TFmWizard::AfterStep(bool autoNext) {
    // Tested first, because ShowStep would attach a panel again just before the window closes.
    if (FCancelled) {
        CloseCancelled();
        return;
    }
    ShowStep();
    // The zero timer posts the press to the event loop, so the current handler returns first and
    // steps do not nest. In the upgrade, Next on the welcome page leads by itself to the check; at
    // step 2 IsAutoNext answers false and the user must press Finish.
    if (autoNext && WizContext->IsAutoNext())
        QTimer::singleShot(0, this, Guarded([this] { AcNextExecute(); }));
}

void TFmWizard::ShowStep() {
    LPageTitle->setText(WizContext->Get_StepTitle());
    WizContext->AttachStepUI(plContentStep);
    FStepAttached = true;
    // The procs are fetched anew each time, since the one that just ran may have changed the step.
    // After a failed upgrade check the answer is empty, which turns Next off.
    NextProc = WizContext->Get_NextProc();
    PriorProc = WizContext->Get_PriorProc();
    BtNext->setText(WizContext->IsFinished() ? FinishCaption : NextCaption);
    UpdateButtons();
}

void TFmWizard::UpdateButtons() {
    const bool onStep = NbWizard->currentIndex() == 1;
    const bool idle = !FWorking && !FCancelled;
    BtBack->setEnabled(idle && onStep);
    // On a step without a proc that is not finished, such as the upgrade after a failed check,
    // Next is off while Back and Cancel stay usable.
    BtNext->setEnabled(idle && WizContext && (!onStep || NextProc || WizContext->IsFinished()));
    BtCancel->setEnabled(!FCancelled);
}

void TFmWizard::CloseCancelled() {
    DetachStep();
    reject();
}

void TFmWizard::DetachStep() {
    // The flag makes repeated calls harmless: closing detaches the step, and the destructor then
    // finds nothing left to do.
    if (!FStepAttached || !WizContext) return;
    FStepAttached = false;
    WizContext->DetachStepUI();
}

void TFmWizard::keyPressEvent(QKeyEvent* event) {
    // QDialog itself would reject on Escape at once, without the question and without telling the
    // context to stop.
    if (event->key() == Qt::Key_Escape) {
        Guard([this] { AcCancelExecute(); }, windowTitle());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFmWizard::closeEvent(QCloseEvent* event) {
    event->ignore(); // only Cancel closes the window, after its question
    if (!FCancelled) Guard([this] { AcCancelExecute(); }, windowTitle());
}

TWizStepPages::TWizStepPages(QWidget* parent) : QTabWidget(parent) {}

TWizStepPages::~TWizStepPages() {
    DetachAll(); // a panel lent out is deleted with its sheet, not with the host
}

QWidget* TWizStepPages::AddPage(const QString& caption, const QString& panelName) {
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(sheet);
    panel->setObjectName(panelName);
    layout->addWidget(panel);
    addTab(sheet, caption);
    // The position in this list must equal the tab index, because DetachAll finds the home of
    // panel i with widget(i).
    FPanels.append(panel);
    return panel;
}

QWidget* TWizStepPages::Panel(int index) const {
    // An index out of range gives null rather than failing; Attach then lends nothing.
    return FPanels.value(index);
}

void TWizStepPages::Attach(QWidget* host, int index) {
    // Done before the index is checked, so at most one panel is ever out, and an unknown index
    // leaves all of them at home.
    DetachAll();
    QWidget* panel = Panel(index);
    if (!panel) return;
    ShowOnlyChild(host, panel);
    // Changing a widget's parent hides it, so it must be shown again explicitly.
    panel->show();
}

void TWizStepPages::DetachAll() {
    for (int i = 0; i < FPanels.size(); ++i) {
        QWidget* panel = FPanels[i];
        QWidget* sheet = widget(i);
        // Skips a panel that was destroyed, which its QPointer reports as null, one whose sheet is
        // gone, and one already at home.
        if (!panel || !sheet || panel->parentWidget() == sheet) continue;
        panel->setParent(sheet);
        // A new parent alone does not put the panel back under the sheet's layout, which sets its
        // size.
        sheet->layout()->addWidget(panel);
        panel->show();
    }
}

} // namespace kv
