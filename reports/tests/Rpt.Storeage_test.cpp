// The stock reports on a real book: sums over the rooms, columns per room, masks by rights, the
// negative-stock list, the month movements, the bars and the drill-downs.
#include "reports/Rpt.Storeage.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "accountbook/velm.SqlCmder.h"
#include "basedata/B.StoreRoom.h"
#include "basedata/B.Ware.h"
#include "basedata/tests/TestBaseData.h"
#include "elements/Sql.OLE.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/tests/TestCellset.h"
#include "product/Kv.DatabaseModel.h"
#include "reports/Rpt.InventoryList.Period.h"
#include "reports/Rpt.StorageList.Period.h"
#include "reports/tests/TestReports.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace kv::test {
namespace {

// Inserted as VTypeIID to mark a receipt as opening stock. The opening-stock list picks its rows
// by this value, so a receipt inserted with another voucher type stays out of it.
const QString InitStockType = u"{96FB4196-949F-403E-BC85-8BEACA448AA6}"_qs;
// Inserted as CatalogIID to mark a receipt as the result of a stock count. The stock-count lists
// show the rows written with it, while VTypeIID is the same InStoreType that ordinary receipts
// carry.
const QString InventoryCatalog = u"{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}"_qs;

// Returns the first row that is an R and belongs to the ware, so a test need not know the order
// the list reads in. Rows of another type are skipped. Without a match the reference is empty,
// which is why callers assert it before they use it.
template <class R> Ref<R> RowOf(const QList<Ref<IInterface>>& Rows, const TGUID& Ware) {
    for (const Ref<IInterface>& row : Rows)
        if (const Ref<R> r = As<R>(row); r && r->Get_RowWareIID() == Ware) return r;
    return {};
}

// Makes a new list on every call, so two calls share no rows. A test that wants to see the effect
// of a second read has to keep the list and pass that same one to ReadRows.
Ref<TRealtimeStoreWare> AllRooms(TReportFixture& f) {
    const Ref<TRealtimeStoreWare> list = MakeRef<TRealtimeStoreWare>();
    list->Set_AccountBook(f.Book.get());
    return list;
}

// Each entry has to support IElement, since its caption is read without a check. The captions keep
// the order of the list, so comparing them also compares the order of the entries.
QStringList Captions(IInterfaceList* List) {
    QStringList captions;
    for (int i = 0; i < List->Count(); ++i)
        captions << Supports<IElement>(List->Get(i))->Caption();
    return captions;
}

TEST(TRealtimeStoreWare, SumsEveryWareOverAllRoomsAndShowsItsFigures) {
    TReportFixture f;
    f.Room(u"总库"_qs, BuiltInStoreRoomIID);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    a->MoveIn = Currency::FromDouble(2.5);
    a->LastPrice = 3;
    // Grants the four lowest rights of the receiving side. The cost and last-price cells asserted
    // below are Null without their rights, so this has to come before the rows are read.
    f.Grant(true, 0xF);
    // The three movements give 10 + 2.5 - 3 = 9.5 in column 9. Times the moving cost 2.5 this is
    // 23.75 in column 12, and times the last price 3 it is 28.5 in column 14.
    f.Stock(true, a->FIID, 10);
    f.Stock(true, a->FIID, 2.5);
    f.Stock(false, a->FIID, 3);
    const TGUID lost = CreateRandomGUID(); // stock rows of a ware the book no longer has
    f.Stock(true, lost, 4);

    const Ref<TRealtimeStoreWare> list = AllRooms(f);
    const QList<Ref<IInterface>> rows = ReadRows(list);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ((TSqlVar{f.Conn, list->CntSql()}.Query_IntValue()), 2); // the progress count is the row count
    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(rows, a->FIID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ColumnCount(), 23); // one room: no room columns
    EXPECT_EQ(row->Values(0).ToString(), u"W-1"_qs);
    EXPECT_EQ(row->Values(9).ToCurrency(), Currency::FromDouble(9.5));
    EXPECT_EQ(row->Values(10).ToString(), u"9.5"_qs); // one room: the plain number
    EXPECT_EQ(row->Values(12).ToCurrency(), Currency::FromDouble(23.75));
    EXPECT_EQ(row->Values(14).ToCurrency(), Currency::FromDouble(28.5));
    EXPECT_EQ(row->Caption(), u"刹车片 W-1"_qs);

    // Stock rows whose ware cannot be found still make a row, so their quantity does not vanish
    // from the list. The number cell falls back to the GUID, the name is Null and the computed
    // figures are 0.
    const Ref<TStoreWarebyAllRow> missing = RowOf<TStoreWarebyAllRow>(rows, lost);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Values(0).ToString(), lost.ToString());
    EXPECT_TRUE(missing->Values(2).IsNull());
    EXPECT_EQ(missing->Values(10).ToInt(), 0);
    EXPECT_EQ(missing->Values(15).ToInt(), 0);
    EXPECT_EQ(missing->Get_FloatValue(1), 0);
    EXPECT_EQ(missing->Caption(), QString());
    // A missing ware is looked up once, not once per cell.
    const int lookups = f.Book->WareLookups;
    // The cells read above have already caused the lookup, so the counter taken before this line
    // is the baseline. Columns 1 and 3 were not asked for yet: if each cell looked the ware up by
    // itself, the counter would rise here.
    missing->Values(1);
    missing->Values(3);
    EXPECT_EQ(f.Book->WareLookups, lookups);
}

TEST(TRealtimeStoreWare, ShowsItsDefaultColumnsAndSumsThroughTheCellset) {
    TCellsetHelpersScope helpers;
    TReportFixture f;
    f.Grant(true, 0xF);
    // Two wares with 3 pieces each, at moving costs 1 and 2, give cost totals of 3 and 6. The
    // expected column sum of 9 differs from the total quantity of 6, so summing the wrong column
    // would show.
    for (int i = 1; i <= 2; ++i) {
        const Ref<TStockWare> w = f.Ware(Format(u"W-%d", {i}), u"刹车片"_qs);
        w->MoveIn = i; // cost 1 x 3 and 2 x 3
        f.Stock(true, w->FIID, 3);
    }
    const Ref<TRealtimeStoreWare> list = AllRooms(f);
    // The returned rows are not needed here. The read itself is, because the cellset sums over the
    // rows the list holds afterwards.
    ReadRows(list);
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    ASSERT_TRUE(cells);
    const Ref<IColumnsAble> columns = cells->GetColumnsAble();
    // The visible columns are filled from the defaults by this call, so it has to run before the
    // captions are collected and before a visible column is summed.
    columns->IniTCellColumnsWithDefault();
    QStringList shown;
    for (int i = 0; i < columns->Get_VisibleCount(); ++i)
        shown << columns->Get_VisibleCaption(i);
    EXPECT_EQ(shown, (QStringList{u"配件编号"_qs, u"名称"_qs, u"规格型号"_qs, u"产地"_qs, u"车型"_qs, u"单位"_qs,
                                  u"库存总量"_qs, u"移动成本"_qs, u"成本合计"_qs}));
    Variant sum;
    // The 8 counts visible columns, not the row's own ones: it is the ninth caption above, 成本合计,
    // which the row itself keeps at index 12.
    ASSERT_EQ(cells->GetFunc()->Evaluate(0, 8, sum, nullptr), S_OK);
    EXPECT_EQ(sum.ToCurrency(), Currency(9));
}

