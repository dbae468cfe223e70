// What reports and pages ask of a ware beyond IWareElement: the commands that open the ware's
// stock-count and stock-position dialogs. Declarations only; a ware that has the dialogs
// implements them.
#pragma once

#include "elements/Velm.Element.def.h"

namespace kv {

class IStockWareElement : public virtual IWareElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5B0C2E61-7D4A-4F8E-9A36-2C1D7E95B4A0}");
    // The result of what the dialog wrote; 1 when nothing was done.
    virtual HRESULT Inventory() = 0;
    virtual HRESULT AbjusetStockPostion() = 0;
};

} // namespace kv
