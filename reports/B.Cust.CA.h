// The customer's account statement: the opening receivable, then the customer's valid sales and
// receipts by date (a sale before a receipt of the same day), each with the receivable after it.
// The statement itself is the partners' one (B.Provider.CA).
#pragma once

#include "reports/B.Provider.CA.h"
#include "vouchers/Vr.OutStoreRoom.h"
#include "vouchers/Vr.WareReceiveMoney.h"

namespace kv {

class TInitCustElement : public TCAInitRow {
public:
    explicit TInitCustElement(ICustElement2* Cust);
};

class TCAOutStoreRoomElement : public TCAStockRow<TOutStoreRoomElement> {
protected:
    QString PartnerName() override { return CaptionOf(Get_CustElement().get()); }
};

class TCAWareReceiveMoneyElement : public TCAMoneyRow<TWareReceiveMoneyElement> {};

class TCustCACollection : public TPartnerCACollection {
public:
    Ref<ICustElement2> CustELement;

    // The customer, "总账" (always), "往来", then "配件" and "出库" (with a right on out-store
    // vouchers); 1.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString PartnerName() override;
    TGUID PartnerIID() override;
    bool HasPartner() override { return bool(CustELement); }
    TCAQuery DebitRead() override;
    TCAQuery CreditRead() override;
    Ref<IIndexSNAble> NewInitRow() override;
};

} // namespace kv
