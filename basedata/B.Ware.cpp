// The ware element, its list row, the ware folders, their convert and the ware manager.
#include "basedata/B.Ware.h"

#include "basedata/B.Ware.EditContext.h"
#include "basedata/uFmWareAbjustStockPos.h"
#include "basedata/uFmWareInventory.h"
#include "basedata/uFrmWareAbjustStockPostion.h"
#include "basedata/uFrmWareInventory.h"

#include "accountbook/DataConn.Dbx.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/uBaseClass.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.XMLWriter.h"
#include "Core.UI/Mneyedit.h"
#include "accountbook/Velm.Power.h"
#include "core/UIService.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "elements/Sql.ElementCommand.h"
#include "product/B.Ware.NoticeList.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.IOSql.Builder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace kv {

namespace {

// The cycle of the best stock, in months, and the length of a month in days.
constexpr int StockCycle = 3;
// The mean month of a year of 365.25 days: 365.25 / 12.
constexpr double DaysPerMonth = 30.4375;

// Whole months from A to B, truncated.
int WholeMonths(TDateTime A, TDateTime B) {
    // The cast cuts towards zero: 59 days make 1 month and 61 days make 2. A zero date as A gives
    // a very large number of months, which Query_StockStatus meets for a ware without receipts.
    return int((B.Value - A.Value) / DaysPerMonth);
}

} // namespace

// The rights are wrapped afresh from the book's authority interface on each call, so callers hold
// a TKvPower only for the length of one method.
TKvPower KvPowerOf(ISqlAccountBookElement* Book) {
    return TKvPower{Supports<IAuthorityAccountBook>(Book)};
}

// Serves the ware columns shared by page rows; the order of the cases is the column order their
// captions use. Ware must not be null. The folder path comes from another interface and is empty
// for a ware that does not offer it.
QString WarePageText(IWareElement* Ware, int Index) {
    switch (Index) {
    case 0: return Ware->Get_SerialCode();
    case 1: return Ware->Get_FactorySN();
    case 2: return Ware->Get_WareName();
    case 3: return Ware->Get_OtherDeploy();
    case 4: return Ware->Get_Manufacturer_Name();
    case 5: return Ware->Get_ApplyFor();
    case 6: {
        const Ref<IInFolderElement> folder = Supports<IInFolderElement>(Ware);
        return folder ? folder->Get_FullPath() : QString();
    }
    default: return {};
    }
}

// Answers for ITextAble here and leaves every other interface to the grid view, so that a page can
// be asked for its text.
HRESULT TWareTextPage::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == ITextAble::InterfaceIID) {
        Out = Ref<IInterface>(static_cast<ITextAble*>(this));
        return S_OK;
    }
    return TDBListItemGridView::QueryInterface(IID, Out);
}

// Reads the rows through GetElements and skips those that are not ITextAble, so the result may be
// shorter than the list. A missing list gives an empty result.
QStringList TWareTextPage::RowTexts(IProgressTaskCallback* Callback) {
    QStringList texts;
    const Ref<IInterfaceList> rows = GetElements();
    for (int i = 0; rows && i < rows->Count(); ++i)
        if (const Ref<ITextAble> row = Supports<ITextAble>(rows->Get(i))) {
            QString text;
            row->TextValue(Callback, text);
            texts << text;
        }
    return texts;
}

QString WareStockStatusText(int Status) {
    // The position is the status number, so the order must match the wss constants that
    // Query_StockStatus returns. A new status needs a text here and a higher upper bound below.
    static const char16_t* const Texts[] = {u"库存正常", u"库存良好", u"库存偏高", u"库存极高", u"库存偏低",
                                            u"库存极低", u"新品",     u"滞销",     u"呆货"};
    if (Status < 0 || Status > 8) return u"未知"_qs;
    return QString::fromUtf16(Texts[Status]);
}

// ---- TWareElement

HRESULT TWareElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    return TOvPathBaseElement::QueryInterface(IID, Out);
}

Ref<IObjEditContext> TWareElement::Class_EditContext() {
    return MakeRef<TWareEditContext>();
}

Ref<IObjAppendContext> TWareElement::Class_AppendContext() {
    return MakeRef<TWareAppendContext>();
}

void TWareElement::Clear() {
    TOvPathBaseElement::Clear();
    Detail.Clear();
    // The remembered stock text belongs to the old content and must go with it, or a refilled
    // element would show the stock of before.
    FStorckNumDesc.reset();
}

void TWareElement::Set_Value(int Index, const Variant& Value) {
    // A null leaves the field as it was, so an element that is filled again needs Clear first, or
    // old values remain.
    if (Value.IsNull()) return;
    if (SetPremValue(Index, Value)) return;
    // The columns of the base class come first; what SetPremValue does not take is counted from
    // the end of those. Index PathBaseElementPremColumnCount is thus column 0 of Detail.
    Detail.SetValue(Index - PathBaseElementPremColumnCount, Value);
}

// Copies the fields with the connection into a buffer that knows the statements. InsertSql,
// UpdateSql and the code check all work on such a copy, so they never alter the element.
void TWareElement::AssignTo(TWareBuff& Buff) {
    Buff.DataConn = Get_SqlDataConn();
    Buff.PremDetail = PremDetail;
    Buff.Detail = Detail;
}

QString TWareElement::Get_HrefText() {
    return THrefHtmlMaker{Hint(), Href(), Detail.SerialCode}.LinkHtml();
}

QString TWareElement::InsertSql() {
    TWareBuff buff;
    AssignTo(buff);
    return buff.InsertSql();
}

QString TWareElement::UpdateSql() {
    TWareBuff buff;
    AssignTo(buff);
    return buff.UpdateSql();
}

// A ware counts as referenced as soon as one movement row names it.
bool TWareElement::QueryIsReferenced() {
    return TSqlVar{Get_SqlDataConn(), TVelmSqlMaker::SelectCntSql(u"RWareIODetail"_qs,
                                                                   TVelmSqlMaker::WhereSql(u"WareIID"_qs, G(IID())))}
               .Query_IntValue() > 0;
}

