// Every list that the builders make and that keeps its rows in a store of its own keeps what it
// showed when the book refuses a re-read, and says that the read failed (what a view shows as
// "该处内容未能读取"); a plain list beside them for comparison.
#include "reports/Kv.Rpt.Builder.h"

#include "product/tests/TestWares.h"
#include "reports/tests/TestReports.h"
#include "reports/tests/TestStatements.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::test {
namespace {

TEST(TRptBuilder, EveryListWithARowStoreKeepsItsRowsWhenTheBookRefusesARead) {
    TThreeMonths f;
    const Ref<TFakeWare> ware = NewWare(u"W1"_qs, u"刹车片"_qs);
    // The movement, price and storage rows below refer to the ware by this IID, so it has to be
    // set before they are written.
    ware->FIID = CreateRandomGUID();
    const TGUID roomIID = CreateRandomGUID();
    const Ref<TReportRoom> room = MakeRef<TReportRoom>(roomIID, u"一号库"_qs);
    // One receipt of 10 and one issue of 3, for the same ware and room: two rows for each in and
    // out detail, and a single row for the room's current stock.
    for (const auto& [table, amount, catalog] : {std::tuple{u"RWareIn"_qs, 10, CatalogCreditPurchaseIID},
                                                 std::tuple{u"RWareOut"_qs, 3, CatalogCreditSaleIID}})
        f.Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, "
                     u"VIID) values ('%s', '%s', %d, 1, '%s', '2015-03-02', '%s', '%s', '%s');",
                     {table, CreateRandomGUID().ToString(), ware->FIID.ToString(), amount, roomIID.ToString(),
                      table == u"RWareIn"_qs ? KvInStoreTypeIID.ToString() : KvOutStoreTypeIID.ToString(),
                      catalog.ToString(), CreateRandomGUID().ToString()}));
    QList<Variant> periods;
    ASSERT_TRUE(f.Book->Get_SqlDataConn()->ExecuteColArrySql(
        u"select IID from P_FinancePeriod order by EstablishTime desc;"_qs, periods));
    ASSERT_FALSE(periods.isEmpty());
    // The query sorts by cut-off descending, so the first value is the latest period.
    const QString periodIID = periods[0].ToString();
    const Ref<IPeriodElement> period = f.Book->GetPeriodElement(TGUID::Parse(periodIID));
    ASSERT_TRUE(period);
    // The first pass writes the ware itself, the second a random ware IID. Both get a price and a
    // storage row in the same period and room, which is why the two period stock lists expect 2
    // rows each.
    for (int i = 0; i < 2; ++i) {
        const QString wareIID = i == 0 ? ware->FIID.ToString() : CreateRandomGUID().ToString();
        f.Sql(Format(u"insert into P_PeriodPrice (WareIID, Frequency, Number, PeriodPrice, PeriodIID) "
                     u"values ('%s', %d, 4, 2.5, '%s');",
                     {wareIID, i, periodIID}));
        f.Sql(Format(u"insert into P_PeriodWareStorage (WareIID, StoreRoomIID, Number, Frequency, PeriodIID) "
                     u"values ('%s', '%s', 4, %d, '%s');",
                     {wareIID, roomIID.ToString(), i, periodIID}));
    }

    TRptBuilder builder{GUID_NULL, f.Book};
    // The order of the cases matters: the ware's detail in one room has no break of its own and
    // relies on RWareIODetail having been dropped by the case before it.
    const struct {
        const char* Name;
        // Building is deferred to the first loop, so each list is made under its own trace name.
        // The lambdas capture the test's locals by reference and must not outlive it.
        std::function<Ref<IInterface>()> Build;
        QString Break; // makes the book refuse the next read; the breaks add up
        // The exact count expected from the first read; 0 means that only a non-empty list is
        // required.
        int Rows;
    } cases[] = {
        {"provider's statement", [&] { return builder.Build_ProviderCA(f.Prov.get()); },
         u"DROP VIEW Fn_OrderInStoreRoom;"_qs, 8},
        {"customer's statement", [&] { return builder.Build_CustCA(f.Cust.get()); },
         u"DROP TABLE V_WareReceiveMoney;"_qs, 0},
        {"ware's in and out detail", [&] { return builder.Build_WareCA(ware.get()); }, u"DROP VIEW RWareIODetail;"_qs, 2},
        {"ware's detail in one room", [&] { return builder.Build_WareCAByStoreRoom(room.get(), ware.get()); },
         QString(), 2}, // its view is gone with the case before
        {"period stock of all rooms", [&] { return builder.Build_AllPeriodStoreWare(period.get()); },
         u"DROP TABLE P_PeriodPrice;"_qs, 2},
        {"period stock of one room", [&] { return builder.Build_StoreRoomPeriodStoreWare(period.get(), room.get()); },
         u"DROP TABLE P_PeriodWareStorage;"_qs, 2},
        {"plain list: one room's current stock", [&] { return builder.Build_RealTimeStoreRoomStoreWare(room.get()); },
         u"DROP VIEW R_WareStorageByStoreRoom;"_qs, 1},
    };
    // Each case breaks the book for good; the rows of all are read first.
    std::vector<Ref<IInterface>> lists;
    // Holding references keeps the first rows alive, so the later pointer comparison cannot be met
    // by a new row that happens to reuse a freed address.
    std::vector<std::vector<Ref<IInterface>>> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        lists.push_back(c.Build());
        const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(lists.back());
        ASSERT_TRUE(sync);
        // The first read must succeed while the book is whole; otherwise there would be no rows to
        // keep.
        ASSERT_EQ(sync->Synchronization(0, nullptr), S_OK);
        const Ref<IInterfaceList> rows = Supports<ICollection>(lists.back())->Get_Elements();
        std::vector<Ref<IInterface>> read;
        for (int i = 0; i < rows->Count(); ++i) read.push_back(rows->Get(i));
        if (c.Rows > 0) {
            EXPECT_EQ(int(read.size()), c.Rows);
        }
        // An empty list would pass the later comparison without proving anything, so every case
        // must show at least one row.
        EXPECT_FALSE(read.empty());
        shown.push_back(std::move(read));
    }
    // Second pass, over the same lists in the same order. No list is rebuilt, because what is
    // tested is the state left from its first read.
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.Name);
        if (!c.Break.isEmpty()) f.Sql(c.Break);
        HRESULT result = S_OK;
        // A refused read may come back as a failure code or as an exception; both are turned into
        // a negative result, so one check covers them.
        try {
            result = Supports<ISynchronizationAble>(lists[k])->Synchronization(0, nullptr);
        } catch (const Exception&) {
            result = E_FAIL; // the statements raise their failure
        }
        EXPECT_LT(result, 0);
        // The collection is asked for again after the failed read, so this is what a view would
        // get now.
        const Ref<IInterfaceList> rows = Supports<ICollection>(lists[k])->Get_Elements();
        EXPECT_EQ(rows->Count(), int(shown[k].size()));
        // The count check above does not stop the test, so the loop is bounded by both sizes and
        // cannot run past the shorter one.
        for (int i = 0; i < rows->Count() && i < int(shown[k].size()); ++i)
            EXPECT_EQ(rows->Get(i), shown[k][size_t(i)]) << i;
        const Ref<IReadFailAble> failAble = Supports<IReadFailAble>(lists[k]);
        ASSERT_TRUE(failAble);
        // The kept rows look just like a good read, so this flag is how a caller holding only the
        // list can tell that they are from an earlier one.
        EXPECT_TRUE(failAble->IsLastReadFailed());
    }
}

} // namespace
} // namespace kv::test
