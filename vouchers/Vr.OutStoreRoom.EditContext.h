// Entering and editing an out-store voucher in the edit and append dialogs.
#pragma once

#include "vouchers/Vr.OutStoreRoom.Frm.h"

namespace kv {

class TOutStoreRoomElement;

class TOutStoreRoomEditContext : public TStockVoucherEditContext<TFrmOutStoreRoom, TOutStoreRoomElement> {
public:
    QString Get_Caption() override { return u"配件出库单"_qs; }
    // A draft: the draft check. Else the posting check, then the question whether to post
    // ("出库录入"); Cancel puts the focus on "草稿?" and keeps the dialog open.
    bool DoOK() override;
    // Kind 0: the draft check; any other: the posting check.
    bool DoOKWithStatus(int Index) override { return Index == 0 ? DraftValidInput() : PostValidInput(); }

    // Number given, number not taken by another voucher, customer linked, lines sound; the
    // first failure is shown as a balloon and answers false.
    bool DraftValidInput();
    // The draft check, then, without "允许负库存", no ware short of stock in the chosen store
    // room (the lines of one ware added up); red lines and zero prices are checked only for a
    // user without those rights, which every user holds.
    bool PostValidInput();

protected:
    // The customer; picking one shows its price rule and may switch the catalog to "挂账销售".
    // One empty line is appended to type the next ware into.
    void Readfrom(TOutStoreRoomElement* Element) override;
    // The amount becomes the line sum and the cash settlement 0.
    void WriteTo(TOutStoreRoomElement* Element) override;
};

using TOutStoreRoomAppendContext = TStockVoucherAppendContext<TOutStoreRoomEditContext>;

} // namespace kv
