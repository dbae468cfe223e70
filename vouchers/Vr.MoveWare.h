// The stock move voucher "配件调拨单": wares moved from one store room of the book (the source,
// "调出库房") to another (the target, "调入库房"). Its row of V_MoveWare and, while it is posted,
// two stock rows per ware line: one into the target room and one out of the source room; the
// stock check before posting, its page, menu, list and search rows.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"
#include "vouchers/Vr.VoucherPrint.h"

namespace kv {

inline constexpr TGUID MoveWareVTypeIID = KvTransferTypeIID;

class IMoveWareElement : public virtual IPeriodVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0DEFB992-67BE-41CE-ABE2-41A1305849EE}");
    // The ware lines as a list (answers IWareSet and the cellset interfaces).
    virtual Ref<IInterface> Get_WareCellset() = 0;
    virtual Ref<IStoreRoomElement> Get_FromStoreRoomElement() = 0;
    virtual Ref<IStoreRoomElement> Get_ToStoreRoomElement() = 0;
};

// Invariants:
//  1. Posting writes per line an RWareIn row into the target room (organ: the source) and an
//     RWareOut row out of the source room (organ: the target), organ type 4, discount 1.0;
//     voiding a posted or rechecked move deletes both (status -5), voiding a draft deletes
//     nothing (status -2).
//  2. Posting is refused, without the right "允许负库存", when the lines of one ware together
//     take more than its stock in the source room.
//  3. The rooms kept are those of the IIDs now held; the cost is asked of the book once.
class TMoveWareElement : public TVoucherWithDetail<TStockRowsVoucher, TKvDataView::MoveWare, TMoveWareBuff>,
                         public virtual IMoveWareElement,
                         public TPageVoucherPaper<TPrintLayerPageVoucher, IPageLayerVoucher> {
public:
    TLineFields LineFields() const override {
        return {Detail.VPeriodIID, Detail.EmployeeName, Detail.WareSetXML, Detail.WareAmount};
    }
    TGUID WareKindIID() const override { return IMoveWareElement::InterfaceIID; }
    QString SummyTag() const override { return u"MoveWare"_qs; }
    QStringList StockTbNames() const override { return {u"RwareIn"_qs, u"RwareOut"_qs}; }

    TGUID Class_VtypeIID() override { return MoveWareVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    // A draft becomes -2 and keeps nothing to delete; else as every stock voucher.
    QString InvalidSql() override;
    // The first line whose ware was deleted ("第 %d 行配件清单无效,无法过账出库"); without
    // "允许负库存" a ware short of stock in the source room ("配件 %s 库存不足,无法出库过账").
    bool Check_Post(QString& Reason) override;
    // The template "MoveWare" with its eight arguments; no reply logs.
    QString Content() override;
    // The voucher menu, a separator; for the page the ware-list items.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // The list columns; "成本金额" and "成本差额" show to whoever sees the list.
    int VrInfColumnCount() override { return 12; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override { return Index == 5 || Index == 6 ? -1 : 0; }
    uint32_t VrInfColumnsStyle(int Index) override;
    // Column 1 "<source>-><target>", empty when either room is missing.
    Variant SearchValues(int Index) override;

    // IMoveWareElement
    Ref<IInterface> Get_WareCellset() override { return GetWareCellset(); }
    Ref<IStoreRoomElement> Get_FromStoreRoomElement() override;
    Ref<IStoreRoomElement> Get_ToStoreRoomElement() override;

    // The lines' cost at the prices of the voucher's period, rounded.
    Currency PeriodCostTotal();
    // The print job's title: the page's title.
    QString Get_PrintTitle() override { return LayerTitle(PrintLayerdetail()); }

protected:
    // Printing: the options of "<user IID>\Move"; the rooms line, no totals line; the
    // export's head rows.
    TDbAtomVrElement& PaperVoucher() override { return *this; }
    QString LayerFdSuffix() override { return u"Move"_qs; }
    TPageVoucherText PageText() override;
    TPageVoucherExport ExportText() override;
    Ref<IInterface> PageLines() override { return GetWareCellset(); }

    QString VoucherInsertSql() override { return AssignTo().InsertSql(); }
    QString VoucherUpdateSql() override { return AssignTo().UpdateSql(); }
    // Per line, in line order, the row in and the row out; lines without a found ware none.
    QString StockRowsSql() override;

private:
    Ref<IStoreRoomElement> Room(Ref<IStoreRoomElement>& Cache, const TGUID& IID);

    Ref<IStoreRoomElement> FFromRoom, FToRoom;
    TWareSetCostKeeper FCost;
};

// A move as a row of the move lists.
class TAdVMoveWareElement : public TMoveWareElement {};
// A move as a row of search results.
class TSrchMoveWareElement : public TMoveWareElement {};

} // namespace kv
