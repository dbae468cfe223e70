// Catalog names, discount figures and stock rows of the stock vouchers; the lines' cellset, menu,
// reply log and the voucher made from another; the stock element, manager and registration
// bases.
#include "vouchers/Vr.StockVoucher.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.ColumnsAble.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Kv.Func.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.VoucherPrint.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace kv {

QString InOutCatalogName(const TGUID& CatalogIID) {
    QString name;
    kv::InOutCatalogName(CatalogIID, name);
    return name;
}

// The share of the amount before discount that is left to pay: 900 of 1000 gives 0.9. With nothing
// before discount the answer is 1, no discount, which also avoids a division by zero.
float VoucherDisCount(Currency Amount, Currency BeforeDiscount) {
    if (BeforeDiscount.IsZero()) return 1.0f;
    return float(Amount / BeforeDiscount);
}

// Equal amounts show just the amount. If one of the two is zero the ratio would say nothing and is
// left out. Otherwise ratio, reduction and amount are shown: for 800 of 1000 that is 0.8 as a
// percentage, 200 and 800.
QString VoucherDisCountText(Currency Amount, Currency BeforeDiscount) {
    if (Amount == BeforeDiscount) return Format(u"本单金额%s", {CurrToStr(Amount)});
    const Currency reduction = BeforeDiscount - Amount;
    if (Amount.IsZero() || BeforeDiscount.IsZero())
        return Format(u"优惠金额%s,折后金额%s", {CurrToStr(reduction), CurrToStr(Amount)});
    return Format(u"本单折扣%s,优惠金额%s,折后金额%s",
                  {FloatToPercentText(VoucherDisCount(Amount, BeforeDiscount)), CurrToStr(reduction),
                   CurrToStr(Amount)});
}

// The raw value counts ten-thousandths, so the ratio is scaled by 10000 and has to be rounded:
// 0.9f lies slightly below 0.9 and gives about 8999.9998, which a plain cast would cut to 8999.
// Rounded it is 9000, that is 0.9000.
Currency DisCountAsCurrency(float Ratio) {
    return Currency::FromRaw(int64_t(std::llround(double(Ratio) * 10000.0)));
}

// Turns the voucher's lines into insert statements for the stock tables. A null head switches its
// table off; with both heads set a line yields two inserts, one for goods in and one for goods
// out. Book must be set. Xml that gives no list results in no statements.
QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec* InHead, const TWareIORec* OutHead, bool SkipLostWares) {
    QStringList sqls;
    const Ref<IInterfaceList> lines = Book->NewCommWareset(Xml);
    // The voucher's literals, turned into SQL at the first line that needs them.
    std::optional<TIOSqlLines> in, out;
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (!row) continue;
        const Ref<IWareElement> ware = row->Get_WareElement();
        // A line without a ware element is skipped or, when SkipLostWares is false, still written
        // with the IID that the line itself holds and a frequency of 0.
        if (!ware && SkipLostWares) continue;
        const TGUID wareIID = ware ? ware->IID() : row->Get_WareIID();
        const int frequency = ware ? ware->Get_Frequency() : 0;
        const Currency amount = row->Get_Number();
        const Currency price = row->Get_PerPrice();
        if (InHead) {
            if (!in) in.emplace(Ref<ISqlDataConn>(Conn), *InHead, u"RWareIn"_qs);
            sqls << in->InsertSql(wareIID, frequency, amount, price);
        }
        if (OutHead) {
            if (!out) out.emplace(Ref<ISqlDataConn>(Conn), *OutHead, u"RWareOut"_qs);
            sqls << out->InsertSql(wareIID, frequency, amount, price);
        }
    }
    return sqls;
}