bool TWareElement::IsSerialCodeExsist(const QString& SCode) {
    TWareBuff buff;
    AssignTo(buff);
    return buff.SerialCodeUsed(SCode);
}

QString TWareElement::GetHintText() {
    TTextBuilder text;
    text.Create();
    text.AddValueLine(u"编号"_qs, Detail.SerialCode);
    text.AddValueLine(u"原厂编号"_qs, Detail.FactorySN);
    text.AddValueLine(u"名称"_qs, Detail.WareName);
    text.AddValueLine(u"规格型号"_qs, Detail.OtherDeploy);
    text.AddValueLine(u"适用车型"_qs, Detail.ApplyFor);
    return text.ToString();
}

QString TWareElement::GetFilterText() {
    return JoinNonBlankLines({Detail.WareName, Detail.SerialCode, Detail.FactorySN, Detail.Manufacturer_Name,
                              Detail.OtherDeploy, Detail.ApplyFor});
}

// Positions live in one text on the ware, one tag per store room, with the room's GUID as the tag
// name.
QString TWareElement::Get_StockPostion(const TGUID& StockIID) {
    return GetTagValue(StockIID.ToString(), Detail.StockPostionXml).ToString();
}

// Changes the text in memory only; WriteStockPostionToDB stores it.
void TWareElement::Set_StockPostion(const TGUID& StockIID, const QString& Postion) {
    SetTagValue(StockIID.ToString(), Detail.StockPostionXml, Postion);
}

// ---- Queries

QString TWareElement::G(const TGUID& Value) {
    // The connection's own SQL maker writes the literal, because the form of a GUID depends on the
    // database. Use it for each GUID put into a statement here.
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(Value);
}

// Default is what the caller wants when the query has no value: zero for quantities, and the
// ware's own price for prices.
Currency TWareElement::MoneyValue(const QString& SqlStr, Currency Default) {
    return TSqlVar{Get_SqlDataConn(), SqlStr}.Query_MoneyValue(Default);
}

TDateTime TWareElement::DateValue(const QString& SqlStr) {
    return TSqlVar{Get_SqlDataConn(), SqlStr}.Query_DateTimeValue(TDateTime());
}

// Builds the query for one value of this ware. Each pair in More adds a further column that must
// equal a GUID. Field and Table go in as they are, so pass fixed names or expressions only.
QString TWareElement::WareValueSql(const QString& Field, const QString& Table,
                                   const QList<std::pair<QString, TGUID>>& More) {
    const QString ware = TVelmSqlMaker::WhereSql(u"WareIID"_qs, G(IID()));
    if (More.isEmpty()) return TVelmSqlMaker::SelectValueSql(Field, Table, ware);
    QStringList wheres{ware};
    for (const auto& [column, value] : More)
        wheres << TVelmSqlMaker::WhereSql(column, G(value));
    return TVelmSqlMaker::SelectValueSql(Field, Table, wheres);
}

QString TWareElement::Between(const TBetweenAnd& Range) {
    return Get_SqlDataConn()->Get_SqlMaker()->BetweenSql(u"VrDate"_qs, Range);
}

// A negative stock puts the ware on the notice list and is still returned unchanged. Reading the
// current stock therefore has a side effect; the period quantities do not pass through here.
Currency TWareElement::CheckedStock(Currency Stock) {
    if (Stock < Currency()) TNoticeList::Add(Ref<IInterface>(static_cast<IWareElement*>(this)));
    return Stock;
}

HRESULT TWareElement::DoOnStockChange() {
    // Drops only the remembered text. The stock itself is queried on each request and needs no
    // reset.
    FStorckNumDesc.reset();
    return S_OK;
}

TDateTime TWareElement::Query_LastInTime() {
    return DateValue(Format(u"Select max(VrDate) From RWareIn Where WareIID=%0:s;", {G(IID())}));
}

TDateTime TWareElement::Query_LastInTime(const TGUID& StoreRoomIID) {
    return DateValue(Format(u"Select max(VrDate) From RWareIn Where WareIID=%0:s and StoreRoomIID=%1:s;",
                            {G(IID()), G(StoreRoomIID)}));
}

TDateTime TWareElement::Query_FirstInTime(const TGUID& StoreRoomIID) {
    return DateValue(Format(u"Select min(VrDate) From RWareIn Where WareIID=%0:s and StoreRoomIID=%1:s;",
                            {G(IID()), G(StoreRoomIID)}));
}

TDateTime TWareElement::Query_FirstOutTime(const TGUID& StoreRoomIID) {
    return DateValue(Format(u"Select min(VrDate) From RWareOut Where WareIID=%0:s and StoreRoomIID=%1:s;",
                            {G(IID()), G(StoreRoomIID)}));
}

Currency TWareElement::Query_InWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) {
    // A sum over no rows is null in SQL, so a range without receipts comes back as the zero
    // default.
    return MoneyValue(Format(u"select Sum(Amount) From RWareIn where WareIID=%0:s and StoreRoomIID=%1:s and %2:s;",
                             {G(IID()), G(StoreRoomIID), Between(Range)}),
                      Currency());
}

Currency TWareElement::Query_OutWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) {
    return MoneyValue(Format(u"select Sum(Amount) From RWareOut where WareIID=%0:s and StoreRoomIID=%1:s and %2:s;",
                             {G(IID()), G(StoreRoomIID), Between(Range)}),
                      Currency());
}

Currency TWareElement::Query_InWareNum(const TBetweenAnd& Range) {
    return MoneyValue(
        Format(u"select Sum(Amount) From RWareIn where WareIID=%0:s and %1:s;", {G(IID()), Between(Range)}),
        Currency());
}

Currency TWareElement::Query_OutWareNum(const TBetweenAnd& Range) {
    return MoneyValue(
        Format(u"select Sum(Amount) From RWareOut where WareIID=%0:s and %1:s;", {G(IID()), Between(Range)}),
        Currency());
}

