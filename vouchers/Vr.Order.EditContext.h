// Entering and editing a purchase order in the edit and append dialogs.
#pragma once

#include "vouchers/Vr.Order.Frm.h"

namespace kv {

class TOrderElement;

class TOrderEditContext : public TWareVoucherEditContext<TFrmOrder, TOrderElement> {
public:
    QString Get_Caption() override { return u"配件订购单"_qs; }
    // Number given, number not taken by another order ("系统不允许单据编号重复。"), provider
    // linked, lines sound; the first failure is shown as a balloon and answers false.
    bool DoOK() override;

protected:
    // An order without consignee shows the own company's.
    void Readfrom(TOrderElement* Element) override;
    // The status stays: a new order is saved posted.
    void WriteTo(TOrderElement* Element) override;
};

using TOrderAppendContext = TStockVoucherAppendContext<TOrderEditContext>;

} // namespace kv
