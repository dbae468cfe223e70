// Out-store vouchers in lists: the convert that turns list and search rows into vouchers and
// enters new ones in a row, the manager "出库单" with its fixed lists and its bar, and the
// registration with the product's account book. Also the out-store ware lines ("配件出库清单"):
// one stock-out row per list row with its cost, gross profit and margin, a row the analyses
// sum and group; their convert from RWareOut_ByOut and their manager.
#pragma once

#include "vouchers/Vr.InStoreRomm.List.h"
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

// One stock-out row. Prices need operation 0 of "销价查看", costs operation 3 of "进价查看",
// profit and margin both; the margin is (net price - cost) / cost and empty for a zero cost.
class TOutWareOneRow : public TWareLineRow,
                       public virtual IRichListItem,
                       public virtual IPivotValueRow,
                       public virtual ICatalogValueRow,
                       public virtual ITimeLineValueRow {
public:
    int ColumnCount() override { return 20; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    // Column 15 the four out-store kinds, one a line (the values the filter offers); the
    // caption for any other column.
    Variant RichValue(int Index) override;

    // The analyses: one value, the line's amount without discount, grouped by kind, store
    // room and customer.
    int Get_ValueCount() override { return 1; }
    QString Get_ValueCaption(int Index) override { return Index == 0 ? u"出库金额"_qs : QString(); }
    Variant Get_Value(int Index) override { return Index == 0 ? Variant(GetSum()) : Variant(); }
    double Get_FloatValue(int Index) override { return Index == 0 ? GetSum().ToDouble() : 0.0; }
    QString Get_ValueExpression(int) override { return u"sum"_qs; }
    TDateTime Get_DateValue() override { return detail.VrDate; }
    int Get_KeyCount() override { return 3; }
    QString Get_KeyLabel(int Index) override;
    QString Get_KeyValue(int Index) override;

    Ref<ICustElement> Cust();
    Ref<IPeriodElement> Period();

private:
    Ref<ICustElement> FCust;
    Ref<IPeriodElement> FPeriod;
};

class TOutWareConvert : public TVArryPersistenceConvert<TOutWareOneRow>, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"配件出库清单"_qs; }
    QString Get_FdList() override;
    QString Get_TbName() override { return u"RWareOut_ByOut"_qs; }
    TGUID Get_TypeIID() override { return OutStoreLinesManagerIID; }
    QString Get_DateField() override { return u"VrDate"_qs; }
};

class TOutWareManager : public TWareLinesManager {
public:
    TOutWareManager() { SetUniqueIID(OutStoreLinesManagerIID); }

protected:
    Ref<IDateMarshalConvert> CreateElementConvert() override;
    const std::array<TGUID, 6>& ListIIDs() const override;
    TGUID VoucherTypeIID() const override { return OutStoreRoomVTypeIID; }
    QString VoucherText() const override { return u"出库单"_qs; }
};

// The out-store line manager of every opened book.
void RegisterOutWareManager();

// The manager, the reading of one voucher by IID and the convert, under the out-store type.
void RegisterOutStoreRoomKind();

} // namespace kv
