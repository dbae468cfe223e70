// The year list of month closings on a real book: its rows, settling and reversing from them,
// the month's report, rights, failures, the upgrade of an older book and the year bar.
#include "reports/Period.YMList.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/SqliteDb.h"
#include "core/DateUtils.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Kv.Row.h"
#include "reports/tests/TestPeriods.h"
#include "reports/uFmMonthSettleWizard.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

TDateTime EndOf(int Y, int M) {
    return EncodeDateTime(Y, M, DaysInAMonth(Y, M), 23, 59, 59, 0);
}

// The rows of a year list as read now: per row the month, the span, the report or settle
// cell and the reverse cell.
struct TRowsOf {
    QStringList Months, Spans, Reports, Actions;
};

Ref<TYearPeriodList> YearList(ISqlAccountBookElement* Book, int Year) {
    TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(Book)};
    builder.NewUnqueIID();
    return Ref<TYearPeriodList>(dynamic_cast<TYearPeriodList*>(builder.Build_YearPeriodList(Year).get()));
}

Ref<IRichListItem> Row(TYearPeriodList* List, int Index) {
    return Supports<IRichListItem>(List->GetElements()->Get(Index));
}

TRowsOf Read(TYearPeriodList* List) {
    EXPECT_EQ(List->Synchronization(0, nullptr), S_OK);
    TRowsOf rows;
    for (int i = 0; i < List->GetElements()->Count(); ++i) {
        const Ref<IRichListItem> row = Row(List, i);
        rows.Months << row->Values(0).ToString();
        rows.Spans << row->Values(1).ToString();
        rows.Reports << row->Values(2).ToString();
        rows.Actions << row->Values(3).ToString();
    }
    return rows;
}

// Twelve texts, Text at the 1-based months given, empty elsewhere.
QStringList At(const QString& Text, std::initializer_list<int> Months, int Count = 12) {
    QStringList texts(Count);
    for (int m : Months) texts[m - 1] = Text;
    return texts;
}

// Clicks the action behind a row's cell as the grid page does: runs its rich value.
HRESULT ClickCell(TYearPeriodList* List, int Index, int Column) {
    const Ref<IActionEvent> action = Row(List, Index)->RichValue(Column).AsInterface<IActionEvent>();
    return action ? action->DoAction() : E_NOTIMPL;
}

// Finishes the settle wizard with the dates it proposes.
void FinishWizard(TScriptedUIService& Ui) {
    Ui.AnswerDialog([](QDialog& Dialog) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(Dialog);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(w.BtNext, Qt::LeftButton);
    });
}

class TYearPeriodListTest : public ::testing::Test {
protected:
    TTestApp App;
    TPeriodBook b;
    TScriptedUIService Ui;

    TYearPeriodListTest() { b.User->Grant(TPeriodAuthorityElement::ClassIID, 7); }
    void Settle(int Y, int M, TDateTime ToDate) { ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(Y, M, ToDate), 0); }
    // The settlement of the list's first month is clicked and refused: one error box saying that
    // nothing was written, its cause, and the details holding Detail.
    void ExpectSettlementRefused(TYearPeriodList* List, const QString& Cause, const QString& Detail) {
        FinishWizard(Ui);
        EXPECT_EQ(ClickCell(List, 0, 2), E_FAIL);
        const QList<TScriptedUIService::TShown> errors = Ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, u"月结账中断"_qs);
        EXPECT_EQ(errors[0].Text, u"结帐数据未能写入帐套,帐套未作改动,该月度仍未结帐。\n原因: "_qs + Cause);
        EXPECT_TRUE(errors[0].Details.startsWith(u"详情: "_qs)) << errors[0].Details.toStdString();
        EXPECT_TRUE(errors[0].Details.contains(Detail)) << errors[0].Details.toStdString();
    }
};

