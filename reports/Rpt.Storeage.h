// The stock reports of an account book: the stock catalog "库存管理" and its children, the
// current stock over all store rooms and in one store room, the stock-count and opening-stock
// lists, and the negative-stock list. Every list reads its rows by one parameter-free or
// GUID-literal query, with the state of each row's ware as the book stores it, and hands the
// view one row object per result row; rows ask their ware for each figure when its cell is first
// drawn and keep the answer. No list caps its rows.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Sql.DbSynax.h"
#include "reports/Kv.Row.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kv {

struct TNavbarMaker;

inline constexpr TGUID KvStockCatalogIID = TGUID::FromLiteral("{9DE2F942-884A-4E94-8F48-1894F10FEFBB}");

// The ware's texts of the stock lists' columns 1 to 8 (factory number, name, model, maker,
// vehicles, path, position as a number, unit); Null without a ware and for other indexes.
Variant StockWareText(IWareElement* Ware, int Index);

// Every store room of the book's store-room list ("库房目录"), disabled ones too, in the
// list's order: a disabled room may still hold stock, and the room columns add up to the
// total only with it. Asked once per read of a report and shared by its rows.
struct TStoreRoomsOfRead {
    Ref<IKvAccountBookElement> Book;
    std::optional<Ref<IInterfaceList>> List;

    // Null when the book has no store-room list.
    Ref<IInterfaceList> Rooms();
    int Count();
    Ref<IStoreRoomElement> Room(int Index);
};

// One row of the all-rooms report. Store-room columns follow the 23 fixed columns when the
// book has two or more store rooms; at most StoreRoomLimit of them.
// Invariants:
//  1. Every per-room value and style is worked out at most once per row (the flag is set
//     before the lookup, so a failed one is not repeated).
//  2. The value and the style of a price column test their rights separately: the cell is
//     masked whenever the style's right is missing, empty when only the value's is.
class TStoreWarebyAllRow : public TStoreWareRow,
                           public virtual IPivotValueRow,
                           public virtual ICatalogValueRow,
                           public virtual IExRichListItem,
                           public virtual IRichListItem,
                           public virtual IVArryPersistence {
public:
    static constexpr int FixedColumns = 23;
    static constexpr int StoreRoomLimit = 101;

    std::shared_ptr<TStoreRoomsOfRead> StoreRooms;
    std::array<Currency, StoreRoomLimit> PerStorNum{};
    std::array<bool, StoreRoomLimit> bGetPerStorNum{};
    std::array<bool, StoreRoomLimit> bGetsubStoreStyle{};
    std::array<uint32_t, StoreRoomLimit> subStoreStyle{};

    TGUID IID() override { return TStoreWareRow::IID(); }
    int ColumnCount() override;
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index, uint32_t Kind) override;
    // The link targets (kind 0x8000).
    Variant RichValue(int Index) override { return RichValue(Index, 0x8000); }
    HRESULT LoadVArry(const QList<Variant>& VArry) override;

    int Get_ValueCount() override { return 3; }
    QString Get_ValueCaption(int Index) override;
    Variant Get_Value(int Index) override { return Get_ValueCaption(Index); }
    double Get_FloatValue(int Index) override { return AnalysisValue(Index); }
    int Get_KeyCount() override { return 1; }
    QString Get_KeyLabel(int Index) override { return Index == 0 ? u"配件类型"_qs : QString(); }
    QString Get_KeyValue(int Index) override { return Index == 0 ? FolderPathKey() : QString(); }
    // "sum", but "nopower" for "成本" and "销价" unless the user may see their list columns.
    QString Get_ValueExpression(int Index) override;

private:
    int RoomColumns();
    QString DistributionText();
    Currency PeriodStock(int Which);
    bool HasRight(const TGUID& Item, int Op);

    std::optional<Currency> FForCast, FPeriodStock[2];
    std::optional<TDateTime> FLastInTime;
    bool FPeriodsRead = false;
    Ref<IPeriodElement> FPeriods[3]; // last, prior, prior-prior
};

// "配件库存分布": the current stock of every ware over all store rooms.
class TRealtimeStoreWare : public TDbReadAbleCollection,
                           public virtual IViewElement2,
                           public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{2988930C-BBDE-4B46-B2EB-764F9C512BCA}");
    TRealtimeStoreWare() { SetUniqueIID(ClassIID); }

    QString Caption() override { return u"配件库存分布"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // Each ware's stock, with its row's ModifiedTime (the rows renew a ware read before).
    QString ReadSql() override;
    QString CntSql() override;

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;

private:
    std::shared_ptr<TStoreRoomsOfRead> FStoreRooms;
};

