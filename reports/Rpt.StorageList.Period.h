// The period stock lists: the closing stock that a month settlement kept for every ware, over all
// store rooms (with the period's cost price) and in one store room, stepping from period to
// period and, after the latest, to the current stock. Rows are read by one query of the period
// table, with the state of each row's ware as the book stores it, and kept as the values read; a
// row object is made when the row is first asked for, and it asks its ware for each text when its
// cell is first drawn.
#pragma once

#include "elements/Velm.RowStore.h"
#include "reports/Rpt.Storeage.h"

#include <functional>
#include <memory>

namespace kv {

// One ware of a period stock list. Its IID is the ware's.
class TPeriodStoreWareRow : public KvRow::TWareRow,
                            public virtual IPivotValueRow,
                            public virtual ICatalogValueRow,
                            public virtual ITypedElement {
public:
    Ref<IPeriodElement> FFinancePeriodElement;
    struct TDetail {
        TGUID WareIID;
        Currency Number;
        Currency PerPrice;

        // The cells of a read row that it has, of its first Columns: 0 the ware's GUID, 1 the
        // quantity, 2 the price; a Null cell leaves its value empty.
        void Read(const TSqlRow& Row, int Columns);
    } Detail;

    TGUID Get_RowWareIID() override { return Detail.WareIID; }
    TGUID IID() override { return KvRow::TWareRow::IID(); }
    Ref<IWareElement> Get_WareElement() { return WareElement(); }
    Currency GetSum() { return Detail.PerPrice * Detail.Number; }
    // The ware's path; empty without a ware.
    QString ComeFrom();

    int Get_ValueCount() override { return 2; }
    QString Get_ValueCaption(int Index) override;
    Variant Get_Value(int Index) override;
    double Get_FloatValue(int Index) override { return Get_Value(Index).ToDouble(); }
    int Get_KeyCount() override { return 1; }
    QString Get_KeyLabel(int Index) override { return Index == 0 ? u"配件类型"_qs : QString(); }
    QString Get_KeyValue(int Index) override;
    // "sum", but "nopower" for the cost unless the user may see the list's cost columns.
    QString Get_ValueExpression(int Index) override;
    TGUID Get_TypeIID() override { return KvWareRowTypeIID; }
    int Get_TypeKind() override { return 0; }

protected:
    // The cost amount of the row (analysis value 1).
    virtual Currency CostAmount() = 0;
    // Whether the user may see the list's cost columns.
    virtual bool SeesCost() = 0;
    // Columns 1 to 8, the ware's texts; Null without a ware.
    Variant WareText(int Index);
    QString PeriodCaption();
};

// A row of "配件库存分布" of a period: 14 columns; the costs need the period-cost right.
class TPeriodStoreWarebyAllRow : public TPeriodStoreWareRow,
                                 public virtual ILinkElement,
                                 public virtual IPriorityListItem,
                                 public virtual ISumAble {
public:
    std::shared_ptr<TStoreRoomsOfRead> StoreRooms;

    TGUID IID() override { return TPeriodStoreWareRow::IID(); }
    int ColumnCount() override { return 14; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Currency GetSum() override { return TPeriodStoreWareRow::GetSum(); }
    QString ComeFrom() override { return TPeriodStoreWareRow::ComeFrom(); }

protected:
    Currency CostAmount() override { return GetSum(); }
    bool SeesCost() override { return CanViewCost(); }

private:
    bool CanViewCost();
    // The quantity when the book has exactly one store room, else empty.
    QString DistributionText();
};

// A row of one store room's period stock: 12 columns; the cost is the ware's price of the
// period, read once per row, shown with the transfer-price right.
class TPeriodStoreWarebyStoreRoomRow : public TPeriodStoreWareRow,
                                       public virtual IPriorityListItem,
                                       public virtual ILinkElement {
public:
    Ref<IStoreRoomElement> StoreRoomElement;

    TGUID IID() override { return TPeriodStoreWareRow::IID(); }
    int ColumnCount() override { return 12; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    QString ComeFrom() override { return TPeriodStoreWareRow::ComeFrom(); }

protected:
    Currency CostAmount() override { return PeriodPrice() * Detail.Number; }
    bool SeesCost() override;

private:
    Currency PeriodPrice();
    Currency ReadPeriodPrice();
};

// One read of a period stock list: the cells of every row as read, the maker of the read's
// row objects (account book and period, and store room, given) and the first of the cells of
// the ware's state.
struct TPeriodStockRead {
    TStoredCells Cells;
    std::function<Ref<TPeriodStoreWareRow>()> NewRow;
    int WareStateAt = 0;

    size_t Count() const { return size_t(Cells.Count()); }
    Ref<IInterface> Make(size_t Row);
};

// What the two period stock lists share: their rows are read into the list's row store.
class TPeriodStockList : public TDbReadAbleCollection {
public:
    TPeriodStockList();

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) final;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) final;
    // The maker of the rows of a read that starts now.
    virtual std::function<Ref<TPeriodStoreWareRow>()> RowMaker() = 0;
    // The column of the read where the ware's state begins: after the row's own columns.
    virtual int WareStateAt() = 0;

private:
    Ref<TStoredRows<TPeriodStockRead>> FRows;
};

// "<period> 配件库存分布": every ware's closing stock of the period, in stock-position order.
class TAllPeriodStoreWare : public TPeriodStockList,
                            public virtual IViewElement2,
                            public virtual IHrefElement {
public:
    Ref<IPeriodElement> FPeriodElement;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // Raises without a period: there is nothing to read.
    QString ReadSql() override;
    QString CntSql() override;

protected:
    // Rows of one read share the read's store-room list.
    std::function<Ref<TPeriodStoreWareRow>()> RowMaker() override;
    int WareStateAt() override { return 3; }

private:
    QString PeriodSql();
};

// "<period> <room>配件库存": one store room's closing stock of the period.
class TStoreRoomPeriodStoreWare : public TPeriodStockList,
                                  public virtual IViewElement2,
                                  public virtual IHrefElement {
public:
    Ref<IStoreRoomElement> FStoreRoomElement;
    Ref<IPeriodElement> FperiodElement;

    QString Caption() override;
    QString Hint() override;
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    // The room's path and ".storage"; empty without a room.
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // Raise without a period or a room.
    QString ReadSql() override;
    QString CntSql() override;

protected:
    std::function<Ref<TPeriodStoreWareRow>()> RowMaker() override;
    int WareStateAt() override { return 2; }

private:
    QString GuidSql(const TGUID& IID);
    void Check();
};

} // namespace kv