Currency TWareElement::Query_StoreNumber() {
    return CheckedStock(MoneyValue(WareValueSql(u"Amount"_qs, u"R_WareStorageByAll"_qs), Currency()));
}

Currency TWareElement::Query_StoreNumber(const TGUID& StoreRoomIID) {
    return CheckedStock(MoneyValue(
        WareValueSql(u"Amount"_qs, u"R_WareStorageByStoreRoom"_qs, {{u"StoreRoomIID"_qs, StoreRoomIID}}), Currency()));
}

// The quantity recorded when the period was closed, so later movements do not change it. A ware
// without a row in that period gives zero.
Currency TWareElement::Query_periodStoreNumber(const TGUID& PeriodIID) {
    return MoneyValue(WareValueSql(u"[Number]"_qs, u"P_PeriodPrice"_qs, {{u"PeriodIID"_qs, PeriodIID}}), Currency());
}

Currency TWareElement::Query_periodStoreNumber(const TGUID& PeriodIID, const TGUID& StoreRoomIID) {
    return MoneyValue(WareValueSql(u"[Number]"_qs, u"P_PeriodWareStorage"_qs,
                                   {{u"PeriodIID"_qs, PeriodIID}, {u"StoreRoomIID"_qs, StoreRoomIID}}),
                      Currency());
}

// The best stock is what one cycle of three months uses up in this room, taken from the issues of
// the last three months. It is zero for a ware never issued from the room, and Query_StockStatus
// then judges by age instead.
Currency TWareElement::Query_PerfectStoreNumber(const TGUID& StoreRoomIID) {
    const TDateTime first = Query_FirstOutTime(StoreRoomIID);
    if (first.Value == 0) return {};
    const TDateTime today = Get_AccountBook()->Get_OpDate();
    // The range runs to the end of the operating day, so that the issues of today count.
    const TBetweenAnd cycle{IncMonth(today, -StockCycle), RangeEndOfTheDay(today)};
    const Currency issued = Query_OutWareNum(cycle, StoreRoomIID);
    double best = issued.ToDouble();
    // When the first issue lies inside the cycle, the issues cover less than three months and are
    // scaled up. With 10 issued since a first issue 65 days ago, 2 whole months have passed and
    // the result is 3 / 2 * 10 = 15. At least one month is assumed, which keeps the divisor from
    // being zero.
    if (first.Value >= cycle.From.Value) best = double(StockCycle) / std::max(1, WholeMonths(first, today)) * best;
    // Rounded down to whole pieces, so a demand below one piece counts as none.
    return Currency::FromInt64(int64_t(std::floor(best)));
}

int TWareElement::Query_StockStatus(const TGUID& StoreRoomIID) {
    const Currency best = Query_PerfectStoreNumber(StoreRoomIID);
    const Currency stock = Query_StoreNumber(StoreRoomIID);
    // The bands are shares of the best stock. For a best stock of 10, below 3 is very low, from 3
    // to below 8 low, from 16 to 26 high and above 26 very high. What remains, from 8 to below 16,
    // is good.
    if (!best.IsZero()) {
        const double b = best.ToDouble(), q = stock.ToDouble();
        if (q < 0.3 * b) return wssVeryLow;
        if (q < 0.8 * b) return wssLow;
        if (q >= 1.6 * b && q <= 2.6 * b) return wssHigh;
        if (q > 2.6 * b) return wssVeryHigh;
        return wssGood;
    }
    // Without demand, less than one piece is normal, as there is nothing to sell off; a negative
    // stock is reported as low.
    if (stock < Currency(1)) return stock < Currency() ? wssLow : wssNormal;
    // A ware in stock that nobody takes: by how long ago it was last received, and whether
    // it came into this room only recently. One piece left is allowed twice as long.
    const int factor = stock == Currency(1) ? 2 : 1;
    const TDateTime now = Now();
    // The last receipt is looked up over all rooms, whereas the first receipt below is that of
    // this room alone.
    const int sinceLastIn = WholeMonths(Query_LastInTime(), now);
    // Dead from 12 months since the last receipt and slow from 6; for a single piece from 24 and
    // 12. The longer limit must be tested first, since it also meets the shorter one.
    if (sinceLastIn >= 4 * factor * StockCycle) return wssDead;
    if (sinceLastIn >= 2 * factor * StockCycle) return wssSlow;
    // Two pieces last received 2 months ago, with a first receipt in this room 5 months ago, are
    // slow because 5 is not below 3. A single piece would still be new, as its limit is 6.
    return WholeMonths(Query_FirstInTime(StoreRoomIID), now) < factor * StockCycle ? wssNew : wssSlow;
}

Currency TWareElement::Query_ForCastOutPerMonth() {
    // One value per closed period of this ware, the newest first and at most 12: the quantity that
    // RWareOut_Byout holds for that period.
    const QList<Currency> issues =
        TSqlVar{Get_SqlDataConn(),
                Format(u"select top 12 (select sum(Amount) From RWareOut_Byout where WareIID=%0:s and "
                       u"VPeriodIID=[p_PeriodPrice].[PeriodIID]) as PeriodOut From p_PeriodPrice where WareIID=%0:s "
                       u"order by EstablishTime desc",
                       {G(IID())})}
            .Query_ArryMoneyValue();
    const int n = int(issues.size());
    if (n == 0) return {};
    Currency sum;
    for (int i = 0; i < n; ++i)
        sum += issues[i] * int64_t(n - i);
    // A weighted mean in which the newest period weighs n and the oldest 1. The weights add up to
    // n(n+1)/2, hence the factor 2. Issues of 12, 6 and 3 give 2 * (36 + 12 + 3) / (3 * 4) = 8.5.
    return Currency::FromDouble(2.0 * sum.ToDouble() / (double(n) * (n + 1)));
}

Currency TWareElement::Query_InLastPrice(const TGUID& ProviderIID) {
    return MoneyValue(WareValueSql(u"last(PerPrice)"_qs, u"RWareIn"_qs, {{u"OrganIID"_qs, ProviderIID}}),
                      Detail.InPrice);
}

