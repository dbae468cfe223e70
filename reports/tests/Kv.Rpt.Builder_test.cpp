// The report builder: the identity and book its lists take, the kinds it needs, the year lists
// and periods it gives the book at start-up, and the ware pages it opens.
#include "reports/Kv.Rpt.Builder.h"

#include "core/DateUtils.h"
#include "core/UIService.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Period.YMList.h"
#include "reports/Rpt.InventoryList.Period.h"
#include "reports/Rpt.PayAbleList.RealTime.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"
#include "reports/Rpt.Storeage.h"
#include "reports/tests/TestPeriods.h"

#include "Core.UI/tests/GridFixtures.h"
#include "basedata/B.Ware.Distribution.h"
#include "basedata/B.Ware.InOutCA.h"
#include "basedata/tests/TestWareBook.h"
#include "core/tests/TestShots.h"
#include "elements/Velm.CollectionOp.h"
#include "product/Kv.AdvWareRow.h"
#include "reports/Kv.Row.h"
#include "views/Velm.GridView.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Tests what the report builder, the period manager and the ware pages hand out, using a scratch
// account book. The builder tests make a list and read back its identity and its book. The manager
// tests change the book through settlements or stock rows, then build a new manager to see which
// years it lists. The ware page tests register the page makers in shared tables, let a grid show
// each list after it has been synchronized, and follow links from bars and cells. AsYearList gives
// null for an object of another class.
TYearPeriodList* AsYearList(const Ref<IInterface>& Object) {
    return dynamic_cast<TYearPeriodList*>(Object.get());
}

TEST(TRptBuilder, YearListTakesTheBuildersIdentityAndBook) {
    TPeriodBook b;
    // No identity is set yet, so the first list carries GUID_NULL; its year and book are filled in
    // all the same.
    TRptBuilder builder{{}, b.Book};
    const Ref<IInterface> blank = builder.Build_YearPeriodList(2015);
    ASSERT_TRUE(AsYearList(blank));
    EXPECT_EQ(AsYearList(blank)->IID(), GUID_NULL);
    EXPECT_EQ(AsYearList(blank)->FYear, 2015);
    // The cast turns the book into the interface type the list returns, so the test compares the
    // identity of one object, not just equal content.
    EXPECT_EQ(AsYearList(blank)->Get_AccountBook().get(), static_cast<ISqlAccountBookElement*>(b.Book.get()));

    // The builder keeps the identity it draws here, and lists made afterwards share it although
    // they are separate objects.
    builder.NewUnqueIID();
    EXPECT_NE(builder.UnqueIID, GUID_NULL);
    EXPECT_EQ(AsYearList(builder.Build_YearPeriodList(2015))->IID(), builder.UnqueIID);
    // A new object at each call.
    EXPECT_NE(builder.Build_YearPeriodList(2015).get(), builder.Build_YearPeriodList(2015).get());

    // A builder without a book still makes the list; the list then reports that it has no book.
    const Ref<IInterface> unbound = TRptBuilder{}.Build_YearPeriodList(2015);
    EXPECT_FALSE(AsYearList(unbound)->HasAccountBook());
}

