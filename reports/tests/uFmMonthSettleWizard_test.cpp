// The month-settle wizard worked with keys and clicks: the month it proposes and locks, the
// months it refuses, going back and forward, and cancelling.
#include "reports/uFmMonthSettleWizard.h"

#include "core/DateUtils.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/tests/TestPeriods.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// One second short of midnight on the month's last day, whose number depends on the year:
// EndOf(2015, 2) is 2015-02-28 23:59:59.
TDateTime EndOf(int Y, int M) {
    return EncodeDateTime(Y, M, DaysInAMonth(Y, M), 23, 59, 59, 0);
}

void Click(QPushButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
}

// Each test gets a fresh book with one stock row of 10 pieces at 5, dated 2015-01-10, and no
// period. Ui records what is shown, and must be given its answers before the call that asks for
// them.
class TMonthSettleWizardTest : public ::testing::Test {
protected:
    TTestApp App;
    TPeriodBook b;
    TScriptedUIService Ui;

    TMonthSettleWizardTest() {
        b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    }
    QList<TScriptedUIService::TShown> Balloons() const { return Ui.ShownOf(TUIKind::Balloon); }
    // Reads one column of the period with the latest EstablishTime. Appending '' makes SQLite
    // return text, so the tests compare the stored characters, down to the milliseconds. Column is
    // pasted into the query unquoted and must be a plain column name.
    QString PeriodValue(const QString& Column) const {
        return b.Value(u"select "_qs + Column + u" || '' from P_FinancePeriod order by EstablishTime desc limit 1"_qs)
            .ToString();
    }
};

TEST_F(TMonthSettleWizardTest, FirstSettlementTakesTheChosenMonthUpToItsLastDay) {
    QStringList seen;
    // Only registered here: the steps run while MonthSettle below shows the dialog. A failed
    // ASSERT leaves just this lambda, so the checks after the call still run.
    Ui.AnswerDialog([&](QDialog& Dialog) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(Dialog);
        EXPECT_EQ(w.windowTitle(), u"月度结帐向导"_qs);
        EXPECT_FALSE(w.BtBack->isEnabled());
        w.grab().save(ShotPath(u"month_settle_wizard_first.png"_qs));
        Click(w.BtNext);
        ASSERT_EQ(w.NbWizard->currentWidget(), w.PageMid);
        // Taken before any input, so these are the wizard's own proposals for the 2015 and 3
        // passed to MonthSettle.
        seen << w.EPriorTitle->text() << w.EPriorDateTime->text() << w.EFromDate->text()
             << w.EMonth->currentText() << QString::number(w.UpDown1->value())
             << w.EToDate->date().toString(u"yyyy-MM-dd"_qs);
        EXPECT_TRUE(w.EMonth->isEnabled());
        EXPECT_TRUE(w.UpDown1->isEnabled());
        // The user picks April and steps the year back with the keyboard.
        w.EMonth->setFocus();
        // One step down the month list, from March to April; the key on the spin box then takes
        // 2015 to 2014.
        QTest::keyClick(w.EMonth, Qt::Key_Down);
        w.UpDown1->setFocus();
        QTest::keyClick(w.UpDown1, Qt::Key_Down);
        // Set after month and year, so the cut-off is this day whatever those changes did to the
        // date field.
        w.EToDate->setDate(QDate(2014, 4, 30));
        Click(w.BtNext);
        ASSERT_EQ(w.NbWizard->currentWidget(), w.PageEnd);
        EXPECT_EQ(w.BtNext->text(), u"完成"_qs);
        EXPECT_EQ(w.StaticText11->text(), u"点击运行按钮执行结帐程序。"_qs);
        w.grab().save(ShotPath(u"month_settle_wizard_end.png"_qs));
        Click(w.BtNext);
    });
    EXPECT_EQ(TKvEvent{b.Book}.MonthSettle(2015, 3), 0);

    EXPECT_EQ(seen, (QStringList{u"无结账记录"_qs, u"无结账记录"_qs, u"期初"_qs, u"三月"_qs, u"2015"_qs,
                                 u"2015-03-31"_qs}));
    // The period carries the month picked in the dialog, not the March 2015 of the call. YM holds
    // the first day of that month, and a cut-off picked as a bare date is stored at midnight.
    EXPECT_EQ(PeriodValue(u"YM"_qs), u"2014-04-01 00:00:00"_qs);
    EXPECT_EQ(PeriodValue(u"EstablishTime"_qs), u"2014-04-30 00:00:00"_qs);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_TRUE(Balloons().isEmpty());
}

TEST_F(TMonthSettleWizardTest, AfterAPeriodTheNextMonthIsLockedAndProposedToItsLastMoment) {
    // January is cut on the 25th, so February's period has to start on the 26th, which shows in
    // the expected "2015-01-26->2015-02-28".
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EncodeDate(2015, 1, 25)), 0);
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 2, EndOf(2015, 2)), 0);
    QStringList seen;
    Ui.AnswerDialog([&](QDialog& Dialog) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(Dialog);
        Click(w.BtNext);
        seen << w.EPriorTitle->text() << w.EPriorDateTime->text() << w.EFromDate->text()
             << w.EMonth->currentText() << QString::number(w.UpDown1->value());
        EXPECT_FALSE(w.EMonth->isEnabled());
        EXPECT_FALSE(w.UpDown1->isEnabled());
        w.grab().save(ShotPath(u"month_settle_wizard_mid.png"_qs));
        Click(w.BtNext);
        Click(w.BtNext);
    });
    // January 2000 is passed on purpose: once a period exists, the proposal follows the latest
    // one, here February 2015, and the arguments do not count.
    EXPECT_EQ(TKvEvent{b.Book}.MonthSettle(2000, 1), 0);

    EXPECT_EQ(seen, (QStringList{u"2015年 2月"_qs, u"2015-01-26->2015-02-28"_qs, u"2015-02-28"_qs, u"三月"_qs,
                                 u"2015"_qs}));
    EXPECT_EQ(PeriodValue(u"YM"_qs), u"2015-03-01 00:00:00"_qs);
    // Its last moment, stored to the millisecond.
    EXPECT_EQ(PeriodValue(u"EstablishTime"_qs), u"2015-03-31 23:59:59.999"_qs);
}

