// The in/out detail of a ware on a real book: date order, the rows of a day in the order they
// were posted with a move's two rows at one level, the running stock from 0 (again on every
// read), the side of each movement by its catalog, one store room alone, and the price hidden
// by the right of its catalog.
#include "basedata/B.Ware.InOutCA.h"

#include "Core.UI/tests/GridFixtures.h"
#include "basedata/tests/TestWareBook.h"
#include "core/tests/TestShots.h"
#include "core/velm.ECS.h"
#include "elements/Velm.CollectionOp.h"
#include "views/Velm.GridView.h"

using namespace kv;
using namespace kv::test;

namespace {

class TWareCATest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    void SetUp() override { SetRooms({u"一号库"_qs, u"二号库"_qs}, &RoomIIDs); }

    void Move(const QString& Table, const TGUID& Ware, const TGUID& Room, double Amount, double Price,
              const TGUID& Catalog, const QString& Date) {
        Run(Format(u"insert into %s(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,CatalogIID,VTypeIID,VSN,"
                   u"Comments) values (%s,%s,%s,%s,%s,#%s#,%s,%s,'V-1','张三');",
                   {Table, G(CreateRandomGUID()), G(Ware), G(Room), QString::number(Amount), QString::number(Price),
                    Date, G(Catalog), G(Table == u"RWareIn"_qs ? InStoreVType : OutStoreVType)}));
    }
    template <class L> QList<Ref<TWareCAItem>> Rows(const Ref<L>& List) {
        EXPECT_EQ(List->Synchronization(0, nullptr), 0);
        QList<Ref<TWareCAItem>> rows;
        const Ref<IInterfaceList> elements = List->GetElements();
        for (int i = 0; i < elements->Count(); ++i)
            rows << Ref<TWareCAItem>(dynamic_cast<TWareCAItem*>(elements->Get(i).get()));
        return rows;
    }
    QString Text(const Ref<TWareCAItem>& Row, int Column) {
        return FormatECSValue(Row->ColumnStyle(Column), Row->Values(Column));
    }
    Ref<TC_AWareCollection> All(IWareElement* Ware) {
        const Ref<TC_AWareCollection> list = MakeRef<TC_AWareCollection>();
        list->Set_AccountBook(Book.get());
        list->FWareELement = Ware;
        return list;
    }
};

TEST_F(TWareCATest, RowsRunInDateOrderWithTheStockAfterEachAndTheSideByCatalog) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    const Ref<TAdvWareElement> other = AddWare(u"W2"_qs, u"滤芯"_qs);
    // Written out of date order; another ware's movement stays out.
    Move(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 3, 20, CatalogCreditSaleIID, u"2026-03-03"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 5, 10, CatalogCreditPurchaseIID, u"2026-03-01"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[1], 5, 11, CatalogCashPurchaseIID, u"2026-03-02"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], -2, 10, CatalogStockCountIID, u"2026-03-04"_qs);
    Move(u"RWareIn"_qs, other->IID(), RoomIIDs[0], 9, 1, CatalogCreditPurchaseIID, u"2026-03-01"_qs);
    const Ref<TC_AWareCollection> list = All(ware.get());
    EXPECT_EQ(list->Caption(), u"刹车片往来明细"_qs);
    struct TRow {
        QString Kind, Room, In, Out, Remain;
    };
    const QList<TRow> expected = {{u"挂账订购"_qs, u"一号库"_qs, u"5"_qs, u""_qs, u"5"_qs},
                                  {u"现款订购"_qs, u"二号库"_qs, u"5"_qs, u""_qs, u"10"_qs},
                                  {u"挂账销售"_qs, u"一号库"_qs, u""_qs, u"3"_qs, u"7"_qs},
                                  {u"盘点调整"_qs, u"一号库"_qs, u"-2"_qs, u""_qs, u"5"_qs}};
    for (int pass = 0; pass < 2; ++pass) { // a second read starts again from 0
        SCOPED_TRACE(pass);
        const QList<Ref<TWareCAItem>> rows = Rows(list);
        ASSERT_EQ(rows.size(), expected.size());
        EXPECT_EQ(list->GetElements()->Get(1).get(), static_cast<IRichListItem*>(rows[1].get())); // made once
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i]->Values(2).ToString(), expected[i].Kind);
            EXPECT_EQ(rows[i]->Values(4).ToString(), expected[i].Room);
            EXPECT_EQ(Text(rows[i], 7), expected[i].In);
            EXPECT_EQ(Text(rows[i], 8), expected[i].Out);
            EXPECT_EQ(Text(rows[i], 9), expected[i].Remain);
            EXPECT_EQ(rows[i]->Values(1).ToString(), u"V-1"_qs);
            EXPECT_EQ(rows[i]->Values(5).ToString(), u"张三"_qs); // no partner: the row's comments
            EXPECT_EQ(rows[i]->ColumnStyle(1) & ecsHref, ecsHref);
        }
    }

    // One store room: its own movements, its own running stock.
    const Ref<TC_AWare_ByStoreRoomCollection> room = MakeRef<TC_AWare_ByStoreRoomCollection>();
    room->Set_AccountBook(Book.get());
    room->FWareELement = ware.get();
    room->FStoreRoomELement = Book->GetStoreRoomElement(RoomIIDs[0]);
    EXPECT_EQ(room->Caption(), u"一号库 刹车片往来明细"_qs);
    QStringList remains;
    for (const Ref<TWareCAItem>& row : Rows(room))
        remains << Text(row, 9);
    EXPECT_EQ(remains, (QStringList{u"5"_qs, u"2"_qs, u"0"_qs}));
}

