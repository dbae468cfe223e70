// The in/out detail of a ware ("往来明细"): every stock movement of the ware in date order,
// over all store rooms or in one, with the running stock after each movement. The rows are
// made by a convert that carries the running stock from row to row; the list never writes.
#pragma once

#include "basedata/B.Ware.h"
#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DbConvert.h"
#include "product/Kv.AccountBook.DataStruct.h"

namespace kv {

// One movement. Its partner, store room and voucher are looked up when their cells are drawn.
class TWareCAItem : public TSimpleDbELement, public virtual IRichListItem {
public:
    TKvDataView::TWareCA Detail;

    TGUID IID() override { return Detail.IID; }
    int ColumnCount() override { return 10; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index == 6 ? -1 : Index >= 0 && Index < 10 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    // Column 1: the voucher; the others their captions ("详细" for column 3).
    Variant RichValue(int Index) override;

private:
    // Whether the user may see this row's price.
    bool PriceShown();
    QString StoreRoomCaption();
    QString OrganCaption();
    Ref<IKvAccountBookElement> KvBook();
};

// Running stock: restarts at 0 with the row of index 0 and adds each row's signed quantity.
class TWareCAMarshalConvert : public TDbConvert, public virtual IMarshalConvert {
public:
    Ref<IWareElement> FWareELement;
    Currency FRemainStockNumber;

    QString ElementType() override { return u"配件往来"_qs; }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// "<ware>往来明细": the movements of the ware in every store room, oldest first.
class TC_AWareCollection : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<IWareElement> FWareELement;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"往来明细"_qs; }
    int ViewBy() override { return 2; }
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString ReadSql() override;
    QString CntSql() override;
    virtual QString WhereSql();
    Ref<IMarshalConvert> CreateMarshalConvert() override;
    // The row's index reaches the convert, so that its running stock restarts.
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// "<room> <ware>往来明细": the same in one store room, its running stock of that room alone.
class TC_AWare_ByStoreRoomCollection : public TC_AWareCollection {
public:
    Ref<IStoreRoomElement> FStoreRoomELement;

    QString Caption() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    QString WhereSql() override;
};

} // namespace kv
