// The ware (spare part) and its catalogue: the element over one EWare row with every stock,
// price and cost question that vouchers, reports and pages ask of a ware, all read by SQL on
// demand; the ware as a list row; the folders of the ware tree, their convert and the manager
// at the root. Nothing of the stock is stored on the ware row, and no question writes.
#pragma once

#include "basedata/B.Ware.def.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "accountbook/Kv.Power.h"
#include "elements/Orvane.DbFolder.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Orvane.BaseElement.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kv {

struct TBetweenAnd;
struct TNavbarMaker;

// The typed-element GUID of wares (their icons and the kind of their pages).
inline constexpr TGUID WareElementTypeIID = TGUID::FromLiteral("{659D579D-BF70-49B5-87C1-2B52FA2591A6}");

// The stock status codes of a ware in a store room.
enum TWareStockStatus {
    wssNormal = 0,   // "库存正常"
    wssGood = 1,     // "库存良好"
    wssHigh = 2,     // "库存偏高"
    wssVeryHigh = 3, // "库存极高"
    wssLow = 4,      // "库存偏低"
    wssVeryLow = 5,  // "库存极低"
    wssNew = 6,      // "新品"
    wssSlow = 7,     // "滞销"
    wssDead = 8      // "呆货"
};
// The status's text; "未知" for any other code.
QString WareStockStatusText(int Status);

// The ware's pages, made by the report pages for one ware and filled at start-up; a page
// whose maker is empty is not offered.
struct TWarePageMakers {
    using TMaker = std::function<Ref<IInterface>(IWareElement* Ware)>;
    TMaker PriceGuide;   // "价格参考"
    TMaker Distribution; // "库存分布"
    TMaker InOutDetail;  // "往来明细"
    TMaker DemandCurve;  // "需求曲线"
    // "往来明细" of one store room (the distribution's link cells).
    std::function<Ref<IInterface>(IWareElement* Ware, IStoreRoomElement* Room)> InOutDetailByRoom;
    TMaker Picture; // "图", offered only on a book with an attachment store
};
TWarePageMakers& WarePageMakers();
// Whether the ware's book keeps attachments (a hosted book's connection).
bool HasAnnexStore(IWareElement* Ware);

// The seven texts that lead a ware page's row, by index: number, factory number, name,
// model, maker, vehicles and the folder path; empty past them.
QString WarePageText(IWareElement* Ware, int Index);

// The rights of the user logged in to the book.
TKvPower KvPowerOf(ISqlAccountBookElement* Book);

// A ware page whose text (ITextAble) is made of its rows' texts: its own text, not the cell
// set's copy of the table.
class TWareTextPage : public TDBListItemGridView, public virtual IViewElement2, public virtual ITextAble {
public:
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

protected:
    // The text of every row that has one, in row order; empty texts included.
    QStringList RowTexts(IProgressTaskCallback* Callback);
};

// The entries of a ware page's bar: a link to the ware under its caption, and the links to
// the other ware pages, each only when its maker is set and the right holds; the target is
// made when the link is followed.
struct TWarePageBar {
    TNavbarMaker& Bar;
    Ref<IWareElement> Ware;

    void AddWare();
    // "图" to the ware's picture page when the book keeps attachments.
    void AddPicture();
    void AddPage(const QString& Caption, const TWarePageMakers::TMaker& Maker, bool Right);
};

