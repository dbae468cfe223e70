// Finance periods on a real book: the row and captions, the escaped link, the neighbours by
// cutoff, and the newest-first list.
#include "reports/Kv.FinancePeriod.h"

#include "core/DateUtils.h"
#include "reports/tests/TestPeriods.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// A period row with that month and cut-off.
QString AddPeriod(const TPeriodBook& b, const QString& YM, const QString& Cutoff, const QString& User = u"李四"_qs) {
    // The new row's IID goes back to the caller as text, ready for Period() or for comparison
    // through TGUID::Parse.
    const QString iid = CreateRandomGUID().ToString();
    QString user = User;
    // The name is pasted into a quoted SQL literal, so each single quote is doubled: a'b is sent
    // as a''b and stored as a'b.
    user.replace(u"'"_qs, u"''"_qs);
    // Cutoff lands in EstablishTime, the column that orders periods, while YM only names the
    // month. The fixed DepotAmount of 12.5 is what the row test expects back.
    b.Sql(Format(u"insert into P_FinancePeriod (IID, Caption, Comments, YM, UserName, UserIID, EstablishTime, "
                 u"DepotAmount) values ('%s', '', '', '%s', '%s', '%s', '%s', 12.5);",
                 {iid, YM, user, GUID_NULL.ToString(), Cutoff}));
    return iid;
}

// Looks the period up by IID for each call; the result is empty when no row has that IID, so tests
// check it before use.
Ref<IPeriodElement> Period(const TPeriodBook& b, const QString& IID) {
    return GetPeriodElement(b.Book.get(), TGUID::Parse(IID));
}

TEST(TFinancePeriodElement, ReadsItsRowAndCaptions) {
    TPeriodBook b;
    // Padding is with a space, not a zero: 2005-03 gives " 5年 3月" in the short form, and the long
    // form keeps all four digits of the year.
    const struct {
        const char* name;
        QString YM;
        QString Short, Long;
    } rows[] = {
        {"single digits padded", u"2005-03-01 00:00:00"_qs, u" 5年 3月"_qs, u"2005年 3月"_qs},
        {"two digits", u"2015-12-01 00:00:00"_qs, u"15年12月"_qs, u"2015年12月"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The month's first moment serves as cut-off too, so the month comparison at the end of
        // the loop must hold.
        const QString iid = AddPeriod(b, row.YM, row.YM);
        const Ref<IPeriodElement> p = Period(b, iid);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IID(), TGUID::Parse(iid));
        EXPECT_EQ(p->Get_ShortCaption(), row.Short);
        EXPECT_EQ(p->Get_YMCaption(), row.Long);
        EXPECT_EQ(p->Get_UserName(), u"李四"_qs);
        // Currency counts ten-thousandths, so 12.5 is raw 125000.
        EXPECT_EQ(p->Get_DepotAmount(), Currency::FromRaw(125000));
        EXPECT_EQ(p->Get_LinkHtml(), u"<A style=\"COLOR: Green\" title=\"结帐:李四\">帐期:"_qs + row.Long + u"</A>"_qs);
        EXPECT_EQ(p->Get_Month()->Get_Month(), MonthOf(p->Get_EstablishTime()));
    }
    EXPECT_FALSE(Period(b, CreateRandomGUID().ToString()));
    EXPECT_FALSE(Period(b, GUID_NULL.ToString()));
}

// The settling user's name is the user's text: it never becomes markup, not even inside the
// link's title attribute.
TEST(TFinancePeriodElement, TheLinkEscapesTheSettlingUsersName) {
    TPeriodBook b;
    const QString iid = AddPeriod(b, u"2015-12-01 00:00:00"_qs, u"2015-12-31 23:59:59"_qs,
                                  u"王\"><script>alert(1)</script>&amp;"_qs);
    // The ampersand is escaped like the other characters, so a typed &amp; becomes &amp;amp; and
    // shows as typed. The double quote becomes &quot; and cannot end the title attribute.
    EXPECT_EQ(Period(b, iid)->Get_LinkHtml(),
              u"<A style=\"COLOR: Green\" title=\"结帐:王&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;\">"
              u"帐期:2015年12月</A>"_qs);
}

TEST(TFinancePeriodElement, NeighboursByCutoffStrictly) {
    TPeriodBook b;
    const QString jan = AddPeriod(b, u"2015-01-01 00:00:00"_qs, u"2015-01-31 23:59:59"_qs);
    const QString feb = AddPeriod(b, u"2015-02-01 00:00:00"_qs, u"2015-02-28 23:59:59"_qs);
    const QString mar = AddPeriod(b, u"2015-03-01 00:00:00"_qs, u"2015-03-31 23:59:59"_qs);
    const Ref<IPeriodElement> p = Period(b, feb);
    ASSERT_TRUE(p->Get_PriorPeriod() && p->Get_NextPeriod());
    EXPECT_EQ(p->Get_PriorPeriod()->IID(), TGUID::Parse(jan));
    EXPECT_EQ(p->Get_NextPeriod()->IID(), TGUID::Parse(mar));
    EXPECT_FALSE(Period(b, jan)->Get_PriorPeriod());
    EXPECT_FALSE(Period(b, mar)->Get_NextPeriod());
    // The current period is the one with the latest cut-off, here March.
    EXPECT_EQ(Get_CurrentPeriodElement(b.Book.get())->IID(), TGUID::Parse(mar));

    // Two periods with one cut-off are not each other's neighbours.
    const QString twin = AddPeriod(b, u"2015-03-01 00:00:00"_qs, u"2015-03-31 23:59:59"_qs);
    // With March's cut-off shared, a strict comparison finds nothing later, and looking back
    // passes over the other March row to February.
    EXPECT_FALSE(Period(b, twin)->Get_NextPeriod());
    EXPECT_EQ(Period(b, twin)->Get_PriorPeriod()->IID(), TGUID::Parse(feb));
}

TEST(ReadFinanceYears, NewestFirstOrTheFirstStockInYear) {
    TPeriodBook b;
    const Ref<ISqlDataConn> conn = b.Book->Get_SqlDataConn();
    EXPECT_EQ(ReadFinanceYears(conn.get(), nullptr), QList<int>{YearOf(Date())});
    b.StockRow(true, b.Ware(1), 1, 1, u"2013-06-05 00:00:00"_qs);
    b.StockRow(true, b.Ware(1), 1, 1, u"2012-06-05 00:00:00"_qs);
    // 2012 was inserted after 2013, so the answer follows the earliest date, not the order of
    // insertion, and holds that one year only.
    EXPECT_EQ(ReadFinanceYears(conn.get(), nullptr), QList<int>{2012});
    AddPeriod(b, u"2014-01-01 00:00:00"_qs, u"2014-01-31 00:00:00"_qs);
    AddPeriod(b, u"2015-01-01 00:00:00"_qs, u"2015-01-31 00:00:00"_qs);
    AddPeriod(b, u"2014-02-01 00:00:00"_qs, u"2014-02-28 00:00:00"_qs);
    // Once periods exist the stock-in year 2012 no longer appears, and the two periods of 2014
    // give one entry.
    EXPECT_EQ(ReadFinanceYears(conn.get(), nullptr), (QList<int>{2015, 2014}));
}

} // namespace
} // namespace kv::test