TEST(TRealtimeStoreWare, ThreeRoomsGiveOneColumnEachReadOnce) {
    TReportFixture f;
    f.Room(u"一库"_qs);
    f.Room(u"二库"_qs);
    const Ref<TReportRoom> third = f.Room(u"三库"_qs);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    // The room column takes its figure from the ware's stock in that room, not from the summed
    // stock rows. Both are set to 4 here so that the total and the room agree.
    a->RoomStock[third->IID()] = 4;
    f.Stock(true, a->FIID, 4);

    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(AllRooms(f)), a->FIID);
    ASSERT_TRUE(row);
    // 23 fixed columns and one for each of the three rooms make 26. The room columns start at
    // index 23 in the order of the rooms, so the third room is at 23 + 2 = 25.
    EXPECT_EQ(row->ColumnCount(), 26);
    EXPECT_EQ(row->Columns(25), u"三库"_qs);
    EXPECT_EQ(row->Values(25).ToCurrency(), Currency(4));
    // The same cell is asked a second time on purpose: the next check expects one query in total,
    // so the row has to keep the figure after the first read.
    EXPECT_EQ(row->Values(25).ToCurrency(), Currency(4));
    EXPECT_EQ(a->RoomStockQueries, 1);
    EXPECT_EQ(row->ColumnStyle(25), 0x40000000u);
    EXPECT_EQ(row->ColumnsPriority(25), -1);
    EXPECT_EQ(row->Values(10).ToString(), u"各库存量"_qs); // several rooms: the ware's text
}

TEST(TRealtimeStoreWare, MoreRoomsThanTheRowKeepsStayWithinItsColumns) {
    TReportFixture f;
    // More rooms than a row has places for. The row keeps the first 101, so its last valid column
    // is 23 + 100 = 123, and that one is 库100 because the names count from 0.
    for (int i = 0; i < 120; ++i)
        f.Room(Format(u"库%d", {i}));
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    f.Stock(true, a->FIID, 1);
    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(AllRooms(f)), a->FIID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ColumnCount(), 23 + 101);
    EXPECT_EQ(row->Columns(123), u"库100"_qs);
    EXPECT_EQ(row->Values(123).ToCurrency(), Currency());
    // Column 124 lies one past the end although the book has a room for it. The row answers an
    // empty value and a plain style there instead of reading beyond the figures it keeps.
    EXPECT_TRUE(row->Values(124).IsEmpty());
    EXPECT_EQ(row->ColumnStyle(124), 0x10000000u);
}

TEST(TStoreWarebyAllRow, MasksPriceColumnsByTheirRights) {
    // Value and style follow different rights. The cost value needs 0x4, while its mask goes away
    // with 0x8; the last price's value needs 0x8, while its mask goes away with 0x1. With 0x4
    // alone, for example, the cost cell holds a value and is still drawn masked, so both are
    // checked in each case.
    const struct {
        const char* name;
        int32_t InOps;
        bool CostValue, CostMasked, LastValue, LastMasked;
    } cases[] = {
        {"all", 0xF, true, false, true, false},
        {"period cost without transfer price", 0x4, true, true, false, true},
        {"transfer price only", 0x8, false, false, true, true},
        {"refer price only", 0x1, false, true, false, false},
        {"nothing", 0x0, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportFixture f;
        const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
        a->MoveIn = 2;
        a->LastPrice = 3;
        f.Grant(true, c.InOps);
        f.Stock(true, a->FIID, 5);
        const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(AllRooms(f)), a->FIID);
        ASSERT_TRUE(row);
        EXPECT_EQ(!row->Values(11).IsNull(), c.CostValue);
        EXPECT_EQ(!row->Values(12).IsNull(), c.CostValue);
        // 0x02040000 is the style of a masked price cell. For column 11 only masked or not masked
        // is checked; columns 12 and 14 are also checked for the exact style they have when shown,
        // 0x24000000.
        EXPECT_EQ(row->ColumnStyle(11) == 0x02040000u, c.CostMasked);
        EXPECT_EQ(row->ColumnStyle(12), c.CostMasked ? 0x02040000u : 0x24000000u);
        EXPECT_EQ(!row->Values(13).IsNull(), c.LastValue);
        EXPECT_EQ(row->ColumnStyle(14), c.LastMasked ? 0x02040000u : 0x24000000u);
    }
}

TEST(TStoreWarebyAllRow, HiddenWareIsGreyInEveryColumn) {
    TReportFixture f;
    f.Room(u"一库"_qs);
    f.Room(u"二库"_qs);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    a->Hided = true;
    f.Stock(true, a->FIID, 1);
    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(AllRooms(f)), a->FIID);
    ASSERT_TRUE(row);
    // Only the grey bit is tested, because the other style bits differ from column to column. With
    // two rooms the loop also runs over the room columns 23 and 24, which take their style by a
    // different rule than the fixed ones.
    for (int i = 0; i < row->ColumnCount(); ++i)
        EXPECT_TRUE(row->ColumnStyle(i) & 0x00200000) << i;
}

TEST(TStoreWarebyAllRow, HistoryAndLinksFollowTheClosedPeriods) {
    TReportFixture f;
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    f.Stock(true, a->FIID, 1);
    const Ref<TRealtimeStoreWare> list = AllRooms(f);
    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(list), a->FIID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(21).ToCurrency(), Currency()); // no closed period

    Ref<IInterface> built;
    // The maker answers the very period it was given. Comparing the link's target with a period
    // therefore shows which period the list passed on, without building a real period list.
    RptBuilderSlots().Build_AllPeriodStoreWare = [&](ISqlAccountBookElement*, IPeriodElement* Period) {
        built = Period;
        return Ref<IInterface>(Period);
    };
    Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    list->Init_NavBars(bar.get());
    EXPECT_EQ(Captions(bar.get()).back(), u"实时明细"_qs);
    Ref<IShortCutElement> back;
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == u"<")
            back = link;
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->QueryLinkElement()); // no period: no target

    // The second argument is the period before, so June leads back to May and May leads nowhere.
    // The history columns walk this chain from the book's current period.
    const Ref<TChainPeriod> may = MakeRef<TChainPeriod>(u"2015年 5月"_qs, Ref<IPeriodElement>());
    const Ref<TChainPeriod> june = MakeRef<TChainPeriod>(u"2015年 6月"_qs, may);
    f.Book->CurrentPeriod = june;
    a->PeriodStock[may->IID()] = 7;
    // This is the link made before there was a closed period, and it now leads to June: the target
    // is worked out when the link is followed, not when the bar is filled. The double cast picks
    // the same IInterface base as the one returned by the maker, as otherwise the addresses of one
    // object could differ.
    EXPECT_EQ(back->QueryLinkElement().get(), static_cast<IInterface*>(static_cast<IPeriodElement*>(june.get())));
    const Ref<TStoreWarebyAllRow> fresh = RowOf<TStoreWarebyAllRow>(ReadRows(list), a->FIID);
    // The stock of 7 is stored for May alone. Column 21 answers it although June is the current
    // period, and column 22, which does not stand for May, answers zero.
    EXPECT_EQ(fresh->Values(21).ToCurrency(), Currency(7)); // the period before the latest
    EXPECT_EQ(fresh->Values(22).ToCurrency(), Currency());
    // The slots are shared by the whole test program, and the maker put in above refers to locals
    // of this test. It has to be removed before they go out of scope, or a later test could call
    // into dead variables.
    RptBuilderSlots() = {};
}