Currency TWareElement::Query_InLastPrice() {
    return MoneyValue(WareValueSql(u"last(PerPrice)"_qs, u"RWareIn"_qs), Detail.InPrice);
}

Currency TWareElement::Query_InMaxPrice() {
    return MoneyValue(WareValueSql(u"Max(PerPrice)"_qs, u"RWareIn"_qs), Detail.InPrice);
}

Currency TWareElement::Query_InMinPrice() {
    return MoneyValue(WareValueSql(u"Min(PerPrice)"_qs, u"RWareIn"_qs), Detail.InPrice);
}

// The moving cost: the stock of the last closed period at its cost, merged with the value of what
// came in since. Issues do not enter, since they leave at the cost and so do not move it.
Currency TWareElement::Query_MoveInperPrice() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    // Reads a missing column or a null as zero, so that a sum over no receipts and a ware never
    // closed need no branch of their own.
    auto money = [](const QList<Variant>& Values, int Index) {
        return Index < Values.size() && !Values[Index].IsNull() ? Values[Index].ToCurrency() : Currency();
    };
    QList<Variant> closing;
    const bool closed = conn->ExecuteColArrySql(
        Format(u"Select top 1 PeriodPrice,Number From P_PeriodPrice where WareIID=%0:s order by EstablishTime Desc;",
               {G(IID())}),
        closing);
    const Currency price = closed ? money(closing, 0) : Currency();
    const Currency number = closed ? money(closing, 1) : Currency();
    QList<Variant> received;
    if (!conn->ExecuteColArrySql(
            Format(u"Select sum(Amount),sum(Amount*PerPrice) From RWareIn_ByIn_NoPeriod where WareIID=%0:s ;",
                   {G(IID())}),
            received))
        received.clear();
    const Currency quantity = money(received, 0), value = money(received, 1);
    // A closing stock of 10 at 5 and 10 received since for 70 in all give (50 + 70) / 20 = 6. For
    // a ware never closed the first part is zero, and the result is the mean price of its
    // receipts.
    if (!(number + quantity).IsZero())
        return Currency::FromDouble((number * price + value).ToDouble() / (number + quantity).ToDouble());
    // Reached only when the quantities cancel out, such as a closing stock of -5 with 5 received.
    // The mean price of the receipts then stands in for a division by zero.
    if (quantity > Currency()) return Currency::FromDouble(value / quantity);
    // With nothing received either, the last closed cost stays valid; a ware never closed falls
    // back to its own purchase price.
    return closed ? price : Detail.InPrice;
}

Currency TWareElement::Query_PeriodPrice(const TGUID& VPeriodIID) {
    // The null GUID asks for the present cost, not for that of a closed period.
    if (VPeriodIID == GUID_NULL) return Query_MoveInperPrice();
    return MoneyValue(WareValueSql(u"PeriodPrice"_qs, u"P_PeriodPrice"_qs, {{u"PeriodIID"_qs, VPeriodIID}}),
                      Detail.InPrice);
}

// The sale prices read the rows of sales only: a move, a gift or a repair issue is no sale.
Currency TWareElement::Query_OutperPrice() {
    return MoneyValue(
        Format(u"Select sum(PerPrice*Amount)/sum(Amount) From RWareOut_BySale Where WareIID=%0:s;", {G(IID())}),
        Detail.OutPrice);
}

Currency TWareElement::Query_OutMaxPrice() {
    return MoneyValue(Format(u"Select Max(PerPrice) From RWareOut_BySale Where WareIID=%0:s;", {G(IID())}), Detail.OutPrice);
}

Currency TWareElement::Query_OutMinPrice() {
    return MoneyValue(Format(u"Select min(PerPrice) From RWareOut_BySale Where WareIID=%0:s;", {G(IID())}), Detail.OutPrice);
}

Currency TWareElement::Query_OutLastPrice() {
    return MoneyValue(
        Format(u"Select top 1 PerPrice From RWareOut_BySale Where WareIID=%0:s order by EstablishTime Desc;", {G(IID())}),
        Detail.OutPrice);
}

Currency TWareElement::Query_OutLastPrice(const TGUID& CustID) {
    return MoneyValue(Format(u"Select top 1 PerPrice From RWareOut_BySale Where WareIID=%0:s and OrganIID=%1:s order by "
                             u"EstablishTime Desc;",
                             {G(IID()), G(CustID)}),
                      Detail.OutPrice);
}

// The customer's price style picks the base price and the price rate is applied as a percentage.
// An unknown customer, or a book without this interface, gets the ware's own sale price as it
// stands.
Currency TWareElement::Query_QuotationPrice(const TGUID& CustID) {
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    const Ref<ICustElement> cust = book ? book->GetCustElement(CustID) : Ref<ICustElement>();
    if (!cust) return Detail.OutPrice;
    Currency base;
    int rate = cust->Get_PriceRate();
    switch (cust->Get_PriceStyle()) {
    case 1: base = Detail.OutPrice; break;
    case 2: base = Query_MoveInperPrice(); break;
    case 3: base = Detail.AgentPrice; break;
    default: // the last sale price to the customer, as it stands
        base = Query_OutLastPrice(CustID);
        // The rate is set to 100 so that the shared rounding below leaves the discount out.
        rate = 100;
        break;
    }
    // base x rate / 100, rounded half to even to cents.
    const double cents = std::nearbyint(double(base.Raw()) * rate / double(Currency::Scale));
    return Currency::FromRaw(int64_t(cents) * 100);
}

// ---- Stock count and positions

HRESULT TWareElement::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const HRESULT result = TOvPathBaseElement::InitContextMenu(Items, UIGUID);
    // The menu actions hold a counted reference, so the ware stays alive while one of them can
    // still be triggered.
    const Ref<TWareElement> self(this);
    Items.append(NewSeparatorItem());
    Items.append(TMenuMaker{u"设置仓位(&L)"_qs, [self](QObject*) { self->AbjusetStockPostion(); }}.Build());
    Items.append(TMenuMaker{u"调整库存数量(&A)"_qs, [self](QObject*) { self->Inventory(); }}.Build());
    return result;
}

