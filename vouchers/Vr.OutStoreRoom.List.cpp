// The out-store convert, manager and registration.
#include "vouchers/Vr.OutStoreRoom.List.h"

namespace kv {

Ref<IVoucherConvert> TOutStoreRoomManager::CreateVoucherConvert() {
    const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

const TStockManagerLists& TOutStoreRoomManager::ListIIDs() const {
    static const TStockManagerLists iids{OutStoreDraftsIID,     OutStoreNoPeriodIID, OutStoreThisWeekIID,
                                         OutStoreThisMonthIID,  OutStorePriorMonthIID, OutStoreThisYearIID,
                                         OutStoreAllIID};
    return iids;
}

void RegisterOutStoreRoomKind() {
    RegisterStockVoucherKind<TOutStoreRoomManager, TAdVOutStoreRoomElement, TOutStoreRoomConvert>(OutStoreRoomVTypeIID);
}

} // namespace kv
