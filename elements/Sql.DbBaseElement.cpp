// The flat base-data header.
#include "elements/Sql.DbBaseElement.h"

namespace kv {

void TDbBaseElement::Clear() {
    TDbAtomBeElement::Clear();
    BaseElementPremInit(PremDetail);
}

bool TDbBaseElement::SetPremValue(int Index, const Variant& Value) {
    // Header columns take positions 0 to BaseElementPremColumnCount - 1; the first index refused
    // is BaseElementPremColumnCount itself, and then PremDetail is untouched.
    if (Index >= BaseElementPremColumnCount) return false;
    BaseElementPremSetValue(PremDetail, Index, Value);
    return true;
}

} // namespace kv
