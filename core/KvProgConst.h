// The constants of this product (zezer(ar)): program and account-book identities, names,
// the registry path and the workgroup account of local account books. The product's program
// object and its account-book driver both hand out copies of this one record.
#pragma once

#include "core/Velm.Types.h"

namespace kv {

const TProgConst& KvProgConst();

} // namespace kv
