// The month-settle wizard.
#include "reports/uFmMonthSettleWizard.h"

#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/velm.MsgBox.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.Func.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// Runs a modal three-page dialog that asks for the month and cut-off of a settlement, and starts
// the settlement from its answers. TKvEvent::MonthSettle creates the dialog, hands it the book,
// fills it through one of the two InitYMUI overloads and runs it. Next and Back move between the
// pages through GoTo, and VerfyInput guards the step to the last page. The day picker holds only a
// day, so InitYMUI keeps the time of day in FToTime and ToDate joins the two again. MonthSettle
// reads the results while the dialog still exists, then calls DoMonthSettle.
const QString NextCaption = u"下一步(&N)"_qs;

// The time of day is dropped, so two cut-offs on the same day give the same text.
QString ShortDateText(TDateTime Value) {
    return FormatDateTime(u"yyyy-mm-dd", Value);
}

// The band on the left of the first and the last page.
QFrame* SidePicture(QWidget* Parent) {
    auto* picture = new QFrame(Parent);
    picture->setFixedWidth(150);
    // A plain child widget does not paint its Window colour by itself; without this the band would
    // show the parent's background.
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, QColor(0x1F, 0x4E, 0x8C));
    picture->setPalette(palette);
    return picture;
}

QLineEdit* ReadOnlyEdit(QWidget* Parent) {
    auto* edit = new QLineEdit(Parent);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TFmMonthSettleWizard::TFmMonthSettleWizard(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(u"月度结帐向导"_qs);
    // CustomizeWindowHint turns off the default title bar buttons, so only the title is asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(ProgramFont(u"宋体"_qs));
    setFixedSize(446, 326);

    NbWizard = new QStackedWidget(this);

    PageFirst = new QWidget(NbWizard);
    {
        auto* welcome = new QLabel(u"欢迎使用“月度结帐”向导"_qs, PageFirst);
        QFont bold = welcome->font();
        bold.setBold(true);
        bold.setPixelSize(19);
        welcome->setFont(bold);
        welcome->setWordWrap(true);
        auto* label2 = new QLabel(u"该向导帮助你核定当期配件成本，减少数据核算的工作量"_qs, PageFirst);
        label2->setWordWrap(true);
        auto* text = new QVBoxLayout;
        text->addWidget(welcome);
        text->addSpacing(16);
        text->addWidget(label2);
        text->addStretch();
        text->addWidget(new QLabel(u"要继续,请单击下一步"_qs, PageFirst));
        // This layout installs itself on the page and takes ownership of the parentless text
        // layout through addLayout. The zero margins let the coloured band reach the page's edges.
        auto* row = new QHBoxLayout(PageFirst);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(SidePicture(PageFirst));
        row->addLayout(text);
    }

    PageMid = new QWidget(NbWizard);
    {
        auto* header = new QLabel(u"月结信息"_qs, PageMid);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        EPriorTitle = ReadOnlyEdit(PageMid);
        EPriorDateTime = ReadOnlyEdit(PageMid);
        auto* separator = new QFrame(PageMid);
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        // The items must stay in calendar order from January, because Month() and both InitYMUI
        // overloads convert between index and month by adding or subtracting 1.
        EMonth = new QComboBox(PageMid);
        EMonth->addItems({u"一月"_qs, u"二月"_qs, u"三月"_qs, u"四月"_qs, u"五月"_qs, u"六月"_qs, u"七月"_qs, u"八月"_qs,
                          u"九月"_qs, u"十月"_qs, u"十一月"_qs, u"十二月"_qs});
        UpDown1 = new QSpinBox(PageMid);
        // setValue clamps to this range, so a year outside 1700 to 9999 would be changed without
        // notice.
        UpDown1->setRange(1700, 9999);
        UpDown1->setGroupSeparatorShown(false);
        // Only the inner line edit becomes read-only: typing is blocked while the arrows still
        // step the year. Making the spin box itself read-only would stop the arrows too.
        UpDown1->findChild<QLineEdit*>()->setReadOnly(true);
        EFromDate = ReadOnlyEdit(PageMid);
        EToDate = new QDateEdit(PageMid);
        EToDate->setCalendarPopup(true);
        EToDate->setDisplayFormat(u"yyyy-MM-dd"_qs);
        EDescription = new QPlainTextEdit(PageMid);

        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(u"上次结帐月度"_qs, PageMid), 0, 0);
        grid->addWidget(EPriorTitle, 0, 1, 1, 3);
        grid->addWidget(new QLabel(u"上次结帐区间"_qs, PageMid), 1, 0);
        grid->addWidget(EPriorDateTime, 1, 1, 1, 3);
        grid->addWidget(separator, 2, 0, 1, 4);
        grid->addWidget(new QLabel(u"本次结帐月度"_qs, PageMid), 3, 0);
        grid->addWidget(EMonth, 3, 1);
        grid->addWidget(UpDown1, 3, 2);
        grid->addWidget(new QLabel(u"日期跨度"_qs, PageMid), 4, 0);
        grid->addWidget(EFromDate, 4, 1);
        grid->addWidget(new QLabel(u"->"_qs, PageMid), 4, 2, Qt::AlignCenter);
        grid->addWidget(EToDate, 4, 3);
        grid->addWidget(new QLabel(u"本次结帐说明"_qs, PageMid), 5, 0, Qt::AlignTop);
        grid->addWidget(EDescription, 5, 1, 1, 3);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        auto* column = new QVBoxLayout(PageMid);
        column->addWidget(header);
        column->addLayout(grid);
    }

    PageEnd = new QWidget(NbWizard);
    {
        StaticText11 = new QLabel(u"点击运行按钮执行结帐程序。"_qs, PageEnd);
        StaticText11->setWordWrap(true);
        auto* text = new QVBoxLayout;
        text->addWidget(StaticText11);
        text->addStretch();
        auto* row = new QHBoxLayout(PageEnd);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(SidePicture(PageEnd));
        row->addLayout(text);
    }
    NbWizard->addWidget(PageFirst);
    NbWizard->addWidget(PageMid);
    NbWizard->addWidget(PageEnd);

    BtBack = new QPushButton(u"< 上一步(&B)"_qs, this);
    BtNext = new QPushButton(NextCaption, this);
    // Enter presses this button unless another push button has the focus or the focused control
    // uses the key itself.
    BtNext->setDefault(true);
    BtCancel = new QPushButton(u"取消"_qs, this);
    connect(BtBack, &QPushButton::clicked, this, Guarded([this] { Back(); }));
    connect(BtNext, &QPushButton::clicked, this, Guarded([this] { Next(); }));
    // The signal is connected through the base class name, but reject is virtual, so the click
    // still reaches the override that asks for confirmation.
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtBack);
    buttons->addWidget(BtNext);
    buttons->addSpacing(8);
    buttons->addWidget(BtCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NbWizard, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    // This has to stay last, since GoTo uses the stack and both the back and next buttons.
    GoTo(PageFirst);
}

