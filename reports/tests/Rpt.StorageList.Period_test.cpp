// The period stock lists: the rows a closing kept, their identity, the costs the rights hide,
// one room's list, the bars between periods and the current stock, and the lists in their
// window read again by the user after another program changed and deleted wares.
#include "reports/Rpt.StorageList.Period.h"

#include "accountbook/velm.SqlCmder.h"
#include "basedata/B.StoreRoom.h"
#include "basedata/B.Ware.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "core/velm.ECS.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/tests/TestReports.h"
#include "reports/tests/TestStatements.h"
#include "views/Velm.ViewPage.CellView.Frm.h"
#include "views/tests/TestPages.h"
#include "views/uCellView.h"

#include <QMainWindow>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>

namespace kv::test {
namespace {

class TPeriodStockTest : public ::testing::Test {
protected:
    TTestApp App;
    TReportFixture f;
    QList<Ref<TStepPeriod>> periods = StepPeriods(*f.Book, {5, 6});
    TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(f.Book.get())};

    void Price(const TGUID& Ware, int Frequency, double Number, double Price, int Period = 1) const {
        f.Rows.Sql(Format(u"insert into P_PeriodPrice (WareIID, Frequency, Number, PeriodPrice, PeriodIID) "
                          u"values ('%s', %d, %s, %s, '%s');",
                          {Ware.ToString(), Frequency, QString::number(Number), QString::number(Price),
                           periods[Period]->IID().ToString()}));
    }
    void Storage(const TGUID& Ware, const TGUID& Room, int Frequency, double Number) const {
        f.Rows.Sql(Format(u"insert into P_PeriodWareStorage (WareIID, StoreRoomIID, Number, Frequency, PeriodIID) "
                          u"values ('%s', '%s', %s, %d, '%s');",
                          {Ware.ToString(), Room.ToString(), QString::number(Number), Frequency,
                           periods[1]->IID().ToString()}));
    }
    template <class L> Ref<L> List(const Ref<IInterface>& Made) { return Ref<L>(dynamic_cast<L*>(Made.get())); }
    Ref<TAllPeriodStoreWare> AllRooms(int Period = 1) {
        return List<TAllPeriodStoreWare>(builder.Build_AllPeriodStoreWare(periods[Period].get()));
    }
    QStringList Bar(IViewElement2* List) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        List->Init_NavBars(bar.get());
        QStringList entries;
        for (int i = 0; i < bar->Count(); ++i)
            entries << (Supports<IShortCutElement>(bar->Get(i)) ? u"link "_qs : u"text "_qs) +
                           Supports<IElement>(bar->Get(i))->Caption();
        return entries;
    }
    Ref<IElement> Follow(IViewElement2* List, int Entry) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        List->Init_NavBars(bar.get());
        const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(Entry));
        return link ? Supports<IElement>(link->QueryLinkElement()) : Ref<IElement>();
    }
};

TEST_F(TPeriodStockTest, AllRoomsListsThePeriodRowsInPositionOrderWithTheirFigures) {
    f.Room(u"总库"_qs, BuiltInStoreRoomIID);
    f.Grant(true, 1 << 2);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs), b = f.Ware(u"W-2"_qs, u"刹车盘"_qs);
    const TGUID lost = CreateRandomGUID();
    Price(a->FIID, 3, 4, 2.5);
    Price(lost, 1, 2, 1);
    Price(b->FIID, 2, 10, 3);
    Price(a->FIID, 9, 99, 9, 0); // another period's row

    const Ref<TAllPeriodStoreWare> list = AllRooms();
    const QList<Ref<IInterface>> rows = ReadRows(list);
    ASSERT_EQ(rows.size(), 3);
    QStringList numbers;
    for (const Ref<IInterface>& row : rows) numbers << As<TPeriodStoreWarebyAllRow>(row)->Values(0).ToString();
    EXPECT_EQ(numbers, (QStringList{lost.ToString(), u"W-2"_qs, u"W-1"_qs}));
    EXPECT_EQ(list->Caption(), u"2015年  6月 配件库存分布"_qs);

    const Ref<TPeriodStoreWarebyAllRow> w1 = As<TPeriodStoreWarebyAllRow>(rows[2]);
    EXPECT_EQ(w1->ColumnCount(), 14);
    EXPECT_EQ(w1->Values(9).ToCurrency(), Currency(4));
    EXPECT_EQ(w1->Values(10).ToString(), u"4"_qs) << "one room: the quantity is the distribution";
    EXPECT_EQ(w1->Values(11).ToCurrency(), Currency::FromDouble(2.5));
    EXPECT_EQ(w1->Values(12).ToCurrency(), Currency(10));
    EXPECT_EQ(w1->Values(13).ToString(), u"2015年  6月"_qs);
    EXPECT_EQ(w1->GetSum(), Currency(10));
    EXPECT_EQ(w1->Get_FloatValue(1), 10.0);
    const Ref<TPeriodStoreWarebyAllRow> gone = As<TPeriodStoreWarebyAllRow>(rows[0]);
    EXPECT_TRUE(gone->Values(2).IsNull());
    EXPECT_EQ(gone->Values(10).ToInt(), 0);

    f.Room(u"二库"_qs);
    const QList<Ref<IInterface>> again = ReadRows(AllRooms());
    EXPECT_EQ(As<TPeriodStoreWarebyAllRow>(again[2])->Values(10).ToString(), QString()) << "two rooms: empty";
}

