// Voucher charts on a real book: their queries and captions (with and without a catalog), the
// points against hand counts and the drill-down from a year to the vouchers of one day, the
// statistic chosen for one kind and not for another, group keys that open only their own
// vouchers, and the links from the lists' bars and the year dialog.
#include "elements/Sql.DbVoucherChart.h"

#include "TestChart.h"
#include "TestVoucher.h"
#include "core/UIService.h"
#include "core/Velm.DateRange.h"
#include "elements/Sql.Collections.Voucher.h"
#include "elements/Sql.VrCollections.Builder.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const TGUID ProviderA = TGUID::FromLiteral("{A0000000-0000-4000-8000-00000000000A}");
const TGUID ProviderB = TGUID::FromLiteral("{B0000000-0000-4000-8000-00000000000B}");

// The in-store kind and an out-store kind.
class TChartModel : public TTestModel {
public:
    // Only the out-store kind is answered here; every other kind falls through to TTestModel. The
    // tests look for V_OutStoreRoom in query text only.
    QString Get_VrTbName(const TGUID& T) override {
        return T == OutStoreTypeIID ? u"V_OutStoreRoom"_qs : TTestModel::Get_VrTbName(T);
    }
    QString Get_VrName(const TGUID& T) override {
        return T == OutStoreTypeIID ? u"出库单"_qs : TTestModel::Get_VrName(T);
    }
};

// A kind's convert with two statistics (count and amount) and one group (the provider).
class TStatConvert : public TDbVoucherConvert<TTestInStore>,
                     public virtual IStatisticsConvert,
                     public virtual IGroupConvert {
public:
    TGUID Type = InStoreTypeIID;
    TGUID Get_VTypeIID() override { return Type; }
    int Get_StatisticsCount() override { return 2; }
    // Index 1 is the amount and any other index the count. For vouchers of 2.5 and 4 that gives
    // 6.5 under index 1 and 2 under index 0.
    QString Get_StatisticsSql(int Index) override {
        return Index == 1 ? u"Sum(WareAmount)"_qs : u"Count(1)"_qs;
    }
    QString Get_StatisticsCaption(int Index) override { return Index == 1 ? u"金额"_qs : u"计数"_qs; }
    int Get_GroupCount() override { return 1; }
    // The index is ignored because there is one group. Get_KeySql must filter on this same column,
    // or a bar would open other vouchers than it counted.
    QString Get_GroupFdName(int) override { return u"Provider_IID"_qs; }
    QString Get_GroupName(int) override { return u"供应商"_qs; }
    // Keys are compared as text, so a key must read exactly as TGUID::ToString writes it. Every
    // key but ProviderA's becomes 乙.
    QString Get_KeyCaption(int, const Variant& Key) override {
        return Key.ToString() == ProviderA.ToString() ? u"甲"_qs : u"乙"_qs;
    }
    Ref<IInterface> Get_KeyLink(int, const Variant&) override { return {}; }
    QString Get_KeySql(int, const Variant& Key) override {
        return u"Provider_IID='"_qs + Key.ToString() + u"'"_qs;
    }
};