// One row of a store-room report: the ware's stock in that room with the month's movements,
// the best stock, the suggested order and the stock verdict.
class TStoreWarebyStoreRoomRow : public TStoreWareRow,
                                 public virtual IPivotValueRow,
                                 public virtual ICatalogValueRow,
                                 public virtual IRichListItem {
public:
    Ref<IStoreRoomElement> StoreRoomElement;
    struct TExt {
        Currency MonthIn;
        bool MonthInLoaded = false;
        Currency MonthOut;
        bool MonthOutLoaded = false;
    } ext;

    TGUID IID() override { return TStoreWareRow::IID(); }
    int ColumnCount() override { return 24; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;

    int Get_ValueCount() override { return 3; }
    QString Get_ValueCaption(int Index) override;
    Variant Get_Value(int Index) override { return Get_ValueCaption(Index); }
    double Get_FloatValue(int Index) override { return AnalysisValue(Index); }
    int Get_KeyCount() override { return 1; }
    QString Get_KeyLabel(int Index) override { return Index == 0 ? u"配件类型"_qs : QString(); }
    QString Get_KeyValue(int Index) override { return Index == 0 ? FolderPathKey() : QString(); }
    // "sum", but "nopower" for "成本" and "销价" unless the user may see their list columns.
    QString Get_ValueExpression(int Index) override;

    // The verdict text of a stock status code.
    static QString StatusText(int Status);
    // The style of the verdict cell: red, violet or plain, always a link.
    static uint32_t StatusStyle(int Status);

private:
    TGUID RoomIID();
    Currency BestStock();
    int Status();
    // max(best stock - stock, 0) in units.
    double OrderQuantity();

    std::optional<Currency> FBestStock;
    std::optional<int> FStatus;
};

// "<room> 配件库存": the current stock in one store room. Every such report has the same IID.
class TRealTimeStoreRoomStoreWare : public TDbReadAbleCollection,
                                    public virtual IViewElement2,
                                    public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{F8608A55-B318-46B9-9AD9-23F94DBA367B}");
    explicit TRealTimeStoreRoomStoreWare(Ref<IStoreRoomElement> StoreRoom);

    Ref<IStoreRoomElement> Get_StoreRoomElement() const { return FStoreRoomElement; }
    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    // The room's path and ".storage"; empty without a room.
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // Raises without a store room: the report has nothing to read.
    QString ReadSql() override;
    QString CntSql() override;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;

private:
    QString RoomSql();
    Ref<IStoreRoomElement> FStoreRoomElement;
};