// Regression: the rows of one day came in the order of the book's two tables, so that a purchase
// of 10, a sale of 3 and a move of 2 between rooms read 10, 12 (the move's in-row), 9, 7: levels
// the stock never had. The rows of a day follow their posting (the time, then the voucher's
// number), a move's two rows stand together, and both show the level after the move, which over
// all rooms is the level before it too; in one room the move's row is that room's own level.
TEST_F(TWareCATest, RowsOfADayFollowTheirPostingAndAMoveShowsOneLevel) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    const auto post = [&](const QString& Table, int Room, double Amount, const TGUID& Catalog, const QString& Time,
                          const QString& SN, const TGUID& Voucher) {
        Run(Format(u"insert into %s(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,EstablishTime,CatalogIID,"
                   u"VTypeIID,VSN,VIID) values (%s,%s,%s,%s,10,#2026-03-05#,#2026-03-05 %s#,%s,%s,%s,%s);",
                   {Table, G(CreateRandomGUID()), G(ware->IID()), G(RoomIIDs[Room]), QString::number(Amount), Time,
                    G(Catalog), G(Table == u"RWareIn"_qs ? InStoreVType : OutStoreVType), S(SN), G(Voucher)}));
    };
    const TGUID move = CreateRandomGUID();
    // Written in another order than they were posted; the last two in one second.
    post(u"RWareIn"_qs, 1, 2, CatalogMoveInIID, u"10:00:00"_qs, u"DB-1"_qs, move);
    post(u"RWareIn"_qs, 0, 1, CatalogCreditPurchaseIID, u"11:00:00"_qs, u"JH-3"_qs, CreateRandomGUID());
    post(u"RWareOut"_qs, 0, 3, CatalogCreditSaleIID, u"09:00:00"_qs, u"XS-1"_qs, CreateRandomGUID());
    post(u"RWareIn"_qs, 0, 4, CatalogCreditPurchaseIID, u"11:00:00"_qs, u"JH-2"_qs, CreateRandomGUID());
    post(u"RWareOut"_qs, 0, 2, CatalogMoveOutIID, u"10:00:00"_qs, u"DB-1"_qs, move);
    post(u"RWareIn"_qs, 0, 10, CatalogCreditPurchaseIID, u"08:00:00"_qs, u"JH-1"_qs, CreateRandomGUID());

    const auto shown = [&](const QList<Ref<TWareCAItem>>& Rows) {
        QStringList rows;
        for (const Ref<TWareCAItem>& row : Rows) rows << Text(row, 1) + u' ' + Text(row, 9);
        return rows;
    };
    const Ref<TC_AWareCollection> all = All(ware.get());
    EXPECT_EQ(shown(Rows(all)), (QStringList{u"JH-1 10"_qs, u"XS-1 7"_qs, u"DB-1 7"_qs, u"DB-1 7"_qs, u"JH-2 11"_qs,
                                             u"JH-3 12"_qs}));
    const QStringList inRooms[] = {{u"JH-1 10"_qs, u"XS-1 7"_qs, u"DB-1 5"_qs, u"JH-2 9"_qs, u"JH-3 10"_qs},
                                   {u"DB-1 2"_qs}};
    for (int r = 0; r < 2; ++r) {
        const Ref<TC_AWare_ByStoreRoomCollection> room = MakeRef<TC_AWare_ByStoreRoomCollection>();
        room->Set_AccountBook(Book.get());
        room->FWareELement = ware.get();
        room->FStoreRoomELement = Book->GetStoreRoomElement(RoomIIDs[r]);
        EXPECT_EQ(shown(Rows(room)), inRooms[r]) << r;
    }

    // As the grid-view page shows it.
    RegisterCellsetHelpers();
    const std::unique_ptr<TGridViewer> grid = MakeGrid<TGridViewer>(900, 260);
    grid->SetCellset(Supports<ICellSet>(all));
    ShowActive(grid.get());
    grid->grab().save(ShotPath(u"ware-inout-one-day.png"_qs));
    CollectionHelperSlots() = {};
}