TEST(TRptBuilder, StockAndBalanceListsKeepTheirClassIdentityAndTakeTheBook) {
    TPeriodBook b;
    TScriptedUIService ui;
    // Settling January 2015 gives the book a period, which the period stock counts in the table
    // need.
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EncodeDate(2015, 1, 31)), 0);
    const Ref<IPeriodElement> period = Get_CurrentPeriodElement(b.Book.get());
    TRptBuilder builder{{}, b.Book};
    // The builder needs an identity of its own here. With a blank one, the GUID_NULL expected from
    // the period stock counts could not be told from a copy of the builder's identity.
    builder.NewUnqueIID();
    const struct {
        const char* Name;
        Ref<IInterface> Made;
        TGUID IID;
    } cases[] = {
        {"real-time stock", builder.Build_RealtimeStoreWare(), TRealtimeStoreWare::ClassIID},
        {"store-room stock", builder.Build_RealTimeStoreRoomStoreWare(nullptr), TRealTimeStoreRoomStoreWare::ClassIID},
        {"opening stock", builder.Build_InitImport(), TInitImportCollection::ClassIID},
        {"negative stock", builder.Build_NegativeWare(), TNegativeWareCollection::ClassIID},
        {"period stock counts", builder.Build_PeriodInventoryWareList(period.get()), GUID_NULL},
        {"receivables", builder.Build_RealTimeReceiveAble(), TRealTimeReceiveAble::ClassIID},
        {"payables", builder.Build_RealTimePayAble(), TRealTimePayAble::ClassIID},
    };
    // Identity and book are asked through interfaces, since the made objects share no concrete
    // class. The trace names the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Made);
        EXPECT_EQ(Supports<IUniqueObject>(c.Made)->IID(), c.IID);
        EXPECT_EQ(Supports<IAccountBookSyntax>(c.Made)->Get_AccountBook().get(),
                  static_cast<ISqlAccountBookElement*>(b.Book.get()));
    }
    // The period's stock counts read that period.
    auto* counts = dynamic_cast<TPeriodInventoryWareList*>(cases[4].Made.get());
    // Index 4 is the "period stock counts" row, so a row inserted above it in the table must move
    // this index too.
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->PeriodELement.get(), period.get());
}

TEST(TRptBuilder, PeriodVoucherListsNeedTheirKindInTheProductsBook) {
    TPeriodBook b;
    TScriptedUIService ui;
    // The settled month supplies a period to pass in, so the empty results below come from the
    // voucher kinds and not from a book without periods.
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EncodeDate(2015, 1, 31)), 0);
    const Ref<IPeriodElement> period = Get_CurrentPeriodElement(b.Book.get());
    TRptBuilder builder{{}, b.Book};
    // The test book is no product book: no voucher kind reaches it.
    EXPECT_FALSE(builder.Build_PeriodInStoreRoomList(period.get()));
    EXPECT_FALSE(builder.Build_PeriodOutStoreRoomList(period.get()));
    EXPECT_FALSE(builder.Build_PeriodWareReceiveMoneyList(period.get()));
    EXPECT_FALSE(builder.Build_PeriodWarePayMoneyList(period.get()));
}

// The test book with a window that has no progress display.
class TWindowlessBook : public TTestBook {
public:
    using TTestBook::TTestBook;
    // Callers that ask this book for its window get an empty reference; the rest of the behaviour
    // is inherited from TTestBook.
    Ref<IInterface> Get_AccountBookWindow() override { return {}; }
};

TEST(TFinancePeriodManager, ListsOneYearListPerSettledYearNewestFirst) {
    TPeriodBook b;
    TScriptedUIService ui;
    // This book runs on the same SQL connection as b.Book, so stock rows and settlements written
    // through b show up in what the manager reads.
    const Ref<TWindowlessBook> book = MakeRef<TWindowlessBook>(b.Book->Get_SqlDataConn());
    // Each call builds a new manager and synchronizes it, so the years reflect the database at
    // that moment and nothing kept from an earlier call.
    const auto years = [&] {
        const Ref<TFinancePeriodManager> manager = MakeRef<TFinancePeriodManager>();
        manager->Set_AccountBook(book.get());
        EXPECT_EQ(manager->Synchronization(0, nullptr), S_OK);
        QList<int> found;
        const Ref<IInterfaceList> lists = manager->GetElements();
        for (int i = 0; i < lists->Count(); ++i) {
            TYearPeriodList* list = AsYearList(lists->Get(i));
            EXPECT_TRUE(list);
            found << list->FYear;
            // Every list is found again by the path its page shows.
            EXPECT_EQ(manager->QueryElementByRef(u"folders["_qs + list->IID().ToString() + u"]"_qs).get(),
                      lists->Get(i).get());
        }
        return found;
    };
    // With neither periods nor stock rows, the current year is the one year listed.
    EXPECT_EQ(years(), QList<int>{YearOf(Date())});
    // A single stock row dated 2013 replaces the current year as the starting point; the years
    // between 2013 and today are not added.
    b.StockRow(true, b.Ware(5), 1, 5, u"2013-05-01 00:00:00"_qs);
    EXPECT_EQ(years(), QList<int>{2013});
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2014, 12, EncodeDate(2014, 12, 31)), 0);
    ASSERT_EQ(TKvEvent{b.Book}.DoMonthSettle(2015, 1, EncodeDate(2015, 1, 31)), 0);
    // Once periods exist they decide the years: December 2014 and January 2015 give 2015, 2014,
    // and the 2013 stock row no longer counts.
    EXPECT_EQ(years(), (QList<int>{2015, 2014}));

    // Identity, caption and type are fixed values, so this manager needs neither a book nor a
    // synchronization.
    const Ref<TFinancePeriodManager> manager = MakeRef<TFinancePeriodManager>();
    EXPECT_EQ(manager->IID(), TFinancePeriodManager::ClassIID);
    EXPECT_EQ(manager->Caption(), u"月度结帐日志"_qs);
    EXPECT_EQ(manager->Get_TypeIID(), TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}"));
}