TEST_F(TPeriodStockTest, ARowStaysOneObjectUntilTheListIsReadAgain) {
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    Price(a->FIID, 1, 4, 2.5);
    Price(CreateRandomGUID(), 2, 1, 1);
    const Ref<TAllPeriodStoreWare> list = AllRooms();
    ASSERT_EQ(list->Synchronization(0, nullptr), 0);
    const Ref<IInterfaceList> rows = list->GetElements();
    ASSERT_EQ(rows->Count(), 2);
    const Ref<IInterface> first = rows->Get(0);
    EXPECT_EQ(rows->Get(0), first) << "asked again: the same row, so a view finds its selection";

    f.Rows.Sql(u"update P_PeriodPrice set Number=7;"_qs);
    ASSERT_EQ(list->Synchronization(0, nullptr), 0);
    ASSERT_EQ(list->GetElements(), rows) << "holders keep the list";
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_NE(rows->Get(0), first);
    EXPECT_EQ(As<TPeriodStoreWarebyAllRow>(rows->Get(0))->Values(9).ToCurrency(), Currency(7)) << "the new read's row";
    EXPECT_EQ(As<TPeriodStoreWarebyAllRow>(rows->Get(1))->Values(0).ToString().size(), 38) << "a lost ware's GUID";

    f.Rows.Sql(u"update P_PeriodPrice set Number=NULL, PeriodPrice=NULL;"_qs);
    ASSERT_EQ(list->Synchronization(0, nullptr), 0);
    const Ref<TPeriodStoreWarebyAllRow> empty = As<TPeriodStoreWarebyAllRow>(rows->Get(0));
    EXPECT_EQ(empty->Values(0).ToString(), u"W-1"_qs) << "Null figures leave the ware";
    EXPECT_EQ(empty->Values(9).ToCurrency(), Currency());
    EXPECT_EQ(empty->GetSum(), Currency());
}

TEST_F(TPeriodStockTest, CostsAreMaskedOrEmptiedByTheRights) {
    const Ref<IStoreRoomElement> room = f.Room(u"一库"_qs);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs);
    a->PeriodPrice = 3;
    Price(a->FIID, 1, 4, 2.5);
    Storage(a->FIID, room->IID(), 1, 2);
    const struct {
        const char* Name;
        int32_t Ops;
        bool AllCost, RoomCost;
    } cases[] = {{"none", 0, false, false}, {"period cost", 1 << 2, true, false},
                 {"transfer price", 1 << 3, false, true}, {"both", (1 << 2) | (1 << 3), true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        f.Grant(true, c.Ops);
        const Ref<TPeriodStoreWarebyAllRow> all = As<TPeriodStoreWarebyAllRow>(ReadRows(AllRooms())[0]);
        EXPECT_EQ(all->Values(12).IsNull(), !c.AllCost);
        EXPECT_EQ(all->ColumnStyle(12), c.AllCost ? 0x24000000u : 0x02040000u);
        EXPECT_EQ(all->ColumnStyle(11), c.AllCost ? 0x20000000u : 0x02040000u);
        const Ref<TStoreRoomPeriodStoreWare> one =
            List<TStoreRoomPeriodStoreWare>(builder.Build_StoreRoomPeriodStoreWare(periods[1].get(), room.get()));
        const Ref<TPeriodStoreWarebyStoreRoomRow> row = As<TPeriodStoreWarebyStoreRoomRow>(ReadRows(one)[0]);
        EXPECT_EQ(row->Values(11).IsNull(), !c.RoomCost);
        if (c.RoomCost) {
            EXPECT_EQ(row->Values(11).ToCurrency(), Currency(6)); // the period price 3 x 2
        }
        EXPECT_EQ(row->ColumnStyle(11), 0x24000000u) << "the style stays";
    }
}

