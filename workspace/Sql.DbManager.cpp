// Catalog folders of managers.
#include "workspace/Sql.DbManager.h"

#include "elements/Sql.DbAtomBeElement.h"

namespace kv {

// Presents a group of managers as one searchable folder. Text and value searches go to each child
// that supports IFilterAble, and their hits are joined into one list; searches by IID stop at the
// first child that yields an element. The children come from GetElements, which a subclass fills.
// Children that cannot be searched are passed over.
TGUID TDbManager::Get_TypeIID() {
    return FolderTypeIID;
}

Ref<IInterfaceList> TDbManager::Gather(const std::function<HRESULT(IFilterAble*, Ref<IInterfaceList>&)>& Filter) {
    // The children are loaded before the first search; otherwise a folder never opened would find
    // nothing.
    RefreshWhenBlank();
    const Ref<IInterfaceList> found = MakeRef<TInterfaceList>();
    const Ref<IInterfaceList> children = GetElements();
    for (int i = 0; i < children->Count(); ++i) {
        Ref<IFilterAble> child = Supports<IFilterAble>(children->Get(i));
        if (!child) continue;
        Ref<IInterfaceList> hits;
        // A child that fails or gives no list is skipped, so the hits of the others still count.
        if (Filter(child.get(), hits) != 0 || !hits) continue;
        for (int j = 0; j < hits->Count(); ++j) found->Add(hits->Get(j));
    }
    return found;
}

HRESULT TDbManager::FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    List = Gather([&](IFilterAble* Child, Ref<IInterfaceList>& Hits) { return Child->FilterByText(Text, Callback, Hits); });
    return 0;
}

HRESULT TDbManager::FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    List = Gather([&](IFilterAble* Child, Ref<IInterfaceList>& Hits) { return Child->FilterByValue(Value, Callback, Hits); });
    return 0;
}

HRESULT TDbManager::FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) {
    RefreshWhenBlank();
    Element.reset();
    const Ref<IInterfaceList> children = GetElements();
    // The loop ends as soon as Element is set; the children's result codes are not consulted.
    for (int i = 0; i < children->Count() && !Element; ++i)
        if (Ref<IFilterAble> child = Supports<IFilterAble>(children->Get(i))) child->FindByIID(IID, Callback, Element);
    return 0;
}

// Unlike FindByIID, this does not refresh a blank folder, so it searches only what is already
// there.
HRESULT TDbManager::FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) {
    Element.reset();
    const Ref<IInterfaceList> children = GetElements();
    for (int i = 0; i < children->Count() && !Element; ++i)
        if (Ref<IFilterAble> child = Supports<IFilterAble>(children->Get(i))) child->FindLoadedByIID(IID, Element);
    return 0;
}

HRESULT TDbManager::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == IFilterAble::InterfaceIID) return S_FALSE;
    return TDBListItemCollection::QueryInterface(IID, Out);
}

} // namespace kv
