// The registry of the element kinds and the other parts of the product's account book.
#include "elements/Kv.AccountBook.Slots.h"

namespace kv {

TKvAccountBookSlots& KvAccountBookSlots() {
    static TKvAccountBookSlots bookSlots;
    return bookSlots;
}

void RegisterKvBookKind(const TGUID& TypeIID, TKvBookKind Kind) {
    KvAccountBookSlots().Kinds[TypeIID] = std::move(Kind);
}

const TKvBookKind* KvBookKind(const TGUID& TypeIID) {
    const auto& kinds = KvAccountBookSlots().Kinds;
    const auto it = kinds.find(TypeIID);
    return it == kinds.end() ? nullptr : &it->second;
}

} // namespace kv