TEST_F(TYearPeriodListTest, WithoutPeriodsTheFirstStockInMonthOffersTheFirstSettlement) {
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-03-10 00:00:00"_qs);
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    const TRowsOf rows = Read(list.get());
    ASSERT_EQ(rows.Months.size(), 12);
    EXPECT_EQ(rows.Months[2], u"2015年  3月"_qs);
    EXPECT_EQ(rows.Reports, At(u"初结"_qs, {3}));
    EXPECT_EQ(rows.Actions, At(QString(), {}));
    EXPECT_EQ(rows.Spans[1], u"1日->28日"_qs);
    EXPECT_EQ(rows.Spans[11], u"1日->31日"_qs);
    EXPECT_EQ(Row(list.get(), 2)->ColumnStyle(2), 0x18000200u);
    EXPECT_EQ(Row(list.get(), 3)->ColumnStyle(2), 0x10000000u);
    EXPECT_EQ(list->Caption(), u"2015 年 结账日志"_qs);

    // Without stock rows the current month is offered.
    TPeriodBook empty;
    const TRowsOf now = Read(YearList(empty.Book.get(), YearOf(Date())).get());
    EXPECT_EQ(now.Reports, At(u"初结"_qs, {MonthOf(Date())}));
}

TEST_F(TYearPeriodListTest, RowsFollowThePeriodsOfTheBook) {
    Settle(2014, 11, EncodeDate(2014, 11, 25));
    Settle(2014, 12, EndOf(2014, 12));

    const Ref<TYearPeriodList> y2014 = YearList(b.Book.get(), 2014);
    const TRowsOf rows = Read(y2014.get());
    ASSERT_EQ(rows.Months.size(), 13);
    EXPECT_EQ(rows.Months[12], u"2015年  1月"_qs);
    QStringList reports = At(u"月报"_qs, {11, 12}, 13);
    reports[12] = u"月结"_qs;
    EXPECT_EQ(rows.Reports, reports);
    EXPECT_EQ(rows.Actions, At(u"反结"_qs, {12}, 13));
    EXPECT_EQ(rows.Spans[10], u"期初->25日"_qs);
    EXPECT_EQ(rows.Spans[11], u"11/26->31日"_qs);
    EXPECT_EQ(rows.Spans[12], u"1日->31日"_qs);
    EXPECT_EQ(Row(y2014.get(), 11)->Values(4).ToString(), u"张三"_qs);
    EXPECT_EQ(Row(y2014.get(), 11)->Values(5).ToDateTime(), EncodeDate(2014, 12, 31));
    EXPECT_EQ(Row(y2014.get(), 11)->ColumnStyle(5), 0x80000000u);
    // "月报" leads to the month's report once its maker exists; until then it is plain text.
    EXPECT_EQ(Row(y2014.get(), 11)->ColumnStyle(2), 0x10000000u);
    EXPECT_TRUE(Row(y2014.get(), 11)->RichValue(2).IsEmpty());
    IPeriodElement* reported = nullptr;
    MonthReportSlot() = [&](IPeriodElement* Period) {
        reported = Period;
        return Ref<IInterface>(Period);
    };
    EXPECT_EQ(Row(y2014.get(), 11)->ColumnStyle(2), 0x10008000u);
    EXPECT_TRUE(Row(y2014.get(), 11)->RichValue(2).AsInterface<IPeriodElement>());
    MonthReportSlot() = nullptr;
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->IID(), TGUID::Parse(b.LatestPeriod()));
    EXPECT_EQ(Row(y2014.get(), 11)->IID(), TGUID::Parse(b.LatestPeriod()));
    EXPECT_EQ(Row(y2014.get(), 0)->IID(), GUID_NULL);

    // The next year offers January too; an earlier year offers nothing.
    EXPECT_EQ(Read(YearList(b.Book.get(), 2015).get()).Reports, At(u"月结"_qs, {1}));
    const TRowsOf y2013 = Read(YearList(b.Book.get(), 2013).get());
    EXPECT_EQ(y2013.Reports, At(QString(), {}));
    EXPECT_EQ(y2013.Actions, At(QString(), {}));

    // A period that ended on 25 February: the next month's span starts on 26 February.
    TPeriodBook other;
    ASSERT_EQ(TKvEvent{other.Book}.DoMonthSettle(2015, 2, EncodeDate(2015, 2, 25)), 0);
    ASSERT_EQ(TKvEvent{other.Book}.DoMonthSettle(2015, 3, EncodeDate(2015, 3, 30)), 0);
    const TRowsOf spans = Read(YearList(other.Book.get(), 2015).get());
    EXPECT_EQ(spans.Spans[2], u"2/26->30日"_qs);
    EXPECT_EQ(spans.Spans[3], u"3/31->30日"_qs);
}

