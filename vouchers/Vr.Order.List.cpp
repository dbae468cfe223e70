// The order convert, manager and registration.
#include "vouchers/Vr.Order.List.h"

namespace kv {

Ref<IVoucherConvert> TOrderManager::CreateVoucherConvert() {
    const Ref<TOrderConvert> convert = MakeRef<TOrderConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

void RegisterOrderKind() { RegisterStockVoucherKind<TOrderManager, TAdVOrderElement, TOrderConvert>(OrderVTypeIID); }

} // namespace kv