struct TVrChartTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TDbVoucherConvert<TTestInStore>> Convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
    TVrCollectionBuilder Builder;

    TVrChartTest() {
        TestApp();
        // The model is swapped before the convert and the builder get the book, so table and kind
        // names come from TChartModel from the first query on.
        Program.Book->Model = MakeRef<TChartModel>();
        Convert->Set_AccountBook(Program.Book.get());
        Builder = TVrCollectionBuilder{GUID_NULL, Convert, Program.Book};
    }
    // Inserts the voucher with its number and status, then sets the rest by an update. Dates are
    // stored at midnight, and the day charts depend on it: they group by the whole VrDate value,
    // so two times on one day would make two groups. Discount ends up in WareAmount.
    TGUID Add(const QString& SN, const QString& Date, int Status = 0, const TGUID& Provider = GUID_NULL,
              double Discount = 0) {
        const TGUID iid = AddInStore(*Program.Conn, SN, Status);
        // No provider is written as the bare word NULL, which a condition such as "Provider_IID is
        // NULL" needs. QString::number keeps six significant digits: enough for 2.5, not for
        // 1234567.5.
        const HRESULT hr = Program.Conn->ExecuteBatchSql(Format(
            u"update V_InStoreRoom set VrDate=#%s 00:00:00#, Provider_IID=%s, "
            u"WareAmount=%s where IID=%s;",
            {Date, Provider == GUID_NULL ? u"NULL"_qs : G(Provider), QString::number(Discount), G(iid)}));
        EXPECT_EQ(hr, S_OK);
        return iid;
    }
    static TDBVoucherChart* Chart(const Ref<IInterface>& Element) {
        return dynamic_cast<TDBVoucherChart*>(Element.get());
    }
    // Refreshes the list first, so the rows are those in the book at the time of the call. Sorting
    // the numbers means the tests check which vouchers are listed, not their order.
    static QStringList ListSNs(const Ref<IInterface>& List) {
        auto* list = dynamic_cast<TExtRangeVoucherCollection*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList sns;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            sns << dynamic_cast<TTestInStore*>(list->GetElements()->Get(i).get())->GetSN();
        sns.sort();
        return sns;
    }
};

// The status condition of the expected queries. It lets through four of the six vouchers of 2015
// in the drill-down test.
const QString Normal = u"(status in (0,-3,-4,1))"_qs;

// The target of the bar's "透视" link.
Ref<IInterface> FollowChartLink(const Ref<IInterface>& List) {
    Ref<IInterfaceList> bar;
    NavBarText(List, &bar);
    // The caption alone is not enough, since a chart's own bar shows 透视 as plain text; the item
    // must also be a shortcut. The first match is followed.
    for (int i = 0; i < bar->Count(); ++i)
        if (Supports<IElement>(bar->Get(i))->Caption() == u"透视"_qs &&
            Supports<IShortCutElement>(bar->Get(i)))
            return FollowNavLink(bar, i);
    ADD_FAILURE() << "no chart link";
    return {};
}

} // namespace

