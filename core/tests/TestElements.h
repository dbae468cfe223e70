// Fake elements shared by the tests of several folders: a typed element of a given type
// GUID and kind, as lists and icon tables see it, and a driver that opens nothing.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"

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

// A driver that opens no book; ShowOption answers the number it was made with.
class TFakeDriver : public TLifeObject, public virtual IUncDriver {
public:
    explicit TFakeDriver(int optionAnswer = 0) : FOptionAnswer(optionAnswer) {}
    int ShowOption() override { return FOptionAnswer; }
    void Login(Ref<IAccountBookInfoElement>&, Ref<ISqlAccountBookElement>&, Ref<IAccountElement>&,
               QString&) override {}
    bool IsMyAccountBookType(IAccountBookInfoElement*) override { return false; }
    Ref<IAccountBookInfoElement> OpenUNC(const QString&, IProgressTaskCallback*, QString&) override {
        return {};
    }
    bool OpenAccountBook(IAccountBookInfoElement*, const QString&, Ref<ISqlAccountBookElement>&,
                         const QString&) override {
        return false;
    }

private:
    int FOptionAnswer;
};

} // namespace kv
