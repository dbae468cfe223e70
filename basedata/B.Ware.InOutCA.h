// The in/out detail of a ware ("往来明细"): every stock movement of the ware in date order,
// over all store rooms or in one, with the running stock after each movement, carried from row
// to row as the rows are read. A read keeps each movement as a compact record and makes its
// row object when the row is first asked for; the list never writes.
#pragma once

#include "basedata/B.Ware.h"
#include "elements/Sql.Collections.Marshal.h"
#include "elements/Sql.DbConvert.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <unordered_map>
#include <vector>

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

// The movements of a read, one compact record each (the texts of all in one buffer): a long
// read touches a few blocks of memory instead of making an object and its strings per row.
// The row object of a movement is made when the row is first asked for (a painted cell, a
// link, a sum) and kept until the list is cleared. An element added as it is stays as it is.
class TWareCARows : public TLifeObject, public virtual IInterfaceList {
public:
    // The book and the ware of the rows made.
    Ref<ISqlAccountBookElement> Book;
    TGUID WareIID;

    void AddRow(const TKvDataView::TWareCA& Detail);
    int Count() override { return int(FCount); }
    Ref<IInterface> Get(int index) override;
    int Add(const Ref<IInterface>& item) override;
    void Clear() override;

private:
    struct TText {
        uint32_t At = 0, Size = 0; // in FTexts
    };
    // A GUID that repeats from row to row (store room, partner, catalog, voucher type,
    // period): its place in FKeys, each GUID kept once.
    using TKey = uint32_t;
    struct TMove {
        TGUID IID, VIID;
        TDateTime EstablishTime, VrDate;
        Currency Number, Perprice, VDiscount, RemainAmount;
        TText Comments, VSN, VSummyXML;
        TKey Organ = 0, StoreRoom = 0, Catalog = 0, VType = 0, Period = 0;
        int OrganType = 0;
    };
    static constexpr size_t BlockRows = 2048;
    std::vector<std::vector<TMove>> FBlocks; // blocks that never move
    size_t FCount = 0;
    QString FTexts;
    std::vector<TGUID> FKeys;
    std::unordered_map<TGUID, TKey> FKeyIndex;
    TMove FLast; // the keys of the last row, asked first
    std::unordered_map<int, Ref<IInterface>> FRows; // made or added

    void Push(const TMove& Move);
    TText Keep(const QString& Text);
    QString TextOf(TText Text) const;
    TKey KeyOf(const TGUID& Value, TKey Last);
};

// "<ware>往来明细": the movements of the ware in every store room, oldest first.
class TC_AWareCollection : public TMarshalCollection, public virtual IViewElement2 {
public:
    Ref<IWareElement> FWareELement;

    TC_AWareCollection();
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
    // Reads the movements with their running stock into the list's own rows.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;

private:
    Ref<TWareCARows> FRows;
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
