// Entering and editing a quotation in the edit and append dialogs.
#pragma once

#include "vouchers/Vr.Quotation.Frm.h"

namespace kv {

class TQuotationElement;

class TQuotationEditContext : public TWareVoucherEditContext<TFrmQuotation, TQuotationElement> {
public:
    QString Get_Caption() override { return u"销售报价单"_qs; }
    // Number given, customer linked, lines sound; the first failure is shown as a balloon and
    // answers false. Numbers may repeat; nothing is asked.
    bool DoOK() override;

protected:
    // One empty line is appended to type the next ware into.
    void Readfrom(TQuotationElement* Element) override;
    // Status and progress stay.
    void WriteTo(TQuotationElement* Element) override;
};

using TQuotationAppendContext = TStockVoucherAppendContext<TQuotationEditContext>;

} // namespace kv
