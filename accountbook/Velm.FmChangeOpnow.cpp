// The business-date dialog.
#include "accountbook/Velm.FmChangeOpnow.h"

#include "accountbook/Velm.AccountBook.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

namespace kv {

namespace {

// Asks the program object first and falls back to Qt's display name, so the window title can be
// built even when GetProgram returns null.
QString ApplicationTitle() {
    IProgram* prog = GetProgram();
    return prog ? prog->Get_ProgramName() : QGuiApplication::applicationDisplayName();
}

} // namespace

// EMonth, UpDown1 and EOpnow start without a parent and are moved onto the tab page below; the
// page in turn belongs to PageControl1, so the dialog's destruction frees them all.
TFmChangeOpNow::TFmChangeOpNow(QWidget* Parent)
    : QDialog(Parent), BtOk(new QPushButton(QStringLiteral("确定"), this)),
      BtCancel(new QPushButton(QStringLiteral("取消(&C)"), this)), PageControl1(new QTabWidget(this)),
      EMonth(new QComboBox), UpDown1(new QSpinBox), EYear(nullptr), EOpnow(new QCalendarWidget) {
    setWindowTitle(QStringLiteral("业务时间修改-%1").arg(ApplicationTitle()));
    // The size is fixed because every child is placed at absolute coordinates, with no layout to
    // move it.
    setFixedSize(397, 315);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);

    QWidget* page = new QWidget;
    PageControl1->addTab(page, QStringLiteral("业务日期"));
    PageControl1->setGeometry(8, 8, 382, 270);
    EMonth->setParent(page);
    EMonth->addItems({QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
                      QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
                      QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")});
    EMonth->setGeometry(24, 29 - 20, 140, 22);
    UpDown1->setParent(page);
    // A new spin box holds 0, so this call already raises its value to 1700. The signals are
    // connected further down, so that change does not reach MonthOrYearChanged.
    UpDown1->setRange(1700, 9999);
    UpDown1->setGroupSeparatorShown(false);
    UpDown1->setGeometry(173, 29 - 20, 140, 22);
    // This is the spin box's own inner editor, found by type, so the spin box owns it and the
    // pointer may be null. With it read-only the year changes by steps, never through half-typed
    // numbers.
    EYear = UpDown1->findChild<QLineEdit*>();
    if (EYear) EYear->setReadOnly(true);
    EOpnow->setParent(page);
    EOpnow->setGridVisible(false);
    EOpnow->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    EOpnow->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    EOpnow->setGeometry(26, 55 - 20, 330, 186);
    // The title bar in the button-shadow colour (the calendar paints it in the highlight role);
    // the days of other months, which it draws in the disabled text colour, in the highlight colour.
    if (auto* title = EOpnow->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette colours = title->palette();
        colours.setColor(QPalette::Highlight, palette().color(QPalette::Dark));
        colours.setColor(QPalette::Window, palette().color(QPalette::Dark));
        title->setPalette(colours);
    }
    // The view is found by the object name Qt gives it internally. If the name is not found, the
    // block is skipped and the default colours stay.
    if (auto* days = EOpnow->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"))) {
        QPalette colours = days->palette();
        colours.setColor(QPalette::Disabled, QPalette::Text, palette().color(QPalette::Highlight));
        days->setPalette(colours);
    }

    BtOk->setGeometry(146, 284, 75, 25);
    BtOk->setDefault(true);
    BtCancel->setGeometry(282, 284, 75, 25);
    connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    // QComboBox::activated comes only from a choice by the user, while QSpinBox::valueChanged also
    // follows setValue; code that sets the year must therefore block the signal.
    connect(EMonth, &QComboBox::activated, this, [this] { MonthOrYearChanged(); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this] { MonthOrYearChanged(); });
    connect(EOpnow, &QCalendarWidget::clicked, this, [this] { CalendarClicked(); });
    setTabOrder(EMonth, UpDown1);
    setTabOrder(UpDown1, EOpnow);
    EMonth->setFocus();
}

int TFmChangeOpNow::ReadFrom(TDateTime OpDate) {
    const QDate date = ToQDateTime(OpDate).date();
    // The blockers last until the function returns. Without them a year outside 1700 to 9999 would
    // be clamped by the spin box, and its signal could move the calendar to the clamped year.
    const QSignalBlocker month(EMonth);
    const QSignalBlocker year(UpDown1);
    EOpnow->setSelectedDate(date);
    EMonth->setCurrentIndex(date.month() - 1);
    UpDown1->setValue(date.year());
    return 0;
}

// Built from year, month and day alone, so a time of day in the value given to ReadFrom does not
// come back.
TDateTime TFmChangeOpNow::Date() const {
    const QDate date = EOpnow->selectedDate();
    return EncodeDate(date.year(), date.month(), date.day());
}

void TFmChangeOpNow::MonthOrYearChanged() {
    const int month = EMonth->currentIndex() + 1;
    const int year = UpDown1->value();
    // currentIndex is -1 when no month is selected, which makes month 0; the calendar then stays
    // where it is.
    if (month < 1 || year < 1 || year > 9999) return;
    // From 31 January 2023 to February this gives min(31, 28) = 28. The 31 is not remembered:
    // moving on to March keeps 28.
    const int day = std::min(EOpnow->selectedDate().day(), QDate(year, month, 1).daysInMonth());
    // setSelectedDate does not emit clicked, so this does not call CalendarClicked in return.
    EOpnow->setSelectedDate(QDate(year, month, day));
}

void TFmChangeOpNow::CalendarClicked() {
    const QDate date = EOpnow->selectedDate();
    // Blocked because setValue would otherwise run MonthOrYearChanged, which sets the calendar
    // again while it is being read from.
    const QSignalBlocker month(EMonth);
    const QSignalBlocker year(UpDown1);
    EMonth->setCurrentIndex(date.month() - 1);
    UpDown1->setValue(date.year());
}

void RegisterChangeOpDateDialog() {
    AccountBookSlots().ChangeOpDateDialog = [](TDateTime& Date) {
        // A fresh dialog is made for each call. Date is written only after OK; on any other close
        // the caller gets false and its date unchanged.
        TFmChangeOpNow dialog;
        dialog.ReadFrom(Date);
        if (UIService().ExecDialog(dialog) != QDialog::Accepted) return false;
        Date = dialog.Date();
        return true;
    };
}

} // namespace kv
