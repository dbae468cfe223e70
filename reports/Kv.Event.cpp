// The month settlement, its reversal, the upgrade to 13.40 and the clear-data statements.
#include "reports/Kv.Event.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "elements/Kv.Voucher.h"
#include "elements/Velm.Element.def.h"
#include "reports/Kv.FinancePeriod.h"

#include <QStringList>

namespace kv {

namespace {

// The tables of the vouchers that a settlement closes, and of the stock rows.
const char16_t* const VoucherTables[] = {u"V_InstoreRoom         ", u"V_OutStoreRoom       ",
                                         u"V_MoveWare               ", u"V_WarePayMoney       ",
                                         u"V_WareReceiveMoney "};
// Each name in both lists ends in at least one blank, because the statements write "%0:sset" with
// nothing between the name and "set". A name added without a trailing blank would run into the
// keyword.
const char16_t* const StockTables[] = {u"RWareIn                     ", u"RWareOut                   "};

// A statistic of the period row: the sum over the period's rows, 0 when there are none.
QString StatSql(const QString& Sum, const QString& From) {
    // Sum over no rows is Null in SQL, hence the IIf that turns it into 0. From may carry a where
    // clause, and the outer parentheses let the text stand as a value in an update. Results are
    // rounded to 4 decimals.
    return Format(u"(select round(IIf(IsNull(sum(%0:s)),0,sum(%0:s)),4) From %1:s)", {Sum, From});
}

} // namespace

// AccountBookElement must be set before any method that builds or runs SQL here.
Ref<ISqlDataConn> TKvEvent::DataConn() {
    return AccountBookElement->Get_SqlDataConn();
}

// Builds the text and runs nothing. The statements depend on their order: mark the rows up to
// ToDate, copy the balances, insert the period row, stamp the marked rows with the period, price
// the stamped stock rows, then sum up into the period row.
QString TKvEvent::MonthSettleSql(int Y, int M, TDateTime ToDate, const TGUID& PeriodIID) {
    const Ref<ISqlMaker> maker = DataConn()->Get_SqlMaker();
    const QString G = maker->GUIDToSql(PeriodIID);
    const QString T = maker->DateTimeToSql(ToDate);
    QStringList sqls;
    // The mark is assigned the result of the comparison, so it is cleared as well as set. With
    // ToDate at 31 January, a voucher of 20 January gets True and one of 3 February gets False,
    // whatever an earlier run left. Vouchers with a negative status are not touched.
    for (const char16_t* table : VoucherTables)
        sqls << Format(u"update %0:sset pMark=(Vrdate<=%1:s) where status>=0", {QString::fromUtf16(table), T});
    // The stock statements carry no status condition, unlike those for the vouchers.
    for (const char16_t* table : StockTables)
        sqls << Format(u"update %0:sset pMark=(Vrdate<=%1:s) ", {QString::fromUtf16(table), T});
    // The four copies run after the marking and before the stamping, so their source queries see
    // this settlement's marks while its rows do not yet carry the new VPeriodIID. Each copied row
    // gets the new period's GUID, by which DoCancelSettle finds it again.
    sqls << Format(u"INSERT INTO P_PeriodPrice ( WareIID,Frequency, [Number], PeriodPrice, PeriodIID )\r\n"
                   u"SELECT pMark_R_WareStorageByAllWithMoveInperPrice.WareIID,"
                   u"pMark_R_WareStorageByAllWithMoveInperPrice.Frequency, "
                   u"pMark_R_WareStorageByAllWithMoveInperPrice.Amount, "
                   u"pMark_R_WareStorageByAllWithMoveInperPrice.MoveInperPrice, %0:s as PeriodIID\r\n"
                   u"FROM pMark_R_WareStorageByAllWithMoveInperPrice;",
                   {G})
         << Format(u"INSERT INTO P_PeriodWareStorage ( WareIID, StoreRoomIID, [Number], Frequency, PeriodIID )\r\n"
                   u"SELECT pMark_R_WareStorageByStoreRoom.WareIID, pMark_R_WareStorageByStoreRoom.StoreRoomIID, "
                   u"pMark_R_WareStorageByStoreRoom.Amount, 0 AS Frequency, %0:s as PeriodIID\r\n"
                   u"FROM pMark_R_WareStorageByStoreRoom;",
                   {G})
         << Format(u"INSERT INTO P_PeriodCustReceiveAble ( CustIID,Frequency,InitReceiveAble, QuotationAmount, "
                   u"OutStoreRoomAmount, SaleReceivedAmount, PeriodIID )\r\n"
                   u"SELECT pMark_R_CustReceiveAble.Cust_IID, pMark_R_CustReceiveAble.Frequency, "
                   u"pMark_R_CustReceiveAble.InitReceiveAble, pMark_R_CustReceiveAble.QuotationAmount, "
                   u"pMark_R_CustReceiveAble.OutStoreRoomAmount, pMark_R_CustReceiveAble.SaleReceivedAmount, "
                   u"%0:s\r\nFROM pMark_R_CustReceiveAble;",
                   {G})
         << Format(u"INSERT INTO P_PeriodProviderPayAble ( Provider_IID, Frequency, EstablishTime, "
                   u"OrderInStoreRoomAmount, OrderPayAmount, InitPayAble, PeriodIID )\r\n"
                   u" SELECT Provider_IID, Frequency, EstablishTime, OrderInStoreRoomAmount, OrderPayAmount, "
                   u"InitPayAble, %0:s\r\n FROM pMark_R_ProviderPayAble;",
                   {G});
    // There may be no active account; the period row then stores an empty name and GUID_NULL.
    const Ref<IAccountElement> user = AccountBookElement->Get_ActiveAccountElement();
    // YM holds the first day of the settled month, so Y=2021 and M=3 store 1 March 2021.
    // EstablishTime takes ToDate, not the moment at which the settlement runs.
    sqls << TVelmSqlMaker::Build_InsertSql(
        u"P_FinancePeriod"_qs,
        {u"IID"_qs, u"Caption"_qs, u"Comments"_qs, u"YM"_qs, u"UserName"_qs, u"UserIID"_qs, u"EstablishTime"_qs},
        {G, maker->StrToSql(QString()), maker->StrToSql(QString()), maker->DateTimeToSql(EncodeDate(Y, M, 1)),
         maker->StrToSql(user ? user->Get_NikeName() : QString()), maker->GUIDToSql(user ? user->IID() : GUID_NULL),
         T});
    // The mark goes by date alone, so rows of earlier periods are marked too. The NULL test keeps
    // them in the period they have: a January voucher already stamped stays there when February is
    // settled.
    for (const char16_t* table : VoucherTables)
        sqls << Format(u"update %0:sset VPeriodIID=%1:s where status>=0 and (VPeriodIID is NULL) and (pMark = True)",
                       {QString::fromUtf16(table), G});
    for (const char16_t* table : StockTables)
        sqls << Format(u"update %0:sset VPeriodIID=%1:s where (VPeriodIID is NULL) and (pMark = True)",
                       {QString::fromUtf16(table), G});
    // The period prices of the stamped stock rows and the statistics belong to the same
    // transaction: a period is never stored without them. The price is looked up per stock row
    // (a join on the period's GUID would pair every row of the period with every price row).
    for (const char16_t* table : {u"RWareOut", u"RWareIn"})
        sqls << Format(u"UPDATE %0:s SET PeriodPrice = (select PeriodPrice From P_PeriodPrice where PeriodIID=%1:s "
                       u"and WareIID=%0:s.WareIID)\r\n where VPeriodIID=%1:s and WareIID in (select WareIID From "
                       u"P_PeriodPrice where PeriodIID=%1:s);",
                       {QString::fromUtf16(table), G});
    // Both pieces end with the GUID literal, so they can be appended to a table name to make the
    // From argument of StatSql.
    const QString ofPrice = u"P_PeriodPrice where PeriodIID="_qs + G;
    const QString ofPeriod = u" where VPeriodIID="_qs + G;
    // This has to come last: it reads the price rows, the stamps and the PeriodPrice written by
    // the statements before it. As an example, an opening receivable of 100, issues of 50 and
    // receipts of 30 add 120 to CustReceiveAbleAmount.
    sqls << Format(
        u"update P_FinancePeriod set DepotAmount=%1:s,DepotNum=%2:s,InAmount=%3:s,InNum=%4:s,ReceiveAmount=%5:s,"
        u"PayAmount=%6:s,CustReceiveAbleAmount=%7:s,SaleAmount=%8:s,SalePeriodPriceAmount=%9:s where IID=%0:s;",
        {G, StatSql(u"PeriodPrice*Number"_qs, ofPrice), StatSql(u"Number"_qs, ofPrice),
         StatSql(u"WareAmountbeforeDiscount"_qs, u"Fn_AllInstoreRoom"_qs + ofPeriod),
         StatSql(u"WareNumber"_qs, u"Fn_AllInstoreRoom"_qs + ofPeriod),
         StatSql(u"Amount"_qs, u"V_WareReceiveMoney"_qs + ofPeriod),
         StatSql(u"Amount"_qs, u"V_WarePayMoney"_qs + ofPeriod),
         StatSql(u"InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount"_qs,
                 u"P_PeriodCustReceiveAble where PeriodIID="_qs + G),
         StatSql(u"WareAmount"_qs, u"Fn_SaleOutStoreRoom"_qs + ofPeriod),
         StatSql(u"PeriodPrice*Amount"_qs, u"RWareOut_BySale"_qs + ofPeriod)});
    return maker->JoinSqls(sqls);
}

int TKvEvent::DoMonthSettle(int Y, int M, TDateTime ToDate) {
    // The period's GUID is made here, fresh for each attempt, and all statements go to the
    // connection as one batch.
    const HRESULT hr = DataConn()->ExecuteBatchSql(MonthSettleSql(Y, M, ToDate, CreateRandomGUID()));
    // S_FALSE counts as a success code by the usual sign test, so it is turned into E_FAIL for
    // callers that test for a negative result. Other codes pass through unchanged.
    if (hr != S_OK) return hr == S_FALSE ? E_FAIL : hr;
    // Reached only after S_OK, and called before the message box so that the notice does not wait
    // for the user to close it.
    PeriodsChanged();
    UIService().MessageBox(TUIKind::Info, u"结帐成功"_qs, u"结帐成功"_qs);
    return 0;
}

int TKvEvent::CancelLastSettle() {
    const Ref<IPeriodElement> period = Get_CurrentPeriodElement(AccountBookElement.get());
    // With no current period there is nothing to reverse; 1 tells this apart from the 0 of a
    // completed reversal.
    if (!period) return 1;
    return DoCancelSettle(period.get());
}

// Undoes a settlement by the period's GUID: frees the stamped rows, deletes the copied balances,
// then deletes the period row. The pMark values stay, since the next settlement assigns them anew
// before it uses them.
int TKvEvent::DoCancelSettle(IPeriodElement* Period) {
    const Ref<ISqlMaker> maker = DataConn()->Get_SqlMaker();
    const QString G = maker->GUIDToSql(Period->IID());
    QStringList sqls;
    // The status condition matches the one used for stamping, so the reversal covers the same kind
    // of vouchers.
    for (const char16_t* table : VoucherTables)
        sqls << Format(u"update %0:sset VPeriodIID = NULL where status>=0 and VPeriodIID=%1:s",
                       {QString::fromUtf16(table), G});
    for (const char16_t* table : StockTables)
        sqls << Format(u"update %0:sset VPeriodIID = NULL   where VPeriodIID =%1:s", {QString::fromUtf16(table), G});
    for (const char16_t* table :
         {u"P_PeriodPrice", u"P_PeriodWareStorage", u"P_PeriodCustReceiveAble", u"P_PeriodProviderPayAble"})
        sqls << Format(u"delete From %0:s where PeriodIID=%1:s;", {QString::fromUtf16(table), G});
    sqls << Format(u"delete From P_FinancePeriod where IID=%0:s;", {G});
    const HRESULT hr = DataConn()->ExecuteBatchSql(maker->JoinSqls(sqls));
    // The change is announced only on S_OK. Any other code goes back to the caller as it is,
    // without a notice.
    if (hr == S_OK) PeriodsChanged();
    return hr;
}

int TKvEvent::UpgradeTo1340(Currency Version) {
    // A book at or above SettleAbleVersion is left alone, and 1 says that nothing was run.
    if (Version >= SettleAbleVersion) return 1;
    const Ref<ISqlDataConn> conn = DataConn();
    // The upgrade reads the schema and remakes views and tables, which no session may: the book
    // server upgrades a book it serves once as it opens it, so a hosted book never runs this.
    const TUnobserved localOnly;
    // What the book has already is not made again; a read that fails ends the upgrade before
    // it writes, never taken for a part the book lacks.
    const QStringList sqls = UpgradeTo1340Sql([&](const QString& Sql) {
        Variant value;
        // Only a negative result is a failure. Any other result passes on whatever value the query
        // left, which may be an empty Variant.
        if (conn->ExecuteValueSql(Sql, value) < 0)
            throw Exception(WithFailureCause(u"帐套升级未能读取帐套的结构,帐套未作改动。"_qs, conn.get()));
        return value;
    });
    // The whole upgrade is sent as one batch, and its result code is returned untranslated.
    return conn->ExecuteBatchSql(conn->Get_SqlMaker()->JoinSqls(sqls));
}

// Returns the text without running it. Keep affects only the base data; vouchers, logs and periods
// are cleared whatever it holds.
QString TKvReBuild::ClearAllDataSql(int Keep) {
    return DataConn->Get_SqlMaker()->JoinSqls(
        {ClearVoucherSql(), ClearLogSql(), ClearPeriodSql(), ClearBaseDataSql(Keep)});
}

// The deletes have no condition, so they take vouchers of every status and period, together with
// the stock rows and three log tables.
QString TKvReBuild::ClearVoucherSql() {
    QStringList sqls;
    for (const char16_t* table :
         {u"V_InstoreRoom", u"V_OutStoreRoom", u"V_MoveWare", u"V_CommJournalAccount", u"V_Quotation",
          u"V_WareReceiveMoney", u"V_WarePayMoney", u"V_InInVoice", u"V_OutInVoice", u"RWareOut", u"RWareIn",
          u"LRecheckLog", u"LNewlog", u"LInValidLog"})
        sqls << Format(u"delete From %0:s;", {QString::fromUtf16(table)});
    return DataConn->Get_SqlMaker()->JoinSqls(sqls);
}

QString TKvReBuild::ClearLogSql() {
    return DataConn->Get_SqlMaker()->JoinSqls({u"delete From LLoginLog;"_qs, u"delete From LVReplyLog;"_qs});
}

// Empties the same five period tables that DoCancelSettle clears for a single period. It does not
// reset VPeriodIID, which is no concern in ClearAllDataSql, where the vouchers and stock rows are
// deleted first.
QString TKvReBuild::ClearPeriodSql() {
    QStringList sqls;
    for (const char16_t* table : {u"P_FinancePeriod", u"P_PeriodPrice", u"P_PeriodWareStorage",
                                  u"P_PeriodCustReceiveAble", u"P_PeriodProviderPayAble"})
        sqls << Format(u"delete From %0:s;", {QString::fromUtf16(table)});
    return DataConn->Get_SqlMaker()->JoinSqls(sqls);
}

// Keep is a bit mask in which a set bit spares its group. Keep=6 spares the ware and customer
// groups (2 and 4) and clears the rest; Keep=0 clears every group, and 0x6F spares them all. Bit
// 0x10 belongs to no group and has no effect.
QString TKvReBuild::ClearBaseDataSql(int Keep) {
    const Ref<ISqlMaker> maker = DataConn->Get_SqlMaker();
    // Folder rows whose PathIID is GUID_NULL survive even when their group is cleared. In the same
    // way the Audit row of AdministratorIID and the EStoreRoom row of BuiltInStoreRoomIID are left
    // in place.
    const QString root = maker->GUIDToSql(GUID_NULL);
    const struct {
        int Bit;
        QStringList Sqls;
    } groups[] = {
        {1, {Format(u"delete * From Audit where IID<>%0:s ;", {maker->GUIDToSql(AdministratorIID)})}},
        {2, {u"delete * From EWare;"_qs, Format(u"delete * From EWareFolder where PathIID<>%0:s;", {root})}},
        {4, {u"delete * From ECust;"_qs, Format(u"delete * From ECustFolder where PathIID<>%0:s;", {root})}},
        {8, {u"delete * From EProvider;"_qs, Format(u"delete * From EProviderFolder where PathIID<>%0:s;", {root})}},
        {0x20, {Format(u"delete * From EStoreRoom where IID<>%0:s ;", {maker->GUIDToSql(BuiltInStoreRoomIID)})}},
        {0x40,
         {u"delete * From EAccountHeading;"_qs,
          Format(u"delete * From EChargeHeadingFolder where PathIID<>%0:s;", {root}),
          Format(u"delete * From EIncomeHeardingFolder where PathIID<>%0:s;", {root})}},
    };
    QString text;
    // The text grows in table order, each group's statements following those already joined.
    // Within a group the entries go before their folders.
    for (const auto& group : groups)
        if (!(Keep & group.Bit)) text = maker->JoinSqls(QStringList{text} + group.Sqls);
    return text;
}

} // namespace kv