// One stock-count row: a gain or a loss of one ware in one room.
class TInventoryWareRow : public KvRow::TWareRow,
                          public virtual IPriorityListItem,
                          public virtual IShortCutElement,
                          public virtual ITypedElement,
                          public virtual ISumAble {
public:
    struct TDetail {
        TGUID IID;
        TDateTime VrDate;
        QString Comments;
        TDateTime EstablishTime;
        TGUID WareIID;
        Currency Number;
        Currency Perprice;
        TGUID PeriodIID;
        Currency PeriodPrice;
        TGUID StoreRommIID;
    } Detail;

    TGUID IID() override { return Detail.IID; }
    TGUID Get_RowWareIID() override { return Detail.WareIID; }
    // In the order of the list's columns; Null leaves the field as it was.
    void Set_Value(int Index, const Variant& Value);

    int ColumnCount() override { return 17; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Currency GetSum() override { return Amount(); }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> QueryLinkElement() override { return WareElement(); }
    TGUID Get_TypeIID() override { return KvWareRowTypeIID; }
    int Get_TypeKind() override { return 0; }

    // The period price once settled, the provisional price before.
    Currency UnitPrice() const { return Detail.PeriodIID == GUID_NULL ? Detail.Perprice : Detail.PeriodPrice; }
    Currency Amount() const { return UnitPrice() * Detail.Number; }

private:
    Ref<IStoreRoomElement> StoreRoom();
    Ref<IPeriodElement> Period();
    Ref<IStoreRoomElement> FStoreRoom;
    Ref<IPeriodElement> FPeriod;
};

// One opening-stock row.
class TInitImportWareRow : public KvRow::TWareRow,
                           public virtual IPriorityListItem,
                           public virtual ISumAble,
                           public virtual IShortCutElement,
                           public virtual ITypedElement {
public:
    struct TDetail {
        TGUID IID;
        TDateTime VrDate;
        QString Comments;
        TDateTime EstablishTime;
        TGUID WareIID;
        Currency Number;
        Currency Perprice;
        TGUID StoreRommIID;
    } Ext;

    TGUID IID() override { return Ext.IID; }
    TGUID Get_RowWareIID() override { return Ext.WareIID; }
    void Set_Value(int Index, const Variant& Value);

    int ColumnCount() override { return 14; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Currency GetSum() override { return Ext.Number * Ext.Perprice; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> QueryLinkElement() override { return WareElement(); }
    TGUID Get_TypeIID() override { return KvWareRowTypeIID; }
    int Get_TypeKind() override { return 0; }

private:
    Ref<IStoreRoomElement> StoreRoom();
    Ref<IStoreRoomElement> FStoreRoom;
};

// One ware with negative stock in one store room. Its IID is the ware's.
class TNegativeWareRow : public KvRow::TWareRow,
                         public virtual IRichListItem,
                         public virtual IShortCutElement,
                         public virtual IVArryPersistence {
public:
    struct TDetail {
        TGUID StoreRoomIID;
        TGUID WareIID;
        Currency Amount;
    } Detail;

    TGUID IID() override { return KvRow::TWareRow::IID(); }
    TGUID Get_RowWareIID() override { return Detail.WareIID; }
    // 0 WareIID, 1 Amount, 2 StoreRoomIID; Null values ignored.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;

    int ColumnCount() override { return 13; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    Variant RichValue(int Index) override;
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> QueryLinkElement() override { return WareElement(); }

    // The ware's stock count, then its stock in the room read again; nothing without a ware.
    HRESULT AdjustStock();

private:
    Ref<IStoreRoomElement> StoreRoom();
    Ref<IStoreRoomElement> FStoreRoom;
};

// "配件盘盈盘亏": every stock-in row written by stock counts, oldest first.
class TInventoryWareCollection : public TDbReadAbleCollection, public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{743E78DE-CA36-4EBD-9CB4-4A46AEC3DB60}");
    TInventoryWareCollection() { SetUniqueIID(ClassIID); }
    QString Caption() override { return u"配件盘盈盘亏"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    QString ReadSql() override;

    // The columns of the stock-count lists, and the row of one result row.
    static const QString Fields;
    static Ref<IInterface> NewRow(ISqlAccountBookElement* Book, const QList<Variant>& ArrList);

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        return NewRow(Get_AccountBook().get(), ArrList);
    }
};

// "期初导入库存": every stock-in row of the opening-stock import, newest first.
class TInitImportCollection : public TDbReadAbleCollection, public virtual IHrefElement {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{D6DE47CD-C32B-49DA-9E2B-7DE7AA084BA5}");
    TInitImportCollection() { SetUniqueIID(ClassIID); }
    QString Caption() override { return u"期初导入库存"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString imgsrc() override { return TDbReadAbleCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    QString ReadSql() override;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// "负库存配件明细": every ware and store room whose stock is below zero, by store room (GUID
// descending), the most negative first.
class TNegativeWareCollection : public TDBReadAbleCollection<TNegativeWareRow> {
public:
    static constexpr TGUID ClassIID = TGUID::FromLiteral("{0F56DAC0-D797-48D1-9146-67486AE3CAE4}");
    TNegativeWareCollection() { SetUniqueIID(ClassIID); }
    QString Caption() override { return u"负库存配件明细"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    QString ReadSql() override;
};

// "库存管理": the all-rooms report, one report per store room when there are two or more,
// the stock-count list and the opening-stock list, made anew at every read.
// Its children are read when it is first asked for them, its page or a child.
class TWareStoreManager : public TDbCatalogManager,
                          public virtual ISyntax,
                          public virtual IHrefElement,
                          public virtual ICollection,
                          public virtual IDisActiveAble {
public:
    TWareStoreManager() { SetUniqueIID(KvStockCatalogIID); }
    QString Caption() override { return u"库存管理"_qs; }
    QString Hint() override { return u"包括：\r\n"_qs; }
    QString Href() override { return TDbCatalogManager::Href(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
    TGUID Get_TypeIID() override { return TGUID::FromLiteral("{D892C726-7911-45C4-B42D-0A2EB9C774E3}"); }
    Variant Data() override;
    Ref<IInterfaceList> Get_Elements() override;
    int DisActive() override { return TDbCatalogManager::DisActive(); }
    Ref<IInterface> GetAttrbute(const QString& Synax) override { return QueryElementByRef(Synax); }
    uint32_t Get_LastTouchTickCount() override { return LastTouchTickCount(); }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The head of a store room's stock list bar: the room's link, then the map and analysis links
// of the list's first row when it has rows.
void AddStoreRoomBarHead(TNavbarMaker& Maker, const Ref<IStoreRoomElement>& Room, TDbReadAbleCollection* List);

// Registers the stock catalog with the product's account book, the negative-stock list as the
// reminders' list and the store-room report as the stock a store room opens.
void RegisterStockReports();

} // namespace kv