TEST(TWareStoreManager, ListsThePerRoomReportsOnlyForSeveralRooms) {
    // One room and three rooms are the two sides of the rule: with a single room its report would
    // repeat the all-rooms list, so only the shared entries remain.
    for (int rooms : {1, 3}) {
        SCOPED_TRACE(rooms);
        TReportFixture f;
        for (int i = 1; i <= rooms; ++i)
            f.Room(Format(u"%d库", {i}));
        const Ref<TWareStoreManager> manager = MakeRef<TWareStoreManager>();
        manager->Set_AccountBook(f.Book.get());
        const Ref<IInterfaceList> children = manager->Get_Elements();
        QStringList expected{u"配件库存分布"_qs};
        if (rooms > 1) expected << u"1库 配件库存"_qs << u"2库 配件库存"_qs << u"3库 配件库存"_qs;
        expected << u"配件盘盈盘亏"_qs << u"期初导入库存"_qs;
        EXPECT_EQ(Captions(children.get()), expected);
        if (rooms > 1) {
            // Child 0 is the all-rooms list, so the rooms' reports start at 1 and child 2 belongs
            // to the second room, Rooms[1].
            const Ref<TRealTimeStoreRoomStoreWare> second = As<TRealTimeStoreRoomStoreWare>(children->Get(2));
            ASSERT_TRUE(second);
            // The report's IID is that of its class and does not name the room. What tells the
            // rooms' reports apart is the path, built from the room's IID, as in "<store
            // rooms>.items[<room>].storage".
            EXPECT_EQ(second->IID(), TRealTimeStoreRoomStoreWare::ClassIID);
            EXPECT_EQ(second->Href(), f.Book->Rooms[1].get()->IID().ToString().prepend(
                                          KvStoreRoomsIID.ToString() + u".items["_qs) + u"].storage"_qs);
        }
        // The path word folders[...] finds a child by its IID. An IID that no child has gives an
        // empty reference, as the items[...] query below checks.
        const Ref<IInterface> found =
            manager->GetAttrbute(Format(u"folders[%s]", {TInventoryWareCollection::ClassIID.ToString()}));
        EXPECT_EQ(Supports<IElement>(found)->Caption(), u"配件盘盈盘亏"_qs);
        EXPECT_FALSE(manager->GetAttrbute(u"items[{00000000-0000-0000-0000-000000000001}]"_qs));

        // Its page is the index of its children, read when first shown.
        const Ref<TWareStoreManager> shown = MakeRef<TWareStoreManager>();
        // A second manager is used because the first one has already read its children. Here
        // nothing but the call of Data() can have caused the read, so the page would lack the
        // entries if Data() did not do it.
        shown->Set_AccountBook(f.Book.get());
        const QString page = shown->Data().ToString();
        EXPECT_TRUE(page.contains(u"配件库存分布"_qs));
        EXPECT_TRUE(page.contains(Format(u"%s.folders[%s]",
                                         {KvStockCatalogIID.ToString(), TRealtimeStoreWare::ClassIID.ToString()})));
    }
}

// Room may be empty: the report is still made, and one of the tests below relies on that to see
// how it behaves without a room.
Ref<TRealTimeStoreRoomStoreWare> RoomReport(TReportFixture& f, const Ref<IStoreRoomElement>& Room) {
    const Ref<TRealTimeStoreRoomStoreWare> list = MakeRef<TRealTimeStoreRoomStoreWare>(Room);
    list->Set_AccountBook(f.Book.get());
    return list;
}

