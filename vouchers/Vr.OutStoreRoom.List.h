// Out-store vouchers in lists: the convert that turns list and search rows into vouchers and
// enters new ones in a row, the manager "出库单" with its fixed lists and its bar, and the
// registration with the product's account book.
#pragma once

#include "vouchers/Vr.OutStoreRoom.h"

namespace kv {

// The fixed identities of the manager's lists; this week, this month, this year and all are
// the in-store manager's values.
inline constexpr TGUID OutStoreDraftsIID = TGUID::FromLiteral("{68402D0B-475F-4457-872A-1D175E41B66D}");
inline constexpr TGUID OutStoreNoPeriodIID = TGUID::FromLiteral("{23FE194A-402E-48CD-A0D2-F86360C6BF50}");
inline constexpr TGUID OutStoreThisWeekIID = TGUID::FromLiteral("{944A27A3-2CA1-496D-9ACC-17C13FA7ECD5}");
inline constexpr TGUID OutStoreThisMonthIID = TGUID::FromLiteral("{F6713997-35CB-450B-A20D-6274EBC80225}");
inline constexpr TGUID OutStorePriorMonthIID = TGUID::FromLiteral("{B3C8DEF1-9547-4CF7-8F79-D19DF037FE78}");
inline constexpr TGUID OutStoreThisYearIID = TGUID::FromLiteral("{C31F9A33-2B14-4685-953E-94F93A543DD1}");
inline constexpr TGUID OutStoreAllIID = TGUID::FromLiteral("{B725B107-6489-41CE-BDED-604ED0F9ADF4}");
// The manager of the out-store ware lines (TOutWareManager), which the bar's "配件清单" opens.
inline constexpr TGUID OutStoreLinesManagerIID = TGUID::FromLiteral("{01233F0F-95B5-44F0-A866-22AFDA3A0645}");

// List rows become TAdVOutStoreRoomElement, search rows (Flag 1) TSrchOutStoreRoomElement.
class TOutStoreRoomConvert : public TStockVoucherConvert<TAdVOutStoreRoomElement, TSrchOutStoreRoomElement> {};

// "出库单": the lists of TStockVoucherManager under the out-store identities.
class TOutStoreRoomManager : public TStockVoucherManager {
public:
    TOutStoreRoomManager() { SetUniqueIID(OutStoreRoomVTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override;
    const TStockManagerLists& ListIIDs() const override;
    QString NavText() const override { return u"出库单"_qs; }
    TGUID LinesManagerIID() const override { return OutStoreLinesManagerIID; }
};

// The manager, the reading of one voucher by IID and the convert, under the out-store type.
void RegisterOutStoreRoomKind();

} // namespace kv
