// The customer's general ledger ("%s 客户总账"): the receivable total, the opening receivable,
// the sales and the receipts. The ledger itself is the partners' one (B.Provider.Ledger).
#pragma once

#include "reports/B.Provider.Ledger.h"

namespace kv {

class TCustLedgerColection : public TPartnerLedgerColection {
public:
    Ref<ICustElement2> FCustElement;

    QString Caption() override;
    // The customer, "总账", "往来", then "配件" and "出库" (with a right on out-store vouchers); 1.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QList<TLedgerRowItem::TRowDef> RowDefs() override;
};

} // namespace kv
