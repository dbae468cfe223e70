// Quotations in lists: the convert that turns list and search rows into quotations and enters
// new ones in a row, the manager "销售报价单" with its date lists, and the registration with the
// product's account book.
#pragma once

#include "vouchers/Vr.Quotation.h"

namespace kv {

// List rows become TAdVQuotationElement, search rows (Flag 1) TSrchQuotationElement.
class TQuotationConvert : public TStockVoucherConvert<TAdVQuotationElement, TSrchQuotationElement> {};

class TQuotationManager : public TDateVoucherManager {
public:
    TQuotationManager() { SetUniqueIID(QuotationVTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override;
};

// The manager, the reading of one quotation by IID and the convert, under the quotation type.
void RegisterQuotationKind();

} // namespace kv