TEST_F(TPeriodStockTest, OneRoomReadsItsRowsAndAsksThePeriodPriceOnce) {
    const Ref<IStoreRoomElement> room = f.Room(u"一库"_qs), other = f.Room(u"二库"_qs);
    f.Grant(true, 1 << 3);
    const Ref<TStockWare> a = f.Ware(u"W-1"_qs, u"刹车片"_qs), b = f.Ware(u"W-2"_qs, u"刹车盘"_qs);
    a->PeriodPrice = 2;
    Storage(a->FIID, room->IID(), 5, 3);
    Storage(b->FIID, room->IID(), 1, 1);
    Storage(a->FIID, other->IID(), 1, 7);
    const Ref<TStoreRoomPeriodStoreWare> one =
        List<TStoreRoomPeriodStoreWare>(builder.Build_StoreRoomPeriodStoreWare(periods[1].get(), room.get()));
    const Ref<TStoreRoomPeriodStoreWare> twin =
        List<TStoreRoomPeriodStoreWare>(builder.Build_StoreRoomPeriodStoreWare(periods[1].get(), room.get()));
    EXPECT_NE(one->IID(), twin->IID()) << "each room list has an identity of its own";
    EXPECT_EQ(one->Caption(), u"2015年  6月 一库配件库存"_qs);
    EXPECT_EQ(one->Hint(), u"一库库存配件"_qs);
    const QList<Ref<IInterface>> rows = ReadRows(one);
    ASSERT_EQ(rows.size(), 2);
    const Ref<TPeriodStoreWarebyStoreRoomRow> row = As<TPeriodStoreWarebyStoreRoomRow>(rows[1]);
    EXPECT_EQ(row->Values(0).ToString(), u"W-1"_qs);
    EXPECT_EQ(row->Values(9).ToCurrency(), Currency(3));
    EXPECT_EQ(row->Values(10).ToCurrency(), Currency(2));
    a->PeriodPrice = 5; // read once per row
    EXPECT_EQ(row->Values(11).ToCurrency(), Currency(6));
    EXPECT_EQ((TSqlVar{f.Conn, one->CntSql()}.Query_IntValue()), 2);
}

TEST_F(TPeriodStockTest, BarsStepThroughThePeriodsAndEndInTheCurrentStock) {
    const Ref<IStoreRoomElement> room = f.Room(u"一库"_qs);
    const Ref<TAllPeriodStoreWare> first = AllRooms(0), latest = AllRooms(1);
    EXPECT_EQ(Bar(first.get()), (QStringList{u"text <"_qs, u"text 2015年  5月 库存明细"_qs, u"link >"_qs}));
    EXPECT_EQ(Follow(first.get(), 2)->Caption(), u"2015年  6月 配件库存分布"_qs);
    EXPECT_EQ(Follow(latest.get(), 0)->Caption(), u"2015年  5月 配件库存分布"_qs);
    EXPECT_EQ(Follow(latest.get(), 2)->Caption(), u"配件库存分布"_qs) << "after the latest: the current stock";

    const Ref<TStoreRoomPeriodStoreWare> one =
        List<TStoreRoomPeriodStoreWare>(builder.Build_StoreRoomPeriodStoreWare(periods[1].get(), room.get()));
    EXPECT_EQ(Bar(one.get()), (QStringList{u"link 一库"_qs, u"link <"_qs, u"text 2015年  6月 库存明细"_qs, u"link >"_qs}));
    EXPECT_EQ(Follow(one.get(), 3)->Caption(), u"一库 配件库存"_qs);
    EXPECT_EQ(Follow(one.get(), 1)->Caption(), u"2015年  5月 一库配件库存"_qs);
}