TEST_F(TMonthSettleWizardTest, RefusesASettledMonthAndACutoffNotAfterTheLatestOne) {
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
    // Counted after the one real settlement; the same count at the end proves that no refusal
    // wrote a period.
    const int periods = b.Count(u"P_FinancePeriod"_qs);
    const struct {
        const char* Name;
        int Y, M;
        QDate ToDate;
        QString Text;
    } cases[] = {
        {"the settled month", 2015, 1, QDate(2015, 2, 28), u"该月度 已经结帐。"_qs},
        {"an earlier month", 2014, 12, QDate(2015, 2, 28), u"该月度 已经结帐。"_qs},
        {"a cut-off before the latest", 2015, 2, QDate(2015, 1, 20), u"结帐截止日期必须晚于上次结帐日期 2015-01-31。"_qs},
        {"the latest cut-off's day", 2015, 2, QDate(2015, 1, 31), u"结帐截止日期必须晚于上次结帐日期 2015-01-31。"_qs},
    };
    // The first two cases fail on the month although their cut-off, 28 February, is late enough.
    // The last two name an open month and fail on the date alone; 31 January itself is refused, so
    // the cut-off must fall on a later day.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A service for each case, so the single balloon expected below is this case's own.
        TScriptedUIService ui;
        TFmMonthSettleWizard w;
        w.AccountBookElement = b.Book;
        w.InitYMUI(c.Y, c.M, EncodeDate(c.Y, c.M, 1));
        // Must follow InitYMUI, which is given a date too.
        w.EToDate->setDate(c.ToDate);
        w.show();
        Click(w.BtNext);
        // The first click only leaves the opening page; this one runs the check and must stay on
        // PageMid.
        Click(w.BtNext);
        EXPECT_EQ(w.NbWizard->currentWidget(), w.PageMid);
        const QList<TScriptedUIService::TShown> balloons = ui.ShownOf(TUIKind::Balloon);
        ASSERT_EQ(balloons.size(), 1);
        EXPECT_EQ(balloons[0].Caption, u"数据无效"_qs);
        EXPECT_EQ(balloons[0].Text, c.Text);
    }
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), periods);
}

TEST_F(TMonthSettleWizardTest, GoingBackAndForwardChecksTheMonthAgain) {
    TFmMonthSettleWizard w;
    w.AccountBookElement = b.Book;
    w.InitYMUI(2015, 1, EndOf(2015, 1));
    w.show();
    Click(w.BtNext);
    Click(w.BtNext);
    ASSERT_EQ(w.NbWizard->currentWidget(), w.PageEnd);
    // Meanwhile the month gets settled elsewhere.
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EndOf(2015, 1)), 0);
    // Going back checks nothing; the next forward click does, and now finds January settled. The
    // first pass raised no balloon, hence exactly one in total.
    Click(w.BtBack);
    EXPECT_EQ(w.NbWizard->currentWidget(), w.PageMid);
    EXPECT_EQ(w.BtNext->text(), u"下一步(&N)"_qs);
    Click(w.BtNext);
    EXPECT_EQ(w.NbWizard->currentWidget(), w.PageMid);
    EXPECT_EQ(Balloons().size(), 1);
    Click(w.BtBack);
    EXPECT_EQ(w.NbWizard->currentWidget(), w.PageFirst);
    EXPECT_FALSE(w.BtBack->isEnabled());
}

TEST_F(TMonthSettleWizardTest, CancelAsksAndOnlyAConfirmedCancelEndsWithoutSettling) {
    bool stayed = false;
    Ui.AnswerDialog([&](QDialog& Dialog) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(Dialog);
        Click(w.BtNext);
        // The answer is queued first because the question comes up inside the click itself.
        Ui.AnswerQuestion(false);
        Click(w.BtCancel);
        // Recorded between the two attempts, since the confirmed one closes the dialog.
        stayed = w.isVisible() && w.NbWizard->currentWidget() == w.PageMid;
        Ui.AnswerQuestion(true);
        // Escape must ask just as the button does, which makes the second of the two questions
        // counted below.
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    // A cancelled wizard answers 1, a finished one 0.
    EXPECT_EQ(TKvEvent{b.Book}.MonthSettle(2015, 1), 1);
    EXPECT_TRUE(stayed);
    const QList<TScriptedUIService::TShown> asked = Ui.ShownOf(TUIKind::OkCancel);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].Caption, u"结帐操作"_qs);
    EXPECT_EQ(asked[0].Text, u"确认取消本次结帐操作?"_qs);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 0);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Info).isEmpty());
}

} // namespace
} // namespace kv::test