// Used when the book has no period yet. M counts from 1, so March (3) selects index 2, and the
// month and year controls stay enabled.
void TFmMonthSettleWizard::InitYMUI(int Y, int M, TDateTime ToDate) {
    EMonth->setCurrentIndex(M - 1);
    UpDown1->setValue(Y);
    EFromDate->setText(u"期初"_qs);
    EPriorDateTime->setText(u"无结账记录"_qs);
    EPriorTitle->setText(u"无结账记录"_qs);
    EToDate->setDate(ToQDateTime(ToDate).date());
    // The date edit received only the day; the rest of the proposed cut-off is kept here for
    // ToDate.
    FToTime = TimeOf(ToDate);
}

// The period passed in must not be null. Its own range starts the day after the cut-off of the
// period before it: cut-offs of 2024-01-31 and 2024-02-29 show as "2024-02-01->2024-02-29".
// Without an earlier period the start reads "期初".
void TFmMonthSettleWizard::InitYMUI(IPeriodElement* PriorPeriodElement, TDateTime ToDate) {
    EPriorTitle->setText(PriorPeriodElement->Get_YMCaption());
    const QString to = ShortDateText(PriorPeriodElement->Get_EstablishTime());
    const Ref<IPeriodElement> before = PriorPeriodElement->Get_PriorPeriod();
    EPriorDateTime->setText(
        Format(u"%s->%s", {before ? ShortDateText(IncDay(before->Get_EstablishTime())) : u"期初"_qs, to}));
    // Month and year are both read from the advanced object, so the step from December into the
    // next year is left to IncMonth.
    const Ref<IMonth> next = PriorPeriodElement->Get_Month()->IncMonth(1);
    EMonth->setCurrentIndex(next->Get_Month() - 1);
    UpDown1->setValue(next->Get_Year());
    // Locking the controls keeps the proposed month in place; Year() and Month() read disabled
    // controls just the same.
    EMonth->setEnabled(false);
    UpDown1->setEnabled(false);
    EFromDate->setText(to);
    EToDate->setDate(ToQDateTime(ToDate).date());
    FToTime = TimeOf(ToDate);
}

int TFmMonthSettleWizard::Year() const {
    return UpDown1->value();
}