// Query texts are compared exactly, blanks included. A catalog adds its condition after the
// status, and its name to the caption: "A." on the chart of all years, "[A]" on the month and day
// charts.
TEST_F(TVrChartTest, QueriesAndCaptionsOfEveryChart) {
    const Ref<TCatalogVoucherConvert> catalog = MakeRef<TCatalogVoucherConvert>();
    catalog->ParentVoucherConvert = Convert;
    catalog->ThisCatalogSql = u"Provider_IID is NULL"_qs;
    catalog->ThisCatalogDesc = u"A"_qs;
    TVrCollectionBuilder narrowed = Builder;
    narrowed.VoucherConvert = catalog;
    const QString tail = u" From V_InStoreRoom Where "_qs;
    const struct {
        const char* Name;
        Ref<IInterface> Chart;
        // An empty Sql leaves the query unchecked. The date bounds are worked out by hand: 2016 is
        // a leap year, so February ends on the 29th; 1 January 2015 is a Thursday, so ISO week 1
        // runs from Monday 29 December 2014 to Sunday 4 January 2015. The last day reaches to
        // 23:59:59.999, which keeps vouchers with a time of day.
        QString Sql, Caption;
    } cases[] = {
        {"month chart", Builder.CreateYMChart(2015, false),
         u"select YEAR(VrDate) as Y ,Month(VrDate) as M,Count(1) From V_InStoreRoom Where (status in "
         u"(0,-3,-4,1)) "
         u"and (YEAR(VrDate)=2015) group by YEAR(VrDate),Month(VrDate) order by MONTH(Vrdate) asc;"_qs,
         u"2015年 入库单 计数图表"_qs},
        {"all years", Builder.CreateYChart(false),
         u"select YEAR(VrDate) as Y ,Count(1)"_qs + tail + Normal +
             u" group by YEAR(VrDate) order by YEAR(VrDate) asc;"_qs,
         u"入库单 年度计数图表"_qs},
        {"all years of a catalog", narrowed.CreateYChart(false),
         u"select YEAR(VrDate) as Y ,Count(1)"_qs + tail + Normal +
             u" and (Provider_IID is NULL) group by YEAR(VrDate) order by YEAR(VrDate) asc;"_qs,
         u"A.入库单 年度计数图表"_qs},
        {"month chart of a catalog", narrowed.CreateYMChart(2015, false), QString(),
         u"2015年 [A] 入库单 计数图表"_qs},
        {"days of a month", Builder.CreateYMDChart(2016, 2, false),
         u"select VrDate as D,Count(1)"_qs + tail + Normal +
             u" and (VrDate between #2016-02-01 00:00:00# and #2016-02-29 23:59:59.999#) group by VrDate order by VrDate asc;"_qs,
         u"2016年2月 入库单 计数图表"_qs},
        {"days of a month of a catalog", narrowed.CreateYMDChart(2016, 2, false), QString(),
         u"2016年2月 [A] 入库单 计数图表"_qs},
        {"ISO week 1 of 2015 across the year end", Builder.CreateYWDChart(2015, 1, false),
         u"select VrDate as D,Count(1)"_qs + tail + Normal +
             u" and (VrDate between #2014-12-29 00:00:00# and #2015-01-04 23:59:59.999#) group by VrDate order by VrDate asc;"_qs,
         u"2015年1周 入库单 日计数图表"_qs},
        {"a group chart without groups reads nothing", Builder.CreateYGroupChart(2015, 0, false), QString(),
         u"2015年 入库单 计数图表"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Sql.isEmpty()) {
            EXPECT_EQ(Chart(c.Chart)->ReadSql(), c.Sql);
        }
        EXPECT_EQ(Chart(c.Chart)->Caption(), c.Caption);
        EXPECT_EQ(Chart(c.Chart)->ViewBy(), 5);
        // The plain convert offers no statistics, yet its charts still count: the queries select
        // Count(1) and the captions say 计数.
        EXPECT_EQ(Chart(c.Chart)->Get_StatisticsCount(), 0);
    }
    // Without groups a group chart has no query, no points and no links.
    const Ref<IInterface> group = Builder.CreateGroupChart(0, false);
    EXPECT_EQ(Chart(group)->ReadSql(), QString());
    EXPECT_TRUE(ChartPoints(group).isEmpty());
    EXPECT_EQ(NavBarText(group), QString());
}

TEST_F(TVrChartTest, YearBarLeadsToMonthsThenDaysThenThatDaysVouchers) {
    Add(u"1406-1"_qs, u"2014-06-30"_qs);
    Add(u"1507-1"_qs, u"2015-07-20"_qs);
    Add(u"1507-2"_qs, u"2015-07-20"_qs, 1);
    Add(u"1507-3"_qs, u"2015-07-19"_qs, -4);
    Add(u"1507-D"_qs, u"2015-07-20"_qs, -1); // a draft counts nowhere
    Add(u"1507-X"_qs, u"2015-07-21"_qs, -2); // nor a voided voucher
    Add(u"1508-1"_qs, u"2015-08-01"_qs);

    const Ref<IInterface> years = Builder.CreateYChart(false);
    // The four of 2015 are 1507-1, 1507-2, 1507-3 and 1508-1, with statuses 0, 1, -4 and 0.
    EXPECT_EQ(ChartPoints(years), QStringList({u"2014年=1"_qs, u"2015年=4"_qs}));
    const Ref<IInterface> months = ClickPoint(years, 1);
    EXPECT_EQ(Chart(months)->Caption(), u"2015年 入库单 计数图表"_qs);
    // Months without vouchers get no bar, so August is point 1 and July point 0.
    EXPECT_EQ(ChartPoints(months), QStringList({u"7月=3"_qs, u"8月=1"_qs}));
    const Ref<IInterface> days = ClickPoint(months, 0);
    EXPECT_EQ(Chart(days)->Caption(), u"2015年7月 入库单 计数图表"_qs);
    // The sign after the day is the weekday: 19 July 2015 is a Sunday (日) and the 20th a Monday
    // (一).
    EXPECT_EQ(ChartPoints(days), QStringList({u"19日=1"_qs, u"20一=2"_qs}));
    const Ref<IInterface> day = ClickPoint(days, 1);
    EXPECT_EQ(dynamic_cast<IElement*>(day.get())->Caption(), u"2015年 7月 20 日入库单"_qs);
    // 1507-D has the same date and is left out, so the day's list keeps the charts' status
    // condition.
    EXPECT_EQ(ListSNs(day), QStringList({u"1507-1"_qs, u"1507-2"_qs}));

    // The bars lead back up and to the lists.
    Ref<IInterfaceList> bar;
    // Brackets mark the items that lead somewhere. Items without them still count when a link is
    // followed by its index.
    EXPECT_EQ(NavBarText(days, &bar), u"[上级]|[<]|[2015年 7月明细]|透视|[>]"_qs);
    EXPECT_EQ(Chart(FollowNavLink(bar, 0))->Caption(), u"2015年 入库单 计数图表"_qs);
    EXPECT_EQ(NavBarText(years, &bar), u"[入库单]|[所有明细]|历年透视"_qs);
    EXPECT_EQ(ListSNs(FollowNavLink(bar, 1)).size(), 5);
}

