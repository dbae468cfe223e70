// Entering and editing an in-store voucher in the edit and append dialogs.
#pragma once

#include "basedata/B.EditFrame.h"
#include "vouchers/Vr.InStoreRoom.Frm.h"

namespace kv {

class TInStoreRoomElement;

class TInStoreRoomEditContext : public TFrameEditContext<TFrmInStoreRoom>, public virtual IObjEditStatusContext {
public:
    QString Get_Caption() override { return u"配件入库单"_qs; }
    // The input check; unless a draft, then the question whether to post ("入库录入"); Cancel
    // puts the focus on "草稿?" and keeps the dialog open.
    bool DoOK() override;
    // 0 for an in-store voucher, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for an in-store voucher, E_FAIL for anything else. The amount becomes the line sum and
    // the cash settlement 0: editing drops an earlier price adjustment.
    HRESULT WriteObj(IInterface* Object) override;
    // The input check for either status.
    bool DoOKWithStatus(int) override { return BaseValidInput(); }
    // WriteObj, then status -1 for index 0 and 0 for index 1.
    HRESULT WriteObjWithStatus(IInterface* Object, int Index) override;
    void Get_StatusCaptions(QStringList& Captions) override;

    // Number given, number not taken by another voucher, provider linked, lines sound; the
    // first failure is shown as a balloon and answers false.
    bool BaseValidInput();

private:
    void Readfrom(TInStoreRoomElement* Element);
    void WriteTo(TInStoreRoomElement* Element);
};

class TInStoreRoomAppendContext : public TInStoreRoomEditContext, public virtual IObjAppendContext {
public:
    // "自动编号" and "保持单据日期", both on.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override;
};

} // namespace kv
