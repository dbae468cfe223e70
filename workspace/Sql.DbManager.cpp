// Catalog folders of managers.
#include "workspace/Sql.DbManager.h"

#include "elements/Sql.DbAtomBeElement.h"

namespace kv {

TGUID TDbManager::Get_TypeIID() {
    return FolderTypeIID;
}

HRESULT TDbManager::FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    RefreshWhenBlank();
    List = MakeRef<TInterfaceList>();
    const Ref<IInterfaceList> children = GetElements();
    for (int i = 0; i < children->Count(); ++i) {
        Ref<IFilterAble> child = Supports<IFilterAble>(children->Get(i));
        if (!child) continue;
        Ref<IInterfaceList> hits;
        if (child->FilterByText(Text, Callback, hits) != 0 || !hits) continue;
        for (int j = 0; j < hits->Count(); ++j) List->Add(hits->Get(j));
    }
    return 0;
}

HRESULT TDbManager::FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) {
    RefreshWhenBlank();
    Element.reset();
    const Ref<IInterfaceList> children = GetElements();
    for (int i = 0; i < children->Count() && !Element; ++i)
        if (Ref<IFilterAble> child = Supports<IFilterAble>(children->Get(i))) child->FindByIID(IID, Callback, Element);
    return 0;
}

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