// Returns in InvNumber the difference to book so that the stock becomes NewStoreNumber: with 15 on
// the books and 12 counted it is -3. Check the result before using InvNumber, because it is
// already set when a query fails.
HRESULT TWareElement::Query_InventoryNumber(const TGUID& StoreRoomIID, Currency& InvNumber, Currency NewStoreNumber) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    InvNumber = NewStoreNumber;
    Variant count;
    HRESULT result = conn->ExecuteValueSql(
        Format(u"Select Count(1) From R_WareStorageByStoreRoom Where WareIID=%0:s and StoreRoomIID=%1:s;",
               {G(IID()), G(StoreRoomIID)}),
        count);
    if (result < 0) return result;
    // A room that has no stock row for this ware yet starts from nothing, so the whole counted
    // number is the difference.
    if (count.IsNull() || count.ToInt() <= 0) return S_OK;
    Variant difference;
    result = conn->ExecuteValueSql(
        Format(u"Select %2:s-Amount From R_WareStorageByStoreRoom Where WareIID=%0:s and StoreRoomIID=%1:s;",
               {G(IID()), G(StoreRoomIID), CurrToStr(NewStoreNumber)}),
        difference);
    if (result < 0) return result;
    if (!difference.IsNull()) InvNumber = difference.ToCurrency();
    return S_OK;
}

// Builds the statement that books the difference but does not run it. An empty SqlStr together
// with S_OK means that count and books agree.
HRESULT TWareElement::InventorySql(const TGUID& StoreRoomIID, QString& SqlStr, Currency StoreNumber) {
    SqlStr.clear();
    Currency quantity;
    const HRESULT result = Query_InventoryNumber(StoreRoomIID, quantity, StoreNumber);
    if (result != S_OK || quantity.IsZero()) return result;
    const Ref<IAccountElement> user = Get_ActiveAccountElement();
    TIOSqlBuilder builder;
    builder.DataConn = Get_SqlDataConn();
    TWareIORec& rec = builder.IORec;
    rec.WareIID = IID();
    rec.Frequency = PremDetail.Frequency;
    // The quantity is signed: a shortage is booked as a receipt of a negative amount, so there is
    // no separate statement for losses.
    rec.Amount = quantity;
    // The difference is valued at the moving cost of this moment.
    rec.PerPrice = Query_MoveInperPrice();
    rec.StoreRoomIID = StoreRoomIID;
    rec.OrganType = 2;
    // No voucher stands behind a stock count, so one fixed id fills catalogue, voucher and voucher
    // type.
    rec.CatalogIID = rec.VIID = rec.VTypeIID = CatalogStockCountIID;
    rec.VrDate = Get_AccountBook()->Get_OpDate();
    rec.Comments = user ? user->Get_NikeName() : QString();
    rec.VDiscount = Currency(1);
    SqlStr = builder.InsertRWareInSql();
    return S_OK;
}

HRESULT TWareElement::Inventory() {
    // The right is tested before the dialog opens, so a user without it cannot enter a count that
    // would be refused afterwards.
    if (!KvPowerOf(Get_AccountBook().get()).CanAdjustStock()) {
        const Ref<IAccountElement> user = Get_ActiveAccountElement();
        TMsgBox{QCoreApplication::applicationName(),
                NoRightMessage(user ? user->Get_NikeName() : QString(), u"调整库存数量(盘盈亏)"_qs)}
            .Info();
        return 1;
    }
    // The result 1 stands for nothing done: no right, no store rooms, a cancelled dialog or no
    // difference to book.
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return 1;
    TFmWareInventory dialog;
    dialog.ReadFrom(this, rooms);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
    QStringList statements;
    for (TFrmWareInventory* frame : dialog.Frames()) {
        // Rooms the user left untouched are skipped, so their stock is neither compared nor
        // booked.
        if (!frame->IsAbjusted()) continue;
        QString sql;
        const HRESULT code = InventorySql(frame->StoreRoomIID, sql, frame->ENewStoreNum->Value());
        if (code < 0) {
            // Booking the other rooms would leave this one uncounted while the user believes
            // the count done: nothing is written.
            TMsgBox{u"调整库存数量"_qs, Format(u"读取库房 %s 的库存失败,盘点未保存。", {frame->LStoreRoom->text()})}
                .Error();
            DoOnStockChange();
            return code;
        }
        if (!sql.isEmpty()) statements.prepend(sql);
    }
    HRESULT result = 1;
    // All rooms go to the database as one joined batch and not one by one.
    if (!statements.isEmpty()) result = Get_SqlDataConn()->ExecuteBatchSql(Get_SqlDataConn()->Get_SqlMaker()->JoinSqls(statements));
    // Runs whatever the outcome, so that the next stock text is read from the database again.
    DoOnStockChange();
    return result;
}

// TElementCommand runs the update with the closures given here. They capture this, which is sound
// because the command is local and Run is called before it goes.
HRESULT TWareElement::WriteStockPostionToDB() {
    TElementCommand command;
    command.AbortCaption = u"设置仓位中断"_qs;
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = [this] {
        // Writes the position column alone, so changes made meanwhile to other fields of the row
        // are not overwritten.
        return Format(u"update EWare set StockPostionXml=%1:s where IID=%0:s;",
                      {G(IID()), Get_SqlDataConn()->Get_SqlMaker()->StrToSql(Detail.StockPostionXml)});
    };
    // The statement changes the ware's row by its IID: none changed means the ware went
    // meanwhile, and it is read again.
    command.Reread = [this] {
        Refresh();
        RefreshTeamsAndHtmlViews(Silk());
    };
    command.Caption = Caption();
    return command.Run();
}

