// The in-store convert, manager and registration.
#include "vouchers/Vr.InStoreRoom.List.h"

namespace kv {

Ref<IVoucherConvert> TInStoreRoomManager::CreateVoucherConvert() {
    const Ref<TInStoreRoomConvert> convert = MakeRef<TInStoreRoomConvert>();
    // The convert works on the manager's own account book, so it is given the book before it is
    // handed out.
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

const TStockManagerLists& TInStoreRoomManager::ListIIDs() const {
    // Built on the first call and kept for the whole run, which lets the method answer a
    // reference. The order is positional: drafts, no period, week, month, prior month, year, all.
    static const TStockManagerLists iids{InStoreDraftsIID,    InStoreNoPeriodIID, InStoreThisWeekIID, InStoreThisMonthIID,
                                         InStorePriorMonthIID, InStoreThisYearIID, InStoreAllIID};
    return iids;
}

void RegisterInStoreRoomKind() {
    RegisterStockVoucherKind<TInStoreRoomManager, TAdVInStoreRoomElement, TInStoreRoomConvert>(InStoreRoomVTypeIID);
}

} // namespace kv