TEST(TRealTimeStoreRoomStoreWare, ReadsOneRoomWithOrderSuggestionAndVerdict) {
    TReportFixture f;
    f.Grant(true, 0xF); // the order amount shows with the cost
    const Ref<TReportRoom> room = f.Room(u"一库"_qs);
    const Ref<TReportRoom> other = f.Room(u"二库"_qs);
    const Ref<TStockWare> low = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    const Ref<TStockWare> high = f.Ware(u"W-2"_qs, u"机油"_qs);
    const Ref<TStockWare> neg = f.Ware(u"W-3"_qs, u"火花塞"_qs);
    // Each ware gets the same best stock of 10 and the same cost of 1.5, so the suggested order
    // depends on the stock alone: 10 - 3 = 7 for the low one and 10 - (-2) = 12 for the negative
    // one. The high one has 12, more than the best, and gets 0 rather than -2.
    for (const Ref<TStockWare>& w : {low, high, neg}) {
        w->MoveIn = Currency::FromDouble(1.5);
        w->Best[room->IID()] = 10;
    }
    // The verdict comes from the status stored for the ware in this room, not from comparing stock
    // with best stock. The third ware has no status set and reads as normal although its stock is
    // negative.
    low->Status[room->IID()] = 5;
    high->Status[room->IID()] = 2;
    f.Stock(true, low->FIID, 3, room->IID());
    f.Stock(true, high->FIID, 12, room->IID());
    f.Stock(false, neg->FIID, 2, room->IID());
    f.Stock(true, low->FIID, 50, other->IID()); // another room's stock stays out

    const Ref<TRealTimeStoreRoomStoreWare> report = RoomReport(f, room);
    EXPECT_EQ(report->Caption(), u"一库 配件库存"_qs);
    const QList<Ref<IInterface>> rows = ReadRows(report);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ((TSqlVar{f.Conn, report->CntSql()}.Query_IntValue()), 3);
    // Amount is the order times the cost of 1.5: 7 gives 10.5 and 12 gives 18. Style is the
    // verdict's style with the link bit 0x8000 in it, and the loop takes that bit away as long as
    // no maker is registered.
    const struct {
        const char* name;
        Ref<TStockWare> Ware;
        double Stock, Order, Amount;
        QString Verdict;
        uint32_t Style;
    } cases[] = {
        {"low", low, 3, 7, 10.5, u"库存极低"_qs, 0x10108000},
        {"high", high, 12, 0, 0, u"库存偏高"_qs, 0x10808000},
        {"negative", neg, -2, 12, 18, u"库存正常"_qs, 0x10008000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TStoreWarebyStoreRoomRow> row = RowOf<TStoreWarebyStoreRoomRow>(rows, c.Ware->FIID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Values(9).ToDouble(), c.Stock);
        EXPECT_EQ(row->Values(21).ToDouble(), c.Order);
        EXPECT_EQ(row->Values(22).ToCurrency(), Currency::FromDouble(c.Amount));
        EXPECT_EQ(row->Values(23).ToString(), c.Verdict);
        EXPECT_EQ(row->ColumnStyle(23), c.Style & ~0x8000u) << "no drill-down maker yet: plain text";
        EXPECT_EQ(row->Values(18).ToString(), u"一库"_qs);
    }

    Ref<IInterface> target;
    // Registered after the rows were read. The same rows now have to show the verdict as a link,
    // so the slot is looked at whenever the style is asked for and not once when the row is made.
    RptBuilderSlots().Build_WareCAByStoreRoom = [&](ISqlAccountBookElement*, IStoreRoomElement* Room,
                                                    IWareElement* Ware) {
        EXPECT_EQ(Room->IID(), room->IID());
        target = Ware;
        return Ref<IInterface>(Ware);
    };
    const Ref<TStoreWarebyStoreRoomRow> lowRow = RowOf<TStoreWarebyStoreRoomRow>(rows, low->FIID);
    EXPECT_EQ(lowRow->ColumnStyle(23), 0x10108000u) << "the verdict leads to the ware's dealings";
    // Following the cell runs the maker above, which checks the room and records the ware. The
    // drill-down then has to be what the maker answered, and the recorded ware the one of this
    // row.
    const Ref<IInterface> drill = lowRow->RichValue(23).ToInterface();
    EXPECT_EQ(drill.get(), target.get());
    EXPECT_EQ(target.get(), static_cast<IInterface*>(static_cast<IWareElement*>(low.get())));
    RptBuilderSlots() = {};
}

// The suggested order amount is the suggested quantity times the moving cost: it is masked
// with the cost, or the cost could be worked out from it.
TEST(TStoreWarebyStoreRoomRow, MasksTheOrderAmountWithTheCost) {
    for (const int32_t inOps : {0x0, 0xF}) {
        SCOPED_TRACE(inOps);
        TReportFixture f;
        const Ref<TReportRoom> room = f.Room(u"一库"_qs);
        const Ref<TStockWare> w = f.Ware(u"W-1"_qs, u"刹车片"_qs);
        w->MoveIn = Currency::FromDouble(1.5);
        w->Best[room->IID()] = 10;
        f.Grant(true, inOps);
        f.Stock(true, w->FIID, 3, room->IID());
        const Ref<TStoreWarebyStoreRoomRow> row =
            RowOf<TStoreWarebyStoreRoomRow>(ReadRows(RoomReport(f, room)), w->FIID);
        ASSERT_TRUE(row);
        const bool masked = inOps == 0;
        // The suggested quantity is no price and stays visible with or without the rights: best
        // stock 10 less 3 in stock is 7 in both rounds.
        EXPECT_EQ(row->Values(21).ToDouble(), 7);
        // The moving cost, the cost total and the order amount have to hide together. Each must be
        // Null as well as drawn masked, because a value left behind a masked style could still be
        // read.
        for (const int column : {10, 11, 22}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(row->Values(column).IsNull(), masked);
            EXPECT_EQ(row->ColumnStyle(column) == 0x02040000u, masked);
        }
        if (!masked) {
            EXPECT_EQ(row->Values(22).ToCurrency(), Currency::FromDouble(10.5));
        }
    }
}

// The grouped views show a cost or retail total only where the list shows its column.
TEST(TStoreWarebyAllRow, AnalysisHidesWhatTheListMasks) {
    // The three expressions stand for quantity, cost and retail total. Quantity is summed under
    // every set of rights. Over all rooms the cost needs both 0x4 and 0x8, in one room 0x4 is
    // enough here, which is why the second case differs between the two lists. The retail total
    // goes with 0x2 of the outgoing rights.
    const struct {
        const char* name;
        int32_t InOps, OutOps;
        QStringList AllRooms, OneRoom;
    } cases[] = {
        {"every right", 0xF, 0x3, {u"sum"_qs, u"sum"_qs, u"sum"_qs}, {u"sum"_qs, u"sum"_qs, u"sum"_qs}},
        {"moving cost without transfer price", 0x4, 0x3, {u"sum"_qs, u"nopower"_qs, u"sum"_qs},
         {u"sum"_qs, u"sum"_qs, u"sum"_qs}},
        {"transfer price, no standard sale price", 0xC, 0x1, {u"sum"_qs, u"sum"_qs, u"nopower"_qs},
         {u"sum"_qs, u"sum"_qs, u"nopower"_qs}},
        {"nothing", 0x0, 0x0, {u"sum"_qs, u"nopower"_qs, u"nopower"_qs}, {u"sum"_qs, u"nopower"_qs, u"nopower"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TReportFixture f;
        const Ref<TReportRoom> room = f.Room(u"一库"_qs);
        const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
        // The two calls set separate rights: true for the receiving side, which governs the costs,
        // and false for the outgoing side, which governs the retail total.
        f.Grant(true, c.InOps);
        f.Grant(false, c.OutOps);
        f.Stock(true, a->FIID, 5, room->IID());
        const Ref<TStoreWarebyAllRow> all = RowOf<TStoreWarebyAllRow>(ReadRows(AllRooms(f)), a->FIID);
        const Ref<TStoreWarebyStoreRoomRow> one = RowOf<TStoreWarebyStoreRoomRow>(ReadRows(RoomReport(f, room)), a->FIID);
        ASSERT_TRUE(all && one);
        QStringList allGot, oneGot;
        for (int i = 0; i < 3; ++i) {
            allGot << all->Get_ValueExpression(i);
            oneGot << one->Get_ValueExpression(i);
        }
        EXPECT_EQ(allGot, c.AllRooms);
        EXPECT_EQ(oneGot, c.OneRoom);
        // Ties the expression to the list itself: the cost may be summed only when column 12 is
        // neither masked nor Null. With 0x4 alone the cell has a value but is masked, so both
        // halves of the condition are needed.
        EXPECT_EQ(all->Get_ValueExpression(1) == u"sum"_qs, all->ColumnStyle(12) != 0x02040000u && !all->Values(12).IsNull());
    }
}

TEST(TRealTimeStoreRoomStoreWare, MonthMovementsAreOfTheBusinessMonthAndLoadedOnce) {
    TReportFixture f;
    const Ref<TReportRoom> room = f.Room(u"一库"_qs);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    a->MonthIn[room->IID()] = 6;
    // The month comes from the book's business date, not from the clock: 18 June has to ask the
    // ware for movements starting on 1 June.
    f.Book->BusinessDate = EncodeDate(2015, 6, 18);
    f.Stock(true, a->FIID, 6, room->IID());
    const Ref<TStoreWarebyStoreRoomRow> row = RowOf<TStoreWarebyStoreRoomRow>(ReadRows(RoomReport(f, room)), a->FIID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(16).ToCurrency(), Currency(6));
    EXPECT_EQ(a->LastRange.From, EncodeDate(2015, 6, 1));
    // Date and movement are both changed after the first read. The row still answers 6, so it
    // neither asks again for August nor picks up the 9; a new figure needs a new read of the list.
    f.Book->BusinessDate = EncodeDate(2015, 8, 1);
    a->MonthIn[room->IID()] = 9;
    EXPECT_EQ(row->Values(16).ToCurrency(), Currency(6));
}

TEST(TRealTimeStoreRoomStoreWare, BarLinksBackOnlyAfterAClosing) {
    TReportFixture f;
    const Ref<TReportRoom> room = f.Room(u"一库"_qs);
    const Ref<TRealTimeStoreRoomStoreWare> report = RoomReport(f, room);
    // The bar is checked in three states: no closing, a closing without a maker, and a closing
    // with one. Only the last has "<". Each state gets a new list, so the captions compared are
    // those of one call.
    Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    report->Init_NavBars(bar.get());
    EXPECT_EQ(Captions(bar.get()), (QStringList{u"一库"_qs, u"实时库存"_qs}));
    f.Book->CurrentPeriod = MakeRef<TChainPeriod>(u"2015年 6月"_qs, Ref<IPeriodElement>());
    bar = MakeRef<TInterfaceList>();
    report->Init_NavBars(bar.get());
    EXPECT_EQ(Captions(bar.get()), (QStringList{u"一库"_qs, u"实时库存"_qs})) << "no maker of the period's list yet";
    // The maker answers nothing, which is enough here: filling the bar depends on a maker being
    // registered, not on what it would return, because the target is asked for only when the link
    // is followed.
    RptBuilderSlots().Build_StoreRoomPeriodStoreWare = [](ISqlAccountBookElement*, IPeriodElement*, IStoreRoomElement*) {
        return Ref<IInterface>();
    };
    bar = MakeRef<TInterfaceList>();
    report->Init_NavBars(bar.get());
    RptBuilderSlots() = {};
    EXPECT_EQ(Captions(bar.get()), (QStringList{u"一库"_qs, u"<"_qs, u"实时库存"_qs}));
}

TEST(TRealTimeStoreRoomStoreWare, WithoutARoomNothingIsRead) {
    TReportFixture f;
    const Ref<TRealTimeStoreRoomStoreWare> report = RoomReport(f, {});
    EXPECT_EQ(report->Caption(), u"配件库存"_qs);
    EXPECT_EQ(report->Href(), QString());
    // Without a room the read has to report a failure rather than succeed with no rows, so that a
    // caller can tell it from a room that has no stock. The path is empty as well, since there is
    // no room to name in it.
    EXPECT_NE(report->Synchronization(0, nullptr), 0);
}

TEST(TRealTimeStoreRoomStoreWare, AStoreRoomOfTheBookOpensItsStockByPathAndByItsBar) {
    TBaseDataBook b;
    // The right is given before the room is asked for its report, because both the path and the
    // bar lead to the same restricted stock.
    b.Opened.User->Grant(TWareStoreageAuthorityElement::ClassIID, 0x4); // may see the room's stock
    RegisterStoreRoomKind();
    RegisterStockReports();
    const TGUID other = CreateRandomGUID();
    const TGUID ware = CreateRandomGUID();
    // The table gives the direction and the amount is positive in both. For the built-in room 7 in
    // and 2 out leave 5, and the 40 of the other room would show at once if the report did not
    // filter by room.
    const auto stock = [&](const char* Table, const TGUID& Room, int Amount) {
        b.Run(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                     u"values (%s, %s, %d, 1, %s, #2015-06-01 10:00:00#, '%s', '%s');",
                     {QString::fromLatin1(Table), G(CreateRandomGUID()), G(ware), Amount, G(Room), InStoreType,
                      CreditPurchase}));
    };
    stock("RWareIn", BuiltInStoreRoomIID, 7);
    stock("RWareOut", BuiltInStoreRoomIID, 2);
    stock("RWareIn", other, 40); // another room's stock stays out

    // The room as the book's resolver finds it, and its stock through its path word.
    const Ref<ISyntaxManage> paths = NewSynaxManage(&b.Book);
    // The resolver finds a room only through the manager registered here. The manager is made from
    // the kind looked up by its IID, so RegisterStoreRoomKind has to run before this line.
    ASSERT_EQ(paths->RegSyntaxObject(KvBookKind(KvStoreRoomsIID)->NewManager(&b.Book).get(), true), S_OK);
    const Ref<IHrefElement> room = Supports<IHrefElement>(
        paths->QuerySyntaxObject(Format(u"%s.items[%s]", {KvStoreRoomsIID.ToString(), BuiltInStoreRoomIID.ToString()})));
    ASSERT_TRUE(room);
    // The room's own path with ".storage" added has to lead to its report. The report's Href is
    // then compared with that same path, so a link saved from the report opens it again.
    const Ref<TRealTimeStoreRoomStoreWare> report =
        As<TRealTimeStoreRoomStoreWare>(paths->QuerySyntaxObject(room->Href() + u".storage"_qs));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Get_StoreRoomElement()->IID(), BuiltInStoreRoomIID);
    EXPECT_EQ(report->Href(), room->Href() + u".storage"_qs);
    EXPECT_EQ(report->Caption(), Supports<IElement>(room)->Caption() + u" 配件库存"_qs);
    const QList<Ref<IInterface>> rows = ReadRows(report);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(As<TStoreWarebyStoreRoomRow>(rows[0])->Values(9).ToCurrency(), Currency(5));

    // The room's bar offers the same report.
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    Supports<IViewElement2>(room)->Init_NavBars(bar.get());
    Ref<IInterface> opened;
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == u"实时库存")
            opened = link->QueryLinkElement();
    const Ref<TRealTimeStoreRoomStoreWare> fromBar = As<TRealTimeStoreRoomStoreWare>(opened);
    ASSERT_TRUE(fromBar);
    EXPECT_EQ(fromBar->Get_StoreRoomElement()->IID(), BuiltInStoreRoomIID);
    EXPECT_EQ(ReadRows(fromBar).size(), 1);
    // The store room slots are shared between tests just like the report builders' slots, and are
    // emptied so that the next test starts without them.
    StoreRoomSlots() = {};
}

