// Editing a store room in the edit and append dialogs.
#pragma once

#include "basedata/B.EditFrame.h"
#include "basedata/B.StoreRoom.Frm.h"

namespace kv {

class TStoreRoomEditContext : public TFrameEditContext<TFrmStoreRoom> {
public:
    QString Get_Caption() override { return u"库房"_qs; }
    // An empty name keeps the dialog open with the balloon "必录项" / "不能为空" at it.
    bool DoOK() override;
    // 0 for a store room, 1 for anything else.
    HRESULT ReadObj(IInterface* Object) override;
    // 0 for a store room, E_FAIL for anything else.
    HRESULT WriteObj(IInterface* Object) override;
};

class TStoreRoomAppendContext : public TStoreRoomEditContext, public virtual IObjAppendContext {
public:
    // "自动编号", checked; the room does not act on it.
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override { AutoSNHoldValues(Captions, Mask); }
};

} // namespace kv
