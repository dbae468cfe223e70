// Catalog names and the period figures of the month-closing tables and saved queries.
#include "product/Kv.Func.h"

#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/velm.XMLWriter.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <iterator>

namespace kv {

namespace {

// Turns catalog GUIDs into captions and computes the figures of the month closing in SQL over the
// account book's connection. Sums over a period go through PeriodSum and sums over one ware in a
// period through WarePeriodSum; the other figures build their own statement. AccountBookElement
// has to be set before a query is asked, and no figure is kept between calls, so each one reads
// the database again.
struct TCatalogName {
    TGUID IID;
    const char16_t* Name;
};

// In the order the names are looked up.
const TCatalogName CatalogNames[] = {
    {CatalogCreditPurchaseIID, u"挂账订购"}, {CatalogCashPurchaseIID, u"现款订购"},
    {CatalogWarrantyInIID, u"三包入库"},     {CatalogGiftInIID, u"赠送入库"},
    {CatalogInitStockIID, u"期初库存"},      {CatalogCreditSaleIID, u"挂账销售"},
    {CatalogCashSaleIID, u"现款销售"},       {CatalogGiftOutIID, u"赠送出库"},
    {CatalogWarrantyOutIID, u"三包出库"},    {CatalogRepairUseIID, u"维修领用"},
    {CatalogIndemnityOutIID, u"赔付出库"},   {CatalogSelfUseOutIID, u"自用出库"},
    {CatalogStockCountIID, u"盘点调整"},     {CatalogMoveInIID, u"调拨入库"},
    {CatalogMoveOutIID, u"调拨出库"},
};

// The path of the store-room list: the text form of the store-room table's type GUID.
constexpr TGUID StoreRoomTableTypeIID = TGUID::FromLiteral("{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}");

} // namespace

// An unknown GUID leaves Name as it was, so the caller sets the fallback text beforehand.
void InOutCatalogName(const TGUID& CatalogIID, QString& Name) {
    for (const TCatalogName& c : CatalogNames)
        if (c.IID == CatalogIID) {
            Name = QString::fromUtf16(c.Name);
            return;
        }
}

Ref<ISqlDataConn> TKvFunc::Conn() {
    Q_ASSERT(AccountBookElement);
    return AccountBookElement->Get_SqlDataConn();
}

QString TKvFunc::GuidSql(const TGUID& IID) {
    return Conn()->Get_SqlMaker()->GUIDToSql(IID);
}

// One period stamped with this month or a later one is enough. With a period stamped 1 March, 15
// March and 10 January are both settled, even if January has no period of its own, while 1 April
// is not.
bool TKvFunc::IsDateSettled(TDateTime Date) {
    // Periods are stamped with the first day of their month: a later day of a settled month is
    // settled too.
    const QString where = Format(u"%0:s<=YM", {Conn()->Get_SqlMaker()->DateTimeToSql(StartOfTheMonth(Date))});
    return TSqlVar{Conn(), Format(u"select Count(1) From %0:s Where %1:s;", {u"P_FinancePeriod"_qs, where})}
               .Query_IntValue(0) > 0;
}

bool TKvFunc::IsMonthSettled(int Year, int Month) {
    return IsDateSettled(EncodeDate(Year, Month, 1));
}

// Max over an empty table is NULL, so the default date stands for no settled month.
TDateTime TKvFunc::Query_LastSettledYM() {
    return TSqlVar{Conn(), u"select Max(YM) From P_FinancePeriod ;"_qs}.Query_DateTimeValue(TDateTime());
}

int TKvFunc::Query_PeriodCount() {
    return TSqlVar{Conn(), u"select Count(1) From P_FinancePeriod ;"_qs}.Query_IntValue(0);
}

// With no rows the answer is the present time, not an empty date; the same holds for the first
// out-store date.
TDateTime TKvFunc::Query_FirstInStoreDate() {
    return TSqlVar{Conn(), u"select Min(VrDate) From RWareIn;"_qs}.Query_DateTimeValue(Now());
}

TDateTime TKvFunc::Query_FirstOutStoreDate() {
    return TSqlVar{Conn(), u"select Min(VrDate) From V_OutStoreRoom ;"_qs}.Query_DateTimeValue(Now());
}

// The comparison is strict: a row dated exactly Date is not counted.
int TKvFunc::Query_UnsettledOutStoreCount(TDateTime Date) {
    const QString after = Format(u"(VrDate>%s)", {Conn()->Get_SqlMaker()->DateTimeToSql(Date)});
    const QString where = TVelmSqlMaker::buildAndWherSql({u"VPeriodIID is Null"_qs, after});
    return TSqlVar{Conn(), Format(u"select Count(1) From %0:s Where %1:s;", {u"Fn_AllOutStoreRoom"_qs, where})}
        .Query_IntValue(0);
}

Currency TKvFunc::Query_InitStockAmount() {
    return TSqlVar{Conn(), u"select Sum(Amount*PerPrice) From RWareIn_ByInitStock"_qs}.Query_MoneyValue(Currency());
}

// Periods are ordered by EstablishTime, not by their month. With A, B, C established in that
// order, C gives B, and GUID_NULL gives C, the newest. For A no row is found, yet the answer is
// still S_OK, so the caller has to look at Result.
HRESULT TKvFunc::Query_PriorPeriodIID(const TGUID& PeriodIID, TGUID& Result) {
    const QString sql =
        PeriodIID == GUID_NULL
            ? u"select top 1 IID From P_FinancePeriod order by EstablishTime desc;"_qs
            : Format(u"select top 1 IID From P_FinancePeriod where EstablishTime<(select top 1 EstablishTime From "
                     u"P_FinancePeriod where IID=%0:s) order by EstablishTime desc;",
                     {GuidSql(PeriodIID)});
    Result = TSqlVar{Conn(), sql}.Query_GUIDValue();
    return S_OK;
}

// List is replaced only once the collection is found; on the early returns it keeps what the
// caller passed in. Elements that are not store rooms are left out, so the new list can be empty.
void TKvFunc::GetStoreRoomList(Ref<IInterfaceList>& List) {
    const Ref<IInterface> found = AccountBookElement->QuerySyntaxObject(StoreRoomTableTypeIID.ToString());
    if (!found) return;
    SynchronizeElement(found.get(), nullptr);
    const Ref<ICollection> rooms = Supports<ICollection>(found);
    if (!rooms) return;
    List = MakeRef<TInterfaceList>();
    const Ref<IInterfaceList> elements = rooms->Get_Elements();
    for (int i = 0; elements && i < elements->Count(); ++i)
        if (Supports<IStoreRoomElement>(elements->Get(i))) List->Add(elements->Get(i));
}

// In the statement %0 is the period and %1 is Second; a text without %1 takes no notice of Second.
// Sum over no rows is NULL, for which the zero default is given.
Currency TKvFunc::PeriodSum(const char16_t* Sql, IPeriodElement* Period, const TGUID& Second) {
    const QString sql = Format(Sql, {GuidSql(Period->IID()), GuidSql(Second)});
    return TSqlVar{Conn(), sql}.Query_MoneyValue(Currency());
}

Currency TKvFunc::Query_PeriodInStoreAmount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(WareAmountbeforeDiscount) From Fn_AllInStoreRoom where VPeriodIID=%0:s;", Period);
}

