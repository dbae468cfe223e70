// What the vouchers with ware lines share: the names of the catalog kinds, the discount ratio of
// a voucher whose amount was adjusted and its printed line, the stock rows written from a
// voucher's ware lines when it is posted, the line whose ware no longer exists, the lines that
// ask more than the stock, the employee names used before, the lines kept as a cellset, the
// ware-list menu, the reply log and the voucher made from another; the detail template of a
// kind; the element base that stores, voids, pages and links a stock voucher, and settles it in cash,
// cancels the settlement and adjusts its price and catalog; the manager base
// of the stock kinds with their fixed lists and their navigation bar; the convert and the
// registration with the product's account book, which serve every kind.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Sql.OLE.h"
#include "product/Kv.IOSql.Builder.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;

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

// The stock rows of the ware lines of Xml (lines without a ware row skipped, and with
// SkipLostWares also lines whose ware cannot be found), in line order: per line an RWareIn row
// from InHead and then an RWareOut row from OutHead (either head may be null: no such row), each
// with the line's ware, use counter, quantity and unit price. Empty for no lines.
QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec* InHead, const TWareIORec* OutHead, bool SkipLostWares = false);

// The wares that the lines name and that still have their row in EWare, read in one query.
// The book's lookups keep a ware for the whole login, also after another user deleted it:
// the checks before a post ask the table. Raises when the table cannot be read.
QSet<TGUID> WaresInTable(ISqlDataConn* Conn, IInterfaceList* Lines);

// The 0-based index of the first line that names a ware which is not in InTable or cannot be
// found; -1 when every line is sound.
int FirstLostWareLine(IInterfaceList* Lines, const QSet<TGUID>& InTable);

// The wares in InTable whose lines together take more than the ware's stock in the store
// room. Lines of one ware are added up: two lines of 3 against a stock of 4 are short. A
// ware no longer in the table is left to the lost-line check.
QSet<TGUID> ShortOfStockWares(IInterfaceList* Lines, const TGUID& StoreRoomIID, const QSet<TGUID>& InTable);

// The distinct values of a text column of a voucher table over its posted and draft rows.
QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName);

// The ware lines of a voucher as a cellset of the line kind Kind, kept while the line text
// stays. A new cellset is linked to the voucher's views and keeps the columns the user arranged
// on the one before.
class TWareCellsetKeeper {
public:
    Ref<IInterface> Get(IKvAccountBookElement* Book, IInterface* Voucher, const QString& Xml, const TGUID& Kind,
                        const TGUID& PeriodIID);

private:
    Ref<IInterface> FSet;
    QString FXml;
};

// The cost of a voucher's lines at the prices of its period, rounded: asked of the book once for
// a line text and period, then remembered.
class TWareSetCostKeeper {
public:
    Currency Get(IKvAccountBookElement* Book, const QString& Xml, const TGUID& PeriodIID);

private:
    struct TCost {
        QString Xml;
        TGUID Period;
        Currency Value;
    };
    std::optional<TCost> FCost;
};

// The submenu "配件清单" of the lines' columns.
QAction* WareColumnsMenu(const Ref<IInterface>& Cellset);
// The ware-list items of a voucher's menu: the submenu "配件清单", "清单复制(&C)", which copies
// the lines to the clipboard, and the voucher's "保存为Excel Xml电子表格(&S)" when it exports.
void AppendWareListMenu(QList<QAction*>& Items, const Ref<IInterface>& Cellset, IInterface* Voucher = nullptr);

// The nickname of the user logged in to the book; empty when nobody is.
QString ActiveNikeName(ISqlAccountBookElement* Book);

// The reply-log row of the voucher (handling status 2) in the logged-in user's name.
QString VoucherReplyLogSql(TDbAtomVrElement* Voucher, const QString& Title, const QString& InfoTxt,
                           const QString& InfoHtml);

// Made, a new voucher made from Source, is filled in and saved in its edit dialog. Saved, Source
// gets the reply log "<Title> <number>" (in the page, a link to Made) in a batch of its own
// whose result is not checked, the book's window shows Made, and Source's views are refreshed.
// Answers Made's save: 0 saved; anything else (cancelled, failed) ends it with nothing written.
HRESULT MakeVoucherFrom(TDbAtomVrElement* Source, TDbAtomVrElement* Made, const QString& Title);