// Finds out with one query which of the lines' wares exist in the ware table. The result fits the
// InTable parameter of FirstLostWareLine() and ShortOfStockWares().
QSet<TGUID> WaresInTable(ISqlDataConn* Conn, IInterfaceList* Lines) {
    Q_ASSERT(Conn);
    const Ref<ISqlMaker> maker = Conn->Get_SqlMaker();
    QStringList named;
    for (int i = 0; Lines && i < Lines->Count(); ++i)
        if (const Ref<IWareRow> row = Supports<IWareRow>(Lines->Get(i)); row && row->Get_WareIID() != GUID_NULL)
            named << maker->GUIDToSql(row->Get_WareIID());
    QSet<TGUID> found;
    // Without a named ware the condition would read in (), which many databases reject, so the
    // query is skipped.
    if (named.isEmpty()) return found;
    named.removeDuplicates();
    QStringList rows;
    TSqlVar read{Ref<ISqlDataConn>(Conn), Format(u"select IID From EWare where IID in (%s);", {named.join(u',')})};
    // A failed read must not pass for an empty result: FirstLostWareLine() would then take the
    // first named ware for a lost one.
    if (read.StrsFill(rows) != S_OK) throw Exception(u"配件清单: 读不出配件表 EWare"_qs);
    for (const QString& text : rows)
        if (const std::optional<TGUID> iid = TGUID::TryParse(text)) found.insert(*iid);
    return found;
}

// Gives the index in Lines of the first line whose ware is missing from InTable or has no element,
// and -1 if there is none. Lines that name no ware are passed over and don't count as lost.
int FirstLostWareLine(IInterfaceList* Lines, const QSet<TGUID>& InTable) {
    for (int i = 0; Lines && i < Lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(Lines->Get(i));
        if (!row || row->Get_WareIID() == GUID_NULL) continue;
        if (!InTable.contains(row->Get_WareIID()) || !row->Get_WareElement()) return i;
    }
    return -1;
}

// Demand is added up per ware before it is compared, since a ware may stand on several lines: with
// 5 in the storeroom, lines of 3 and 4 fit one by one but ask for 7 together, so the ware is
// short. Asking for exactly what is there is not short. Lines without an element, or with a ware
// not in InTable, are left out.
QSet<TGUID> ShortOfStockWares(IInterfaceList* Lines, const TGUID& StoreRoomIID, const QSet<TGUID>& InTable) {
    QHash<TGUID, Currency> asked;
    QHash<TGUID, Ref<IWareElement>> wares;
    QList<TGUID> order;
    for (int i = 0; Lines && i < Lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(Lines->Get(i));
        const Ref<IWareElement> ware = row ? row->Get_WareElement() : Ref<IWareElement>();
        if (!ware || !InTable.contains(ware->IID())) continue;
        const TGUID iid = ware->IID();
        if (!wares.contains(iid)) {
            wares.insert(iid, ware);
            order << iid;
        }
        asked[iid] += row->Get_Number();
    }
    QSet<TGUID> short_;
    for (const TGUID& iid : order)
        if (asked.value(iid) > wares.value(iid)->Query_StoreNumber(StoreRoomIID)) short_.insert(iid);
    return short_;
}

QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName) {
    QStringList names;
    TSqlVar{Conn, TVelmSqlMaker::SelectListSql(FdName, TbName, TVrSqlMaker::SubWhere_NormalWithDraftStatusVr())}
        .StrsFill(names);
    // A null QString equals an empty one, so this drops both from the choices.
    names.removeAll(QString());
    return names;
}

Ref<IInterface> TWareCellsetKeeper::Get(IKvAccountBookElement* Book, IInterface* Voucher, const QString& Xml,
                                         const TGUID& Kind, const TGUID& PeriodIID) {
    // The list built last is handed out again as long as the XML is the same. FSet is tested too,
    // so a build that gave null is tried again at the next call.
    if (FSet && FXml == Xml) return FSet;
    if (!Book) return {};
    const Ref<IInterface> set = Book->NewWareCellset(Xml, Kind, PeriodIID);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(Voucher))
        if (const Ref<IUISilk> setSilk = Supports<IUISilk>(set)) setSilk->LinkFrameUiSilk(silk.get());
    // The new list keeps the columns the user arranged on the old one.
    const Ref<IColumnsAble> older = Supports<IColumnsAble>(FSet);
    const Ref<IColumnsAble> newer = Supports<IColumnsAble>(set);
    if (older && newer) newer->Set_AllCellCounms(older->Get_AllCellCounms());
    FSet = set;
    FXml = Xml;
    return FSet;
}

