// In-store vouchers in lists: the convert that turns list and search rows into vouchers and
// enters new ones in a row, the manager "入库单" with its fixed lists and its bar, and the
// registration with the product's account book.
#pragma once

#include "vouchers/Vr.InStoreRoom.h"

namespace kv {

// The fixed identities of the manager's lists.
inline constexpr TGUID InStoreDraftsIID = TGUID::FromLiteral("{82A49161-6C6A-47FE-82E4-571C5A40CD8D}");
inline constexpr TGUID InStoreNoPeriodIID = TGUID::FromLiteral("{3CDA9CA7-3E06-41F0-B6FE-C93C8C2CD446}");
inline constexpr TGUID InStoreThisWeekIID = TGUID::FromLiteral("{944A27A3-2CA1-496D-9ACC-17C13FA7ECD5}");
inline constexpr TGUID InStoreThisMonthIID = TGUID::FromLiteral("{F6713997-35CB-450B-A20D-6274EBC80225}");
inline constexpr TGUID InStorePriorMonthIID = TGUID::FromLiteral("{5A704543-2464-4DDC-97FE-60E3B40AB3BE}");
inline constexpr TGUID InStoreThisYearIID = TGUID::FromLiteral("{C31F9A33-2B14-4685-953E-94F93A543DD1}");
inline constexpr TGUID InStoreAllIID = TGUID::FromLiteral("{B725B107-6489-41CE-BDED-604ED0F9ADF4}");
// The manager of the in-store ware lines, which the bar's "配件清单" opens.
inline constexpr TGUID InStoreLinesManagerIID = TGUID::FromLiteral("{C75B43F3-FC37-4236-82E1-2C870689C24E}");

// List rows become TAdVInStoreRoomElement, search rows (Flag 1) TSrchInStoreRoomElement.
class TInStoreRoomConvert : public TStockVoucherConvert<TAdVInStoreRoomElement, TSrchInStoreRoomElement> {};

// "入库单": the lists of TStockVoucherManager under the in-store identities.
class TInStoreRoomManager : public TStockVoucherManager {
public:
    TInStoreRoomManager() { SetUniqueIID(InStoreRoomVTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override;
    const TStockManagerLists& ListIIDs() const override;
    QString NavText() const override { return u"入库单"_qs; }
    TGUID LinesManagerIID() const override { return InStoreLinesManagerIID; }
};

// The manager, the reading of one voucher by IID and the convert, under the in-store type.
void RegisterInStoreRoomKind();

} // namespace kv
