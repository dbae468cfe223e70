// The in-store voucher "配件入库单": wares received from a provider into one store room. Its
// row of V_InStoreRoom, one stock-in row per ware line while it is posted, its page, its list
// and search rows.
#pragma once

#include "elements/Kv.Voucher.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.h"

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

// Invariants:
//  1. The provider, store room and line list kept are those of the IIDs and the line text now
//     held; each is fetched again when they change.
//  2. Stock rows are written only by the save that posts (status 0) and removed only by voiding;
//     a draft's save writes none, a rechecked or voided voucher's save writes nothing.
class TInStoreRoomElement : public TKvPeriodVoucher,
                            public virtual IInStoreRoomElement,
                            public virtual ISumAble {
public:
    TKvDataView::InstoreRoom Detail;

    TGUID Class_VtypeIID() override { return InStoreRoomVTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    TGUID GetPeriodIID() override { return Detail.VPeriodIID; }
    // Stock vouchers: a draft may be edited, voided and posted; a posted one voided and
    // rechecked.
    int Get_StatusActionMask(int Status) override { return StockAbleSetOfStatus(Status); }
    // The period's refusal, then "该单据已经现结,建议先弃结" while a cash settlement stands.
    bool Check_Invalid(QString& Reason) override;
    // "第 %d 行配件清单无效,无法过账出库" for the first line whose ware was deleted.
    bool Check_Post(QString& Reason) override;
    QString InsertSql() override;
    QString UpdateSql() override;
    // A draft: its status; posted or rechecked: its status and its stock rows; else nothing.
    QString InvalidSql() override;
    int Get_Holdset() override { return 63; }
    // Bits: 1 new number, 2 date, 4 provider, 8 store room, 16 catalog, 32 employee.
    void ClearByHold(int Flags) override;
    bool Init_HoldMenu(THoldMenu& HoldMenus) override;
    void Clear() override;
    QString Content() override;

    // The kind's list columns.
    int VrInfColumnCount() override { return 16; }
    QString VrInfColumns(int Index) override;
    Variant VrInfValues(int Index) override;
    int VrInfColumnsPriority(int Index) override;
    uint32_t VrInfColumnsStyle(int Index) override;
    Variant SearchValues(int Index) override;

    // IInStoreRoomElement
    Ref<IProviderElement> Get_ProviderElement() override;
    Ref<IStoreRoomElement> Get_StoreRoomElement() override;
    Ref<IInterface> Get_WareCellset() override { return GetWareCellset(); }
    Ref<IInterface> GetWareCellset();
    // ISumAble: the amount payable.
    Currency GetSum() override { return Detail.WareAmount; }

    TInStoreRoomBuff AssignTo();
    float Get_DisCount() { return VoucherDisCount(Detail.WareAmount, Detail.WareAmountbeforeDiscount); }
    QString Get_DisCountText() { return VoucherDisCountText(Detail.WareAmount, Detail.WareAmountbeforeDiscount); }
    // <InStoreRoom EmployeeName="..."/>
    QString Get_SummyXML();
    // The editable lines of the frame.
    Ref<IInterface> WareToRowset();
    // The employee names of the kind's posted and draft vouchers.
    QStringList Init_EmployeeNames();
    // The payment that settled the voucher in cash; null when there is none.
    Ref<IInterface> Query_CashPayMoney();

protected:
    void Set_Value(int Index, const Variant& Value) override;

private:
    // The voucher's statement followed by its stock rows.
    QString WithStockRows(const QString& VoucherSql);
    QString StockRowsSql();
    Ref<IInterface> WareToCellset();

    Ref<IProviderElement> FProvider;
    Ref<IStoreRoomElement> FStoreRoom;
    Ref<IInterface> FWareCellset;
    QString FWareCellsetXml;
};

// A voucher as a row of the voucher lists.
class TAdVInStoreRoomElement : public TInStoreRoomElement {};
// A voucher as a row of search results.
class TSrchInStoreRoomElement : public TInStoreRoomElement {};

} // namespace kv