Currency TWareSetCostKeeper::Get(IKvAccountBookElement* Book, const QString& Xml, const TGUID& PeriodIID) {
    // FCost is empty until the first call, so a stored cost of zero counts as known too. XML and
    // period must both match, as the same goods can cost differently in another period.
    if (FCost && FCost->Xml == Xml && FCost->Period == PeriodIID) return FCost->Value;
    const Currency cost = Book ? Book->Get_WareSetTotal(Xml, PeriodIID) : Currency();
    FCost = TCost{Xml, PeriodIID, cost};
    return cost;
}

QAction* WareColumnsMenu(const Ref<IInterface>& Cellset) {
    QList<QAction*> columns;
    if (const Ref<IColumnsAble> able = Supports<IColumnsAble>(Cellset)) InitColumnMenu(able.get(), columns, {});
    return NewSubMenuItem(u"配件清单"_qs, columns);
}

void AppendWareListMenu(QList<QAction*>& Items, const Ref<IInterface>& Cellset, IInterface* Voucher) {
    Items.append(WareColumnsMenu(Cellset));
    Items.append(TMenuMaker{u"清单复制(&C)"_qs, [Cellset](QObject*) {
                                if (const Ref<ICopyToClipboardAAble> copy = Supports<ICopyToClipboardAAble>(Cellset))
                                    copy->CopyToClipboard();
                            }}.Build());
    AppendExportMenu(Items, Voucher);
}

// nullopt means that the column isn't one of these four and is left to the caller. A missing
// partner, in contrast, is a known value: the empty text.
std::optional<Variant> TSearchRowValues::Value(int Index) const {
    switch (Index) {
    case 1:
        return Variant(Partner ? Partner->Caption() : QString());
    case 2:
        return Variant(EmployeeName);
    case 3:
        return Variant(WareSetSummary);
    case 4:
        return Variant(WareAmount);
    default:
        return std::nullopt;
    }
}

QString ActiveNikeName(ISqlAccountBookElement* Book) {
    const Ref<IAccountElement> user = Book ? Book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    return user ? user->Get_NikeName() : QString();
}

// Returns the statement without running it, so the caller decides whether it runs by itself, as in
// MakeVoucherFrom(), or joins a larger batch. Without an active user the name is empty and the
// user's IID is GUID_NULL.
QString VoucherReplyLogSql(TDbAtomVrElement* Voucher, const QString& Title, const QString& InfoTxt,
                           const QString& InfoHtml) {
    const Ref<ISqlAccountBookElement> book = Voucher->Get_AccountBook();
    const Ref<IAccountElement> user = book ? book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    TVLogBuff log;
    log.DataConn = Voucher->Get_SqlDataConn();
    log.IID = CreateRandomGUID();
    log.VIID = Voucher->IID();
    log.VTypeIID = Voucher->Class_VtypeIID();
    log.UserName = user ? user->Get_UserName() : QString(); // the login name, as every log keeps it
    log.UserIID = user ? user->IID() : GUID_NULL;
    log.HandlingStatus = 2;
    log.Title = Title;
    log.InfoTxt = InfoTxt;
    log.InfoHtml = InfoHtml;
    return log.InsertSql();
}

// Saves Made first and hands back its result if that isn't S_OK, so Source gets no reply about a
// voucher that was not stored. Then the reply with a link to Made is written on Source, Made is
// pushed to a window, and Source is refreshed last, after the reply was sent.
HRESULT MakeVoucherFrom(TDbAtomVrElement* Source, TDbAtomVrElement* Made, const QString& Title) {
    const HRESULT saved = Made->NewOne();
    if (saved != S_OK) return saved;
    const QString sn = Made->GetSN();
    const QString path = FormatVoucherPath({Made->IID(), Made->Class_VtypeIID()});
    const QString link = Format(u"<A href=\"velms:%0:s\">%1:s</A>", {path, sn.toHtmlEscaped()});
    const QString sql = VoucherReplyLogSql(Source, Title, Format(u"%s %s", {Title, sn}), Format(u"%s %s", {Title, link}));
    // The log is a note beside the saved voucher: its failure undoes nothing.
    if (const Ref<ISqlDataConn> conn = Source->Get_SqlDataConn()) conn->ExecuteBatchSql(sql);
    if (const Ref<ISqlAccountBookElement> book = Source->Get_AccountBook())
        PushToWindow(book.get(), Ref<IInterface>(static_cast<IVoucherElement*>(Made)));
    Source->RefreshEvent();
    return S_OK;
}