TEST_F(TYearPeriodListTest, SettlingAndReversingFromTheRowsRefreshTheList) {
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());

    FinishWizard(Ui);
    EXPECT_EQ(ClickCell(list.get(), 0, 2), S_OK);
    TRowsOf rows = Read(list.get());
    QStringList reports = At(u"月报"_qs, {1});
    reports[1] = u"月结"_qs;
    EXPECT_EQ(rows.Reports, reports);

    FinishWizard(Ui);
    EXPECT_EQ(ClickCell(list.get(), 1, 2), S_OK);
    // The list has re-read itself: February is the latest and the only one to reverse.
    EXPECT_EQ(Row(list.get(), 1)->Values(3).ToString(), u"反结"_qs);
    EXPECT_EQ(Row(list.get(), 0)->Values(3).ToString(), QString());
    EXPECT_EQ(Row(list.get(), 2)->Values(2).ToString(), u"月结"_qs);

    Ui.AnswerQuestion(true);
    EXPECT_EQ(ClickCell(list.get(), 1, 3), S_OK);
    EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel).last().Text, u"确实要反结帐 2015年  2月吗!"_qs);
    EXPECT_EQ(Row(list.get(), 0)->Values(3).ToString(), u"反结"_qs);
    EXPECT_EQ(Row(list.get(), 1)->Values(2).ToString(), u"月结"_qs);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 1);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Info).last().Caption, u"反结帐成功"_qs);

    // Reversal declined: nothing changes.
    Ui.AnswerQuestion(false);
    EXPECT_EQ(ClickCell(list.get(), 0, 3), S_FALSE);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 1);
}

TEST_F(TYearPeriodListTest, ASettledMonthsReportOpensItsBusinessReport) {
    RegisterPeriodReports();
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    Settle(2015, 1, EndOf(2015, 1));
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());
    EXPECT_TRUE(Row(list.get(), 2)->RichValue(2).IsEmpty()) << "an open month that cannot be settled";
    const Ref<IViewElement> report = Supports<IViewElement>(Row(list.get(), 0)->RichValue(2).AsInterface<IInterface>());
    ASSERT_TRUE(report);
    EXPECT_EQ(Supports<IElement>(report)->Caption(), u"2015年 1月 经营报表"_qs);
    EXPECT_EQ(report->ViewBy(), 2);
    MonthReportSlot() = nullptr;
    RptBuilderSlots() = {};
}

TEST_F(TYearPeriodListTest, AStaleRowNeverReversesAMonthItDidNotShow) {
    Settle(2015, 1, EndOf(2015, 1));
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());
    Settle(2015, 2, EndOf(2015, 2)); // by another user, after the list was read

    Ui.AnswerQuestion(true);
    EXPECT_EQ(ClickCell(list.get(), 0, 3), S_FALSE);
    EXPECT_EQ(Ui.ShownOf(TUIKind::Warning).last().Text, u"反结帐失败"_qs);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 2);
}

// A settlement whose batch fails leaves the book as it was and says so and why, as the row
// reports every error of a settlement.
TEST_F(TYearPeriodListTest, AFailedSettlementIsReportedAndChangesNothing) {
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());
    b.Sql(u"CREATE TRIGGER NoClosing BEFORE INSERT ON P_FinancePeriod BEGIN SELECT RAISE(ABORT, 'full'); END;"_qs);

    // The trigger's own text stands in the details.
    ExpectSettlementRefused(list.get(), u"写入的数据违反帐套的约束(例如记录重复)"_qs, u"full"_qs);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Info).isEmpty()); // no "结帐成功"
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 0);
    EXPECT_EQ(b.Count(u"P_PeriodPrice"_qs), 0);
    EXPECT_EQ(Read(list.get()).Reports[0], u"初结"_qs);
}

