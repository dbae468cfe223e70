// The stock distribution of a ware on a real book: a row per store room with its stock,
// cost (masked without the right), evaluation and the stock of the last three closed
// periods, and the short text of the stock per room.
#include "basedata/B.Ware.Distribution.h"

#include "basedata/tests/TestWareBook.h"
#include "core/velm.ECS.h"

using namespace kv;
using namespace kv::test;

namespace {

class TDistributionTest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    void SetUp() override { SetRooms({u"一号库"_qs, u"第二号仓库房"_qs, u"空库"_qs}, &RoomIIDs); }

    Ref<TWareDistributionCollection> Page(IWareElement* Ware) {
        const Ref<TWareDistributionCollection> page = MakeRef<TWareDistributionCollection>();
        page->Set_AccountBook(Book.get());
        page->FWareElement = Ware;
        EXPECT_EQ(page->Synchronization(0, nullptr), 0);
        return page;
    }
    Ref<TWareDistributionElement> Row(const Ref<TWareDistributionCollection>& Page, int Index) {
        return Ref<TWareDistributionElement>(dynamic_cast<TWareDistributionElement*>(Page->GetElements()->Get(Index).get()));
    }
    // The text as a caller asking for ITextAble gets it.
    template <class T> QString Text(const Ref<T>& Object) {
        const Ref<ITextAble> able = Supports<ITextAble>(Object);
        QString text;
        EXPECT_TRUE(able);
        if (able) {
            EXPECT_EQ(able->TextValue(nullptr, text), S_OK);
        }
        return text;
    }
    void PeriodStock(const TGUID& Ware, const TGUID& Period, const TGUID& Room, double Number) {
        Run(Format(u"insert into P_PeriodWareStorage(WareIID,PeriodIID,StoreRoomIID,[Number]) values (%s,%s,%s,%s);",
                   {G(Ware), G(Period), G(Room), QString::number(Number)}));
    }
};

TEST_F(TDistributionTest, ARowPerRoomWithStockCostAndTheTextCutToFourCharacters) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs, 10);
    Stock(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], 5, 10);
    Stock(u"RWareIn"_qs, ware->IID(), RoomIIDs[1], 12, 10);
    const Ref<TWareDistributionCollection> page = Page(ware.get());
    EXPECT_EQ(page->Caption(), u"刹车片库存分布"_qs);
    ASSERT_EQ(page->GetElements()->Count(), 3);
    const Ref<TWareDistributionElement> first = Row(page, 0);
    EXPECT_EQ(first->ColumnCount(), 19);
    EXPECT_EQ(first->Values(7).ToString(), u"一号库"_qs);
    EXPECT_EQ(first->Values(9).ToCurrency(), Currency(5));
    EXPECT_EQ(first->Values(12).ToCurrency(), Currency(50));
    EXPECT_EQ(first->ColumnStyle(12), 0x24000000u);
    EXPECT_EQ(Row(page, 2)->Values(9).ToCurrency(), Currency());
    EXPECT_EQ(Text(page), u"一号库= 5\r\n第二号仓=12"_qs);
    EXPECT_EQ(first->QueryLinkElement().get(), static_cast<IInterface*>(static_cast<IWareElement*>(ware.get())));

    // Without the transfer-price right the cost columns are empty and masked, and not summed.
    User->Grant(TInPriceAuthorityElement::ClassIID, 0x37);
    for (int column : {11, 12}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(first->ColumnStyle(column), 0x2040000u);
        EXPECT_TRUE(first->Values(column).ToString().isEmpty());
    }
}

TEST_F(TDistributionTest, AWareWithoutStockAndHistoryFromTheLastThreePeriods) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    EXPECT_EQ(Text(Page(ware.get())), u"库存=0"_qs);
    // Before the first closing every history column is 0.
    EXPECT_EQ(Row(Page(ware.get()), 0)->Values(16).ToCurrency(), Currency());

    QList<Ref<TWarePeriod>> periods; // oldest first
    for (int i = 0; i < 4; ++i) {
        periods << MakeRef<TWarePeriod>();
        if (i > 0) periods[i]->Prior = periods[i - 1];
        PeriodStock(ware->IID(), periods[i]->IID(), RoomIIDs[0], 10 * (i + 1));
    }
    Book->CurrentPeriod = periods[3];
    const Ref<TWareDistributionElement> row = Row(Page(ware.get()), 0);
    EXPECT_EQ(row->Values(16).ToCurrency(), Currency(40));
    EXPECT_EQ(row->Values(17).ToCurrency(), Currency(30));
    EXPECT_EQ(row->Values(18).ToCurrency(), Currency(20));
}

TEST_F(TDistributionTest, TheEvaluationIsColouredByItsCode) {
    const Ref<TAdvWareElement> ware = AddWare(u"W1"_qs, u"刹车片"_qs);
    Stock(u"RWareIn"_qs, ware->IID(), RoomIIDs[0], -1, 10); // below 0 without a best stock
    const Ref<TWareDistributionCollection> page = Page(ware.get());
    EXPECT_EQ(Row(page, 0)->Values(13).ToString(), u"库存偏低"_qs);
    EXPECT_EQ(Row(page, 0)->ColumnStyle(13), ecsText | 0x800000u);
    EXPECT_EQ(Row(page, 1)->Values(13).ToString(), u"库存正常"_qs);
    EXPECT_EQ(Row(page, 1)->ColumnStyle(13), ecsText);
}

} // namespace