TEST(TPeriodStockSlots, TheCurrentStockListsOpenThePeriodListsOnceRegistered) {
    TTestApp app;
    TReportFixture f;
    StepPeriods(*f.Book, {6});
    RptBuilderSlots() = {};
    RegisterPeriodReports();
    const Ref<TRealtimeStoreWare> now = MakeRef<TRealtimeStoreWare>();
    now->Set_AccountBook(f.Book.get());
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    now->Init_NavBars(bar.get());
    const Ref<IShortCutElement> back = Supports<IShortCutElement>(bar->Get(0));
    ASSERT_TRUE(back);
    const Ref<IElement> period = Supports<IElement>(back->QueryLinkElement());
    ASSERT_TRUE(period);
    EXPECT_EQ(period->Caption(), u"2015年  6月 配件库存分布"_qs);
    RptBuilderSlots() = {};
}

// The statement book that keeps every ware it looked up from the login on, as the program's book
// does: a ware is read from the file once and the same element is answered after that, whatever
// another program writes meanwhile. Its store rooms are read from the file.
class TWarePoolBook : public TStatementBook {
public:
    std::map<TGUID, Ref<IWareElement>> Pool; // emptied by the test: its wares hold the book

    Ref<IWareElement> GetWareElement(const TGUID& IID) override {
        auto it = Pool.find(IID);
        if (it == Pool.end()) it = Pool.emplace(IID, TOLE{this}.GetElement<TAdvWareElement>(IID)).first;
        return it->second;
    }
    Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) override {
        return TOLE{this}.GetElement<TStoreRoomElement>(IID);
    }
};

// The view window of a list's page, whose refresh runs OnRefresh.
class TRefreshingWindow : public TPageWindow {
public:
    std::function<void()> OnRefresh;
    void RefreshView() override {
        TPageWindow::RefreshView();
        if (OnRefresh) OnRefresh();
    }
};

// The main window's part that shows a list: the page that the view-page factory makes for the
// list's view kind, docked in the working area and loaded with the list read, and "刷新" in the
// tool bar, which reads the shown list again and loads the page anew, as the main window's does.
struct TListWindow {
    Ref<TRefreshingWindow> Window = MakeRef<TRefreshingWindow>();
    std::unique_ptr<QMainWindow> Main = std::make_unique<QMainWindow>();
    QToolBar* Tools = Main->addToolBar(u"Tbarmenu"_qs);
    QWidget* Area = new QWidget(Main.get());
    QAction* Refresh = Tools->addAction(u"刷新"_qs, [this] { Window->RefreshView(); });
    Ref<IViewPageFactory> Factory = MakeRef<TViewPageFactory>();
    Ref<IViewPage> Page;
    Ref<IViewElement> Shown;

