// The cost view of a ware in a closed period on a real book: the six lines, the first period
// opening at nothing, the balancing line that closes the account, and the bar between periods.
#include "basedata/B.Ware.PeriodPrice.Rpt.h"

#include "Core.UI/tests/GridFixtures.h"
#include "basedata/tests/TestWareBook.h"
#include "core/tests/TestShots.h"
#include "elements/Velm.CollectionOp.h"
#include "views/Velm.GridView.h"
#include "core/velm.ECS.h"

using namespace kv;
using namespace kv::test;

namespace {

// Works on one store room and an account book whose periods each test links by hand. The expected
// numbers follow one sum: closing amount = opening + receipts - issues at cost + count differences
// + the balancing line.
class TCostViewTest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    void SetUp() override { SetRooms({u"一号库"_qs}, &RoomIIDs); }

    // The date is the same for both periods, so a row belongs to January or February by its
    // VPeriodIID alone. RoomIIDs must already be filled, which SetUp does.
    void Row(const QString& Table, const TGUID& Ware, double Amount, double Price, const TGUID& VType,
             const TGUID& Catalog, const TGUID& Period) {
        Run(Format(u"insert into %s(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,VTypeIID,CatalogIID,VPeriodIID) "
                   u"values (%s,%s,%s,%s,%s,#2025-01-10#,%s,%s,%s);",
                   {Table, G(CreateRandomGUID()), G(Ware), G(RoomIIDs[0]), QString::number(Amount),
                    QString::number(Price), G(VType), G(Catalog), G(Period)}));
    }
    // Each line's category, quantity, price and amount as the cells show them.
    QStringList Lines(IWareElement* Ware, IPeriodElement* Period) {
        // Build returns a general interface, so the cast reaches the concrete report. The new Ref
        // takes its own hold before the temporary from Build ends with the statement.
        const Ref<TWarePeriodPriceRpt> view(
            dynamic_cast<TWarePeriodPriceRpt*>(TWarePeriodPriceRpt::Build(Book.get(), Period, Ware).get()));
        EXPECT_EQ(view->Synchronization(0, nullptr), 0);
        QStringList lines;
        const Ref<IInterfaceList> rows = view->GetElements();
        for (int i = 0; i < rows->Count(); ++i) {
            const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(i));
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << FormatECSValue(row->ColumnStyle(c), row->Values(c)).trimmed();
            // Each cell is formatted with its own column style and trimmed, so padding cannot
            // break a comparison.
            lines << cells.join(u'|');
        }
        return lines;
    }
};

TEST_F(TCostViewTest, SixLinesCloseTheAccountFromTheFirstPeriodOn) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs, 5);
    const Ref<TWarePeriod> first = MakeRef<TWarePeriod>(u"2025年1月"_qs), second = MakeRef<TWarePeriod>(u"2025年2月"_qs);
    // The periods are linked both ways because the opening line reads the period before and the
    // bar offers both neighbours.
    second->Prior = first;
    first->Next = second.get();
    // January: 10 received at 6, 4 issued; closes 6 at 6.
    Row(u"RWareIn"_qs, ware->IID(), 10, 6, InStoreVType, CatalogCreditPurchaseIID, first->IID());
    // The sale price of 9 must not reach the cost view: the issue line shows 4 at the closing cost
    // of 6, which is 24.00.
    Row(u"RWareOut"_qs, ware->IID(), 4, 9, OutStoreVType, CatalogCreditSaleIID, first->IID());
    Closing(ware->IID(), first->IID(), 6, 6);
    // February: 2 received at 9, one lost in a count; closes 7 at 6.75.
    Row(u"RWareIn"_qs, ware->IID(), 2, 9, InStoreVType, CatalogCreditPurchaseIID, second->IID());
    // A count loss is a negative receipt. Its catalog moves it out of the receipts line, which
    // stays at 2, into the adjustment line as -1 at 6.75.
    Row(u"RWareIn"_qs, ware->IID(), -1, 6.75, CatalogStockCountIID, CatalogStockCountIID, second->IID());
    Closing(ware->IID(), second->IID(), 7, 6.75);

    // With no earlier period the opening quantity is 0 and its price is the 5 given to AddWare. 0
    // + 60 - 24 + 0 = 36 equals the closing amount, so the balancing line is 0.00.
    EXPECT_EQ(Lines(ware.get(), first.get()),
              (QStringList{u"1.月末库存成本|6|6.00|36.00"_qs, u"月初库存金额|0|5.00|0.00"_qs,
                           u"+本月入库金额|10|---|60.00"_qs, u"-本月出库成本|4|6.00|24.00"_qs,
                           u"+本月盈亏调整|0|6.00|0.00"_qs, u"+本月异常调整|---|---|0.00"_qs}));
    // February opens with January's closing: 36 + 18 - 0 - 6.75 = 47.25, which is 7 at 6.75, so
    // again nothing is left to balance.
    EXPECT_EQ(Lines(ware.get(), second.get()),
              (QStringList{u"1.月末库存成本|7|6.75|47.25"_qs, u"月初库存金额|6|6.00|36.00"_qs,
                           u"+本月入库金额|2|---|18.00"_qs, u"-本月出库成本|0|6.75|0.00"_qs,
                           u"+本月盈亏调整|-1|6.75|-6.75"_qs, u"+本月异常调整|---|---|0.00"_qs}));

    // The bar: the ware, the period before, this period's text, the one after.
    const Ref<IViewElement2> view = Supports<IViewElement2>(TWarePeriodPriceRpt::Build(Book.get(), second.get(), ware.get()));
    EXPECT_EQ(Supports<IElement>(view)->Caption(), u"刹车片 2025年2月 成本视图"_qs);
    const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
    view->Init_NavBars(bar.get());
    ASSERT_EQ(bar->Count(), 4);
    EXPECT_EQ(Supports<IElement>(bar->Get(2))->Caption(), u"2025年2月 成本视图"_qs);
    const Ref<IElement> prior = Supports<IElement>(Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement());
    ASSERT_TRUE(prior);
    EXPECT_EQ(prior->Caption(), u"刹车片 2025年1月 成本视图"_qs);
    // The entry for the next period stays in the bar even when there is none; its link is then
    // null.
    EXPECT_FALSE(Supports<IShortCutElement>(bar->Get(3))->QueryLinkElement());

    // As the grid-view page shows it.
    RegisterCellsetHelpers();
    // This view was built separately from those inside Lines, so it needs its own load before the
    // grid shows it.
    EXPECT_EQ(Supports<ISynchronizationAble>(view)->Synchronization(0, nullptr), 0);
    const std::unique_ptr<TGridViewer> grid = MakeGrid<TGridViewer>(640, 200);
    grid->SetCellset(Supports<ICellSet>(view));
    ShowActive(grid.get());
    grid->grab().save(ShotPath(u"ware-cost-view.png"_qs));
    // The helper slots are shared beyond this test, so they are emptied again before it ends.
    CollectionHelperSlots() = {};
}

} // namespace
