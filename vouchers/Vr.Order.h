// The purchase order "配件订购单": wares ordered from a provider, with the consignee and the
// delivery terms. Its row of V_Order, saved as posted and editable, never with stock rows; its
// page, menu, list and search rows; and the in-store draft it generates.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QStringList>

namespace kv {

inline constexpr TGUID OrderVTypeIID = KvOrderTypeIID;

class IOrderElement : public virtual IVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5DDC7B6B-A7F2-4300-AEB7-165B356483DB}");
    virtual Currency Get_PriceAmount() = 0;
    virtual Ref<IProviderElement> Get_ProviderElement() = 0;
    // The ware lines as a list (answers IWareSet and the cellset interfaces).
    virtual Ref<IInterface> Get_WareCellset() = 0;
};

// Invariants:
//  1. Every save writes the order's row alone, whatever its status: an order moves no stock.
//  2. The provider and line list kept are those of the IID and the line text now held.
class TOrderElement : public TVoucherWithDetail<TKvPeriodVoucher, TKvDataView::Order, TOrderBuff>,
                      public virtual IOrderElement,
                      public virtual ISumAble,
                      public TPageVoucherPaper<TPrintLayerPageVoucher, IPageLayerVoucher> {
public:
    TGUID Class_VtypeIID() override { return OrderVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    QString InsertSql() override { return AssignTo().InsertSql(); }
    QString UpdateSql() override { return AssignTo().UpdateSql(); }
    // A posted order stays editable: the default command set.
    int Get_StatusActionMask(int Status) override { return AbleSetOfStatus(Status); }
    // The template "Order" with its nine arguments, then the reply logs.
    QString Content() override;
    // The voucher menu, a separator; for the page "生成配件入库单(&A)..." and the ware-list
    // items.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    int VrInfColumnCount() override { return 14; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override { return Index >= 2 && Index <= 6 ? -1 : 0; }
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    // ISumAble, IOrderElement
    Currency GetSum() override { return Detail.WareAmount; }
    Currency Get_PriceAmount() override { return Detail.WareAmount; }
    Ref<IProviderElement> Get_ProviderElement() override;
    Ref<IInterface> Get_WareCellset() override;

    // The editable lines of the frame.
    Ref<IInterface> WareToRowset();
    // The stations of the orders so far, posted or draft.
    QStringList Init_ToStations();
    // A draft in-store voucher of the order's provider and lines, dated the business day, in
    // the user's nickname and naming the order as its source, opened in the in-store dialog;
    // saved, the order logs "生成入库单 <number>" and the window shows the new voucher. 0 when
    // saved; anything else writes nothing.
    HRESULT GenerateInStore();

protected:
    // Printing: the options of "<user IID>\Order"; the provider, date and consignee lines;
    // the export's head rows.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return u"Order"_qs; }
    TPageVoucherText PageText() override;
    TPageVoucherExport ExportText() override;
    Ref<IInterface> PageLines() override { return Get_WareCellset(); }

private:
    Ref<IKvAccountBookElement> KvBook() { return Supports<IKvAccountBookElement>(Get_AccountBook()); }

    Ref<IProviderElement> FProvider;
    TWareCellsetKeeper FWareCellset;
};

// An order as a row of the order lists.
class TAdVOrderElement : public TOrderElement {};
// An order as a row of search results.
class TSrchOrderElement : public TOrderElement {};

} // namespace kv