    explicit TListWindow(const Ref<IInterface>& Book) {
        Window->Book = Book;
        Window->OnRefresh = [this] { Load(); };
        Main->setCentralWidget(Area);
        Main->resize(1100, 240);
    }
    ~TListWindow() { Window->OnRefresh = nullptr; }
    // Opens the list: read, then shown on the page of its kind.
    void Open(const Ref<IInterface>& List) {
        Shown = Supports<IViewElement>(List);
        ASSERT_TRUE(Shown);
        Page = Factory->CreateViewPage(Area, Window.get(), Shown->ViewBy());
        ASSERT_TRUE(Page);
        Page->DockTo(Area);
        Load();
        ShowActive(Main.get());
    }
    void Load() {
        const Ref<ISynchronizationAble> sync = Shown->GetSynchronizationAble();
        EXPECT_EQ(sync ? sync->Synchronization(0, Window->Get_ProgressTaskCallback().get()) : E_FAIL, S_OK);
        Page->SetNavtiveElement(Shown.get());
        EXPECT_EQ(Page->LoadData(Shown->Data(), Window->Get_ProgressTaskCallback().get()), S_OK);
    }
    // The rows the page shows, in the order of their texts (the settlement numbers one room's
    // rows alike): per row the cells under the captions, as drawn, joined by "|"; what went
    // wrong instead when the page shows no list or no such column.
    QStringList Rows(const QStringList& Captions) {
        auto* page = dynamic_cast<TFrmViewPage_CellView*>(Page.get());
        const Ref<ICellSet> cells = page ? page->LView->GetCellset() : Ref<ICellSet>();
        if (!cells) return {u"no list shown"_qs};
        const Ref<IColumnsAble> columns = cells->GetColumnsAble();
        QList<int> at;
        for (const QString& caption : Captions) {
            int found = -1;
            for (int i = 0; i < columns->Get_VisibleCount(); ++i)
                if (columns->Get_VisibleCaption(i) == caption) found = i;
            if (found < 0) return {u"no column "_qs + caption};
            at << found;
        }
        QStringList rows;
        for (int row = 0; row < page->LView->GetRowCount(); ++row) {
            QStringList texts;
            for (int column : at)
                texts << FormatECSValue(cells->Cellset_Get_CellStyle(column, row), cells->CellSet_Get_CellValue(column, row))
                             .trimmed();
            rows << texts.join(u'|');
        }
        rows.sort();
        return rows;
    }
};

// July settled with two wares in stock, on a book that keeps the wares it looked up.
struct TJulyStock : TStatementFixtureOf<TWarePoolBook> {
    TCellsetHelpersScope Helpers;
    TGUID Plug = CreateRandomGUID(), Pad = CreateRandomGUID();
    Ref<IPeriodElement> July;
    Ref<IStoreRoomElement> Room;

    TJulyStock() {
        User->Grant(TInPriceAuthorityElement::ClassIID, (1 << 2) | (1 << 3)); // the period cost and transfer price
        Sql(Format(u"insert into EWare (IID, PathIID, Status, SerialCode, WareName, unitName, Frequency) values "
                   u"('%s', '%s', 0, 'A-0003', '火花塞', '个', 1), ('%s', '%s', 0, 'B-0007', '刹车片', '套', 2);",
                   {Plug.ToString(), KvWareTypeIID.ToString(), Pad.ToString(), KvWareTypeIID.ToString()}));
        // July: 10 plugs received at 4 and 3 sold, 2 pads received at 30.
        Stock(true, Plug, 10, 4);
        Stock(false, Plug, 3, 9);
        Stock(true, Pad, 2, 30);
        Settle(2015, 7);
        July = Book->Get_CurrentPeriodElement();
        Room = Book->GetStoreRoomElement(BuiltInStoreRoomIID);
    }
    ~TJulyStock() { Book->Pool.clear(); }
    void Stock(bool In, const TGUID& Ware, int Amount, int Price) {
        Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID) "
                   u"values ('%s', '%s', %d, %d, '%s', '2015-07-10 10:00:00', '%s', '%s');",
                   {In ? u"RWareIn"_qs : u"RWareOut"_qs, CreateRandomGUID().ToString(), Ware.ToString(), Amount, Price,
                    BuiltInStoreRoomIID.ToString(), In ? InStoreType : u"{3E165566-9713-429F-A1A0-CC6BB7FDC105}"_qs,
                    In ? CreditPurchase : CreditSale}));
    }
    // Another user's program, on a connection of its own, renames the plug and changes its
    // unit, and deletes the pad.
    void AnotherProgramChangesTheWares() {
        const Ref<TBookConn> other = MakeRef<TBookConn>(File.FileName);
        const Ref<ISqlMaker> sql = other->Get_SqlMaker();
        ASSERT_EQ(other->ExecuteBatchSql(Format(u"update EWare set WareName='火花塞(铱金)', unitName='支', "
                                                u"ModifiedTime=now() where IID=%s;",
                                                {sql->GUIDToSql(Plug)})),
                  S_OK);
        ASSERT_EQ(other->ExecuteBatchSql(Format(u"delete from EWare where IID=%s;", {sql->GUIDToSql(Pad)})), S_OK);
    }
};