TEST_F(TVrChartTest, StatisticChosenOnOneKindServesEveryChartOfThatKindOnly) {
    const Ref<TStatConvert> in = MakeRef<TStatConvert>(), out = MakeRef<TStatConvert>();
    in->Set_AccountBook(Program.Book.get());
    out->Set_AccountBook(Program.Book.get());
    out->Type = OutStoreTypeIID;
    Add(u"1"_qs, u"2015-07-20"_qs, 0, GUID_NULL, 2.5);
    Add(u"2"_qs, u"2015-07-21"_qs, 0, GUID_NULL, 4);
    // Both charts are made before the statistic changes, so they show afterwards what happens to
    // an open chart: this one follows the change, the out-store chart does not.
    const Ref<IInterface> open = TVrCollectionBuilder{GUID_NULL, in, Program.Book}.CreateYMChart(2015, false);
    const Ref<IInterface> outChart = TVrCollectionBuilder{GUID_NULL, out, Program.Book}.CreateYChart(false);
    EXPECT_EQ(Chart(open)->Get_StatisticsCount(), 2);
    EXPECT_EQ(Chart(open)->Get_StatisticsCaption(1), u"金额"_qs);
    EXPECT_EQ(ChartPoints(open), QStringList({u"7月=2"_qs}));

    Chart(open)->Set_StatisticsIndex(1);
    const Ref<IInterface> later = TVrCollectionBuilder{GUID_NULL, in, Program.Book}.CreateYChart(false);
    EXPECT_EQ(Chart(later)->Get_StatisticsIndex(), 1);
    EXPECT_EQ(Chart(later)->Caption(), u"入库单 年度金额图表"_qs);
    EXPECT_EQ(ChartPoints(open), QStringList({u"7月=6.5"_qs}))
        << "the open chart measures it at its next read";
    EXPECT_EQ(Chart(outChart)->Get_StatisticsIndex(), 0);
    EXPECT_TRUE(Chart(outChart)->ReadSql().contains(u",Count(1) From V_OutStoreRoom"_qs));
    // The choice outlives the chart it was made on, so the kind is put back to the count. The
    // checks since the change are EXPECTs, which do not leave the test on a failure, so this line
    // is still reached.
    Chart(open)->Set_StatisticsIndex(0);
}