// A book whose store rooms are its own list "库房目录", found through its path resolver as the
// product's book finds it, and whose wares are read from its file.
class TRoomListBook : public TVoucherBook {
public:
    // Sets the resolver in the login data directly. An empty reference takes it out again, which
    // is needed before the book can be released, since the book would hold the resolver and the
    // resolver's manager holds the book.
    void UseResolver(const Ref<ISyntaxManage>& Resolver) { FLoginData.SyntaxManage = Resolver; }
    // Reads the ware from the file on each call and keeps nothing, so the rows inserted by the
    // test are found no matter when the book was opened.
    Ref<IWareElement> GetWareElement(const TGUID& IID) override {
        return TOLE{Ref<ISqlAccountBookElement>(this)}.GetElement<TAdvWareElement>(IID);
    }
};

TEST(TRealtimeStoreWare, ADisabledRoomWithStockKeepsItsColumnAndItsReport) {
    TProgramScope program;
    TBookFile file;
    const Ref<TBookConn> conn = MakeRef<TBookConn>(file.FileName);
    const Ref<TRoomListBook> book = MakeRef<TRoomListBook>();
    book->Model = MakeRef<TKvDatabaseModel>();
    book->Init_DataConn(conn.get(), nullptr);
    const Ref<TFakeAccount> user = MakeRef<TFakeAccount>(u"张三"_qs, QString());
    user->UserIID = CreateRandomGUID();
    user->Grant(KvStoreRoomsIID, 0x3F);
    book->LoginAs(user);
    RegisterStoreRoomKind();
    RegisterStockReports();
    const Ref<ISyntaxManage> paths = NewSynaxManage(book.get());
    ASSERT_EQ(paths->RegSyntaxObject(KvBookKind(KvStoreRoomsIID)->NewManager(book.get()).get(), true), S_OK);
    book->UseResolver(paths);
    // The guard also runs when a failing ASSERT leaves the test early. Without it the book, the
    // resolver and the manager would keep each other alive after the test.
    const auto release = qScopeGuard([&] { book->UseResolver({}); }); // the manager holds the book

    // The ASSERT leaves only this lambda and not the test, so after a failed insert the test goes
    // on. The SQL is added to the message to show which statement it was.
    const auto run = [&](const QString& Sql) { ASSERT_EQ(conn->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); };
    const auto g = [&](const TGUID& IID) { return conn->Get_SqlMaker()->GUIDToSql(IID); };
    const TGUID east = CreateRandomGUID(), old = CreateRandomGUID(), ware = CreateRandomGUID();
    // 东库 is in normal use with status 0, and 旧库 is disabled with status -1. The built-in room is
    // not inserted here and appears in the columns as 默认库房.
    for (const auto& [iid, name, status] : {std::tuple{east, u"东库"_qs, 0}, std::tuple{old, u"旧库"_qs, -1}})
        run(Format(u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,StoreRoomName,SerialCode) "
                   u"values (%s,%s,%d,'',0,0,'%s','');",
                   {g(iid), g(GUID_NULL), status, name}));
    run(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName) values (%s,%s,0,'W-1','刹车片','件');",
               {g(ware), g(KvWareTypeIID)}));
    // 5 + 3 + 4 = 12 is the total expected below. The amounts differ from each other, so a column
    // that shows the wrong room's stock cannot pass unnoticed.
    for (const auto& [room, amount] : {std::pair{BuiltInStoreRoomIID, 5}, std::pair{east, 3}, std::pair{old, 4}})
        run(Format(u"insert into RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                   u"values (%s, %s, %d, 1, %s, #2015-06-01 10:00:00#, '%s', '%s');",
                   {g(CreateRandomGUID()), g(ware), amount, g(room), InStoreType, CreditPurchase}));

    const Ref<TRealtimeStoreWare> report = MakeRef<TRealtimeStoreWare>();
    report->Set_AccountBook(book.get());
    const Ref<TStoreWarebyAllRow> row = RowOf<TStoreWarebyAllRow>(ReadRows(report), ware);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(9).ToCurrency(), Currency(12));
    // One column per room of the list, the disabled one too; together they make the total.
    ASSERT_EQ(row->ColumnCount(), 26);
    // Collected by caption because the order of the room columns is not part of this rule. The sum
    // is built alongside: if the disabled room lost its column, the rooms would add up to 8 while
    // the total still said 12.
    std::map<QString, Currency> byRoom;
    Currency sum;
    for (int i = 23; i < 26; ++i) {
        byRoom[row->Columns(i)] = row->Values(i).ToCurrency();
        sum += row->Values(i).ToCurrency();
    }
    EXPECT_EQ(byRoom, (std::map<QString, Currency>{{u"默认库房"_qs, 5}, {u"东库"_qs, 3}, {u"旧库"_qs, 4}}));
    EXPECT_EQ(sum, row->Values(9).ToCurrency());

    // The stock catalog lists the disabled room's report among the others.
    const Ref<TWareStoreManager> manager = MakeRef<TWareStoreManager>();
    manager->Set_AccountBook(book.get());
    EXPECT_TRUE(Captions(manager->Get_Elements().get()).contains(u"旧库 配件库存"_qs));
    StoreRoomSlots() = {};
}