// Each stock list is opened in its window and read once, so that the book keeps both wares. Then
// another program renames the plug and changes its unit, and deletes the pad. The user clicks
// "刷新": the list shows the plug as stored now and the pad as missing (its GUID as its number
// where the list shows one, no name, no unit, no price of its own), the quantities and the
// figures the period kept unchanged.
TEST(TStockListWindow, RefreshShowsWhatAnotherProgramChangedAndDeleted) {
    const struct {
        const char* Name;
        std::function<Ref<IInterface>(TJulyStock&)> Build;
        QStringList Captions, Before, After; // the pad's GUID stands for "%1"
    } windows[] = {
        {"period",
         [](TJulyStock& j) { return TRptBuilder{{}, j.Book}.Build_AllPeriodStoreWare(j.July.get()); },
         {u"配件编号"_qs, u"名称"_qs, u"单位"_qs, u"库存总量"_qs, u"当期成本"_qs, u"成本合计"_qs, u"帐期"_qs},
         {u"A-0003|火花塞|个|7|4.00|28.00|2015年 7月"_qs, u"B-0007|刹车片|套|2|30.00|60.00|2015年 7月"_qs},
         {u"A-0003|火花塞(铱金)|支|7|4.00|28.00|2015年 7月"_qs, u"%1|||2|30.00|60.00|2015年 7月"_qs}},
        {"period-room",
         [](TJulyStock& j) { return TRptBuilder{{}, j.Book}.Build_StoreRoomPeriodStoreWare(j.July.get(), j.Room.get()); },
         {u"配件编号"_qs, u"名称"_qs, u"单位"_qs, u"存量"_qs, u"当期成本"_qs, u"成本合计"_qs},
         {u"A-0003|火花塞|个|7|4.00|28.00"_qs, u"B-0007|刹车片|套|2|30.00|60.00"_qs},
         {u"A-0003|火花塞(铱金)|支|7|4.00|28.00"_qs, u"|||2||"_qs}},
        {"now",
         [](TJulyStock& j) { return TRptBuilder{{}, j.Book}.Build_RealtimeStoreWare(); },
         {u"配件编号"_qs, u"名称"_qs, u"单位"_qs, u"库存总量"_qs, u"移动成本"_qs, u"成本合计"_qs},
         {u"A-0003|火花塞|个|7|4.00|28.00"_qs, u"B-0007|刹车片|套|2|30.00|60.00"_qs},
         {u"A-0003|火花塞(铱金)|支|7|4.00|28.00"_qs, u"%1|||2||"_qs}},
        {"now-room",
         [](TJulyStock& j) { return TRptBuilder{{}, j.Book}.Build_RealTimeStoreRoomStoreWare(j.Room.get()); },
         {u"配件编号"_qs, u"名称"_qs, u"单位"_qs, u"存量"_qs, u"移动成本"_qs, u"成本合计"_qs},
         {u"A-0003|火花塞|个|7|4.00|28.00"_qs, u"B-0007|刹车片|套|2|30.00|60.00"_qs},
         {u"A-0003|火花塞(铱金)|支|7|4.00|28.00"_qs, u"|||2||"_qs}},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Name);
        TJulyStock j;
        ASSERT_TRUE(j.July && j.Room);
        TListWindow window(Ref<IInterface>(j.Book));
        window.Open(w.Build(j));
        EXPECT_EQ(window.Rows(w.Captions), w.Before);
        ASSERT_EQ(j.Book->Pool.size(), 2u) << "the book keeps both wares";

        j.AnotherProgramChangesTheWares();
        ClickThroughWindow(*window.Tools->widgetForAction(window.Refresh));
        EXPECT_EQ(window.Window->Refreshes, 1);
        QStringList after;
        for (QString row : w.After) after << row.replace(u"%1"_qs, j.Pad.ToString());
        EXPECT_EQ(window.Rows(w.Captions), after);
        window.Main->grab().save(ShotPath(Format(u"stock-window-%s.png", {QString::fromLatin1(w.Name)})));
        // The widths stay as the first read measured them until the user asks for the best ones.
        ASSERT_EQ(Supports<ICmdTarget>(window.Page)->ExecuteCmd(CmdBestColumnWidth), S_OK);
        window.Main->grab().save(ShotPath(Format(u"stock-window-%s-best-width.png", {QString::fromLatin1(w.Name)})));
    }
}

} // namespace
} // namespace kv::test