// Design:
//  1. Every stock and price figure is one query at the time of asking; a Null value or a
//     missing row gives the default the question names (0, no date, InPrice for purchase
//     prices, OutPrice for sale prices); a broken connection raises to the caller.
//  2. A stock question that reads a stock below 0 hands the ware to the negative-stock notice.
//  3. The store rooms are the account book's store-room list (its top element by the store
//     room type GUID); without one, the texts over store rooms stay empty.
//  4. InsertSql and UpdateSql never write StockPostionXml; positions change in memory and are
//     written by the position dialog alone (WriteStockPostionToDB, which tells in a box a
//     write the book refused or a ware deleted meanwhile, then read again).
//  5. The stock count books all corrected rooms in one batch or none: a room whose stock
//     cannot be read stops the count with the error and nothing is written.
class TWareElement : public TOvPathBaseElement,
                     public virtual IStockWareElement,
                     public virtual IViewElement2,
                     public virtual ISyntax {
public:
    TKvDataView::Ware Detail;

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override { return TOvPathBaseElement::IID(); }
    QString Caption() override { return TOvPathBaseElement::Caption(); }
    QString Hint() override { return TOvPathBaseElement::Hint(); }
    QString TypeName() override { return TOvPathBaseElement::TypeName(); }
    // The ware's link shows its number, with its hint as title.
    QString Get_HrefText() override;

    // ---- Kind ----
    QString Class_TypeName() override { return u"配件"_qs; }
    TGUID Class_BtypeIID() override { return KvWareTypeIID; }
    TGUID Get_TypeIID() override { return WareElementTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    void Clear() override;
    bool QueryIsReferenced() override;

    // ---- Texts ----
    QString GetCaptionText() override { return Detail.WareName; }
    QString GetHintText() override;
    QString GetFilterText() override;
    QString Content() override;

    // ---- Fields ----
    int Get_Frequency() override { return PremDetail.Frequency; }
    QString Get_SerialCode() override { return Detail.SerialCode; }
    QString Get_FactorySN() override { return Detail.FactorySN; }
    QString Get_WareName() override { return Detail.WareName; }
    QString Get_ApplyFor() override { return Detail.ApplyFor; }
    QString Get_unitName() override { return Detail.unitName; }
    QString Get_OtherDeploy() override { return Detail.OtherDeploy; }
    QString Get_Manufacturer_Name() override { return Detail.Manufacturer_Name; }
    QString Get_BarCode() override { return Detail.BarCode; }
    bool Get_Hided() override { return PremDetail.Status == BeStatusDisabled; }
    Currency Get_InStandPrice() override { return Detail.InPrice; }
    Currency Get_OutStandPrice() override { return Detail.OutPrice; }
    Currency Get_AgentPrice() override { return Detail.AgentPrice; }
    QString Get_StockPostion(const TGUID& StockIID) override;
    void Set_StockPostion(const TGUID& StockIID, const QString& Postion) override;

    // ---- Stock ----
    HRESULT DoOnStockChange() override;
    TDateTime Query_LastInTime() override;
    TDateTime Query_LastInTime(const TGUID& StoreRoomIID) override;
    TDateTime Query_FirstInTime(const TGUID& StoreRoomIID) override;
    TDateTime Query_FirstOutTime(const TGUID& StoreRoomIID);
    Currency Query_InWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) override;
    Currency Query_OutWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) override;
    Currency Query_InWareNum(const TBetweenAnd& Range) override;
    Currency Query_OutWareNum(const TBetweenAnd& Range) override;
    Currency Query_StoreNumber() override;
    Currency Query_StoreNumber(const TGUID& StoreRoomIID) override;
    Currency Query_periodStoreNumber(const TGUID& PeriodIID) override;
    Currency Query_periodStoreNumber(const TGUID& PeriodIID, const TGUID& StoreRoomIID) override;
    // The issues of the last stock cycle, scaled to a cycle when the ware left the room for
    // the first time within it; rounded down to a whole quantity; 0 for a ware never issued.
    Currency Query_PerfectStoreNumber(const TGUID& StoreRoomIID) override;
    int Query_Cyclemonth(const TGUID&) override { return 3; }
    int Query_StockStatus(const TGUID& StoreRoomIID) override;
    // The issues of the last twelve closed periods, the newest weighing most.
    Currency Query_ForCastOutPerMonth() override;

    // ---- Prices ----
    Currency Query_InLastPrice(const TGUID& ProviderIID) override;
    Currency Query_InLastPrice() override;
    Currency Query_InMaxPrice() override;
    Currency Query_InMinPrice() override;
    // The closed stock at its period price together with the receipts since, at their prices.
    Currency Query_MoveInperPrice() override;
    // GUID_NULL: the moving average cost.
    Currency Query_PeriodPrice(const TGUID& VPeriodIID) override;
    Currency Query_OutperPrice() override;
    Currency Query_OutMaxPrice() override;
    Currency Query_OutMinPrice() override;
    Currency Query_OutLastPrice() override;
    Currency Query_OutLastPrice(const TGUID& CustID) override;
    Currency Query_QuotationPrice(const TGUID& CustID) override;

    // ---- Texts over store rooms and prices ----
    QString QueryStorckNumDesc() override;
    QString QueryStorckNumListTxt() override;
    QString QueryStorckNumListHint() override;
    QString QueryStorckPostionDesc();
    QString QueryPriceHint();

    // Whether another ware than this one has the number.
    bool IsSerialCodeExsist(const QString& SCode);
    void AssignTo(TWareBuff& Buff);

    struct TStoreRoom {
        TGUID IID;
        QString Caption;
    };
    // The account book's store rooms in their list order; empty without a list.
    QList<TStoreRoom> StoreRooms();

    // ---- Stock count and positions ----
    // The base-data menu, then "设置仓位(&L)" and "调整库存数量(&A)".
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // The stock-count dialog; the batch's code, 1 when nothing was written.
    HRESULT Inventory() override;
    // The position dialog; the update's code, 1 when cancelled or without store rooms.
    HRESULT AbjusetStockPostion() override;
    // The quantity to book so that the room holds NewStoreNumber: the difference to its stock,
    // or all of it for a room that never held the ware. The query's code (never 1).
    HRESULT Query_InventoryNumber(const TGUID& StoreRoomIID, Currency& InvNumber, Currency NewStoreNumber);
    // The stock-count row of one room; empty when nothing is to be booked. The code of the
    // count query.
    HRESULT InventorySql(const TGUID& StoreRoomIID, QString& SqlStr, Currency StoreNumber);
    HRESULT WriteStockPostionToDB();

    // ---- Paths below the ware and its bar ----
    // "PRICEGUIDE", "DISTRIBUTION" and "C_A" anywhere in the name, any case: that page; the
    // in/out detail only with the right to book stock gains and losses.
    Ref<IInterface> GetAttrbute(const QString& Name) override;
    // The ware's name, then the pages the user may see.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    uint32_t Get_LastTouchTickCount() override { return FLastTouchTickCount; }

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

    // The stock text of the list row, read once until the stock changes.
    QString MemoStorckNumDesc();
    // The page of this ware by the maker; null without a maker.
    Ref<IInterface> Page(const TWarePageMakers::TMaker& Maker);

