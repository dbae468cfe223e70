// The ledgers' rows and reading, and the provider's ledger.
#include "reports/B.Provider.Ledger.h"

#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "reports/B.Provider.CA.h"
#include "reports/Kv.Rpt.Builder.h"

namespace kv {

QString TLedgerRowItem::Columns(int Index) {
    static const char16_t* const Captions[] = {u"", u"说明", u"金额(借)", u"金额(贷)", u"备注"};
    // The bound 5 must match both the length of Captions and ColumnCount; an index outside 0 to 4
    // gives an empty string.
    return Index >= 0 && Index < 5 ? QString::fromUtf16(Captions[Index]) : QString();
}

Variant TLedgerRowItem::Values(int Index) {
    if (Index == 0) return Variant(FDef.Caption);
    if (Index != FDef.Column) return Variant(QString());
    // The amount is asked for only when its own cell is read. A memoised one goes through the
    // buffer under this row object and QueryAmount, so a new row object starts without a stored
    // value.
    return Variant(FDef.Memoised ? SmartBuff().Get_SmartValue(this, &TLedgerRowItem::QueryAmount) : FDef.Amount());
}

// The link style follows Total, while RichValue follows Link, so a total row should be given both.
// The payment row also has its amount in column 2, but is no total and stays plain currency.
uint32_t TLedgerRowItem::ColumnStyle(int Index) {
    switch (Index) {
    case 0: return FDef.Total ? ecsText | ecsBold : ecsText;
    case 2: return FDef.Total ? ecsCurrency | ecsHref : ecsCurrency;
    case 3: return ecsCurrency;
    default: return ecsText;
    }
}

Variant TLedgerRowItem::RichValue(int Index) {
    if (Index == 2 && FDef.Link) return Variant(FDef.Link());
    return Variant(QString());
}

// Each definition is moved into its row, which leaves the list from RowDefs used up; it is a
// temporary made for this read.
HRESULT TPartnerLedgerColection::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    for (TLedgerRowItem::TRowDef& def : RowDefs())
        List->Add(Ref<IInterface>(static_cast<IRichListItem*>(MakeRef<TLedgerRowItem>(std::move(def)).get())));
    return S_OK;
}

QString TProviderLedgerColection::Caption() {
    return Format(u"%s 供货总账", {FProviderElement ? FProviderElement->Get_ProviderName() : QString()});
}

QList<TLedgerRowItem::TRowDef> TProviderLedgerColection::RowDefs() {
    const Ref<IProviderElement2> p = FProviderElement;
    // Without a provider the ledger has no rows, and Caption likewise falls back to an empty name.
    if (!p) return {};
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // The functions capture the provider and the book by value, so the rows can outlive this
    // collection. With an order payable of 300 and an opening balance of 50, the total row shows
    // 350 in column 2.
    return {
        {u"1.供货应付合计"_qs, 2, true, true, [p] { return p->Query_Order_PayAbleAmount() + p->Get_InitPayAbleAmount(); },
         [p, book] { return TRptBuilder{GUID_NULL, book}.Build_ProviderCA(p.get()); }},
        {u" 1.1期初应付"_qs, 3, false, false, [p] { return p->Get_InitPayAbleAmount(); }, {}},
        {u" 1.2入库金额"_qs, 3, false, true, [p] { return p->Query_OrderInAmount(); }, {}},
        {u" 1.3付款金额"_qs, 2, false, true, [p] { return p->Query_PayedAmount(); }, {}},
    };
}

int TProviderLedgerColection::Init_NavBars(IInterfaceList* Navlinks) {
    return TPartnerBar{FProviderElement, Get_AccountBook(), TPartnerBar::Ledger, true}.Build(Navlinks);
}

} // namespace kv
