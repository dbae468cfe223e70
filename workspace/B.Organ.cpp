// The organisation managers.
#include "workspace/B.Organ.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "workspace/Kv.Navigator.h"

namespace kv {

TOrganManager::TOrganManager() {
    SetUniqueIID(KvOrganManagerIID);
}

HRESULT TOrganManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    // Each kind is tested by itself, so a user with rights on one of them sees just that one.
    for (const TGUID& kind : {KvProviderTypeIID, KvCustTypeIID})
        if (HoldsRightsOn(book, kind)) AddResolved(List, book, kind.ToString());
    // A user without rights on either kind gets success and nothing added, not an error.
    return 0;
}

TOrganWithStoreRoomManager::TOrganWithStoreRoomManager() {
    SetUniqueIID(KvOrganWithStoreRoomManagerIID);
}

HRESULT TOrganWithStoreRoomManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    // No rights are tested here, and the store rooms come last.
    for (const TGUID& kind : {KvProviderTypeIID, KvCustTypeIID, KvStoreRoomsIID}) AddResolved(List, book, kind.ToString());
    return 0;
}

} // namespace kv