HRESULT TWareElement::AbjusetStockPostion() {
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return 1;
    TFmWareAbjustStockPos dialog;
    dialog.ReadFrom(this, rooms);
    if (UIService().ExecDialog(dialog) != QDialog::Accepted) return 1;
    // All frames are copied into the one position text first; a single update then stores every
    // room.
    for (TFrmWareAbjustStockPostion* frame : dialog.Frames())
        Set_StockPostion(frame->StoreRoomIID, frame->EStockPostion->text());
    return WriteStockPostionToDB();
}

// ---- Texts over store rooms

QList<TWareElement::TStoreRoom> TWareElement::StoreRooms() {
    QList<TStoreRoom> rooms;
    const Ref<IInterface> list = Get_AccountBook()->QuerySyntaxObject(KvStoreRoomsIID.ToString());
    const Ref<ICollection> collection = Supports<ICollection>(list);
    if (!collection) return rooms;
    // The collection is brought up to date before its elements are taken. The result holds copies
    // of id and caption, so callers keep no room element alive.
    SynchronizeElement(list.get(), nullptr);
    const Ref<IInterfaceList> elements = collection->Get_Elements();
    for (int i = 0; elements && i < elements->Count(); ++i)
        if (const Ref<IElement> room = Supports<IElement>(elements->Get(i))) rooms.append({room->IID(), room->Caption()});
    return rooms;
}

// Short text for one cell. A single room shows the bare total; several show two characters of each
// caption with its stock, such as "主库:12,门店:30". Rooms at zero are left out, so the text is empty
// when nothing is in stock.
QString TWareElement::QueryStorckNumDesc() {
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return {};
    if (rooms.size() == 1) return CurrToStr(Query_StoreNumber());
    QStringList parts;
    for (const TStoreRoom& room : rooms) {
        const Currency stock = Query_StoreNumber(room.IID);
        if (!stock.IsZero()) parts << Format(u"%s:%2s", {room.Caption.left(2), CurrToStr(stock)});
    }
    return parts.join(u',');
}

// Kept because the text costs a stock query for each room and a list draws its cells often. Clear
// and DoOnStockChange drop it.
QString TWareElement::MemoStorckNumDesc() {
    if (!FStorckNumDesc) FStorckNumDesc = QueryStorckNumDesc();
    return *FStorckNumDesc;
}

// One line per room that has stock. Captions are filled with wide spaces and cut to four
// characters, so that the equal signs stand below each other.
QString TWareElement::QueryStorckNumListTxt() {
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return {};
    if (rooms.size() == 1) return Format(u"%s=%2s", {u"库存"_qs, CurrToStr(Query_StoreNumber())});
    QStringList lines;
    for (const TStoreRoom& room : rooms) {
        const Currency stock = Query_StoreNumber(room.IID);
        if (!stock.IsZero())
            lines << Format(u"%s=%2s", {(room.Caption + QString(4, QChar(0x3000))).left(4), CurrToStr(stock)});
    }
    // An explicit zero line tells a ware without stock from a book without store rooms, which
    // gives an empty text.
    if (lines.isEmpty()) return Format(u"%s=%2d", {u"库存*"_qs, 0});
    return lines.join(u"\r\n"_qs);
}

QString TWareElement::QueryStorckNumListHint() {
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return {};
    if (rooms.size() == 1) return Format(u"%s=%2s", {u"库存"_qs, CurrToStr(Query_StoreNumber())});
    TTextBuilder text;
    text.Create();
    for (const TStoreRoom& room : rooms) {
        const Currency stock = Query_StoreNumber(room.IID);
        if (!stock.IsZero()) text.AddAmountLine(FixedWidthText(room.Caption, 4), stock);
    }
    // Nothing was added when every room is at zero, so the hint says so instead of staying blank.
    if (text.ToString().isEmpty()) text.AddValueLine(u"库存"_qs, u"无"_qs);
    return text.ToString();
}

QString TWareElement::QueryStorckPostionDesc() {
    const QList<TStoreRoom> rooms = StoreRooms();
    if (rooms.isEmpty()) return {};
    if (rooms.size() == 1) return Get_StockPostion(rooms.first().IID);
    QStringList parts;
    for (const TStoreRoom& room : rooms) {
        const QString position = Get_StockPostion(room.IID);
        // With several rooms, positions of one or two characters are left out; with a single room
        // the position is shown whatever its length.
        if (position.size() > 2) parts << Format(u"%s:%s", {room.Caption.left(2), position});
    }
    return parts.join(u',');
}

// Each line has its own right, so the hint may hold any part of the prices or be empty.
QString TWareElement::QueryPriceHint() {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    TTextBuilder text;
    text.Create();
    if (power.CanViewWholesalePrice()) text.AddAmountLine(u"零售价  "_qs, Detail.OutPrice);
    if (power.CanViewRealSalePrice()) text.AddAmountLine(u"批发价  "_qs, Detail.AgentPrice);
    if (power.CanViewRealInPrice()) text.AddAmountLine(u"参考进价"_qs, Detail.InPrice);
    return text.ToString();
}

QString TWareElement::Content() {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    QString prices;
    if (power.CanViewWholesalePrice()) prices += Format(u"零售价:%s", {CurrToWanStr(Detail.OutPrice)});
    if (power.CanViewRealSalePrice()) prices += Format(u"批发价:%s", {CurrToWanStr(Detail.AgentPrice)});
    if (power.CanViewRealInPrice()) prices += Format(u"参考进价:%s", {CurrToWanStr(Detail.InPrice)});
    // A page whose maker is still empty shows its caption as plain text.
    const TWarePageMakers& pages = WarePageMakers();
    auto link = [](const QString& Caption, const QString& Func, const TWarePageMakers::TMaker& Maker) {
        return Maker ? TVelmHtmlMaker::LinkHtml(Caption, Func) : Caption;
    };
    // The function names in these links come back to GetAttrbute, which picks the page by them.
    // Rename them in both places.
    const QString links = u" "_qs + link(u"往来明细"_qs, u"C_A"_qs, pages.InOutDetail) + u" "_qs +
                          link(u"价格参考"_qs, u"PRICEGUIDE"_qs, pages.PriceGuide) + u" "_qs +
                          link(u"库存分布"_qs, u"Distribution"_qs, pages.Distribution);
    // What the user typed is text, never markup.
    auto text = [](const QString& Value) { return Value.toHtmlEscaped(); };
    // The arguments must follow the order of the placeholders in the "Ware" resource text. Prices
    // and links are already markup made here and are not escaped.
    return Format(GetProgram()->LoadResText(u"Ware"_qs),
                  {text(Detail.SerialCode), text(Detail.WareName), text(Detail.Manufacturer_Name), prices,
                   text(Detail.OtherDeploy), text(Detail.ApplyFor), text(PremDetail.Comments), links, QString()});
}