TEST(TNegativeWareCollection, ListsOnlyStockBelowZeroByRoomThenMostNegative) {
    TReportFixture f;
    // Fixed IIDs instead of random ones, because the list orders its rows by room and the expected
    // positions depend on it: the row of room B comes before those of room A.
    const TGUID roomA = TGUID::Parse(u"{A0000000-0000-4000-8000-000000000000}");
    const TGUID roomB = TGUID::Parse(u"{B0000000-0000-4000-8000-000000000000}");
    f.Room(u"A库"_qs, roomA);
    f.Room(u"B库"_qs, roomB);
    const Ref<TStockWare> w1 = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    const Ref<TStockWare> w2 = f.Ware(u"W-2"_qs, u"机油"_qs);
    const Ref<TStockWare> zero = f.Ware(u"W-3"_qs, u"火花塞"_qs);
    f.Stock(false, w1->FIID, 2, roomA);
    f.Stock(false, w2->FIID, 5, roomA);
    f.Stock(false, w1->FIID, 1, roomB);
    // 3 in and 3 out leave exactly zero, the edge of the rule: the ware has stock rows but must
    // not be listed.
    f.Stock(true, zero->FIID, 3, roomA);
    f.Stock(false, zero->FIID, 3, roomA);

    const Ref<TNegativeWareCollection> list = MakeRef<TNegativeWareCollection>();
    list->Set_AccountBook(f.Book.get());
    const QList<Ref<IInterface>> rows = ReadRows(list);
    ASSERT_EQ(rows.size(), 3);
    const Ref<TNegativeWareRow> first = As<TNegativeWareRow>(rows[0]);
    EXPECT_EQ(first->Values(7).ToString(), u"B库"_qs);
    EXPECT_EQ(first->Values(2).ToString(), u"刹车片"_qs);
    // Within room A the most negative stock comes first, so W-2 with -5 stands before W-1 with -2,
    // although it was entered later and has the higher number.
    EXPECT_EQ(As<TNegativeWareRow>(rows[1])->Values(0).ToString(), u"W-2"_qs);
    EXPECT_EQ(As<TNegativeWareRow>(rows[2])->Values(9).ToCurrency(), Currency(-2));

    // The action cell counts the ware and shows its stock afterwards.
    w1->RoomStock[roomB] = 4;
    // Column 12 holds an action instead of a plain value. The row was read with -1 in stock, and
    // the ware's room stock is set to 4 before the action runs, so the 4 shown afterwards proves
    // that the row asks the ware again.
    const Ref<IActionEvent> adjust = Supports<IActionEvent>(first->RichValue(12).ToInterface());
    ASSERT_TRUE(adjust);
    EXPECT_EQ(adjust->DoAction(), S_OK);
    EXPECT_EQ(w1->Inventories, 1);
    EXPECT_EQ(first->Values(9).ToCurrency(), Currency(4));
}

