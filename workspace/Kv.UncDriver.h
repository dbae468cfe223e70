// The product's account-book driver: the local driver with the product's constants, which makes
// the product's account book through a creator slot. Registering it fills the program's driver
// slot, so that the program object makes this driver on first use.
#pragma once

#include "accountbook/vl.UncDriver.JetJLD.h"

#include <functional>

namespace kv {

// What the workspace makes for the driver; tests fill it with fakes.
struct TKvUncDriverSlots {
    // A new, empty account book of the product.
    std::function<Ref<ISqlAccountBookElement>()> NewAccountBookElement;
};

TKvUncDriverSlots& KvUncDriverSlots();

class TKvUncDriver : public TJetJLDUncDriver {
protected:
    // The product's account book from the slot; raises Exception while the slot is empty, so
    // that the login tells why no book opens.
    Ref<ISqlAccountBookElement> CreateAccountBookElement() override;
    TProgConst GetProgConst() override;
};

// Makes a new TKvUncDriver the program's driver (ProgramSlots().NewUncDriver).
void RegisterKvUncDriver();

} // namespace kv