// The search-row values a kind gives: column 1 the partner's caption (empty without partner), 2
// the employee, 3 the lines' summary, 4 the amount; none for the other columns.
struct TSearchRowValues {
    Ref<IElement> Partner;
    QString EmployeeName;
    QString WareSetSummary;
    Currency WareAmount;

    std::optional<Variant> Value(int Index) const;
};

// A new voucher of class TMade made from Source (whose detail is S): on Source's book, dated the
// business day, of that status, in the logged-in user's nickname, naming Source (number, IID,
// type) and carrying its lines with their summary, quantity, count and amount.
template <class TMade, class TSourceDetail>
Ref<TMade> NewVoucherFrom(TDbAtomVrElement* Source, const TSourceDetail& S, int Status) {
    const Ref<ISqlAccountBookElement> book = Source->Get_AccountBook();
    const Ref<TMade> made = MakeRef<TMade>();
    made->Set_AccountBook(book.get());
    made->Clear();
    made->PremDetail.VrDate = DateOf(book->Get_OpDate());
    made->SetVrStatus(Status);
    auto& d = made->Detail;
    d.VSourceSN = Source->GetSN();
    d.VSourceIID = Source->IID();
    d.VSourceTypeIID = Source->Class_VtypeIID();
    d.WareSetXML = S.WareSetXML;
    d.WareSetSummary = S.WareSetSummary;
    d.WareNumber = S.WareNumber;
    d.WareAmount = S.WareAmount;
    d.WareAmountbeforeDiscount = S.WareAmount;
    d.WaresetLineCnt = S.WaresetLineCnt;
    d.EmployeeName = ActiveNikeName(book.get());
    return made;
}

// A voucher kind's own record: its detail (TDetail, the columns after the voucher header, cleared
// with the voucher) and the buffer that writes the voucher's row from it (TBuff), over the
// voucher class TBase.
template <class TBase, class TDetail, class TBuff> class TVoucherWithDetail : public TBase {
public:
    TDetail Detail;

    void Clear() override {
        TBase::Clear();
        Detail.Clear();
    }
    TBuff AssignTo() { return TBuff{this->Get_SqlDataConn(), this->PremDetail, Detail}; }
    HRESULT LoadVArry(const QList<Variant>& VArry) override {
        return ReadDetailAfresh(Detail, [&] { return TBase::LoadVArry(VArry); });
    }

protected:
    HRESULT Read(IProgressTaskCallback* PtaskCB) override {
        return ReadDetailAfresh(Detail, [&] { return TBase::Read(PtaskCB); });
    }
    void Set_Value(int Index, const Variant& Value) override {
        if (Value.IsNull()) return;
        if (Index < VoucherPremColumnCount)
            TBase::Set_Value(Index, Value);
        else
            Detail.SetValue(Index - VoucherPremColumnCount, Value);
    }
};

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

// A voucher whose posting moves stock: its stock rows exist exactly while it is posted or
// rechecked. The kinds tell their lines' fields, tables and stock rows.
// Invariants:
//  1. Stock rows are written only by the save that posts (status 0). An update removes the rows
//     the voucher had before it writes any (a posted voucher's anew, a draft's none), and voiding
//     removes them; a rechecked or voided voucher's save writes nothing.
//  2. The line list kept is that of the line text now held.
class TStockRowsVoucher : public TKvPeriodVoucher, public virtual ISumAble {
public:
    // What the shared part reads of the kind's detail.
    struct TLineFields {
        TGUID PeriodIID;
        QString EmployeeName;
        QString WareSetXML;
        Currency WareAmount;
    };
    virtual TLineFields LineFields() const = 0;
    // The kind's voucher interface: the row class of its lines.
    virtual TGUID WareKindIID() const = 0;
    // The tag of the stock rows' summary XML.
    virtual QString SummyTag() const = 0;
    // The tables of the kind's stock rows as the void statement names them.
    virtual QStringList StockTbNames() const = 0;

