// What the stock vouchers (goods received into a store room, goods sent out of one) share: the
// names of their catalog kinds, the discount ratio of a voucher whose amount was adjusted and
// its printed line, the stock rows written from the voucher's ware lines when it is posted, the
// line whose ware no longer exists, the lines that ask more than the stock, the employee names
// used before; the element base that stores, voids, pages and links a stock voucher; the
// manager base with the kinds' fixed lists and their navigation bar; the convert and the
// registration with the product's account book.
#pragma once

#include "core/Currency.h"
#include "core/Guid.h"
#include "core/Interface.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Sql.OLE.h"
#include "product/Kv.IOSql.Builder.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv {

class IKvAccountBookElement;
class ISqlDataConn;

// The name of a catalog kind in lists and pages.
QString InOutCatalogName(const TGUID& CatalogIID);

// The ratio Amount / BeforeDiscount; 1.0 when BeforeDiscount is 0.
float VoucherDisCount(Currency Amount, Currency BeforeDiscount);
// The discount line of a printed voucher: "本单金额%s" when nothing was taken off, else the
// ratio, the reduction and the amount after it.
QString VoucherDisCountText(Currency Amount, Currency BeforeDiscount);
// The ratio as stored in the stock rows: 1.0 is 1.0000, 0.95 is 0.9500.
Currency DisCountAsCurrency(float Ratio);

// One INSERT per ware line of Xml (lines without a ware row skipped, and with SkipLostWares
// also lines whose ware cannot be found), in line order, each from Head with the line's ware,
// use counter, quantity and unit price; into RWareIn when In, else RWareOut. Empty for no lines.
QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec& Head, bool In, bool SkipLostWares = false);

// The 0-based index of the first line of the ware set (a cellset of ware lines) whose ware
// cannot be found although it names one; -1 when every line is sound.
int FirstLostWareLine(IInterface* WareSet);

// The wares whose lines (those with a found ware) together take more than the ware's stock in
// the store room. Lines of one ware are added up: two lines of 3 against a stock of 4 are short.
QSet<TGUID> ShortOfStockWares(IInterfaceList* Lines, const TGUID& StoreRoomIID);

// The distinct values of a text column of a voucher table over its posted and draft rows.
QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName);

// ---- The element

// What a stock voucher kind tells the shared part: fixed per kind.
struct TStockVoucherKind {
    const char16_t* TbName;       // the voucher table, "V_InStoreRoom"
    const char16_t* StockTbName;  // the stock rows as the void statement names them, "RwareIn"
    bool StockIn;                 // stock rows into RWareIn, else RWareOut
    int OrganType;                // of the stock rows: 2 provider, 0 customer
    TGUID WareKindIID;            // the kind's voucher interface: the row class of its lines
    const char16_t* SummyTag;     // the tag of the stock rows' summary XML
    const char16_t* PageName;     // the page template
    const char16_t* NavText;      // the text of the navigation bar
    const char16_t* MoneyTbName;  // the money voucher a cash settlement makes
    TGUID MoneyVTypeIID;
    TGUID CashCatalogIID;         // the catalog kind whose page offers the settlement button
};

// The kind's header fields as the shared part reads them.
struct TStockVoucherFields {
    TGUID OrganIID;
    TGUID StoreRoomIID;
    TGUID CatalogIID;
    TGUID PeriodIID;
    QString EmployeeName;
    QString WareSetXML;
    Currency WareAmount;
    Currency WareAmountbeforeDiscount;
    Currency Settled; // FirstPayed or FirstReceived
};

// Invariants:
//  1. The store room and line list kept are those of the IID and the line text now held; each
//     is fetched again when they change.
//  2. Stock rows are written only by the save that posts (status 0) and removed only by voiding;
//     a draft's save writes the voucher row alone, a rechecked or voided voucher's save nothing.
class TStockVoucherElement;

// The cash settlement of an unsettled stock voucher: makes the money voucher that settles it and
// answers it to be shown (null when the user gave up). Filled by the money vouchers' library;
// while it is empty the voucher page offers no "现结" button.
using TCashSettleMaker = std::function<Ref<IInterface>(TStockVoucherElement* Voucher)>;
TCashSettleMaker& CashSettleSlot();

class TStockVoucherElement : public TKvPeriodVoucher,
                             public virtual IViewElement2,
                             public virtual ISumAble,
                             public virtual ISyntax {
public:
    virtual const TStockVoucherKind& Kind() const = 0;
    virtual TStockVoucherFields Fields() const = 0;

    TGUID GetPeriodIID() override { return Fields().PeriodIID; }
    // Stock vouchers: a draft may be edited, voided and posted; a posted one voided and
    // rechecked.
    int Get_StatusActionMask(int Status) override { return StockAbleSetOfStatus(Status); }
    // The period's refusal, then "该单据已经现结,建议先弃结" while a cash settlement stands.
    bool Check_Invalid(QString& Reason) override;
    // A draft: the voucher row; posted: the voucher row and its stock rows; else nothing.
    QString InsertSql() override;
    QString UpdateSql() override;
    // A draft: its status; posted or rechecked: its status and its stock rows; else nothing.
    QString InvalidSql() override;
    // The template of the kind with the ten arguments, then the reply logs.
    QString Content() override;
    // The kind's text, then "现结" (the settling money voucher) while a settlement stands and
    // the book has the money voucher kind.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // ISumAble: the amount after adjustment.
    Currency GetSum() override { return Fields().WareAmount; }

    float Get_DisCount();
    QString Get_DisCountText();
    // <Tag EmployeeName="..."/>
    QString Get_SummyXML();
    Ref<IStoreRoomElement> StoreRoomElement();
    // The lines as a cellset, kept while the line text stays.
    Ref<IInterface> GetWareCellset();
    // The editable lines of the frame.
    Ref<IInterface> WareToRowset();
    // The employee names of the kind's posted and draft vouchers.
    QStringList Init_EmployeeNames();
    // The money voucher that settled the voucher in cash; null when there is none.
    Ref<IInterface> Query_CashSettleVoucher();
    // ISyntax: "cashsettle", the page's "现结" button, runs the cash settlement (CashSettleSlot).
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return 0; }

