// The in-store voucher "配件入库单": wares received from a provider into one store room. Its
// row of V_InStoreRoom, one stock-in row per ware line while it is posted, its page, its list
// and search rows.
#pragma once

#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QStringList>

namespace kv {

inline constexpr TGUID InStoreRoomVTypeIID = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");

class IInStoreRoomElement : public virtual IPeriodVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1FCBC327-F8A1-4EF4-B562-55C91C64BD4C}");
    virtual Ref<IProviderElement> Get_ProviderElement() = 0;
    virtual Ref<IStoreRoomElement> Get_StoreRoomElement() = 0;
    // The ware lines as a list (answers IWareSet and the cellset interfaces).
    virtual Ref<IInterface> Get_WareCellset() = 0;
};

// The kind's fixed facts for the shared stock-voucher part.
const TStockVoucherKind& InStoreRoomKind();

// Invariant: the provider kept is that of the IID now held; it is fetched again when it changes.
// Storage, voiding, page and bar are those of TStockVoucherElement.
class TInStoreRoomElement : public TStockVoucherOf<TKvDataView::InstoreRoom, TInStoreRoomBuff>,
                            public virtual IInStoreRoomElement,
                            public TPageVoucherPaper<TPrintLayerPageVoucher, IPageLayerVoucher> {
public:
    const TStockVoucherKind& Kind() const override { return InStoreRoomKind(); }
    TStockVoucherFields Fields() const override;
    TGUID Class_VtypeIID() override { return InStoreRoomVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    // "第 %d 行配件清单无效,无法过账出库" for the first line whose ware was deleted.
    bool Check_Post(QString& Reason) override;
    int Get_Holdset() override { return 63; }
    // Bits: 1 new number, 2 date, 4 provider, 8 store room, 16 catalog, 32 employee.
    void ClearByHold(int Flags) override;
    bool Init_HoldMenu(THoldMenu& HoldMenus) override;

    // The kind's list columns.
    int VrInfColumnCount() override { return 16; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override;
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    // IInStoreRoomElement
    Ref<IProviderElement> Get_ProviderElement() override;
    Ref<IStoreRoomElement> Get_StoreRoomElement() override { return StoreRoomElement(); }
    Ref<IInterface> Get_WareCellset() override { return GetWareCellset(); }

    // The payment that settled the voucher in cash; null when there is none.
    Ref<IInterface> Query_CashPayMoney() { return Query_CashSettleVoucher(); }

protected:
    // Printing: the options of "<user IID>\In"; the provider, room, catalog, employee and date
    // lines; the export's head rows.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return u"In"_qs; }
    TPageVoucherText PageText() override;
    TPageVoucherExport ExportText() override;
    Ref<IInterface> PageLines() override { return GetWareCellset(); }

    QString OrganHrefText() override;
    // The total line needs the right to see reference purchase prices.
    bool ShowsTotalLine() override;

private:
    Ref<IProviderElement> FProvider;
};

// A voucher as a row of the voucher lists.
class TAdVInStoreRoomElement : public TInStoreRoomElement {};
// A voucher as a row of search results.
class TSrchInStoreRoomElement : public TInStoreRoomElement {};

} // namespace kv