// Tells whether pictures can be offered: the ware's book must have a connection that supports
// IAnnexConn.
bool HasAnnexStore(IWareElement* Ware) {
    const Ref<IAccountBookSyntax> bound = Supports<IAccountBookSyntax>(Ref<IInterface>(Ware));
    try {
        const Ref<ISqlAccountBookElement> book = bound ? bound->Get_AccountBook() : nullptr;
        return book && Supports<IAnnexConn>(book->Get_SqlDataConn());
    } catch (const Exception&) {
        return false; // a ware of no book
    }
}

TWarePageMakers& WarePageMakers() {
    // A local static is built on first use, so makers can be registered during start-up in
    // whatever order. While a maker is still empty, its page is left out of the bars or shown as
    // plain text.
    static TWarePageMakers makers;
    return makers;
}

void TWarePageBar::AddWare() {
    if (!Ware) return;
    // The link takes its own reference, since it is followed long after this short-lived helper
    // has gone.
    const Ref<IWareElement> ware = Ware;
    Bar.AddLink(MakeLink(ware->Caption(), [ware] { return Ref<IInterface>(ware); }));
}

void TWarePageBar::AddPicture() {
    if (!Ware || !HasAnnexStore(Ware.get())) return;
    AddPage(u"图"_qs, WarePageMakers().Picture, true);
}

void TWarePageBar::AddPage(const QString& Caption, const TWarePageMakers::TMaker& Maker, bool Right) {
    // An empty maker must be stopped here, because calling it from the link later would throw.
    if (!Maker || !Ware) return;
    const Ref<IWareElement> ware = Ware;
    Bar.AddLinkIf(MakeLink(Caption, [ware, Maker] { return Maker(ware.get()); }), Right);
}

Ref<IInterface> TWareElement::Page(const TWarePageMakers::TMaker& Maker) {
    return Maker ? Maker(this) : Ref<IInterface>();
}

Ref<IInterface> TWareElement::GetAttrbute(const QString& Name) {
    // Each request for a page marks the ware as recently used.
    FLastTouchTickCount = GetTickCount();
    const QString name = Name.toUpper();
    const TWarePageMakers& pages = WarePageMakers();
    // The name is matched in upper case and by part, so "Distribution" from the page's own link is
    // found as well.
    if (name.contains(u"PRICEGUIDE"_qs)) return Page(pages.PriceGuide);
    if (name.contains(u"DISTRIBUTION"_qs)) return Page(pages.Distribution);
    if (!name.contains(u"C_A"_qs)) return {};
    // A user without the right gets a view that says so, not a null that would look like an
    // unknown name.
    if (!KvPowerOf(Get_AccountBook().get()).CanAdjustStock()) return TKvPower::CreateNoPowerView(u"无权查看往来"_qs);
    return Page(pages.InOutDetail);
}

int TWareElement::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    const Ref<TWareElement> self(this);
    TNavbarMaker bar;
    bar.AddText(Detail.WareName);
    auto link = [&](const QString& Caption, const TWarePageMakers::TMaker& Maker, bool Right) {
        // The page is made when the link is followed, not while the bar is built. The closure
        // keeps the ware alive until then.
        if (Maker) bar.AddLinkIf(MakeLink(Caption, [self, Maker] { return self->Page(Maker); }), Right);
    };
    link(u"图"_qs, pages.Picture, HasAnnexStore(this));
    link(u"库存分布"_qs, pages.Distribution, power.CanViewStock());
    link(u"价格参考"_qs, pages.PriceGuide, power.CanViewAnyPrice());
    link(u"往来明细"_qs, pages.InOutDetail, power.CanAdjustStock());
    link(u"需求曲线"_qs, pages.DemandCurve, power.CanStockOp5or4());
    return bar.BuildTo(Navlinks);
}

// ---- TAdvWareElement

namespace {

struct TWareColumn {
    const char16_t* Caption;
    bool Shown;
};

// The position is the column number that Values, ColumnStyle and RichValue switch on, so a column
// inserted here shifts all three. Columns 10 and 11 share a caption: the first is the hidden stock
// text, the second the visible link cell.
constexpr TWareColumn WareColumns[] = {
    {u"编号", true},     {u"原厂编号", false}, {u"配件名称", true}, {u"规格型号", true}, {u"车型", true},
    {u"产地", true},     {u"单位", true},      {u"计量方式", false}, {u"零售价", true},  {u"批发价", false},
    {u"库存分布", false}, {u"库存分布", true},  {u"价格参考", true}, {u"配件路径", false}, {u"备注", true},
    {u"建立时间", false}, {u"修改时间", false}};
constexpr int WareColumnCount = int(std::size(WareColumns));
constexpr uint32_t MaskedStyle = 0x2040000;
constexpr uint32_t DisabledStyle = 0x200000;

} // namespace

HRESULT TAdvWareElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    return TWareElement::QueryInterface(IID, Out);
}

int TAdvWareElement::ColumnCount() {
    return WareColumnCount;
}

QString TAdvWareElement::Columns(int Index) {
    return Index >= 0 && Index < WareColumnCount ? QString::fromUtf16(WareColumns[Index].Caption) : QString();
}

int TAdvWareElement::ColumnsPriority(int Index) {
    // Columns that are not shown, and numbers out of range, get -1.
    return Index >= 0 && Index < WareColumnCount && WareColumns[Index].Shown ? 0 : -1;
}