// ---- TStockRowsVoucher

Ref<IKvAccountBookElement> TStockRowsVoucher::KvBook() {
    return Supports<IKvAccountBookElement>(Get_AccountBook());
}

// Status -1, not yet posted, stores the voucher alone; status 0 stores its stock rows as well.
// Another status gives an empty text, so no insert comes from here.
QString TStockRowsVoucher::InsertSql() {
    switch (GetVrStatus()) {
    case -1:
        return VoucherInsertSql();
    case 0:
        return WithStockRows(VoucherInsertSql());
    default:
        return {};
    }
}

// The old stock rows are deleted and, with status 0, written anew from the present lines, so
// changed, added and removed lines need no comparison. The delete must stand before the inserts:
// it goes by the voucher's IID and would otherwise take the new rows as well.
QString TStockRowsVoucher::UpdateSql() {
    switch (GetVrStatus()) {
    case -1:
        return JoinSqls({VoucherUpdateSql(), StockRowsDeleteSql()});
    case 0:
        return WithStockRows(JoinSqls({VoucherUpdateSql(), StockRowsDeleteSql()}));
    default:
        return {};
    }
}

QString TStockRowsVoucher::StockRowsDeleteSql() {
    const QString where = Format(u"VIID=%0:s", {Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID())});
    QStringList sqls;
    for (const QString& table : StockTbNames()) sqls << TVelmSqlMaker::Build_DelSql(table, where);
    return JoinSqls(sqls);
}

QString TStockRowsVoucher::WithStockRows(const QString& VoucherSql) {
    const QString rows = StockRowsSql();
    return rows.isEmpty() ? VoucherSql : JoinSqls({VoucherSql, rows});
}

TWareIORec TStockRowsVoucher::StockRowHead() {
    TWareIORec head;
    head.VrDate = GetVrDate();
    head.Comments = GetComments();
    head.VIID = IID();
    head.VTypeIID = Class_VtypeIID();
    // A discount of 1 stands for the full price. TStockVoucherElement::StockRowsSql() starts from
    // this head and puts in its own ratio, with the storeroom, partner and catalog that are not
    // set here.
    head.VDiscount = Currency(1);
    head.VSN = GetSN();
    head.VSummyXML = Get_SummyXML();
    return head;
}

// With status -1 no stock rows were written, so the base SQL is enough. With 0 or 1 the rows must
// go in the same step, or the goods of a void voucher would still be in the stock tables. Another
// status gives an empty text.
QString TStockRowsVoucher::InvalidSql() {
    const int status = GetVrStatus();
    if (status == -1) return TKvPeriodVoucher::InvalidSql();
    if (status != 0 && status != 1) return {};
    return JoinSqls({TKvPeriodVoucher::InvalidSql(), StockRowsDeleteSql()});
}

QString TStockRowsVoucher::Get_SummyXML() {
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    doc->Node().AppendElement(SummyTag()).SetAttribute(u"EmployeeName"_qs, LineFields().EmployeeName);
    return doc->Xml();
}

// FWareCellset hands out the same list while the lines' XML is unchanged, so the page and the menu
// work on one object. WareToRowset() makes a new set at each call instead.
Ref<IInterface> TStockRowsVoucher::GetWareCellset() {
    const TLineFields f = LineFields();
    return FWareCellset.Get(KvBook().get(), static_cast<IVoucherElement*>(this), f.WareSetXML, WareKindIID(),
                            f.PeriodIID);
}

Ref<IInterface> TStockRowsVoucher::WareToRowset() {
    const Ref<IKvAccountBookElement> book = KvBook();
    return book ? book->NewWareRowset(LineFields().WareSetXML, WareKindIID()) : Ref<IInterface>();
}

QStringList TStockRowsVoucher::Init_EmployeeNames() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), Get_VrTabName(), u"EmployeeName"_qs);
}

// ---- TStockVoucherElement

TStockRowsVoucher::TLineFields TStockVoucherElement::LineFields() const {
    // Filled by position, so the order here must be that of the fields in TLineFields.
    const TStockVoucherFields f = Fields();
    return {f.PeriodIID, f.EmployeeName, f.WareSetXML, f.WareAmount};
}

