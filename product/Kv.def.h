// The product's own interfaces over the shared ones: the logged-in user of the product, who
// stands for a link man of the base data. Declarations only; the user record implements them.
#pragma once

#include "core/uinterface.h"

namespace kv {

class IKvvAccountElement : public virtual IAccountElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A8C5D6E8-66ED-4DB6-92B6-C9F5A647967B}");
    // The link-man element the user stands for; null when no link man has that GUID.
    virtual Ref<IInterface> Get_LinkManElement() = 0;
};

} // namespace kv
