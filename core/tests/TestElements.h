// Fake elements shared by the tests of several folders: a typed element of a given type
// GUID and kind, as lists and icon tables see it.
#pragma once

#include "core/uBaseClass.h"

namespace kv {

class TFakeTypedElement : public TLifeObject, public virtual ITypedElement {
public:
    TFakeTypedElement(TGUID type, int kind) : FType(type), FKind(kind) {}
    TGUID Get_TypeIID() override { return FType; }
    int Get_TypeKind() override { return FKind; }

private:
    TGUID FType;
    int FKind;
};

} // namespace kv
