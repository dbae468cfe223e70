// The demand curve of a ware on a real book: a point per month with issues, oldest first
// across years, the series its chart shows, and the month list that a point opens, whose bar
// steps across the turn of the year.
#include "reports/B.Ware.DemandCurve.h"

#include "basedata/tests/TestWareBook.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

class TDemandCurveTest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    void SetUp() override { SetRooms({u"一号库"_qs}, &RoomIIDs); }

    Ref<TWareDemandCurveChart> Chart(IWareElement* Ware) {
        const Ref<TWareDemandCurveChart> chart = MakeRef<TWareDemandCurveChart>();
        chart->Set_AccountBook(Book.get());
        chart->WareElement = Ware;
        EXPECT_EQ(chart->Synchronization(0, nullptr), 0);
        return chart;
    }
    // The bar entry's target by its caption.
    static Ref<IInterface> Follow(IViewElement2* Page, const QString& Caption) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        Page->Init_NavBars(bar.get());
        for (int i = 0; i < bar->Count(); ++i)
            if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == Caption)
                return link->QueryLinkElement();
        return {};
    }
    static int Rows(const Ref<IInterface>& List) {
        EXPECT_EQ(Supports<ISynchronizationAble>(List)->Synchronization(0, nullptr), 0);
        return Supports<ICollection>(List)->Get_Elements()->Count();
    }
};

TEST_F(TDemandCurveTest, APointPerMonthOldestFirstAndEachOpensItsMonthsIssues) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    const Ref<TAdvWareElement> idle = AddWare(u"W2"_qs, u"滤芯"_qs);
    Stock(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 5, 10, u"2014-01-15"_qs);
    Stock(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 3, 10, u"2013-12-02"_qs);
    Stock(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 4, 10, u"2013-12-30"_qs);
    Stock(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 50, 10, u"2013-11-01"_qs); // receipts are no demand

    EXPECT_EQ(Chart(idle.get())->GetElements()->Count(), 0);
    const Ref<TWareDemandCurveChart> chart = Chart(ware.get());
    EXPECT_EQ(chart->Caption(), u"刹车片 月度出库图表"_qs);
    EXPECT_EQ(chart->ViewBy(), 5);
    const Ref<IInterfaceList> points = chart->GetElements();
    ASSERT_EQ(points->Count(), 2);
    QStringList labels;
    QList<double> values;
    for (int i = 0; i < points->Count(); ++i) {
        const Ref<IMutiChartListItem> point = Supports<IMutiChartListItem>(points->Get(i));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->Get_SeriesCount(), 1);
        EXPECT_EQ(point->Get_SeriesTitle(0), u"出库量"_qs);
        EXPECT_EQ(point->Get_Value(1), 0);
        labels << point->Get_Label();
        values << point->Get_Value(0);
    }
    EXPECT_EQ(labels, (QStringList{u"2013年12月"_qs, u"2014年1月"_qs}));
    EXPECT_EQ(values, (QList<double>{7, 5}));

    // January's issues; its "<" is December of the year before, whose ">" comes back.
    const Ref<IInterface> january = Supports<IMutiChartListItem>(points->Get(1))->Get_LinkElement(0);
    ASSERT_TRUE(Supports<IElement>(january));
    EXPECT_EQ(Supports<IElement>(january)->Caption(), u"刹车片 2014年 1月出库清单"_qs);
    EXPECT_EQ(Rows(january), 1);
    const Ref<IInterface> december = Follow(Supports<IViewElement2>(january).get(), u"<"_qs);
    ASSERT_TRUE(Supports<IElement>(december));
    EXPECT_EQ(Supports<IElement>(december)->Caption(), u"刹车片 2013年 12月出库清单"_qs);
    EXPECT_EQ(Rows(december), 2);
    EXPECT_EQ(Supports<IElement>(Follow(Supports<IViewElement2>(december).get(), u">"_qs))->Caption(),
              u"刹车片 2014年 1月出库清单"_qs);
}

// Regression: a month's issues ended at 23:59:59 in whole seconds, but moments are stored with
// their milliseconds and compared as text, so an issue stamped in the month's last second fell
// out of its month. The last second belongs to the month, wholly; the next month's first
// moment does not, nor the month before's last.
TEST_F(TDemandCurveTest, AMonthsIssuesTakeInItsWholeLastSecond) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    const struct {
        const char* Stamp;
        bool InJanuary;
    } rows[] = {{"2014-01-01 00:00:00", true},      {"2014-01-31 23:59:59", true},
                {"2014-01-31 23:59:59.500", true},  {"2014-01-31 23:59:59.998", true},
                {"2014-01-31 23:59:59.999", true},  {"2014-02-01 00:00:00", false},
                {"2013-12-31 23:59:59.999", false}};
    int january = 0;
    for (const auto& row : rows) {
        Stock(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 1, 10, QString::fromLatin1(row.Stamp));
        january += row.InJanuary;
    }
    const Ref<TWareDemandCurveChart> chart = Chart(ware.get());
    const Ref<IInterfaceList> points = chart->GetElements();
    ASSERT_EQ(points->Count(), 3);
    const Ref<IInterface> month = Supports<IMutiChartListItem>(points->Get(1))->Get_LinkElement(0);
    ASSERT_TRUE(Supports<IElement>(month));
    EXPECT_EQ(Supports<IElement>(month)->Caption(), u"刹车片 2014年 1月出库清单"_qs);
    EXPECT_EQ(Rows(month), january);
    EXPECT_EQ(Supports<IMutiChartListItem>(points->Get(1))->Get_Value(0), january) << "the point counts the same";
}

} // namespace
} // namespace kv::test