    TGUID GetPeriodIID() override { return LineFields().PeriodIID; }
    // Stock vouchers: a draft may be edited, voided and posted; a posted one voided and
    // rechecked.
    int Get_StatusActionMask(int Status) override { return StockAbleSetOfStatus(Status); }
    // A draft: the voucher row; posted: the voucher row and its stock rows; else nothing. An
    // update first deletes the stock rows the voucher had, so that they are its lines once and
    // only while it is posted, also when a posted voucher is saved again or a draft is saved
    // over another user's post.
    QString InsertSql() override;
    QString UpdateSql() override;
    // A draft: its status; posted or rechecked: its status and its stock rows; else nothing.
    QString InvalidSql() override;
    // ISumAble: the amount.
    Currency GetSum() override { return LineFields().WareAmount; }

    // <Tag EmployeeName="..."/>
    QString Get_SummyXML();
    // The lines as a cellset, kept while the line text stays.
    Ref<IInterface> GetWareCellset();
    // The editable lines of the frame.
    Ref<IInterface> WareToRowset();
    // The employee names of the kind's posted and draft vouchers.
    QStringList Init_EmployeeNames();


protected:
    // The voucher row alone.
    virtual QString VoucherInsertSql() = 0;
    virtual QString VoucherUpdateSql() = 0;
    // The stock rows of every line, joined; empty without lines.
    virtual QString StockRowsSql() = 0;
    // What every stock row of the voucher carries: date, comments, IID, type, number, summary
    // and the discount 1.0.
    TWareIORec StockRowHead();

    Ref<IKvAccountBookElement> KvBook();

private:
    QString WithStockRows(const QString& VoucherSql);
    // Deletes every stock row of the voucher.
    QString StockRowsDeleteSql();

    TWareCellsetKeeper FWareCellset;
};

// The in-store and out-store vouchers: one partner, one store room, a catalog kind, a cash
// settlement and a discount.
// Invariant: the store room kept is that of the IID now held; it is fetched again when it
// changes.
class TStockVoucherElement : public TStockRowsVoucher,
                             public virtual IViewElement2,
                             public virtual ISyntax {
public:
    virtual const TStockVoucherKind& Kind() const = 0;
    virtual TStockVoucherFields Fields() const = 0;

    TLineFields LineFields() const override;
    TGUID WareKindIID() const override { return Kind().WareKindIID; }
    QString SummyTag() const override { return QString::fromUtf16(Kind().SummyTag); }
    QStringList StockTbNames() const override { return {QString::fromUtf16(Kind().StockTbName)}; }

    // The period's refusal, then "该单据已经现结,建议先弃结" while a cash settlement stands.
    bool Check_Invalid(QString& Reason) override;
    // The template of the kind with the ten arguments, then the reply logs.
    QString Content() override;
    // The kind's text, then "现结" (the settling money voucher) while a settlement stands.
    int Init_NavBars(IInterfaceList* Navlinks) override;

    float Get_DisCount();
    QString Get_DisCountText();
    Ref<IStoreRoomElement> StoreRoomElement();
    // The money voucher that settled the voucher in cash; null when there is none.
    Ref<IInterface> Query_CashSettleVoucher();

    // ---- Settlement and adjustments of a saved voucher (Vr.StockVoucher.Settle.cpp)
    // Each command checks its guards in order, asks (a dialog or a question), runs one batch
    // with a reply-log row, then reads the voucher again and tells its teams and pages. A
    // refusal or error shows the command's "...中断" box and answers E_FAIL; a cancelled dialog
    // or a No answers 1 and writes nothing.
    // Invariant: a settled voucher has exactly one money voucher in a normal status whose
    // source is it; cancelling voids that money voucher in the same batch.
    HRESULT CashSettle();
    HRESULT CancelSettle();
    HRESULT AbjustPrice();
    HRESULT AbjustCatalog();
    // The list row's figures box: the in-store cost ("%s成本核算"), the out-store profit
    // ("%s利润核算").
    HRESULT ShowRowFigures();
    // On the page: the settlement, adjustment and line items; on a list row: the figures box.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // "cashsettle": the page's "现结" button as an action.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return 0; }

protected:
    // The settled amount's update of the voucher row (FirstPayed or FirstReceived).
    virtual QString SettledSql(Currency Amount) = 0;

private:
    // Runs the settlement command OpName: Prepare checks and asks, answering the statements
    // (none when the user cancelled); a batch the book refuses is reported under AbortCaption.
    HRESULT RunSettleCommand(const QString& AbortCaption, const QString& OpName,
                             const std::function<std::optional<QStringList>()>& Prepare);
    // The reply-log row of a command on this voucher.
    QString ReplyLogSql(const QString& Title, const QString& InfoTxt, const QString& InfoHtml);
    // The money voucher row a cash settlement of Amount writes, with its IID and number.
    QString CashSettleMoneySql(const TGUID& MoneyIID, const QString& MoneySN, Currency Amount);

protected:
    // The partner's link on the page; empty without partner.
    virtual QString OrganHrefText() = 0;
    // Whether the page offers the settlement button to an unsettled voucher with an amount.
    virtual bool OffersCashSettle() { return Fields().CatalogIID == Kind().CashCatalogIID; }
    // Whether the page adds the total line below the lines.
    virtual bool ShowsTotalLine() { return true; }
    // The stock rows of every line into or out of the store room, joined; with SkipLostWares
    // lines whose ware was deleted write none.
    QString StockRowsSql() override { return StockRowsSql(SkipsLostWares()); }
    QString StockRowsSql(bool SkipLostWares);
    virtual bool SkipsLostWares() { return false; }

private:
    Ref<IStoreRoomElement> FStoreRoom;
};

