// Entering and editing a move voucher in the edit and append dialogs.
#pragma once

#include "vouchers/Vr.MoveWare.Frm.h"

namespace kv {

class TMoveWareElement;

class TMoveWareEditContext : public TStockVoucherEditContext<TFrmMoveWare, TMoveWareElement> {
public:
    QString Get_Caption() override { return u"配件调拨单"_qs; }
    // A draft: the base check. Else the posting check, then the question whether to post
    // ("调拨录入"); Cancel puts the focus on "草稿?" and keeps the dialog open.
    bool DoOK() override;
    // Kind 0: the base check; any other: the posting check.
    bool DoOKWithStatus(int Index) override { return Index == 0 ? BaseValidInput() : PostValidInput(); }

    // Number given, number not taken by another move (drafts count), two different rooms, lines
    // sound; the first failure is shown as a balloon and answers false.
    bool BaseValidInput();
    // The base check, then, without "允许负库存", no ware short of stock in the source room (the
    // lines of one ware added up), the balloon at the line's quantity.
    bool PostValidInput();

protected:
    // Both rooms the first when the voucher's is not among them; one empty line appended.
    void Readfrom(TMoveWareElement* Element) override;
    void WriteTo(TMoveWareElement* Element) override;
};

using TMoveWareAppendContext = TStockVoucherAppendContext<TMoveWareEditContext>;

} // namespace kv
