// The business-date dialog worked as a user works it: the month list, the year's up-down and
// the calendar keep one date, a day the month lacks becomes its last day, and OK hands the
// date to the book.
#include "accountbook/Velm.FmChangeOpnow.h"

#include "accountbook/Velm.AccountBook.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv {
namespace {

QDate Shown(const TFmChangeOpNow& form) {
    return form.EOpnow->selectedDate();
}

// Changing the index from code does not emit activated, which Qt keeps for a choice by the user.
// The signal is sent by hand so that the form reacts as it would to a real choice.
void ChooseMonth(TFmChangeOpNow& form, int index) {
    form.EMonth->setCurrentIndex(index);
    emit form.EMonth->activated(index);
}

TEST(TFmChangeOpNow, MonthYearAndCalendarKeepOneDate) {
    // Qt needs its application object before the first widget is built, so this call stands ahead
    // of the form.
    TestApp();
    // The year is applied before the month. In the first case 10 March 2015 becomes 10 March 2016
    // and then 10 February 2016. The other cases start on a day the target month lacks: 31 January
    // 2016 goes to 29 February, and 29 February 2016 goes to 28 February 2017.
    struct TCase {
        const char* name;
        QDate from;
        int year;  // 0: unchanged
        int month; // list index; -1: unchanged
        QDate expected;
    };
    const TCase cases[] = {
        {"year then month keep the day", QDate(2015, 3, 10), 2016, 1, QDate(2016, 2, 10)},
        {"31 January into February of a leap year", QDate(2016, 1, 31), 0, 1, QDate(2016, 2, 29)},
        {"29 February into a common year", QDate(2016, 2, 29), 2017, -1, QDate(2017, 2, 28)},
        {"31 March into April", QDate(2015, 3, 31), 0, 3, QDate(2015, 4, 30)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFmChangeOpNow form;
        // An invalid QTime beside a valid date makes QDateTime use midnight, so the form receives
        // a plain date.
        EXPECT_EQ(form.ReadFrom(FromQDateTime(QDateTime(c.from, QTime()))), 0);
        // The list counts months from 0 and QDate from 1.
        EXPECT_EQ(form.EMonth->currentIndex(), c.from.month() - 1);
        EXPECT_EQ(form.UpDown1->value(), c.from.year());
        // Unlike the month list, a spin box emits valueChanged when code sets a new value, so no
        // signal has to be sent by hand.
        if (c.year) form.UpDown1->setValue(c.year);
        if (c.month >= 0) ChooseMonth(form, c.month);
        EXPECT_EQ(Shown(form), c.expected);
    }
}

TEST(TFmChangeOpNow, ACalendarClickSetsMonthAndYearAndOkGivesTheDate) {
    TestApp();
    TScriptedUIService ui;
    TDateTime date = EncodeDate(2015, 3, 10);
    // The answer is prepared before the dialog opens, since ChangeOpDateDialog returns only once
    // the dialog is done. The function must therefore end by pressing a button.
    ui.AnswerDialog([](QDialog& dialog) {
        auto& form = dynamic_cast<TFmChangeOpNow&>(dialog);
        EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("业务时间修改-")));
        EXPECT_TRUE(form.EYear->isReadOnly());
        EXPECT_EQ(form.UpDown1->minimum(), 1700);
        EXPECT_EQ(form.UpDown1->maximum(), 9999);
        EXPECT_EQ(form.EOpnow->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
        // The user picks 21 April 2015 on the calendar.
        form.EOpnow->setSelectedDate(QDate(2015, 4, 21));
        // setSelectedDate emits selectionChanged but not clicked, so the click is sent separately,
        // as a mouse would cause it.
        emit form.EOpnow->clicked(QDate(2015, 4, 21));
        EXPECT_EQ(form.EMonth->currentText(), QStringLiteral("四月"));
        EXPECT_EQ(form.EOpnow->selectedDate(), QDate(2015, 4, 21)) << "the click does not move the calendar";
        form.grab().save(ShotPath(QStringLiteral("FmChangeOpnow.png")));
        QTest::mouseClick(form.BtOk, Qt::LeftButton);
    });
    // Fills the ChangeOpDateDialog slot, which has to happen before the slot is called below.
    RegisterChangeOpDateDialog();
    ASSERT_TRUE(AccountBookSlots().ChangeOpDateDialog(date));
    EXPECT_EQ(date, EncodeDate(2015, 4, 21));

    // Second round with Cancel: the calendar is moved to 2020, but the slot answers false and the
    // caller's date stays at 21 April 2015.
    ui.AnswerDialog([](QDialog& dialog) {
        auto& form = dynamic_cast<TFmChangeOpNow&>(dialog);
        form.EOpnow->setSelectedDate(QDate(2020, 1, 1));
        QTest::mouseClick(form.BtCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(AccountBookSlots().ChangeOpDateDialog(date));
    EXPECT_EQ(date, EncodeDate(2015, 4, 21));
    // The slots are shared by the whole program, so they are emptied to keep this dialog out of
    // later tests.
    AccountBookSlots() = {};
}

// The calendar's title bar is in the button-shadow colour and the days of the months before
// and after in the highlight colour, also after the user turns to another month.
TEST(TFmChangeOpNow, TheCalendarShowsItsTitleAndOtherMonthsInTheirColours) {
    TestApp();
    TFmChangeOpNow form;
    form.ReadFrom(EncodeDate(2015, 3, 10));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // These are the object names Qt gives the inner parts of its calendar. They are not public
    // API, so the pointers are checked before use in case a Qt version names them differently.
    auto* title = form.EOpnow->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    auto* days = form.EOpnow->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_TRUE(title && days);
    const QColor shadow = form.palette().color(QPalette::Dark), highlight = form.palette().color(QPalette::Highlight);
    EXPECT_EQ(title->palette().color(title->backgroundRole()), shadow);
    // The calendar draws days outside the shown month in the disabled text colour, so that palette
    // entry is the one to compare.
    EXPECT_EQ(days->palette().color(QPalette::Disabled, QPalette::Text), highlight);
    ChooseMonth(form, 3); // April: the colours stay
    EXPECT_EQ(title->palette().color(title->backgroundRole()), shadow);
    const QImage shot = form.grab().toImage();
    // A point a quarter of the bar's width left of its centre, clear of the month and year in the
    // middle. For a bar 400 wide it lies near x = 100.
    const QPoint bar = title->mapTo(&form, title->rect().center() - QPoint(title->width() / 4, 0));
    // A right palette does not prove that the bar is painted with it, so one pixel of the picture
    // is compared too, by grey value and with two levels of tolerance.
    EXPECT_LE(std::abs(qGray(shot.pixel(bar)) - qGray(shadow.rgb())), 2) << "the bar is painted in that colour";
    form.grab().save(ShotPath(QStringLiteral("FmChangeOpnow.Colours.png")));
}

} // namespace
} // namespace kv