TEST(TStockReports, DrillDownsReachTheirBuildersWithWareRoomAndPeriod) {
    TReportFixture f;
    const Ref<TReportRoom> room = f.Room(u"一库"_qs);
    f.Room(u"二库"_qs);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    f.Stock(false, a->FIID, 3, room->IID());
    const TGUID lost = CreateRandomGUID();
    f.Stock(false, lost, 1, room->IID());
    const Ref<TChainPeriod> june = MakeRef<TChainPeriod>(u"2015年 6月"_qs, Ref<IPeriodElement>());
    f.Book->CurrentPeriod = june;

    // Each builder records what it was given and answers a marker.
    QString called;
    // Plain pointers are enough, as they are only compared by identity with objects the fixture
    // keeps alive. Room and period are recorded separately because not each builder is given them.
    ISqlAccountBookElement* book = nullptr;
    IWareElement* ware = nullptr;
    IStoreRoomElement* inRoom = nullptr;
    IPeriodElement* atPeriod = nullptr;
    // An object with no meaning of its own. Getting this same pointer back from a cell or a link
    // shows that the builder's answer is passed on unchanged.
    const Ref<IInterface> marker = MakeRef<TInterfaceList>();
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_WareDistribution = [&](ISqlAccountBookElement* Book, IWareElement* Ware) {
        called = u"WareDistribution"_qs, book = Book, ware = Ware;
        return marker;
    };
    builders.Build_WareCAByStoreRoom = [&](ISqlAccountBookElement* Book, IStoreRoomElement* Room, IWareElement* Ware) {
        called = u"WareCAByStoreRoom"_qs, book = Book, ware = Ware, inRoom = Room;
        return marker;
    };
    builders.Build_StoreRoomPeriodStoreWare = [&](ISqlAccountBookElement* Book, IPeriodElement* Period,
                                                  IStoreRoomElement* Room) {
        called = u"StoreRoomPeriodStoreWare"_qs, book = Book, atPeriod = Period, inRoom = Room;
        return marker;
    };

    // The total stock of the all-rooms report drills down to the ware's distribution.
    const QList<Ref<IInterface>> all = ReadRows(AllRooms(f));
    const Ref<TStoreWarebyAllRow> total = RowOf<TStoreWarebyAllRow>(all, a->FIID);
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->ColumnStyle(9) & 0x00008000);
    // The second argument chooses what the cell gives: 0x8000 asks for the drill-down, and 1 asks
    // for the note and must not call a builder.
    EXPECT_EQ(total->RichValue(9, 0x8000).ToInterface().get(), marker.get());
    EXPECT_EQ(called, u"WareDistribution"_qs);
    EXPECT_EQ(ware, static_cast<IWareElement*>(a.get()));
    EXPECT_EQ(book, f.Book.get());
    EXPECT_EQ(total->RichValue(9, 1).ToString(), u"提示"_qs); // the note, no drill-down
    // Cleared so that the check after the next one means something: a builder called for the lost
    // ware would write its name here again.
    called.clear();
    EXPECT_TRUE(RowOf<TStoreWarebyAllRow>(all, lost)->RichValue(9, 0x8000).IsEmpty()); // no ware, no target
    EXPECT_TRUE(called.isEmpty());

    // The negative-stock row drills down to the ware's movements in its room.
    const Ref<TNegativeWareCollection> negatives = MakeRef<TNegativeWareCollection>();
    negatives->Set_AccountBook(f.Book.get());
    // The list also has a row for the lost ware, at -1 in the same room, so the row is picked by
    // its ware and not by its position.
    const Ref<TNegativeWareRow> negative = RowOf<TNegativeWareRow>(ReadRows(negatives), a->FIID);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->RichValue(11).ToInterface().get(), marker.get());
    EXPECT_EQ(called, u"WareCAByStoreRoom"_qs);
    EXPECT_EQ(ware, static_cast<IWareElement*>(a.get()));
    EXPECT_EQ(inRoom->IID(), room->IID());

    // "<" of a room's report opens that room at the latest closing.
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    // The report is a temporary that this test lets go at the end of the statement. The link in
    // the bar has to keep working after that, with the right room and period.
    RoomReport(f, room)->Init_NavBars(bar.get());
    Ref<IInterface> back;
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == u"<")
            back = link->QueryLinkElement();
    EXPECT_EQ(back.get(), marker.get());
    EXPECT_EQ(called, u"StoreRoomPeriodStoreWare"_qs);
    EXPECT_EQ(atPeriod, static_cast<IPeriodElement*>(june.get()));
    EXPECT_EQ(inRoom->IID(), room->IID());
    RptBuilderSlots() = {};
}

TEST(TInventoryWareCollection, PricesRowsByTheirPeriodOnceSettled) {
    TReportFixture f;
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    const Ref<TChainPeriod> june = MakeRef<TChainPeriod>(u"2015年 6月"_qs, Ref<IPeriodElement>());
    f.Book->CurrentPeriod = june;
    // Writes one counted row. An empty Period becomes SQL NULL, which marks the row as not yet
    // settled. VrDate is the same in both rows, and only EstablishTime, given by At, differs
    // between them.
    const auto count = [&](double Amount, double Price, const QString& Period, double PeriodPrice, const char* At) {
        f.Rows.Sql(Format(u"insert into RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, EstablishTime, "
                          u"VTypeIID, CatalogIID, VPeriodIID, PeriodPrice) values ('%s', '%s', %s, %s, '%s', "
                          u"'2015-06-01 00:00:00', '%s', '%s', '%s', %s, %s);",
                          {CreateRandomGUID().ToString(), a->FIID.ToString(), QString::number(Amount),
                           QString::number(Price), BuiltInStoreRoomIID.ToString(), QString::fromLatin1(At),
                           InStoreType, InventoryCatalog, Period.isEmpty() ? u"NULL"_qs : u"'"_qs + Period + u"'"_qs,
                           QString::number(PeriodPrice)}));
    };
    // Settled in June: the cost column shows the period's price 4 and the total is 2 x 4 = 8,
    // while the price entered with the count, 3, stays in column 10. Valued at its own price the
    // total would be 6.
    count(2, 3, june->IID().ToString(), 4, "2015-06-02 00:00:00");
    // Not settled and with an amount of 0, which the list names 盘亏. Without a period the cost
    // column falls back to the row's own price 5, not to the stored period price 0, and the period
    // cell is Null.
    count(0, 5, QString(), 0, "2015-06-03 00:00:00");
    const Ref<TInventoryWareCollection> list = MakeRef<TInventoryWareCollection>();
    list->Set_AccountBook(f.Book.get());
    const QList<Ref<IInterface>> rows = ReadRows(list);
    ASSERT_EQ(rows.size(), 2);
    const Ref<TInventoryWareRow> settled = As<TInventoryWareRow>(rows[0]);
    EXPECT_EQ(settled->Values(0).ToString(), u"盘盈"_qs);
    EXPECT_EQ(settled->Values(2).ToString(), u"W-1"_qs);
    EXPECT_EQ(settled->Values(4).ToString(), u"刹车片"_qs);
    EXPECT_EQ(settled->Values(9).ToCurrency(), Currency(4));
    EXPECT_EQ(settled->Values(10).ToCurrency(), Currency(3));
    EXPECT_EQ(settled->Values(12).ToCurrency(), Currency(8));
    EXPECT_EQ(settled->Values(15).ToString(), u"2015年 6月"_qs);
    const Ref<TInventoryWareRow> open = As<TInventoryWareRow>(rows[1]);
    EXPECT_EQ(open->Values(0).ToString(), u"盘亏"_qs);
    EXPECT_EQ(open->Values(9).ToCurrency(), Currency(5));
    EXPECT_TRUE(open->Values(15).IsNull());

    // The period's own list holds only the rows it settled.
    const Ref<TPeriodInventoryWareList> period = MakeRef<TPeriodInventoryWareList>();
    // The list takes its filter and its caption from PeriodELement, so the period has to be set
    // before the rows are read. The count without a period stays out, which leaves one row of the
    // two.
    period->Set_AccountBook(f.Book.get());
    period->PeriodELement = june;
    EXPECT_EQ(period->Caption(), u"2015年 6月 配件盘盈盘亏"_qs);
    const QList<Ref<IInterface>> settledRows = ReadRows(period);
    ASSERT_EQ(settledRows.size(), 1);
    EXPECT_EQ(As<TInventoryWareRow>(settledRows[0])->Values(12).ToCurrency(), Currency(8));
}