private:
    QString G(const TGUID& Value);
    Currency MoneyValue(const QString& SqlStr, Currency Default);
    TDateTime DateValue(const QString& SqlStr);
    // "select <Field> From <Table> Where WareIID=... [and Column=Value]".
    QString WareValueSql(const QString& Field, const QString& Table,
                         const QList<std::pair<QString, TGUID>>& More = {});
    Currency CheckedStock(Currency Stock);
    QString Between(const TBetweenAnd& Range);

    std::optional<QString> FStorckNumDesc;
    uint32_t FLastTouchTickCount = 0;
};

// A ware as a row of the catalogue's lists.
class TAdvWareElement : public TWareElement, public virtual IExRichListItem {
public:
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override { return TWareElement::IID(); }

    int ColumnCount() override;
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    // Kind 1 the cell's hint; the price and stock cells give their hints, every other cell
    // its caption.
    Variant RichValue(int Index, uint32_t Kind) override;
};

class TWareFolder : public TKvConvertPathFolder, public virtual IWareFolder {
public:
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override { return TKvConvertPathFolder::IID(); }
    QString Caption() override { return TKvConvertPathFolder::Caption(); }
    QString Hint() override { return TKvConvertPathFolder::Hint(); }
    QString TypeName() override { return TKvConvertPathFolder::TypeName(); }
    // Only wares move into a ware folder: a list whose first element is no ware is refused.
    Qt::DropAction DragOver(const QMimeData* Data) override;
    HRESULT Drop(const QMimeData* Data, Qt::DropAction& Effect) override;

protected:
    Ref<IFolderConvert> Init_FolderConvert() override;
    // The ware import (basedata/B.Ware.Import).
    Ref<IImportConvert> Init_ImportConvert() override;
};

// The root of the ware tree, "配件目录": its IID is the ware type GUID, and the account book
// finds wares through it.
class TWareManager : public TWareFolder,
                     public TCatalogListRow,
                     public virtual IHrefElement,
                     public virtual IFilterAble {
public:
    TWareManager();
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override { return KvWareTypeIID; }
    QString Caption() override { return u"配件目录"_qs; }
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"管理器"_qs; }
    QString Href() override { return KvWareTypeIID.ToString(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return Caption(); }

    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) override;
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override;
};

class TWareFolderConvert : public TFolderConvert<TWareFolder, TAdvWareElement> {
public:
    TGUID Get_BtypeIID() override { return KvWareTypeIID; }
};

// Registers the ware kind with the product's account book: its manager, and wares and ware
// folders read by GUID.
void RegisterWareKind();

} // namespace kv