// Another program writing the book holds it locked: the settlement waits its time, gives up,
// and the user reads that the file is locked, so he tries again later.
TEST_F(TYearPeriodListTest, ASettlementOnALockedBookNamesTheLock) {
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());
    const std::unique_ptr<TSqliteDb> other = OpenAccountBook(b.File.FileName);
    other->ExecuteSqliteScript(u"BEGIN IMMEDIATE;"_qs);

    ExpectSettlementRefused(list.get(), u"帐套文件被其他程序锁定,请稍后再试"_qs, u"database is locked"_qs);

    // Once the other program is done, the same click settles the month.
    other->ExecuteSqliteScript(u"ROLLBACK;"_qs);
    FinishWizard(Ui);
    EXPECT_EQ(ClickCell(list.get(), 0, 2), S_OK);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 1);
}

TEST_F(TYearPeriodListTest, RightsAreAskedBeforeAnything) {
    Settle(2015, 1, EndOf(2015, 1));
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());
    b.User->Grant(TPeriodAuthorityElement::ClassIID, 1); // may look, neither settle nor reverse

    EXPECT_EQ(ClickCell(list.get(), 1, 2), E_FAIL);
    EXPECT_EQ(ClickCell(list.get(), 0, 3), E_FAIL);
    const QList<TScriptedUIService::TShown> errors = Ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].Caption, u"月结账中断"_qs);
    EXPECT_TRUE(errors[0].Text.contains(u"月结账"_qs));
    EXPECT_EQ(errors[1].Caption, u"反结账中断"_qs);
    EXPECT_TRUE(errors[1].Text.contains(u"反结账"_qs));
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Dialog).isEmpty());
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 1);
}

TEST_F(TYearPeriodListTest, AnOlderBookIsUpgradedWhenTheUserAgrees) {
    b.StockRow(true, b.Ware(5), 10, 5, u"2015-01-10 00:00:00"_qs);
    b.MakeOld();
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    Read(list.get());

    Ui.AnswerQuestion(false);
    EXPECT_EQ(ClickCell(list.get(), 0, 2), S_FALSE);
    EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel).last().Caption, u"帐套升级提示"_qs);
    EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel).last().Text,
              u"帐套版本 13.20 过低！\r\n系统将升级该帐套至13.40,以继续进行月度结账"_qs);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs)
                  .ToString(),
              u"13.20"_qs);

    Ui.AnswerQuestion(true);
    FinishWizard(Ui);
    EXPECT_EQ(ClickCell(list.get(), 0, 2), S_OK);
    EXPECT_EQ(b.Value(u"select StrValue from DbValue where IID='{B79A5687-4689-4283-A571-A08B73391C2A}'"_qs)
                  .ToString(),
              u"13.40"_qs);
    EXPECT_EQ(b.Count(u"P_FinancePeriod"_qs), 1);
}

TEST(TYearPeriodList, NavigationBarLeadsToTheNeighbouringYears) {
    TPeriodBook b;
    const Ref<TYearPeriodList> list = YearList(b.Book.get(), 2015);
    EXPECT_EQ(list->Href(), u"{458C9069-BF3E-483B-A596-6C7826142D47}.folders["_qs + list->IID().ToString() + u"]"_qs);
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    EXPECT_EQ(list->Init_NavBars(bar.get()), 1);
    ASSERT_EQ(bar->Count(), 3);
    EXPECT_EQ(Supports<IElement>(bar->Get(1))->Caption(), u"2015年 结账日志"_qs);
    for (const auto& [index, year] : {std::pair{0, 2014}, std::pair{2, 2016}}) {
        const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(index));
        ASSERT_TRUE(link);
        const Ref<IElement> target = Supports<IElement>(link->QueryLinkElement());
        ASSERT_TRUE(target);
        EXPECT_EQ(target->Caption(), Format(u"%d 年 结账日志", {year}));
    }
}

} // namespace
} // namespace kv::test
