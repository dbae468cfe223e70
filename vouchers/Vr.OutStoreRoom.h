// The out-store voucher "配件出库单": wares issued from one store room to one customer, as a sale
// or one of the other issue kinds. Its row of V_OutStoreRoom, one stock-out row per ware line
// while it is posted, the stock check before posting, its cost and gross margin, its page, its
// list and search rows and the values the analysis views group.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <optional>

namespace kv {

inline constexpr TGUID OutStoreRoomVTypeIID = TGUID::FromLiteral("{3E165566-9713-429F-A1A0-CC6BB7FDC105}");

class IOutStoreRoomElement : public virtual IPeriodVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E1DFC8C2-6006-46F6-B989-A817F56302CE}");
    virtual Ref<ICustElement> Get_CustElement() = 0;
    virtual Ref<IStoreRoomElement> Get_StoreRoomElement() = 0;
    // The ware lines as a list (answers IWareSet and the cellset interfaces).
    virtual Ref<IInterface> Get_WareCellset() = 0;
};

// The kind's fixed facts for the shared stock-voucher part.
const TStockVoucherKind& OutStoreRoomKind();

// Invariants:
//  1. The customer kept is that of the IID now held; it is fetched again when it changes.
//  2. The cost is asked of the book once for a line text and period, then remembered.
//  3. Posting is refused, without the right "允许负库存", when the lines of one ware together
//     take more than its stock in the voucher's store room.
// Storage, voiding, page and bar are those of TStockVoucherElement.
class TOutStoreRoomElement : public TStockVoucherOf<TKvDataView::OutStoreRoom, TOutStoreRoomBuff>,
                             public virtual IOutStoreRoomElement,
                             public virtual IPivotValueRow,
                             public virtual ICatalogValueRow,
                             public virtual ITimeLineValueRow,
                             public virtual IMapValueRow,
                             public TPageVoucherPaper<TPrintLayerOutStoreroom, IOutStoreLayerVoucher> {
public:
    const TStockVoucherKind& Kind() const override { return OutStoreRoomKind(); }
    TStockVoucherFields Fields() const override;
    TGUID Class_VtypeIID() override { return OutStoreRoomVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    // Line by line: a red line without "红字出库", a zero price without "零价格出库", a ware
    // short of stock without "允许负库存" ("配件 %s 库存不足,无法出库过账"), a line whose ware
    // was deleted ("第 %d 行配件清单无效,无法过账出库").
    bool Check_Post(QString& Reason) override;
    int Get_Holdset() override { return 31; }
    // Bits: 1 new number, 2 date, 4 store room, 8 catalog, 16 employee; never the customer.
    void ClearByHold(int Flags) override;
    bool Init_HoldMenu(THoldMenu& HoldMenus) override;

    // The kind's list columns; the cost, profit and margin only with the right "调拨价".
    int VrInfColumnCount() override { return 21; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    Variant VrInfRichValues(int Index) override;
    int VrInfColumnsPriority(int Index) override;
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    // IOutStoreRoomElement
    Ref<ICustElement> Get_CustElement() override;
    Ref<IStoreRoomElement> Get_StoreRoomElement() override { return StoreRoomElement(); }
    Ref<IInterface> Get_WareCellset() override { return GetWareCellset(); }

    // IAreaValueRow: "出库金额", "成本", "毛利润", "毛利率" (a text), "调价".
    int Get_ValueCount() override { return 5; }
    QString Get_ValueCaption(int Index) override;
    Variant Get_Value(int Index) override;
    double Get_FloatValue(int Index) override;
    // IPivotValueRow: "出库类型", "库房", "经办人", "客户".
    int Get_KeyCount() override { return 4; }
    QString Get_KeyLabel(int Index) override;
    QString Get_KeyValue(int Index) override;
    // ICatalogValueRow: "sum" for each column the user may see, else "nopower"; "ratio(2,1)"
    // for the margin. The rights are asked at each call.
    QString Get_ValueExpression(int Index) override;
    // ITimeLineValueRow: the voucher date.
    TDateTime Get_DateValue() override { return GetVrDate(); }
    // IMapValueRow: the customer's "身份证号"; empty without a customer.
    QString Get_IDCard() override;

    // The ratio a proposed amount would give; 1.0 when the lines sum to 0.
    float Get_MDisCount(Currency Amount) {
        return VoucherDisCount(Amount, Detail.WareAmountbeforeDiscount);
    }
    // The lines' cost at the voucher's period, rounded; asked of the book once.
    Currency Query_WareCost();
    // The receipt that settled the voucher in cash; null when there is none.
    Ref<IInterface> Query_CashReceiveMoney() { return Query_CashSettleVoucher(); }

protected:
    // Printing: the options of "<user IID>\Out"; the customer line and the room, catalog,
    // employee (with "打印经办人") and date line; the export's head rows.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return u"Out"_qs; }
    TPageVoucherText PageText() override;
    TPageVoucherExport ExportText() override;
    Ref<IInterface> PageLines() override { return GetWareCellset(); }

    QString OrganHrefText() override;
    // Only a posted or rechecked cash sale.
    bool OffersCashSettle() override;
    // Lines whose ware was deleted write no stock row.
    bool SkipsLostWares() override { return true; }

private:
    bool MaySeeCost();

    Ref<ICustElement> FCust;
    TWareSetCostKeeper FCost;
};

// A voucher as a row of the voucher lists.
class TAdVOutStoreRoomElement : public TOutStoreRoomElement {};
// A voucher as a row of search results.
class TSrchOutStoreRoomElement : public TOutStoreRoomElement {};

} // namespace kv
