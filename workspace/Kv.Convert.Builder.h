// The factory of the account book for what nothing cached or loaded holds: the voucher convert
// of a voucher type, and a base-data element or folder read by its GUID, each made by the kind
// that its library registered.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"

namespace kv {

struct TConvertBuilder {
    IKvAccountBookElement* AccountBook = nullptr;

    // Order, in-store, payment, quotation, out-store, receipt and transfer; null for any other
    // type and for a type whose kind is not registered.
    Ref<IVoucherConvert> VoucherConvertByType(const TGUID& TypeIID) const;
    // Customers, providers, link men and wares; null for GUID_NULL (without reading), for any
    // other type and when there is no such row.
    Ref<IInterface> ElementByIID(const TGUID& TypeIID, const TGUID& IID) const;
    // The folders of the same four kinds.
    Ref<IInterface> FolderByIID(const TGUID& TypeIID, const TGUID& IID, IInterface* Parent) const;
};

} // namespace kv
