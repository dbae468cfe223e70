// Entering and editing an in-store voucher in the edit and append dialogs.
#pragma once

#include "vouchers/Vr.InStoreRoom.Frm.h"

namespace kv {

class TInStoreRoomElement;

class TInStoreRoomEditContext : public TStockVoucherEditContext<TFrmInStoreRoom, TInStoreRoomElement> {
public:
    QString Get_Caption() override { return u"配件入库单"_qs; }
    // The input check; unless a draft, then the question whether to post ("入库录入"); Cancel
    // puts the focus on "草稿?" and keeps the dialog open.
    bool DoOK() override;
    // The input check for either status.
    bool DoOKWithStatus(int) override { return BaseValidInput(); }

    // Number given, number not taken by another voucher, provider linked, lines sound; the
    // first failure is shown as a balloon and answers false.
    bool BaseValidInput();

protected:
    // The provider, else the book's default provider; picking one shows "单价=最近进价".
    void Readfrom(TInStoreRoomElement* Element) override;
    // The amount becomes the line sum and the cash settlement 0: editing drops an earlier price
    // adjustment.
    void WriteTo(TInStoreRoomElement* Element) override;
};

using TInStoreRoomAppendContext = TStockVoucherAppendContext<TInStoreRoomEditContext>;

} // namespace kv