uint32_t TAdvWareElement::ColumnStyle(int Index) {
    uint32_t style = ecsText;
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    switch (Index) {
    // The style asks the same right as Values does for this column, so a masked cell is also an
    // empty one.
    case 8: style = power.CanViewWholesalePrice() ? 0x20000001 : MaskedStyle; break;
    case 9: style = power.CanViewRealSalePrice() ? 0x20000000 : MaskedStyle; break;
    // The link cells lead to the ware's pages; a page whose maker is empty leaves plain text.
    case 11: style = WarePageMakers().Distribution ? 0x10008001 : 0x10000001; break;
    case 12: style = WarePageMakers().PriceGuide ? 0x10008001 : 0x10000001; break;
    default: break;
    }
    // Added on top of the style chosen above, so a disabled ware keeps its links and masks.
    if (GetStatus() == BeStatusDisabled) style |= DisabledStyle;
    return style;
}

Variant TAdvWareElement::Values(int Index) {
    switch (Index) {
    case 0: return Detail.SerialCode;
    case 1: return Detail.FactorySN;
    case 2: return Detail.WareName;
    case 3: return Detail.OtherDeploy;
    case 4: return Detail.ApplyFor;
    case 5: return Detail.Manufacturer_Name;
    case 6: return Detail.unitName;
    case 7: return Detail.unitisDecimal ? u"小数计量"_qs : u"整数计量"_qs;
    case 8: return KvPowerOf(Get_AccountBook().get()).CanViewWholesalePrice() ? Variant(Detail.OutPrice) : Variant(QString());
    case 9: return KvPowerOf(Get_AccountBook().get()).CanViewRealSalePrice() ? Variant(Detail.AgentPrice) : Variant(QString());
    // Uses the remembered text, because drawing the list would otherwise query each room's stock
    // for every row.
    case 10: return MemoStorckNumDesc();
    case 11: return u"库存分布..."_qs;
    case 12: return u"价格参考..."_qs;
    case 13: return Get_FullPath();
    case 14: return PremDetail.Comments;
    case 15: return Variant(PremDetail.EstablishTime);
    case 16: return Variant(PremDetail.ModifiedTime);
    default: return QString();
    }
}

// For the link columns, Kind 1 asks for the hint text and 0x8000 for the page itself. Column 8
// gives the price hint for any kind, and all that is left answers with its caption.
Variant TAdvWareElement::RichValue(int Index, uint32_t Kind) {
    if (Index == 8) return QueryPriceHint();
    if (Index == 11 && Kind == 1) return QueryStorckNumListHint();
    if (Index == 12 && Kind == 1) return QueryPriceHint();
    if (Index == 11 && Kind == 0x8000) return Variant(Page(WarePageMakers().Distribution));
    if (Index == 12 && Kind == 0x8000) return Variant(Page(WarePageMakers().PriceGuide));
    return Columns(Index);
}

// ---- TWareFolder

HRESULT TWareFolder::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    return TKvConvertPathFolder::QueryInterface(IID, Out);
}

Ref<IFolderConvert> TWareFolder::Init_FolderConvert() {
    const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
    // The convert makes elements for this folder's book, so it is bound before it is handed out.
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

Qt::DropAction TWareFolder::DragOver(const QMimeData* Data) {
    const Ref<IInterfaceList> list = InterfaceListOf(Data);
    // The first element stands for the whole drag: a list that does not begin with a ware is
    // refused.
    if (!list || list->Count() == 0 || !Supports<IWareElement>(list->Get(0))) return Qt::IgnoreAction;
    return Qt::MoveAction;
}

HRESULT TWareFolder::Drop(const QMimeData* Data, Qt::DropAction& Effect) {
    // Asks the same question as DragOver, so a drop that was not checked before is refused too. It
    // is reported as handled, with no effect.
    if (DragOver(Data) == Qt::IgnoreAction) {
        Effect = Qt::IgnoreAction;
        return S_OK;
    }
    return TKvConvertPathFolder::Drop(Data, Effect);
}

// ---- TWareManager

TWareManager::TWareManager() {
    // The fixed id is the one under which RegisterWareKind registers this kind.
    SetUniqueIID(KvWareTypeIID);
}

HRESULT TWareManager::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    return TWareFolder::QueryInterface(IID, Out);
}

HRESULT TWareManager::FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    // The qualified call reaches the folder's own search, which returns the list; this method only
    // gives it the interface's form with a result code.
    List = TWareFolder::FilterByText(Text, Callback);
    return S_OK;
}

HRESULT TWareManager::FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    List = TWareFolder::FilterByValue(Value, Callback);
    return S_OK;
}

HRESULT TWareManager::FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) {
    // S_OK does not mean that something was found: callers must test Element for null.
    Element = TWareFolder::FindByIID(IID, Callback);
    return S_OK;
}

HRESULT TWareManager::FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) {
    // Same form as FindByIID, but asks only the folder's search among loaded elements.
    Element = TWareFolder::FindLoadedByIID(IID);
    return S_OK;
}

// ---- Registration

void RegisterWareKind() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement* Book) -> Ref<IInterface> {
        const Ref<TWareManager> manager = MakeRef<TWareManager>();
        manager->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<IPathFolder*>(manager.get()));
    };
    // A convert is made for each request and bound to the book that asks, so no state passes from
    // one book to another. The null stands for the parent, which is not known here.
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) -> Ref<IInterface> {
        const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
        convert->Set_AccountBook(Book);
        return convert->D_IIDToElement(nullptr, IID);
    };
    kind.FolderByIID = [](IKvAccountBookElement* Book, const TGUID& IID, IInterface* Parent) -> Ref<IInterface> {
        const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
        convert->Set_AccountBook(Book);
        return convert->F_IIDToElement(Parent, IID);
    };
    // Until this has run, the book has no makers under the ware type id.
    RegisterKvBookKind(KvWareTypeIID, std::move(kind));
}

} // namespace kv
