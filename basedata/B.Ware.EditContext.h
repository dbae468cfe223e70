// The contexts through which the edit and append dialogs edit a ware in its frame: the frame
// made, attached and freed, the ware read into it and written back, and the input check.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <memory>

namespace kv {

class TFrmWare;

class TWareEditContext : public TLifeObject, public virtual IObjEditContext {
public:
    TWareEditContext();
    ~TWareEditContext() override;

    bool CreateUI() override;
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override;
    bool DoOK() override;
    // 1 for an object that is no ware.
    HRESULT ReadObj(IInterface* Object) override;
    // E_FAIL for an object that is no ware.
    HRESULT WriteObj(IInterface* Object) override;

    TFrmWare* Frm() const { return FFrm.get(); }

private:
    std::unique_ptr<TFrmWare> FFrm;
};

// The append dialog's context: one hold option, "自动编号", checked.
class TWareAppendContext : public TWareEditContext, public virtual IObjAppendContext {
public:
    void Init_HoldValues(QStringList& Captions, int32_t& Mask) override;
};

} // namespace kv