TEST(TFinancePeriodManager, StartUpGivesTheBookItsPeriodsYearListsAndLog) {
    // A copy by value, because registering writes into the shared slots; the last line assigns it
    // back so that later tests find them as they were.
    const TKvAccountBookSlots saved = KvAccountBookSlots();
    RegisterFinancePeriods();
    const TKvBookKind* kind = KvBookKind(TFinancePeriodManager::ClassIID);
    ASSERT_TRUE(kind);
    EXPECT_TRUE(kind->NewManager);
    EXPECT_TRUE(KvAccountBookSlots().FinancePeriodByIID);
    EXPECT_TRUE(KvAccountBookSlots().NewYearPeriodList);
    KvAccountBookSlots() = saved;
}

// ---- ware pages

class TWarePagesTest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    void SetUp() override {
        SetRooms({u"一号库"_qs}, &RoomIIDs);
        RegisterCellsetHelpers();
        RegisterWarePages();
    }
    // These tables outlive the fixture. They are emptied, not restored, so anything registered
    // before the test is gone as well.
    void TearDown() override {
        WarePageMakers() = {};
        WareLinePages() = {};
        RptBuilderSlots() = {};
        CollectionHelperSlots() = {};
    }
    // Writes one stock movement straight into the table, at price 10. The voucher type follows the
    // table name: RWareIn gets the in-store type, any other name the out-store type. The room is
    // the first one made in SetUp.
    void Move(const QString& Table, const TGUID& Ware, double Amount, const TGUID& Catalog, const QString& Date) {
        Run(Format(u"insert into %s(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,CatalogIID,VTypeIID,VSN) "
                   u"values (%s,%s,%s,%s,10,#%s#,%s,%s,'V-1');",
                   {Table, G(CreateRandomGUID()), G(Ware), G(RoomIIDs[0]), QString::number(Amount), Date, G(Catalog),
                    G(Table == u"RWareIn"_qs ? InStoreVType : OutStoreVType)}));
    }
    // The grid showing the list, as the grid-view page shows it.
    std::unique_ptr<TGridViewer> Show(const Ref<IInterface>& List) {
        // The list is read before the grid receives it. One that cannot be synchronized records a
        // failure but is still shown.
        const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(List);
        EXPECT_TRUE(sync);
        if (sync) {
            EXPECT_EQ(sync->Synchronization(0, nullptr), 0);
        }
        std::unique_ptr<TGridViewer> grid = MakeGrid<TGridViewer>(900, 300);
        grid->SetCellset(Supports<ICellSet>(List));
        ShowActive(grid.get());
        return grid;
    }
    // The link under the middle of the first row's cell in grid column Col, if any.
    Ref<IInterface> LinkAt(TGridViewer& Grid, int Col) {
        Ref<IInterface> link;
        uint32_t style = 0;
        // Row 1 is the first data row. The probe lies 8 pixels inside the left edge at half the
        // cell's height, so a cell starting at x 100 is probed at 108; where there is no link, the
        // result stays empty.
        const QRect cell = Grid.CellRect(Col, 1);
        Grid.TryPtToLinkValue(QPoint(cell.left() + 8, cell.center().y()), link, style);
        return link;
    }
};

