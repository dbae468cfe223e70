// The customer's ledger.
#include "reports/B.Cust.Ledger.h"

#include "core/SysUtils.h"
#include "reports/B.Provider.CA.h"
#include "reports/Kv.Rpt.Builder.h"

namespace kv {

QString TCustLedgerColection::Caption() {
    return Format(u"%s 客户总账", {FCustElement ? FCustElement->Get_CustName() : QString()});
}

QList<TLedgerRowItem::TRowDef> TCustLedgerColection::RowDefs() {
    const Ref<ICustElement2> c = FCustElement;
    if (!c) return {};
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    return {
        // The book's receivable already holds the opening amount. A receivable grows on the
        // debit side: the opening receivable and the sales are debits, the receipts credits.
        {u"1.客户应收合计"_qs, 2, true, true, [c] { return c->Query_ReceiveAble(); },
         [c, book] { return TRptBuilder{GUID_NULL, book}.Build_CustCA(c.get()); }},
        {u" 1.1期初应收"_qs, 2, false, false, [c] { return c->Get_InitReceiveAbleAmount(); }, {}},
        {u" 1.2销售金额"_qs, 2, false, true, [c] { return c->Query_SaleAmount(); }, {}},
        {u" 1.3收款金额"_qs, 3, false, true, [c] { return c->Query_ReceivedAmount(); }, {}},
    };
}

int TCustLedgerColection::Init_NavBars(IInterfaceList* Navlinks) {
    return TPartnerBar{FCustElement, Get_AccountBook(), TPartnerBar::Ledger, true}.Build(Navlinks);
}

} // namespace kv