TEST_F(TWareCATest, APriceIsHiddenByTheRightOfItsCatalog) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 5, 10, CatalogCreditPurchaseIID, u"2026-03-01"_qs);
    Move(u"RWareOut"_qs, ware->IID(), RoomIIDs[0], 1, 20, CatalogCashSaleIID, u"2026-03-02"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 1, 30, CatalogMoveInIID, u"2026-03-03"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], -2, 40, CatalogStockCountIID, u"2026-03-04"_qs);
    struct TCase {
        const char* Name;
        TGUID Item;
        int32_t Ops;
        std::array<bool, 4> Shown; // purchase, sale, move-in, stock count
    } cases[] = {
        {"every right", TInPriceAuthorityElement::ClassIID, 0x3F, {true, true, true, true}},
        {"no reference price", TInPriceAuthorityElement::ClassIID, 0x3E, {false, true, true, true}},
        {"no period cost", TInPriceAuthorityElement::ClassIID, 0x3B, {true, true, false, true}},
        {"no retail price", TOutPriceAuthorityElement::ClassIID, 0x3E, {true, false, true, true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        User->Grant(TInPriceAuthorityElement::ClassIID, 0x3F);
        User->Grant(TOutPriceAuthorityElement::ClassIID, 0x3F);
        User->Grant(c.Item, c.Ops);
        const QList<Ref<TWareCAItem>> rows = Rows(All(ware.get()));
        ASSERT_EQ(rows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i]->ColumnStyle(3), c.Shown[i] ? ecsCurrency : 0x2040000u);
            EXPECT_EQ(rows[i]->Values(3).ToString().isEmpty(), !c.Shown[i]);
        }
    }
}

// Odd stored cells (a text that is no GUID, a word in the partner kind, Nulls) read as the
// record's own readers read a row's values, on the list's read and on the convert's.
TEST_F(TWareCATest, EveryCellReadsAsTheRecordReadsItsValue) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    Move(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 5, 10.5, CatalogCreditPurchaseIID, u"2026-03-01"_qs);
    Move(u"RWareOut"_qs, ware->IID(), RoomIIDs[1], 1.25, 20, CatalogCashSaleIID, u"2026-03-02"_qs);
    Run(Format(u"insert into RWareOut(IID,WareIID,OrganIID,OrganType,Amount,PerPrice,VrDate,CatalogIID,VSN,"
               u"VSummyXML,VPeriodIID) values (%s,%s,'无','True',Null,Null,#2026-03-03 10:11:12#,%s,Null,'<x/>',"
               u"'{bad');",
               {G(CreateRandomGUID()), G(ware->IID()), G(CatalogMoveOutIID)}));
    Run(Format(u"insert into RWareIn(IID,WareIID,OrganIID,OrganType,Amount,PerPrice,VrDate,CatalogIID,VSN) "
               u"values (%s,%s,%s,2,'7.123456',3,#2026-03-04#,Null,'张')",
               {G(CreateRandomGUID()), G(ware->IID()), G(CreateRandomGUID())}));
    QList<QList<Variant>> values;
    ASSERT_EQ(Conn->ExecuteQuerySql(u"T"_qs, QString(), nullptr,
                                    [&](const QList<Variant>& row, int) { values << row; },
                                    Format(u"select %s from RWareIODetail where WareIID=%s order by VrDate;",
                                           {QString::fromUtf16(WareCAFdList), G(ware->IID())})),
              S_OK);
    QList<TKvDataView::TWareCA> expected;
    Currency remain;
    for (const QList<Variant>& row : values) {
        TKvDataView::TWareCA detail;
        for (int i = 0; i < row.size(); ++i)
            detail.SetValue(i, row[i]);
        detail.WareIID = ware->IID();
        remain = detail.RemainAmount = remain + detail.SignedNumber();
        expected << detail;
    }
    ASSERT_EQ(expected.size(), 4);
    EXPECT_EQ(expected[2].OrganType, 0);
    EXPECT_EQ(expected[2].PeriodIID, GUID_NULL);

    const QList<Ref<TWareCAItem>> rows = Rows(All(ware.get()));
    ASSERT_EQ(rows.size(), expected.size());
    const Ref<TWareCAMarshalConvert> convert = MakeRef<TWareCAMarshalConvert>();
    convert->Set_AccountBook(Book.get());
    convert->FWareELement = ware.get();
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i]->Detail == expected[i]);
        const Ref<IInterface> made = convert->VarArryToElement(values[i], i);
        EXPECT_TRUE(dynamic_cast<TWareCAItem*>(made.get())->Detail == expected[i]);
    }
}

} // namespace
