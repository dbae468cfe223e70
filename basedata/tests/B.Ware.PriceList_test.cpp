// The price guide of a ware on a real book: which rows each guide holds by partner, voucher
// kind and rights, the masked amounts, the period rows and their cost views, the partner's
// last price and the texts a pick list shows.
#include "basedata/B.Ware.PriceList.h"

#include "basedata/tests/TestWareBook.h"
#include "core/velm.ECS.h"

using namespace kv;
using namespace kv::test;

namespace {

// A provider with nothing but an identity and a caption. Its id is random, so no stock row belongs
// to it unless a test books one.
class TFakeProvider : public TLifeObject, public virtual IProviderElement {
public:
    TGUID IID() override { return FIID; }
    QString Caption() override { return u"供货商"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    TGUID FIID = CreateRandomGUID();
};

// Builds one ware with a reference price of 5 and a retail price of 20, then compares guides by
// row order as well as content. In a guide row, column 8 is the description and column 9 the
// amount.
class TPriceGuideTest : public TWareTestBase {
protected:
    QList<TGUID> RoomIIDs;
    Ref<TAdvWareElement> Ware;
    QList<Ref<TWarePeriod>> Periods; // oldest first

    void SetUp() override {
        SetRooms({u"一号库"_qs}, &RoomIIDs);
        Ware = AddWare(u"W1"_qs, u"刹车片"_qs, 5, 20);
    }
    // Count closed periods, the latest the book's current one.
    void ClosePeriods(int Count) {
        for (int i = 0; i < Count; ++i) {
            // The number is just part of the name, so counts above 12 work: the last of 15 periods
            // is called 2025年15月.
            Periods << MakeRef<TWarePeriod>(Format(u"2025年%d月", {i + 1}));
            if (i > 0) {
                Periods[i]->Prior = Periods[i - 1];
                Periods[i - 1]->Next = Periods[i].get();
            }
            // Period n closes with one piece at price n, so an amount in a guide tells which
            // period it came from.
            Closing(Ware->IID(), Periods[i]->IID(), 1, i + 1);
        }
        // The guide starts its period rows at the book's current period, so this must point at the
        // newest one.
        Book->CurrentPeriod = Periods.isEmpty() ? nullptr : Periods.last();
    }
    template <class C = TPriceguideCollection>
    Ref<C> Guide(IInterface* Organ = nullptr, const TGUID& Kind = GUID_NULL) {
        // A new guide is made for each call, and its book, ware, partner and voucher kind are set
        // before Synchronization, which builds the rows from them.
        const Ref<C> guide = MakeRef<C>();
        guide->Set_AccountBook(Book.get());
        guide->FWareElement = Ware.get();
        guide->FOrganElement = Supports<IOrganElement>(Organ);
        guide->FClsID = Kind;
        EXPECT_EQ(guide->Synchronization(0, nullptr), 0);
        return guide;
    }
    // Expects each row to be a TPriceGuideElement; the callers use the rows without testing for
    // null.
    QList<Ref<TPriceGuideElement>> Rows(const Ref<TPriceguideCollection>& Guide) {
        QList<Ref<TPriceGuideElement>> rows;
        const Ref<IInterfaceList> list = Guide->GetElements();
        for (int i = 0; i < list->Count(); ++i)
            rows << Ref<TPriceGuideElement>(dynamic_cast<TPriceGuideElement*>(list->Get(i).get()));
        return rows;
    }
    QStringList Descriptions(const Ref<TPriceguideCollection>& Guide) {
        QStringList texts;
        for (const Ref<TPriceGuideElement>& row : Rows(Guide))
            texts << row->Values(8).ToString();
        return texts;
    }
};

// An organ that is both: the guide asks which kind it is.
class TFakeCustOrgan : public TFakeCust, public virtual IOrganElement {
public:
    // Price style 0 at a rate of 100, the style that quotes the last sale to the customer.
    TFakeCustOrgan() : TFakeCust(0, 100) {}
};
class TFakeProviderOrgan : public TFakeProvider, public virtual IOrganElement {};

TEST_F(TPriceGuideTest, EachGuideHoldsItsRowsByPartnerKindAndRights) {
    ClosePeriods(2);
    const Ref<TFakeCustOrgan> cust = MakeRef<TFakeCustOrgan>();
    const Ref<TFakeProviderOrgan> provider = MakeRef<TFakeProviderOrgan>();
    const QStringList sales{u"零售价"_qs, u"批发价"_qs, u"最近销价"_qs, u"销售均价"_qs, u"最高销价"_qs, u"最低销价"_qs};
    const QStringList periods{u"2025年2月 当期成本"_qs, u"2025年1月 当期成本"_qs};
    // Six sale rows, the running cost, two periods newest first and four purchase rows: 13 in all.
    // The sale guide and the purchase guide reuse these parts in other selections and orders.
    const QStringList full = sales + QStringList{u"实时成本"_qs} + periods +
                             QStringList{u"参考进价"_qs, u"最近进价"_qs, u"最高进价"_qs, u"最低进价"_qs};
    struct TCase {
        const char* Name;
        IInterface* Organ;
        TGUID Kind;
        // The mask granted for purchase prices. In these cases 0 drops the cost and purchase rows
        // from the out-store guide, 0x01 leaves the quotation 最近进价 alone, and 0x07 takes the
        // period rows from the move guide.
        int32_t InRights;
        QStringList Expected;
    } cases[] = {
        {"no partner, no kind: full", nullptr, GUID_NULL, 0x3F, full},
        {"an unknown kind: full", nullptr, KvWareTypeIID, 0x3F, full},
        {"a customer: sale guide", static_cast<IOrganElement*>(cust.get()), GUID_NULL, 0x3F,
         QStringList{u"客户最近销价"_qs} + sales + QStringList{u"实时成本"_qs, u"参考进价"_qs, u"最近进价"_qs}},
        {"out-store, no purchase rights", nullptr, OutStoreRoomElementIID, 0, sales},
        {"quotation, only the reference price", nullptr, QuotationElementIID, 0x01, sales + QStringList{u"最近进价"_qs}},
        {"a provider: purchase guide", static_cast<IOrganElement*>(provider.get()), GUID_NULL, 0x3F,
         QStringList{u"供货商最近进价"_qs, u"最近进价"_qs, u"实时成本"_qs} + periods +
             QStringList{u"参考进价"_qs, u"最高进价"_qs, u"最低进价"_qs}},
        {"move, no transfer price: no periods", nullptr, MoveWareElementIID, 0x07,
         {u"最近进价"_qs, u"实时成本"_qs, u"参考进价"_qs, u"最高进价"_qs, u"最低进价"_qs}},
        {"in-store", nullptr, InStoreRoomElementIID, 0x3F,
         QStringList{u"最近进价"_qs, u"实时成本"_qs} + periods + QStringList{u"参考进价"_qs, u"最高进价"_qs, u"最低进价"_qs}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Must come before Guide, because the rights decide which rows are built. The last case
        // leaves 0x3F granted, so the full guide checked after the loop is not cut short.
        User->Grant(TInPriceAuthorityElement::ClassIID, c.InRights);
        EXPECT_EQ(Descriptions(Guide(c.Organ, c.Kind)), c.Expected);
    }
    // The ware's own page is always the full guide.
    EXPECT_EQ(Descriptions(Guide<TCommPriceGuidCollection>(static_cast<IOrganElement*>(cust.get()))), full);
}

// Unlike the guides picked by partner or voucher kind, the ware's own page keeps its rows without
// rights and hides just the amounts.
TEST_F(TPriceGuideTest, WithoutRightsEveryAmountIsEmptyAndMaskedButEveryRowShows) {
    ClosePeriods(1);
    User->Grant(TInPriceAuthorityElement::ClassIID, 0);
    User->Grant(TOutPriceAuthorityElement::ClassIID, 0);
    const QList<Ref<TPriceGuideElement>> rows = Rows(Guide<TCommPriceGuidCollection>());
    // One closed period gives 6 + 1 + 1 + 4 rows. Stopping here on a wrong count also keeps the
    // loop from passing on an empty list.
    ASSERT_EQ(rows.size(), 12);
    for (const Ref<TPriceGuideElement>& row : rows) {
        SCOPED_TRACE(row->Values(8).ToString().toStdString());
        EXPECT_EQ(row->ColumnStyle(9), 0x2040000u);
        EXPECT_TRUE(row->Values(9).ToString().isEmpty());
    }
}

// Fifteen periods exceed the limit of twelve, so the guide runs from period 15 back to 15 - 12 + 1
// = 4 and drops the three oldest.
TEST_F(TPriceGuideTest, AtMostTwelvePeriodsFromTheLatestEachOpeningItsCostView) {
    ClosePeriods(15);
    const QList<Ref<TPriceGuideElement>> rows = Rows(Guide<TCommPriceGuidCollection>());
    QStringList periods;
    for (const Ref<TPriceGuideElement>& row : rows)
        if (row->Values(8).ToString().endsWith(u"当期成本"_qs)) periods << row->Values(8).ToString();
    ASSERT_EQ(periods.size(), 12);
    EXPECT_EQ(periods.first(), u"2025年15月 当期成本"_qs);
    EXPECT_EQ(periods.last(), u"2025年4月 当期成本"_qs);
    // Rows 0 to 5 are sale prices and row 6 is the running cost, so row 7 is the newest period.
    const Ref<TPeriodPrice_PriceGuideElement> latest(dynamic_cast<TPeriodPrice_PriceGuideElement*>(rows[7].get()));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->Values(9).ToCurrency(), Currency(15));
    EXPECT_EQ(latest->ColumnStyle(9), 0x20008000u);
    // The amount cell carries the cost view itself as its rich value; the caption shows that it
    // belongs to this ware and this period.
    const Ref<IElement> view = Supports<IElement>(latest->RichValue(9).ToInterface());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"刹车片 2025年15月 成本视图"_qs);
}

TEST_F(TPriceGuideTest, ThePartnersLastPriceAndThePickListTexts) {
    const Ref<TFakeCustOrgan> cust = MakeRef<TFakeCustOrgan>();
    // Never sold to the customer: the retail price; a never bought ware's highest purchase
    // price is its reference price.
    Ref<TPriceguideCollection> guide = Guide(static_cast<IOrganElement*>(cust.get()));
    // The fallback of a customer's last price is the retail price of 20, not the reference price
    // of 5.
    EXPECT_EQ(Rows(guide)[0]->Values(9).ToCurrency(), Currency(20));
    Stock(u"RWareOut"_qs, Ware->IID(), RoomIIDs[0], 1, 18, u"2026-01-01"_qs, GUID_NULL, GUID_NULL, cust->FIID);
    // A later and dearer sale without a partner. The customer's row must still read 18 and not 25.
    Stock(u"RWareOut"_qs, Ware->IID(), RoomIIDs[0], 1, 25, u"2026-01-02"_qs);
    guide = Guide(static_cast<IOrganElement*>(cust.get()));
    EXPECT_EQ(Rows(guide)[0]->Values(9).ToCurrency(), Currency(18));
    QString text;
    ASSERT_EQ(Supports<ITextAble>(guide)->TextValue(nullptr, text), S_OK);
    // The pick list text has one line for each row, the description and the amount with two
    // decimals. The check stops after two lines, so it does not depend on the rows below.
    EXPECT_TRUE(text.startsWith(u"客户最近销价=18.00\r\n零售价=20.00\r\n"_qs)) << text.toStdString();
    const Ref<TPriceguideCollection> full = Guide();
    EXPECT_EQ(Rows(full).last()->Values(8).ToString(), u"最低进价"_qs);
    // The last row but one is 最高进价. The test booked sales but no receipts, so it falls back to the
    // reference price of 5.
    EXPECT_EQ(Rows(full)[Rows(full).size() - 2]->Values(9).ToCurrency(), Currency(5));
}

} // namespace
