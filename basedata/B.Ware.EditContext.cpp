// The ware's edit and append contexts.
#include "basedata/B.Ware.EditContext.h"

#include "basedata/B.Ware.Frm.h"
#include "basedata/B.Ware.h"

#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"

namespace kv {

namespace {

// Hosts the ware frame for the edit and append dialogs and moves a ware's data into and out of it.
// CreateUI must come first, because reading, writing and checking go straight through FFrm. An
// object that is no ware leaves the frame untouched.
TWareElement* AsWare(IInterface* Object) {
    return dynamic_cast<TWareElement*>(Object);
}

} // namespace

TWareEditContext::TWareEditContext() = default;

// Defined here, where TFrmWare is a complete type, because the header only declares it and
// unique_ptr must delete it.
TWareEditContext::~TWareEditContext() = default;

bool TWareEditContext::CreateUI() {
    FFrm = std::make_unique<TFrmWare>();
    return true;
}

bool TWareEditContext::AttachUI(QWidget* Parent) {
    ShowOnlyChild(Parent, FFrm.get());
    return true;
}

void TWareEditContext::DetachUI() {
    // Taking the frame from its parent keeps Qt from deleting a widget that FFrm owns.
    if (FFrm) FFrm->setParent(nullptr);
}

QString TWareEditContext::Get_Caption() {
    return u"配件"_qs;
}

bool TWareEditContext::DoOK() {
    return FFrm->CheckInput();
}

HRESULT TWareEditContext::ReadObj(IInterface* Object) {
    TWareElement* ware = AsWare(Object);
    if (!ware) return S_FALSE;
    FFrm->ReadFrom(*ware);
    return S_OK;
}

HRESULT TWareEditContext::WriteObj(IInterface* Object) {
    TWareElement* ware = AsWare(Object);
    if (!ware) return E_FAIL;
    FFrm->WriteTo(*ware);
    return S_OK;
}

void TWareAppendContext::Init_HoldValues(QStringList& Captions, int32_t& Mask) {
    THoldMenu hold;
    hold.AddItem(u"自动编号"_qs, true);
    Captions = hold.Captions();
    Mask = hold.CheckedMask();
}

} // namespace kv