// A stock voucher kind's own record (TVoucherWithDetail) writing the voucher's row.
template <class TDetail, class TBuff>
class TStockVoucherOf : public TVoucherWithDetail<TStockVoucherElement, TDetail, TBuff> {
protected:
    QString VoucherInsertSql() override { return this->AssignTo().InsertSql(); }
    QString VoucherUpdateSql() override { return this->AssignTo().UpdateSql(); }
    QString SettledSql(Currency Amount) override {
        TBuff buff = this->AssignTo();
        if constexpr (requires { buff.Detail.FirstPayed; }) {
            buff.Detail.FirstPayed = Amount;
            return buff.UpdateFirstPayedSql();
        } else {
            buff.Detail.FirstReceived = Amount;
            return buff.UpdateFirstReceivedSql();
        }
    }
};

// The element of IID of the book, kept in Cache while its IID is the one asked; null for
// GUID_NULL.
template <class I, class F> Ref<I> CachedElement(Ref<I>& Cache, const TGUID& IID, F Fetch) {
    if (IID == GUID_NULL) return {};
    if (!Cache || Cache->IID() != IID) Cache = Fetch(IID);
    return Cache;
}

// ---- Lists: convert, manager, registration

// List rows become TAdV, search rows (Flag 1) TSrch; for every voucher kind.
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
// year, the year chooser and all. Its bar: the kind's text and "配件清单", the manager of the
// kind's ware lines found by the book's path lookup when followed.
class TStockVoucherManager : public TKvVoucherManager, public virtual IViewElement2 {
public:
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    virtual const TStockManagerLists& ListIIDs() const = 0;
    virtual QString NavText() const = 0;
    virtual TGUID LinesManagerIID() const = 0;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The manager of a voucher kind outside the finance periods (orders, quotations). Children:
// this week, this month, last month, this year, the year chooser and all; no drafts.
class TDateVoucherManager : public TVoucherManager {
protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The list identities of TDateVoucherManager.
inline constexpr TGUID DateVrThisWeekIID = TGUID::FromLiteral("{944A27A3-2CA1-496D-9ACC-17C13FA7ECD5}");
inline constexpr TGUID DateVrThisMonthIID = TGUID::FromLiteral("{F6713997-35CB-450B-A20D-6274EBC80225}");
inline constexpr TGUID DateVrPriorMonthIID = TGUID::FromLiteral("{A02ACDA8-023A-481A-B45B-7F24547C8BDA}");
inline constexpr TGUID DateVrThisYearIID = TGUID::FromLiteral("{C31F9A33-2B14-4685-953E-94F93A543DD1}");
inline constexpr TGUID DateVrAllIID = TGUID::FromLiteral("{B725B107-6489-41CE-BDED-604ED0F9ADF4}");

// The manager M, the reading of one voucher (TAdV) by IID and the convert C, under the type;
// for every voucher kind.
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
