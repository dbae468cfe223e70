// Orders in lists: the convert that turns list and search rows into orders and enters new ones
// in a row, the manager "配件订购单" with its date lists, and the registration with the
// product's account book.
#pragma once

#include "vouchers/Vr.Order.h"

namespace kv {

// List rows become TAdVOrderElement, search rows (Flag 1) TSrchOrderElement.
class TOrderConvert : public TStockVoucherConvert<TAdVOrderElement, TSrchOrderElement> {};

class TOrderManager : public TDateVoucherManager {
public:
    TOrderManager() { SetUniqueIID(OrderVTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override;
};

// The manager, the reading of one order by IID and the convert, under the order type.
void RegisterOrderKind();

} // namespace kv
