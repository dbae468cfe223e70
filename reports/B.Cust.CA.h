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

class TCAOutStoreRoomElement : public TCAVoucherRow<TOutStoreRoomElement> {
protected:
    bool IsDebit() override { return true; }
    Currency Amount() override { return Detail.WareAmount; }
    QString KindName() override { return InOutCatalogName(Detail.CatalogIID); }
    QString PartnerName() override { return CaptionOf(Get_CustElement().get()); }
    QString Summary() override { return Detail.WareSetSummary; }
    QString Employee() override { return Detail.EmployeeName; }
};

class TCAWareReceiveMoneyElement : public TCAVoucherRow<TWareReceiveMoneyElement> {
protected:
    bool IsDebit() override { return false; }
    Currency Amount() override { return Detail.Amount; }
    QString KindName() override { return TypeName(); }
    QString PartnerName() override { return CaptionOf(OrganElement().get()); }
    QString Summary() override { return Detail.PayStyle; }
    QString Employee() override { return Detail.EmployeeName; }
};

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
    TCARead DebitRead() override;
    TCARead CreditRead() override;
    Ref<IInterface> NewInitRow() override;
};

} // namespace kv