TEST_F(TWarePagesTest, TheWaresBarOpensItsInOutDetailAndTheListOpensItsDistribution) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    Move(u"RWareIn"_qs, ware->IID(), 5, CatalogCreditPurchaseIID, u"2026-03-01"_qs);
    Move(u"RWareIn"_qs, ware->IID(), 5, CatalogCashPurchaseIID, u"2026-03-02"_qs);
    Move(u"RWareOut"_qs, ware->IID(), 3, CatalogCreditSaleIID, u"2026-03-03"_qs);

    // The ware page's bar: "往来明细" is offered and leads to the detail.
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    ware->Init_NavBars(bar.get());
    Ref<IInterface> detail;
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == u"往来明细"_qs)
            detail = link->QueryLinkElement();
    ASSERT_TRUE(Supports<IViewElement>(detail));
    EXPECT_EQ(Supports<IViewElement>(detail)->ViewBy(), 2);
    // Show synchronizes the detail, so it has to run before the rows are read below.
    const std::unique_ptr<TGridViewer> grid = Show(detail);
    const Ref<IInterfaceList> rows = Supports<ICollection>(detail)->Get_Elements();
    QStringList remains;
    for (int row = 0; row < rows->Count(); ++row) {
        const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(rows->Get(row));
        // Column 9 is formatted with the row's own style, so the comparison is on text as
        // displayed.
        remains << FormatECSValue(item->ColumnStyle(9), item->Values(9));
    }
    // The running stock after each movement in date order: 5 in gives 5, 5 more gives 10, 3 out
    // leaves 7.
    EXPECT_EQ(remains, (QStringList{u"5"_qs, u"10"_qs, u"7"_qs}));
    grid->grab().save(ShotPath(u"ware-inout-detail.png"_qs));

    // The ware list's "库存分布..." cell is a link to "<ware>库存分布".
    const Ref<TRecentElementList> list = MakeRef<TRecentElementList>();
    list->Set_AccountBook(Book.get());
    list->GetElements()->Add(Ref<IInterface>(static_cast<IExRichListItem*>(ware.get())));
    std::unique_ptr<TGridViewer> wares = MakeGrid<TGridViewer>(1200, 200);
    wares->SetCellset(Supports<ICellSet>(list));
    ShowActive(wares.get());
    QStringList opened;
    // Every column from 1 on is probed, so the test does not depend on where the distribution
    // column stands.
    for (int col = 1; col < wares->ColCount(); ++col)
        if (const Ref<IElement> page = Supports<IElement>(LinkAt(*wares, col))) opened << page->Caption();
    EXPECT_TRUE(opened.contains(u"刹车片库存分布"_qs)) << opened.join(u',').toStdString();
    // Takes the page from the ware's column 11 directly, without going through the grid.
    const std::unique_ptr<TGridViewer> distribution = Show(ware->RichValue(11, 0x8000).ToInterface());
    distribution->grab().save(ShotPath(u"ware-distribution.png"_qs));

    // The ware's "价格参考" opens the full guide.
    Ref<IInterface> guide;
    for (int i = 0; i < bar->Count(); ++i)
        if (const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i)); link && link->Caption() == u"价格参考"_qs)
            guide = link->QueryLinkElement();
    ASSERT_TRUE(Supports<IElement>(guide));
    EXPECT_EQ(Supports<IElement>(guide)->Caption(), u"刹车片价格参考"_qs);
    // The temporary grid lives until the end of this statement, long enough to be grabbed and
    // saved.
    Show(guide)->grab().save(ShotPath(u"ware-price-guide.png"_qs));
}

// ---- end of ware pages

} // namespace
} // namespace kv::test
