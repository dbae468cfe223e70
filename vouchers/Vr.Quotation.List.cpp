// The quotation convert, manager and registration.
#include "vouchers/Vr.Quotation.List.h"

namespace kv {

// Gives the quotation manager a convert bound to its own account book, and registers manager, list
// row type and convert under the quotation's voucher type.
Ref<IVoucherConvert> TQuotationManager::CreateVoucherConvert() {
    const Ref<TQuotationConvert> convert = MakeRef<TQuotationConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

void RegisterQuotationKind() {
    RegisterStockVoucherKind<TQuotationManager, TAdVQuotationElement, TQuotationConvert>(QuotationVTypeIID);
}

} // namespace kv
