// The price guide of a ware.
#include "basedata/B.Ware.PriceList.h"

#include "basedata/B.Ware.PeriodPrice.Rpt.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"

namespace kv {

namespace {

// Indexed by column number. The first seven must stay in the order of the cases in WarePageText,
// and Columns relies on there being ten.
constexpr const char16_t* GuideCaptions[] = {u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地",
                                             u"车型",     u"配件路径", u"单位", u"价格描述", u"金额"};
// The style of an amount cell whose price the user may not see; Values gives an empty text for the
// same cell.
constexpr uint32_t MaskedStyle = 0x2040000;
constexpr int PeriodRowLimit = 12;

} // namespace

// ---- TPriceGuideElement

TPriceGuideElement::TPriceGuideElement(Ref<IWareElement> Ware, Ref<ISqlAccountBookElement> Book, TPrice Price)
    : FWareElement(std::move(Ware)), AccountBook(std::move(Book)), FPrice(std::move(Price)) {}

QString TPriceGuideElement::Columns(int Index) {
    return Index >= 0 && Index < 10 ? QString::fromUtf16(GuideCaptions[Index]) : QString();
}

// Priority 0 goes to code, name, description and amount; every other column gets -1.
int TPriceGuideElement::ColumnsPriority(int Index) {
    return Index == 0 || Index == 2 || Index == 8 || Index == 9 ? 0 : -1;
}

// The right is asked again on each call and not kept in the row, so cell, style and link follow
// what the book answers at that moment.
bool TPriceGuideElement::HasRight() {
    return FPrice.Right(KvPowerOf(AccountBook.get()));
}

// A queried price is fetched on first use and kept, since Values may run many times for one row. A
// price held on the ware is read each time, so an edit of the ware shows at once. The method does
// not test the right itself: callers ask HasRight first.
Currency TPriceGuideElement::Amount() {
    if (!FWareElement) return {};
    if (!FPrice.Queried) return FPrice.Amount(FWareElement.get());
    if (!FAmount) FAmount = FPrice.Amount(FWareElement.get());
    return *FAmount;
}

// Columns 8 and 9 come before the null test because they work without a ware: the description
// belongs to the row, and Amount gives zero. Column 7 is answered here because WarePageText knows
// only columns 0 to 6.
Variant TPriceGuideElement::Values(int Index) {
    IWareElement* ware = FWareElement.get();
    if (Index == 8) return FPrice.Description;
    if (Index == 9) return HasRight() ? Variant(Amount()) : Variant(QString());
    if (!ware) return QString();
    return Index == 7 ? ware->Get_unitName() : WarePageText(ware, Index);
}

uint32_t TPriceGuideElement::ColumnStyle(int Index) {
    if (Index == 8) return 0x10040000;
    if (Index == 9) return HasRight() ? AmountStyle() : MaskedStyle;
    return ecsText;
}

// The text is built from the cells and not from Amount, so a price hidden in the grid is an empty
// value here too.
HRESULT TPriceGuideElement::TextValue(IProgressTaskCallback*, QString& Text) {
    Text = Format(u"%s=%s", {FormatECSValue(ColumnStyle(8), Values(8)), FormatECSValue(ColumnStyle(9), Values(9))});
    return S_OK;
}

// ---- TPeriodPrice_PriceGuideElement

TPeriodPrice_PriceGuideElement::TPeriodPrice_PriceGuideElement(Ref<IWareElement> Ware,
                                                               Ref<ISqlAccountBookElement> Book,
                                                               Ref<IPeriodElement> Period)
    : TPriceGuideElement(Ware, Book,
                         {Format(u"%s %s", {Period->Get_YMCaption(), u"当期成本"_qs}),
                          [Period](IWareElement* W) { return W->Query_PeriodPrice(Period->IID()); },
                          [](const TKvPower& P) { return P.CanViewTransferPrice(); }}),
      FFinancePeriodElement(std::move(Period)) {}

// Only the amount cell leads anywhere. It repeats the test that masks the amount, so a user who
// sees no cost gets no link to the cost view either.
Variant TPeriodPrice_PriceGuideElement::RichValue(int Index) {
    if (Index != 9) return Columns(Index);
    if (!FWareElement || !HasRight()) return {};
    return Variant(TWarePeriodPriceRpt::Build(AccountBook.get(), FFinancePeriodElement.get(), FWareElement.get()));
}

// ---- TPriceGuidBuilder

Ref<IInterface> TPriceGuidBuilder::Row(TPriceGuideElement::TPrice Price) {
    // The row takes its own references to ware and book, so it can outlive the builder, which is a
    // local of ReadList.
    const Ref<TPriceGuideElement> row = MakeRef<TPriceGuideElement>(WareElement, AccountBookELement, std::move(Price));
    return Ref<IInterface>(static_cast<IPriorityListItem*>(row.get()));
}

namespace {

using TPower = std::function<bool(const TKvPower&)>;
// These are named after the TKvPower methods, not after the captions they guard: the price
// captioned "零售价" asks CanViewWholesalePrice and "批发价" asks CanViewRealSalePrice. The ware's list
// row, price hint and page pair them the same way, so change them together.
const TPower Wholesale = [](const TKvPower& P) { return P.CanViewWholesalePrice(); };
const TPower RealSale = [](const TKvPower& P) { return P.CanViewRealSalePrice(); };
const TPower Retail = [](const TKvPower& P) { return P.CanViewRetailPrice(); };
const TPower Transfer = [](const TKvPower& P) { return P.CanViewTransferPrice(); };
const TPower RealIn = [](const TKvPower& P) { return P.CanViewRealInPrice(); };
const TPower ReferIn = [](const TKvPower& P) { return P.CanViewReferInPrice(); };

} // namespace

Ref<IInterface> TPriceGuidBuilder::OutStandPrice() {
    // The closing false marks a price kept on the ware itself, which the row must not cache.
    return Row({u"零售价"_qs, [](IWareElement* W) { return W->Get_OutStandPrice(); }, Wholesale, false});
}
Ref<IInterface> TPriceGuidBuilder::AgentPrice() {
    return Row({u"批发价"_qs, [](IWareElement* W) { return W->Get_AgentPrice(); }, RealSale, false});
}
Ref<IInterface> TPriceGuidBuilder::RecentOutPrice() {
    return Row({u"最近销价"_qs, [](IWareElement* W) { return W->Query_OutLastPrice(); }, Retail});
}
Ref<IInterface> TPriceGuidBuilder::OutPerPrice() {
    return Row({u"销售均价"_qs, [](IWareElement* W) { return W->Query_OutperPrice(); }, Retail});
}
Ref<IInterface> TPriceGuidBuilder::MaxOutPrice() {
    return Row({u"最高销价"_qs, [](IWareElement* W) { return W->Query_OutMaxPrice(); }, Retail});
}
Ref<IInterface> TPriceGuidBuilder::MinOutPrice() {
    return Row({u"最低销价"_qs, [](IWareElement* W) { return W->Query_OutMinPrice(); }, Retail});
}
Ref<IInterface> TPriceGuidBuilder::OrganRecentOutPrice(IOrganElement* Organ) {
    // The partner's IID is copied now because the price is asked for later, when the cell is
    // drawn. The captured pointer is only tested for null then and never followed. Without a
    // partner the row falls back to the last sale price to anyone.
    const TGUID organ = Organ ? Organ->IID() : GUID_NULL;
    return Row({Format(u"%s最近销价", {Organ ? Organ->Caption() : QString()}),
                [Organ, organ](IWareElement* W) { return Organ ? W->Query_OutLastPrice(organ) : W->Query_OutLastPrice(); },
                Retail});
}
Ref<IInterface> TPriceGuidBuilder::MoveInPerPrice() {
    return Row({u"实时成本"_qs, [](IWareElement* W) { return W->Query_MoveInperPrice(); }, Transfer});
}
Ref<IInterface> TPriceGuidBuilder::PeriodPrice(IPeriodElement* Period) {
    // Period must not be null: the row's constructor reads its caption and its IID.
    const Ref<TPeriodPrice_PriceGuideElement> row =
        MakeRef<TPeriodPrice_PriceGuideElement>(WareElement, AccountBookELement, Ref<IPeriodElement>(Period));
    return Ref<IInterface>(static_cast<IRichListItem*>(row.get()));
}
Ref<IInterface> TPriceGuidBuilder::InStandPrice() {
    return Row({u"参考进价"_qs, [](IWareElement* W) { return W->Get_InStandPrice(); }, RealIn, false});
}
Ref<IInterface> TPriceGuidBuilder::RecentInPrice() {
    return Row({u"最近进价"_qs, [](IWareElement* W) { return W->Query_InLastPrice(); }, ReferIn});
}
Ref<IInterface> TPriceGuidBuilder::MaxInPrice() {
    return Row({u"最高进价"_qs, [](IWareElement* W) { return W->Query_InMaxPrice(); }, ReferIn});
}
Ref<IInterface> TPriceGuidBuilder::MinInPrice() {
    return Row({u"最低进价"_qs, [](IWareElement* W) { return W->Query_InMinPrice(); }, ReferIn});
}
Ref<IInterface> TPriceGuidBuilder::OrganRecentInPrice(IOrganElement* Organ) {
    const TGUID organ = Organ ? Organ->IID() : GUID_NULL;
    return Row({Format(u"%s最近进价", {Organ ? Organ->Caption() : QString()}),
                [Organ, organ](IWareElement* W) { return Organ ? W->Query_InLastPrice(organ) : W->Query_InLastPrice(); },
                ReferIn});
}

// ---- TPriceguideCollection

QString TPriceguideCollection::Caption() {
    return FWareElement ? Format(u"%s价格参考", {FWareElement->Caption()}) : u"价格参考"_qs;
}

TPriceguideCollection::TGuide TPriceguideCollection::Guide() {
    // The partner outranks the voucher kind: a customer gets the sale guide even when the asking
    // voucher is a receipt. A partner who is neither customer nor provider gets the full guide,
    // and the voucher kind is not looked at.
    if (FOrganElement) {
        if (Supports<ICustElement>(FOrganElement)) return TGuide::Sale;
        if (Supports<IProviderElement>(FOrganElement)) return TGuide::Purchase;
        return TGuide::Full;
    }
    if (FClsID == InStoreRoomElementIID || FClsID == MoveWareElementIID) return TGuide::Purchase;
    if (FClsID == OutStoreRoomElementIID || FClsID == QuotationElementIID) return TGuide::Sale;
    return TGuide::Full;
}

void TPriceguideCollection::AddPeriods(TPriceGuidBuilder& Builder, IInterfaceList* List) {
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // A book without this interface, or one without a current period, simply adds no rows.
    Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : nullptr;
    // Walks back from the latest period until there is no prior one or the limit is reached: 5
    // periods give 5 rows, 20 give 12.
    for (int i = 0; period && i < PeriodRowLimit; ++i, period = period->Get_PriorPeriod())
        List->Add(Builder.PeriodPrice(period.get()));
}

HRESULT TPriceguideCollection::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    TPriceGuidBuilder b{FWareElement, Get_AccountBook()};
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    switch (Guide()) {
    case TGuide::Full:
        // The full guide adds its rows whatever the rights; a price the user may not see keeps its
        // row with an empty amount.
        for (const Ref<IInterface>& row : {b.OutStandPrice(), b.AgentPrice(), b.RecentOutPrice(), b.OutPerPrice(),
                                           b.MaxOutPrice(), b.MinOutPrice(), b.MoveInPerPrice()})
            List->Add(row);
        AddPeriods(b, List);
        for (const Ref<IInterface>& row : {b.InStandPrice(), b.RecentInPrice(), b.MaxInPrice(), b.MinInPrice()})
            List->Add(row);
        break;
    case TGuide::Sale:
        if (FOrganElement) List->Add(b.OrganRecentOutPrice(FOrganElement.get()));
        for (const Ref<IInterface>& row :
             {b.OutStandPrice(), b.AgentPrice(), b.RecentOutPrice(), b.OutPerPrice(), b.MaxOutPrice(), b.MinOutPrice()})
            List->Add(row);
        // In the sale guide the cost and purchase rows are left out altogether without the right,
        // so that not even their captions appear.
        if (power.CanViewTransferPrice()) List->Add(b.MoveInPerPrice());
        if (power.CanViewRealInPrice()) List->Add(b.InStandPrice());
        if (power.CanViewReferInPrice()) List->Add(b.RecentInPrice());
        break;
    case TGuide::Purchase:
        // The price last agreed with this partner comes first, before the general ones.
        if (FOrganElement) List->Add(b.OrganRecentInPrice(FOrganElement.get()));
        List->Add(b.RecentInPrice());
        List->Add(b.MoveInPerPrice());
        // Each period row would be masked without this right, so the whole block is skipped and
        // its periods are not walked.
        if (power.CanViewTransferPrice()) AddPeriods(b, List);
        for (const Ref<IInterface>& row : {b.InStandPrice(), b.MaxInPrice(), b.MinInPrice()})
            List->Add(row);
        break;
    }
    return S_OK;
}

HRESULT TPriceguideCollection::TextValue(IProgressTaskCallback* Callback, QString& Text) {
    // Takes one text from each row that offers one, in list order, each already masked by the
    // row's own rights.
    Text = RowTexts(Callback).join(u"\r\n"_qs);
    return S_OK;
}

int TPriceguideCollection::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    TNavbarMaker bar;
    TWarePageBar links{bar, FWareElement};
    links.AddWare();
    links.AddPicture();
    links.AddPage(u"库存分布"_qs, pages.Distribution, power.CanViewStock());
    // The current page stands as plain text between the links to its sister pages. A page whose
    // maker is empty gets no link at all.
    bar.AddText(u"价格参考"_qs);
    links.AddPage(u"往来明细"_qs, pages.InOutDetail, power.CanAdjustStock());
    links.AddPage(u"需求曲线"_qs, pages.DemandCurve, power.CanStockOp5or4());
    return bar.BuildTo(Navlinks);
}

} // namespace kv
