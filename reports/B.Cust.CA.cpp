// The customer's account statement.
#include "reports/B.Cust.CA.h"

#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

// Cust is read at once for its IID, name and opening receivable, so it must not be null.
TInitCustElement::TInitCustElement(ICustElement2* Cust)
    : TCAInitRow({u"期初应收", u"期初应收"}, Cust->IID(), Cust->Get_CustName(), Cust->Get_InitReceiveAbleAmount()) {}

// Without a customer the name is empty, and the IID below is GUID_NULL.
QString TCustCACollection::PartnerName() {
    return CustELement ? CustELement->Get_CustName() : QString();
}

TGUID TCustCACollection::PartnerIID() {
    return CustELement ? CustELement->IID() : GUID_NULL;
}

// Sales form the debit side: rows are picked by Cust_IID and WareAmount is the sum taken from
// each.
TPartnerCACollection::TCAQuery TCustCACollection::DebitRead() {
    return {u"销售"_qs, u"Fn_SaleOutStoreRoom"_qs, TOutStoreRoomBuff::ColumnList(), u"Cust_IID"_qs,
            u"WareAmount"_qs, VoucherRows<TCAOutStoreRoomElement>()};
}

// Receipts form the credit side, picked by the same Cust_IID but summed from Amount.
TPartnerCACollection::TCAQuery TCustCACollection::CreditRead() {
    return {u"收款"_qs, u"V_WareReceiveMoney"_qs, TWareReceiveMoneyBuff::ColumnList(), u"Cust_IID"_qs,
            u"Amount"_qs, VoucherRows<TCAWareReceiveMoneyElement>()};
}

// Needs a customer, as the row's constructor reads it.
Ref<IIndexSNAble> TCustCACollection::NewInitRow() {
    return MakeRef<TInitCustElement>(CustELement.get());
}

int TCustCACollection::Init_NavBars(IInterfaceList* Navlinks) {
    // The customer's ledger is offered to every user who sees the statement.
    return TPartnerBar{CustELement, Get_AccountBook(), TPartnerBar::Statement, true}.Build(Navlinks);
}

} // namespace kv