// The discount is the amount before it less the amount after it: 1000 and 950 give 50.
Currency TKvFunc::Query_PeriodInStoreDiscount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(WareAmountbeforeDiscount-WareAmount) From Fn_AllInStoreRoom where VPeriodIID=%0:s;",
                     Period);
}

Currency TKvFunc::Query_PeriodInventoryValue(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(PeriodPrice*Amount) From RWareIn_ByInventory where VPeriodIID=%0:s;", Period);
}

Currency TKvFunc::Query_PeriodOutStoreAmount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(WareAmount) From Fn_AllOutStoreRoom where VPeriodIID=%0:s;", Period);
}

Currency TKvFunc::Query_PeriodCatalogOutStoreAmount(IPeriodElement* Period, const TGUID& CatalogIID) {
    return PeriodSum(u"select Sum(WareAmount) From Fn_AllOutStoreRoom where VPeriodIID=%0:s and CatalogIID=%1:s;",
                     Period, CatalogIID);
}

// Cost values the quantity at PeriodPrice, while the out-store amount sums WareAmount.
Currency TKvFunc::Query_PeriodOutStoreCost(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(PeriodPrice*Amount) From RWareOut_ByOut where VPeriodIID=%0:s;", Period);
}

Currency TKvFunc::Query_PeriodCatalogOutStoreCost(IPeriodElement* Period, const TGUID& CatalogIID) {
    return PeriodSum(
        u"select Sum(PeriodPrice*Amount) From RWareOut_ByOut where VPeriodIID=%0:s and CatalogIID=%1:s;", Period,
        CatalogIID);
}