protected:
    // The voucher row alone.
    virtual QString VoucherInsertSql() = 0;
    virtual QString VoucherUpdateSql() = 0;
    // The partner's link on the page; empty without partner.
    virtual QString OrganHrefText() = 0;
    // Whether the page offers the settlement button to an unsettled voucher with an amount.
    virtual bool OffersCashSettle() { return Fields().CatalogIID == Kind().CashCatalogIID; }
    // Whether the page adds the total line below the lines.
    virtual bool ShowsTotalLine() { return true; }
    // The stock rows of every line, joined; with SkipLostWares lines whose ware was deleted
    // write none.
    QString StockRowsSql(bool SkipLostWares);
    virtual bool SkipsLostWares() { return false; }

    Ref<IKvAccountBookElement> KvBook();

private:
    QString WithStockRows(const QString& VoucherSql);
    Ref<IInterface> WareToCellset(const TStockVoucherFields& F);

    Ref<IStoreRoomElement> FStoreRoom;
    Ref<IInterface> FWareCellset;
    QString FWareCellsetXml;
};

// A stock voucher kind's own record: its detail (TDetail, the columns after the shared ones,
// cleared with the voucher) and the buffer that writes the voucher's row from it (TBuff).
template <class TDetail, class TBuff> class TStockVoucherOf : public TStockVoucherElement {
public:
    TDetail Detail;

    void Clear() override {
        TStockVoucherElement::Clear();
        Detail.Clear();
    }
    TBuff AssignTo() { return TBuff{Get_SqlDataConn(), PremDetail, Detail}; }

protected:
    void Set_Value(int Index, const Variant& Value) override {
        if (Value.IsNull()) return;
        if (Index < VoucherPremColumnCount)
            TStockVoucherElement::Set_Value(Index, Value);
        else
            Detail.SetValue(Index - VoucherPremColumnCount, Value);
    }
    QString VoucherInsertSql() override { return AssignTo().InsertSql(); }
    QString VoucherUpdateSql() override { return AssignTo().UpdateSql(); }
};

// The element of IID of the book, kept in Cache while its IID is the one asked; null for
// GUID_NULL.
template <class I, class F> Ref<I> CachedElement(Ref<I>& Cache, const TGUID& IID, F Fetch) {
    if (IID == GUID_NULL) return {};
    if (!Cache || Cache->IID() != IID) Cache = Fetch(IID);
    return Cache;
}

// ---- Lists: convert, manager, registration

// List rows become TAdV, search rows (Flag 1) TSrch.
template <class TAdV, class TSrch> class TStockVoucherConvert : public TDbVoucherConvert<TAdV> {
protected:
    Ref<IInterface> RowToElement(const QList<Variant>& ArrList, int Flag) override {
        if (Flag == 1) return this->OLE().template CreateElement<TSrch>(ArrList);
        return this->OLE().template CreateElement<TAdV>(ArrList);
    }
};

// The fixed identities of a manager's lists.
struct TStockManagerLists {
    TGUID Drafts, NoPeriod, ThisWeek, ThisMonth, PriorMonth, ThisYear, All;
};

// The manager of a stock voucher kind. Children: drafts; with a settled period the unsettled
// vouchers and the last three periods, else this week, this month and last month; then this
// year, the year chooser and all. Its bar: the kind's text and, once the lines' manager is
// registered with the book, "配件清单", found by the book's path lookup when followed.
class TStockVoucherManager : public TKvVoucherManager, public virtual IViewElement2 {
public:
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    virtual const TStockManagerLists& ListIIDs() const = 0;
    virtual QString NavText() const = 0;
    virtual TGUID LinesManagerIID() const = 0;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The manager M, the reading of one voucher (TAdV) by IID and the convert C, under the type.
template <class M, class TAdV, class C> void RegisterStockVoucherKind(const TGUID& TypeIID) {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<M> manager = MakeRef<M>();
        manager->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<ICollection*>(manager.get()));
    };
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        const Ref<TAdV> element = TOLE{Ref<ISqlAccountBookElement>(Book)}.GetElement<TAdV>(IID);
        return element ? Ref<IInterface>(static_cast<IVoucherElement*>(element.get())) : Ref<IInterface>();
    };
    kind.NewVoucherConvert = [](IKvAccountBookElement* Book) {
        const Ref<C> convert = MakeRef<C>();
        convert->Set_AccountBook(Book);
        return Ref<IVoucherConvert>(convert);
    };
    RegisterKvBookKind(TypeIID, std::move(kind));
}

} // namespace kv