TEST(TInitImportCollection, ShowsTheAmountOfEachOpeningRow) {
    TReportFixture f;
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    // 5 pieces at 2.5 make the 12.5 expected both in the amount column and from GetSum, the figure
    // used for totals.
    f.Rows.Sql(Format(u"insert into RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                      u"values ('%s', '%s', 5, 2.5, '%s', '2015-01-01 00:00:00', '%s', '%s');",
                      {CreateRandomGUID().ToString(), a->FIID.ToString(), BuiltInStoreRoomIID.ToString(),
                       InitStockType, CreditPurchase}));
    f.Stock(true, a->FIID, 9); // an ordinary receipt is no opening stock
    const Ref<TInitImportCollection> list = MakeRef<TInitImportCollection>();
    list->Set_AccountBook(f.Book.get());
    const QList<Ref<IInterface>> rows = ReadRows(list);
    ASSERT_EQ(rows.size(), 1);
    const Ref<TInitImportWareRow> row = As<TInitImportWareRow>(rows[0]);
    EXPECT_EQ(row->Values(10).ToCurrency(), Currency::FromDouble(12.5));
    EXPECT_EQ(row->GetSum(), Currency::FromDouble(12.5));
    EXPECT_EQ(row->Values(0).ToString(), u"期初库存"_qs);
    EXPECT_EQ(row->Values(2).ToString(), u"W-1"_qs);
    EXPECT_EQ(row->Values(4).ToString(), u"刹车片"_qs);
    EXPECT_EQ(row->Values(8).ToCurrency(), Currency(5));
}

// Another program deletes a ware that has stock, opening, count and period rows while the book
// still keeps the element it first read: every stock and period list read again shows the ware
// as missing (its number the GUID where the list shows one, no name), not as the book kept it.
TEST(TStockReports, AWareAnotherProgramDeletedIsMissingInEveryList) {
    TReportFixture f;
    f.Room(u"总库"_qs, BuiltInStoreRoomIID);
    const Ref<TStockWare> ware = f.Ware(u"A-0003"_qs, u"火花塞"_qs);
    const Ref<TChainPeriod> july = MakeRef<TChainPeriod>(u"2015年 7月"_qs, Ref<IPeriodElement>());
    f.Book->CurrentPeriod = july;
    const QString w = ware->FIID.ToString(), room = BuiltInStoreRoomIID.ToString(), period = july->IID().ToString();
    // One batch gives each list a single row of the ware: an opening receipt of 5, a count of 1
    // settled in July, and the two period tables with 6, the sum of both. The values are filled in
    // by position, so a changed statement needs its arguments moved along with it.
    f.Rows.Sql(Format(u"insert into RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                      u"values ('%s', '%s', 5, 2, '%s', '2015-01-01 00:00:00', '%s', '%s');"
                      u"insert into RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, "
                      u"VPeriodIID) values ('%s', '%s', 1, 2, '%s', '2015-07-02 00:00:00', '%s', '%s', '%s');"
                      u"insert into P_PeriodPrice (WareIID, Frequency, Number, PeriodPrice, PeriodIID) "
                      u"values ('%s', 1, 6, 2, '%s');"
                      u"insert into P_PeriodWareStorage (WareIID, StoreRoomIID, Number, Frequency, PeriodIID) "
                      u"values ('%s', '%s', 6, 1, '%s');",
                      {CreateRandomGUID().ToString(), w, room, InitStockType, CreditPurchase,
                       CreateRandomGUID().ToString(), w, room, InStoreType, InventoryCatalog, period, w, period, w,
                       room, period}));
    // 5 + 1 received less 9 leaves -3. The stock lists still have their single row, now with a
    // negative quantity.
    f.Stock(false, ware->FIID, 9); // below zero: the negative-stock list has it

    // Each list made anew and read, the columns of the ware's number and name, and whether the
    // number column shows the ware's GUID when the ware is missing.
    const auto book = f.Book.get();
    // Works for each type of list, as they share Set_AccountBook. Lists that need a period or a
    // room must have it set before they are passed in, because the rows are read here.
    const auto made = [book](auto List) {
        List->Set_AccountBook(book);
        return ReadRows(List);
    };
    // Read makes a new list on each call. The same table can therefore be run before and after the
    // deletion, and the second run cannot show rows left over from the first.
    struct TList {
        const char* Name;
        std::function<QList<Ref<IInterface>>()> Read;
        int NumberColumn, NameColumn;
        bool GuidAsNumber;
    };
    // The two all-rooms lists put the GUID in place of a missing ware's number, and the others
    // leave the cell Null. In the count and opening lists the ware's number and name are at
    // columns 2 and 4 instead of 0 and 2.
    const TList lists[] = {
        {"current stock", [&] { return made(MakeRef<TRealtimeStoreWare>()); }, 0, 2, true},
        {"current stock of the room", [&] { return made(MakeRef<TRealTimeStoreRoomStoreWare>(f.Book->Rooms[0])); }, 0,
         2, false},
        {"period stock",
         [&] {
             const Ref<TAllPeriodStoreWare> list = MakeRef<TAllPeriodStoreWare>();
             list->FPeriodElement = july;
             return made(list);
         },
         0, 2, true},
        {"period stock of the room",
         [&] {
             const Ref<TStoreRoomPeriodStoreWare> list = MakeRef<TStoreRoomPeriodStoreWare>();
             list->FperiodElement = july;
             list->FStoreRoomElement = f.Book->Rooms[0];
             return made(list);
         },
         0, 2, false},
        {"stock counts", [&] { return made(MakeRef<TInventoryWareCollection>()); }, 2, 4, false},
        {"period stock counts",
         [&] {
             const Ref<TPeriodInventoryWareList> list = MakeRef<TPeriodInventoryWareList>();
             list->PeriodELement = july;
             return made(list);
         },
         2, 4, false},
        {"opening stock", [&] { return made(MakeRef<TInitImportCollection>()); }, 2, 4, false},
        {"negative stock", [&] { return made(MakeRef<TNegativeWareCollection>()); }, 0, 2, false},
    };
    // The name each list shows of the ware's row, or what went wrong.
    const auto shown = [&](const TList& List) -> QString {
        // Problems come back as text instead of failing here, so the comparison in the loops
        // prints what went wrong next to the name of the list. One row is required, and it has to
        // be this ware's.
        const QList<Ref<IInterface>> rows = List.Read();
        if (rows.size() != 1) return u"rows: %1"_qs.arg(rows.size());
        const Ref<KvRow::TWareRow> row = As<KvRow::TWareRow>(rows[0]);
        const Ref<IPriorityListItem> cells = Supports<IPriorityListItem>(rows[0]);
        if (!row || !cells || row->Get_RowWareIID() != ware->FIID) return u"another row"_qs;
        // A missing ware must be missing throughout: the row has no element, the name is Null, and
        // the number is the GUID or Null as the list prescribes. Only then is the answer
        // "missing".
        if (!row->WareElement()) {
            if (!cells->Values(List.NameColumn).IsNull()) return u"a name without a ware"_qs;
            const Variant number = cells->Values(List.NumberColumn);
            if (List.GuidAsNumber ? number.ToString() != w : !number.IsNull()) return u"number "_qs + number.ToString();
            return u"missing"_qs;
        }
        return cells->Values(List.NameColumn).ToString();
    };
    // The run before the deletion shows that each list does find the row and its name. Without it,
    // a list that never showed the ware could pass the second run.
    for (const TList& list : lists)
        EXPECT_EQ(shown(list), u"火花塞"_qs) << list.Name;

    // Deleted straight in the file, past the book, as another program would do it. The book goes
    // on answering the ware, so a list that asked only the book would still show 火花塞 in the run
    // below.
    f.Rows.Sql(Format(u"delete from EWare where IID='%s';", {w}));
    ASSERT_TRUE(f.Book->GetWareElement(ware->FIID)) << "the book still keeps the ware";
    for (const TList& list : lists)
        EXPECT_EQ(shown(list), u"missing"_qs) << list.Name;
}

} // namespace
} // namespace kv::test