TEST_F(TVrChartTest, GroupKeyOpensOnlyItsVouchers) {
    const Ref<TStatConvert> grouped = MakeRef<TStatConvert>();
    grouped->Set_AccountBook(Program.Book.get());
    Add(u"A1"_qs, u"2015-07-20"_qs, 0, ProviderA);
    Add(u"A2"_qs, u"2015-08-20"_qs, 0, ProviderA);
    Add(u"B1"_qs, u"2015-07-21"_qs, 0, ProviderB);
    Add(u"B0"_qs, u"2014-07-21"_qs, 0, ProviderB);
    const TVrCollectionBuilder builder{GUID_NULL, grouped, Program.Book};
    const Ref<IInterface> chart = builder.CreateYGroupChart(2015, 0, false);
    EXPECT_EQ(Chart(chart)->Caption(), u"2015年 入库单 供应商计数图表"_qs);
    EXPECT_EQ(ChartPoints(chart), QStringList({u"甲=2"_qs, u"乙=1"_qs}));
    // Point 1 is 乙. Its list must keep the chart's year as well as the key, which leaves out B0 of
    // 2014.
    const Ref<IInterface> list = ClickPoint(chart, 1);
    EXPECT_EQ(dynamic_cast<IElement*>(list.get())->Caption(), u"2015年 [乙] 入库单"_qs);
    EXPECT_EQ(ListSNs(list), QStringList({u"B1"_qs}));
    // Over all dates the key's list holds its vouchers of every year.
    const Ref<IInterface> allDates = builder.CreateGroupChart(0, false);
    EXPECT_EQ(ChartPoints(allDates), QStringList({u"甲=2"_qs, u"乙=2"_qs}));
    EXPECT_EQ(ListSNs(ClickPoint(allDates, 1)), QStringList({u"B0"_qs, u"B1"_qs}));

    // The year list's bar offers its month chart, whose bar offers the group chart.
    Ref<IInterfaceList> bar;
    EXPECT_EQ(NavBarText(builder.CreateYearRange(2015, false), &bar),
              u"[入库单]|[<]|2015年 明细|[透视]|[>]"_qs);
    // Index 3 is 透视, because the plain text of the open year list takes index 2.
    const Ref<IInterface> months = FollowNavLink(bar, 3);
    EXPECT_EQ(NavBarText(months, &bar), u"[上级]|[<]|[2015年 明细]|透视|[供应商图]|[>]"_qs);
    EXPECT_EQ(Chart(FollowNavLink(bar, 4))->Caption(), u"2015年 入库单 供应商计数图表"_qs);
    // On the group chart the open group is text.
    EXPECT_EQ(NavBarText(chart), u"[明细]|供应商图"_qs);
}

TEST_F(TVrChartTest, ListsAndTheYearDialogOpenTheCharts) {
    // A fixed business date makes today, this week and this month independent of the clock. 20
    // July 2015 is a Monday, the first day of ISO week 30.
    Program.Book->BusinessDate = EncodeDate(2015, 7, 20);
    EXPECT_EQ(Chart(FollowChartLink(Builder.CreateAllRow(false)))->Caption(), u"入库单 年度计数图表"_qs);
    EXPECT_EQ(Chart(FollowChartLink(Builder.CreateToday(false)))->Caption(), u"2015年7月 入库单 计数图表"_qs);
    EXPECT_EQ(Chart(FollowChartLink(Builder.CreateThisWeek(false)))->Caption(),
              u"2015年30周 入库单 日计数图表"_qs);
    EXPECT_EQ(Chart(FollowChartLink(Builder.CreateThisMonth(false)))->Caption(),
              u"2015年7月 入库单 计数图表"_qs);

    TScriptedUIService ui;
    const Ref<IInterface> view = Builder.CreateQueryDateRangeView(false);
    auto* query = dynamic_cast<TQueryDateRangeOvParamVoucherView*>(view.get());
    // The answer is registered before ShowParamDialog, which needs it while the dialog is open.
    // The cast to a reference throws if another dialog comes up. Year and view are set before OK,
    // which ends the dialog.
    ui.AnswerDialog([](QDialog& d) {
        auto& fm = dynamic_cast<TFmSelectYearwithViewType&>(d);
        EXPECT_TRUE(fm.ViewChart->isEnabled());
        fm.Set_Year(2015);
        fm.ViewChart->click();
        fm.BtOK->click();
    });
    ASSERT_EQ(query->ShowParamDialog(), 0);
    Ref<IInterface> result;
    ASSERT_EQ(query->Get_ResultElement(result), S_OK);
    EXPECT_EQ(Chart(result)->Caption(), u"2015年 入库单 计数图表"_qs);
}