Currency TKvFunc::Query_PeriodSaleAmount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(WareAmount) From Fn_SaleOutStoreRoom where VPeriodIID=%0:s;", Period);
}

Currency TKvFunc::Query_PeriodSaleAmountBeforeDiscount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(WareAmountbeforeDiscount) From Fn_SaleOutStoreRoom where VPeriodIID=%0:s;", Period);
}

Currency TKvFunc::Query_PeriodSaleCost(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(Amount*PeriodPrice) From RWareOut_BySale where VPeriodIID=%0:s;", Period);
}

// Opening balance plus goods received less payments: 100 + 40 - 30 gives 110. This table names its
// period column PeriodIID, not VPeriodIID as the voucher sources do.
Currency TKvFunc::Query_PeriodPayAble(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(InitPayAble+OrderInStoreRoomAmount-OrderPayAmount) From P_PeriodProviderPayAble "
                     u"where PeriodIID=%0:s;",
                     Period);
}

Currency TKvFunc::Query_PeriodPayMoneyAmount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(Amount) From Fn_AllWarePayMoney where VPeriodIID=%0:s;", Period);
}

// The customers' counterpart of the payable: opening balance plus goods delivered less money
// received.
Currency TKvFunc::Query_PeriodReceiveAble(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount) From "
                     u"P_PeriodCustReceiveAble where PeriodIID=%0:s;",
                     Period);
}

Currency TKvFunc::Query_PeriodReceiveMoneyAmount(IPeriodElement* Period) {
    return PeriodSum(u"select Sum(Amount) From Fn_AllWareReceiveMoney where VPeriodIID=%0:s;", Period);
}

// The inner select finds, for each stock row, the price of the same ware in the same period, so %0
// appears twice. A ware without a price gives NULL, which Sum skips: 5 pieces at 10 and 3 without
// a price make 50.
Currency TKvFunc::Query_PeriodStoreRoomStockValue(IPeriodElement* Period, IUniqueObject* StoreRoom) {
    return PeriodSum(u"select Sum(Number*(select Top 1 PeriodPrice From P_PeriodPrice where "
                     u"WareIID=P_PeriodWareStorage.WareIID and PeriodIID=%0:s)) From P_PeriodWareStorage where "
                     u"PeriodIID=%0:s and StoreRoomIID=%1:s;",
                     Period, StoreRoom->IID());
}

Currency TKvFunc::WarePeriodSum(const QString& Select, const QString& From, IWareElement* Ware,
                                IPeriodElement* Period) {
    const QString sql = TVelmSqlMaker::SelectOneRowSql(
        Select, From, QStringList{u"WareIID="_qs + GuidSql(Ware->IID()), u"VPeriodIID="_qs + GuidSql(Period->IID())});
    Currency value;
    TSqlVar{Conn(), sql}.Query_OneRow([&](const QList<Variant>& Values) {
        // The sum is NULL when no row matches; that is not numeric, so value stays at its initial
        // zero.
        if (!Values.isEmpty() && Values[0].IsNumeric()) value = Values[0].ToCurrency();
        return true;
    });
    return value;
}

Currency TKvFunc::Query_WarePeriodInNumber(IWareElement* Ware, IPeriodElement* Period) {
    return WarePeriodSum(u"Sum(Amount)"_qs, u"RWareIn_ByIn"_qs, Ware, Period);
}

// Each row is multiplied before summing: 2 at 10 and 3 at 12 give 56, with no averaged price
// involved.
Currency TKvFunc::Query_WarePeriodInAmount(IWareElement* Ware, IPeriodElement* Period) {
    return WarePeriodSum(u"Sum(Amount*PerPrice)"_qs, u"RWareIn_ByIn"_qs, Ware, Period);
}

Currency TKvFunc::Query_WarePeriodInventoryNumber(IWareElement* Ware, IPeriodElement* Period) {
    return WarePeriodSum(u"Sum(Amount)"_qs, u"RWareIn_ByInventory"_qs, Ware, Period);
}

Currency TKvFunc::Query_WarePeriodOutNumber(IWareElement* Ware, IPeriodElement* Period) {
    return WarePeriodSum(u"Sum(Amount)"_qs, u"RWareOut_ByOut"_qs, Ware, Period);
}

} // namespace kv