// The base class decides first, and its reason stands. A settled voucher is refused next, since
// voiding it would leave a money voucher whose source is void; CancelSettle() clears Settled and
// so lifts this refusal.
bool TStockVoucherElement::Check_Invalid(QString& Reason) {
    if (!TKvPeriodVoucher::Check_Invalid(Reason)) return false;
    if (Fields().Settled.IsZero()) return true;
    Reason = u"该单据已经现结,建议先弃结"_qs;
    return false;
}

// One head is passed and the other is null, so the rows go in one direction, chosen by the kind.
// They carry the voucher's ratio and catalog, which is why AbjustPrice() and AbjustCatalog()
// update them too.
QString TStockVoucherElement::StockRowsSql(bool SkipLostWares) {
    const TStockVoucherFields f = Fields();
    const TStockVoucherKind& kind = Kind();
    TWareIORec head = StockRowHead();
    head.StoreRoomIID = f.StoreRoomIID;
    head.OrganIID = f.OrganIID;
    head.OrganType = kind.OrganType;
    head.CatalogIID = f.CatalogIID;
    head.VDiscount = DisCountAsCurrency(Get_DisCount());
    head.VHref = Href();
    const QStringList rows = StockRowSqls(KvBook().get(), Get_SqlDataConn().get(), f.WareSetXML,
                                          kind.StockIn ? &head : nullptr, kind.StockIn ? nullptr : &head,
                                          SkipLostWares);
    return rows.isEmpty() ? QString() : JoinSqls(rows);
}

float TStockVoucherElement::Get_DisCount() {
    const TStockVoucherFields f = Fields();
    return VoucherDisCount(f.WareAmount, f.WareAmountbeforeDiscount);
}

QString TStockVoucherElement::Get_DisCountText() {
    const TStockVoucherFields f = Fields();
    return VoucherDisCountText(f.WareAmount, f.WareAmountbeforeDiscount);
}

Ref<IStoreRoomElement> TStockVoucherElement::StoreRoomElement() {
    return CachedElement(FStoreRoom, Fields().StoreRoomIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetStoreRoomElement(IID) : Ref<IStoreRoomElement>();
    });
}

// Finds the money voucher by the VSourceIID that CashSettle() stored in it. Null means that no row
// matched or that no element could be had for it; CancelSettle() refuses in either case.
Ref<IInterface> TStockVoucherElement::Query_CashSettleVoucher() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString where = TVelmSqlMaker::buildAndWherSql(
        {Format(u"VSourceIID=%s", {conn->Get_SqlMaker()->GUIDToSql(IID())}), TVrSqlMaker::SubWhere_NormalStatusVr()});
    const TGUID money =
        TSqlVar{conn, TVelmSqlMaker::SelectValueSql(u"IID"_qs, QString::fromUtf16(Kind().MoneyTbName), where)}
            .Query_GUIDValue();
    if (money == GUID_NULL) return {};
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book ? book->GetVoucherElement(Kind().MoneyVTypeIID, money) : Ref<IInterface>();
}

