// The receivable and payable catalog.
#include "reports/Rpt.ReceivePayAble.h"

#include "accountbook/Kv.Power.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "reports/Rpt.PayAbleList.RealTime.h"

namespace kv {

// Both ways of reading the catalog, this one and Get_Elements, refresh a blank catalog first, so
// neither depends on the other being called earlier.
Variant TReceiveAbleManager::Data() {
    RefreshWhenBlank();
    return TDbCatalogManager::Data();
}

Ref<IInterfaceList> TReceiveAbleManager::Get_Elements() {
    RefreshWhenBlank();
    return GetElements();
}

HRESULT TReceiveAbleManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    const auto add = [&](Ref<TDbReadAbleCollection> list) {
        // The list gets its book before it is handed over, so whoever opens it can already query.
        list->Set_AccountBook(Get_AccountBook().get());
        List->Add(Ref<IInterface>(static_cast<ICollection*>(list.get())));
    };
    // Each right is checked separately; a user with neither gets an empty catalog, not an error.
    if (power.CanViewReceivableReport()) add(MakeRef<TRealTimeReceiveAble>());
    if (power.CanViewPayableReport()) add(MakeRef<TRealTimePayAble>());
    return 0;
}

void RegisterReceivePayAbleReports() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement*) { return Ref<IInterface>(MakeRef<TReceiveAbleManager>()); };
    // The same IID begins the Href of the receivable lists, so it ties those addresses to this
    // manager.
    RegisterKvBookKind(KvReceivePayAbleManagerIID, std::move(kind));
}

} // namespace kv
