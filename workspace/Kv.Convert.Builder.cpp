// The account book's factory over the registered kinds.
#include "workspace/Kv.Convert.Builder.h"

#include <algorithm>
#include <array>

namespace kv {

namespace {

// These two lists stand in front of the registry: a type outside its list gets null even when a
// kind is registered for it with the slot filled. A new voucher or base-data type therefore has to
// be added here as well as registered.
constexpr std::array VoucherTypes{KvOrderTypeIID,    KvInStoreTypeIID,  KvPaymentTypeIID, KvQuotationTypeIID,
                                  KvOutStoreTypeIID, KvReceiptTypeIID, KvTransferTypeIID};
constexpr std::array BaseTypes{KvCustTypeIID, KvProviderTypeIID, KvLinkManTypeIID, KvWareTypeIID};

bool OneOf(const auto& Types, const TGUID& TypeIID) {
    return std::find(Types.begin(), Types.end(), TypeIID) != Types.end();
}

} // namespace

Ref<IVoucherConvert> TConvertBuilder::VoucherConvertByType(const TGUID& TypeIID) const {
    if (!OneOf(VoucherTypes, TypeIID)) return {};
    const TKvBookKind* kind = KvBookKind(TypeIID);
    return kind && kind->NewVoucherConvert ? kind->NewVoucherConvert(AccountBook) : Ref<IVoucherConvert>();
}

// GUID_NULL and a type outside BaseTypes are turned away before the registry is asked. A kind that
// is not registered and one that leaves this slot empty both end in null, which a caller cannot
// tell from a missing row.
Ref<IInterface> TConvertBuilder::ElementByIID(const TGUID& TypeIID, const TGUID& IID) const {
    if (IID == GUID_NULL || !OneOf(BaseTypes, TypeIID)) return {};
    const TKvBookKind* kind = KvBookKind(TypeIID);
    return kind && kind->ElementByIID ? kind->ElementByIID(AccountBook, IID) : Ref<IInterface>();
}

Ref<IInterface> TConvertBuilder::FolderByIID(const TGUID& TypeIID, const TGUID& IID, IInterface* Parent) const {
    if (IID == GUID_NULL || !OneOf(BaseTypes, TypeIID)) return {};
    const TKvBookKind* kind = KvBookKind(TypeIID);
    return kind && kind->FolderByIID ? kind->FolderByIID(AccountBook, IID, Parent) : Ref<IInterface>();
}

} // namespace kv