int TFmMonthSettleWizard::Month() const {
    return EMonth->currentIndex() + 1;
}

// Moving the picker changes the day and leaves the time alone: with 18:30 kept in FToTime, picking
// 2024-05-30 gives 2024-05-30 18:30. InitYMUI must have run first, or no proposed time is there to
// add.
TDateTime TFmMonthSettleWizard::ToDate() const {
    return CombineDateTime(FromQDateTime(EToDate->date().startOfDay()), FToTime);
}

// AccountBookElement must be set before this runs. The month is checked first, so only one balloon
// appears even if both inputs are wrong. The cut-off comparison includes the time of day, although
// the message shows only the day. A book without periods accepts any cut-off.
bool TFmMonthSettleWizard::VerfyInput() {
    if (TKvFunc{AccountBookElement}.IsMonthSettled(Year(), Month())) {
        TMsgBox{u"数据无效"_qs, u"该月度 已经结帐。"_qs}.BalloonAtControl(EMonth);
        return false;
    }
    // A cut-off on or before the latest one would stamp nothing and leave two periods that
    // are neither's neighbour.
    if (const Ref<IPeriodElement> latest = Get_CurrentPeriodElement(AccountBookElement.get());
        latest && ToDate() <= latest->Get_EstablishTime()) {
        TMsgBox{u"数据无效"_qs,
                Format(u"结帐截止日期必须晚于上次结帐日期 %s。", {ShortDateText(latest->Get_EstablishTime())})}
            .BalloonAtControl(EToDate);
        return false;
    }
    return true;
}

// If the user declines, the base reject is not called and the dialog stays open with its input.
// Finishing goes through accept and never asks this question.
void TFmMonthSettleWizard::reject() {
    if (UIService().MessageBox(TUIKind::OkCancel, u"结帐操作"_qs, u"确认取消本次结帐操作?"_qs)) QDialog::reject();
}

// Every page change goes through here, so the buttons always match the page shown.
void TFmMonthSettleWizard::GoTo(QWidget* Page) {
    NbWizard->setCurrentWidget(Page);
    BtBack->setEnabled(Page != PageFirst);
    BtNext->setText(Page == PageEnd ? u"完成"_qs : NextCaption);
}

void TFmMonthSettleWizard::Next() {
    QWidget* page = NbWizard->currentWidget();
    if (page == PageFirst) {
        GoTo(PageMid);
    } else if (page == PageMid) {
        // A failed check leaves the middle page open with the balloon on the control concerned.
        if (!VerfyInput()) return;
        // A description that reads as a GUID is shown in place of the closing text.
        const QString description = EDescription->toPlainText().trimmed();
        // The text is set again on each move to the last page, so a description edited after going
        // back takes effect.
        StaticText11->setText(TGUID::TryParse(description) ? description : u"点击运行按钮执行结帐程序。"_qs);
        GoTo(PageEnd);
    } else {
        // Reached from the last page only; it makes ExecDialog return Accepted in MonthSettle.
        accept();
    }
}

void TFmMonthSettleWizard::Back() {
    QWidget* page = NbWizard->currentWidget();
    if (page == PageMid) GoTo(PageFirst);
    else if (page == PageEnd) GoTo(PageMid);
}

// ---- TKvEvent

int TKvEvent::MonthSettle(int Y, int M) {
    // The answers are copied to these variables because the wizard is destroyed at the end of the
    // inner block, before the settlement starts.
    int year = 0, month = 0;
    TDateTime toDate;
    {
        TFmMonthSettleWizard wizard;
        wizard.AccountBookElement = AccountBookElement;
        // Y and M count only for a book without periods; otherwise the month after the latest
        // period replaces them.
        if (const Ref<IPeriodElement> latest = Get_CurrentPeriodElement(AccountBookElement.get())) {
            const Ref<IMonth> next = latest->Get_Month()->IncMonth(1);
            // After a latest period of December 2023 this proposes January 2024, with the end of
            // that month as the cut-off.
            wizard.InitYMUI(latest.get(), EndOfTheMonth(EncodeDate(next->Get_Year(), next->Get_Month(), 1)));
        } else {
            // The last day comes from the calendar: Y = 2024 and M = 2 give 2024-02-29.
            wizard.InitYMUI(Y, M, EncodeDate(Y, M, DaysInAMonth(Y, M)));
        }
        // Any result other than Accepted returns 1, and DoMonthSettle is not called.
        if (UIService().ExecDialog(wizard) != QDialog::Accepted) return 1;
        year = wizard.Year();
        month = wizard.Month();
        toDate = wizard.ToDate();
    }
    return DoMonthSettle(year, month, toDate);
}

} // namespace kv
