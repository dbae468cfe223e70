// Entering and editing an out-store voucher in the edit and append dialogs.
#pragma once

#include "basedata/B.EditFrame.h"
#include "vouchers/Vr.OutStoreRoom.Frm.h"

namespace kv {

class TOutStoreRoomElement;

class TOutStoreRoomEditContext : public TFrameEditContext<TFrmOutStoreRoom>, public virtual IObjEditStatusContext {
public:
    QString Get_Caption() override { return u"配件出库单"_qs; }
    // A draft: the draft check. Else the posting check, then the question whether to post
    // ("出库录入"); Cancel puts the focus on "草稿?" and keeps the dialog open.
    bool DoOK() override;
    // 0 for an out-store voucher, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for an out-store voucher, E_FAIL for anything else. The amount becomes the line sum and
    // the cash settlement 0.
    HRESULT WriteObj(IInterface* Object) override;
    // Kind 0: the draft check; any other: the posting check.
    bool DoOKWithStatus(int Index) override { return Index == 0 ? DraftValidInput() : PostValidInput(); }
    // WriteObj, then status -1 for index 0 and 0 for index 1.
    HRESULT WriteObjWithStatus(IInterface* Object, int Index) override;
    void Get_StatusCaptions(QStringList& Captions) override;

    // Number given, number not taken by another voucher, customer linked, lines sound; the
    // first failure is shown as a balloon and answers false.
    bool DraftValidInput();
    // The draft check, then, without "允许负库存", no ware short of stock in the chosen store
    // room (the lines of one ware added up); red lines and zero prices are checked only for a
    // user without those rights, which every user holds.
    bool PostValidInput();

private:
    void Readfrom(TOutStoreRoomElement* Element);
    void WriteTo(TOutStoreRoomElement* Element);
};

class TOutStoreRoomAppendContext : public TOutStoreRoomEditContext, public virtual IObjAppendContext {
public:
    // "自动编号" and "保持单据日期", both on.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override;
};

} // namespace kv
