// The interface list: storage, identity lookups and index checks.
#include "core/InterfaceList.h"

#include "core/Exception.h"

namespace kv {

void TInterfaceList::CheckIndex(int index, int limit) const {
    if (index < 0 || index > limit)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

Ref<IInterface> TInterfaceList::Get(int index) {
    CheckIndex(index, Count() - 1);
    return FItems[size_t(index)];
}

void TInterfaceList::Delete(int index) {
    CheckIndex(index, Count() - 1);
    Ref<IInterface> dying = std::move(FItems[size_t(index)]); // released after the list is consistent
    FItems.erase(FItems.begin() + index);
}

void TInterfaceList::Insert(int index, const Ref<IInterface>& item) {
    CheckIndex(index, Count());
    FItems.insert(FItems.begin() + index, item);
}

int TInterfaceList::Add(const Ref<IInterface>& item) {
    FItems.push_back(item);
    return Count() - 1;
}

int TInterfaceList::IndexOf(IInterface* item) {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return int(i);
    return -1;
}

int TInterfaceList::Remove(IInterface* item) {
    int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}

void TInterfaceList::Clear() {
    std::vector<Ref<IInterface>> dying;
    dying.swap(FItems); // entries die after the list is already empty
}

} // namespace kv