// Fills the page text of the kind with the voucher's figures. Without the list of lines, as when
// there is no book, that part stays empty and just the replies are returned.
QString TStockVoucherElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(QString::fromUtf16(Kind().PageName)) : QString();
    const Ref<IInterface> set = GetWareCellset();
    QString text;
    if (set) {
        const TStockVoucherFields f = Fields();
        const Currency amount = f.WareAmount, before = f.WareAmountbeforeDiscount;
        const QString amountText = before != amount
                                       ? Format(u"%s->%s", {CurrToTextWan(before), CurrToTextWan(amount)})
                                       : CurrToTextWan(amount);
        QString settleText;
        // A settled voucher shows the settled amount; an unsettled one with an amount gets the
        // button if OffersCashSettle() allows it; otherwise the place stays empty. The name
        // cashsettle must remain the one GetAttrbute() compares with, or the button would lead to
        // no action.
        if (!f.Settled.IsZero())
            settleText = Format(u"现结%s", {CurrToTextWan(f.Settled)});
        else if (!amount.IsZero() && OffersCashSettle())
            settleText = TVelmHtmlMaker::BtnHtml(u"现结"_qs, u"cashsettle"_qs);
        // The lines' table: the list's own, else the shared cellset output over it.
        QString lineHtml;
        if (const Ref<IHtmlAble> own = Supports<IHtmlAble>(set))
            own->HtmlValue(nullptr, lineHtml);
        else
            TCellsetOP(set.get()).HtmlValue(nullptr, lineHtml);
        if (ShowsTotalLine())
            lineHtml += Format(u"总金额%0:s =%1:f * 配件款(%2:s)",
                               {CurrToStr(amount), double(Get_DisCount()), CurrToStr(before)});
        const Ref<IHrefElement> roomLink = Supports<IHrefElement>(StoreRoomElement());
        // The page text gets its values by position, from 0 for the number to 9 for the lines'
        // table, so their order must not change without the page. Number, comments and employee
        // are escaped because they are plain text placed in HTML.
        text = Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                             GetComments().toHtmlEscaped(), GetFootHtml(), OrganHrefText(),
                             roomLink ? roomLink->Get_HrefText() : QString(), InOutCatalogName(f.CatalogIID),
                             f.EmployeeName.toHtmlEscaped(), Format(u"%s %s", {amountText, settleText}), lineHtml});
    }
    return text + GetVReplyHtml();
}

int TStockVoucherElement::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(QString::fromUtf16(Kind().NavText));
    const Ref<TStockVoucherElement> self(this);
    bar.AddLinkIf(MakeLink(u"现结"_qs, [self] { return self->Query_CashSettleVoucher(); }),
                  !Fields().Settled.IsZero() && KvBookKind(Kind().MoneyVTypeIID));
    return bar.BuildTo(Navlinks);
}

// ---- TStockVoucherManager

int TStockVoucherManager::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(NavText());
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const TGUID lines = LinesManagerIID();
    // Offered once the library of the lines' manager registered it with the book.
    bar.AddLinkIf(MakeLink(u"配件清单"_qs, [book, lines]() -> Ref<IInterface> {
                      return book ? book->QuerySyntaxObject(lines.ToString()) : Ref<IInterface>();
                  }),
                  KvBookKind(lines) != nullptr);
    return bar.BuildTo(Navlinks);
}

HRESULT TStockVoucherManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    if (!Get_VoucherConvert()) return S_OK;
    const TStockManagerLists& iids = ListIIDs();
    auto add = [List](const Ref<IInterface>& Item) {
        if (Item) List->Add(Item);
    };
    add(VrCollectionBuilder(iids.Drafts).CreateDraft(false));
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>();
    // A book with a current period is listed by periods: vouchers without one, then up to three
    // periods counted back from the current one. If that is May, the lists are May, April and
    // March; the loop ends earlier when there is no prior period. Without a current period,
    // calendar ranges take their place.
    if (period) {
        add(VrCollectionBuilder(iids.NoPeriod).CreateNoPeriodCollection(false));
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            add(CreateVr_Collection_WhatPeriod(period.get()));
    } else {
        add(CreateVr_Collection_ThisWeek(iids.ThisWeek));
        add(CreateVr_Collection_ThisMonth(iids.ThisMonth));
        add(CreateVr_Collection_PriorMonth(iids.PriorMonth));
    }
    add(CreateVr_Collection_ThisYear(iids.ThisYear));
    add(VrCollectionBuilder(iids.ThisYear).CreateQueryDateRangeView(false));
    add(CreateVr_Collection_AllRow(iids.All));
    return S_OK;
}

// ---- TDateVoucherManager

HRESULT TDateVoucherManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    // Without a converter the list stays empty, which is not an error. Otherwise it is filled by
    // calendar ranges, without drafts or periods, in the order given below.
    if (!Get_VoucherConvert()) return S_OK;
    for (const Ref<IInterface>& item :
         {CreateVr_Collection_ThisWeek(DateVrThisWeekIID), CreateVr_Collection_ThisMonth(DateVrThisMonthIID),
          CreateVr_Collection_PriorMonth(DateVrPriorMonthIID), CreateVr_Collection_ThisYear(DateVrThisYearIID),
          CreateVr_Collection_DateRange(), CreateVr_Collection_AllRow(DateVrAllIID)})
        if (item) List->Add(item);
    return S_OK;
}

} // namespace kv
