// The corpus: Jet statements as the program writes them (every Jet construct it uses), run on
// a small book through the translator, with their results checked. Code that writes new SQL
// adds its statements here.
#include "TestSupport.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/KvProgConst.h"
#include "core/uCommFunc.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The rows the tests look for by key get fixed GUIDs, so a statement can spell such a key out as a
// literal and an expected value can name the same row. The last two digits tell the rows apart;
// the write tests add rows of their own under further endings such as D1, E3 and F9, and a new row
// has to take an ending that its table does not yet hold.
constexpr TGUID WareA = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000A1}");
constexpr TGUID WareB = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000A2}");
constexpr TGUID Provider = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000B1}");
constexpr TGUID Cust = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000C1}");
constexpr TGUID PriorPeriodIID = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000F0}");
constexpr TGUID PeriodIID = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000F1}");
constexpr TGUID LoginIID = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000E1}");

// A book with two wares, a provider, a customer, four posted vouchers, a draft, a receipt and
// two closed periods. Corpus texts name them by placeholders:
// %1 ware A, %2 provider, %3 customer, %4 store room, %5 the first in-store voucher, %6 ware B,
// %7 the July period, %8 the June period, %9 the administrator.
class JetCorpus : public testing::Test {
protected:
    // Almost every expected number in the tests is worked out from these lines, so a change of one
    // amount, price or date here shifts results far below. Ware A comes in as 10 + 5 + 2 = 17
    // pieces and goes out as 3, which leaves 14. Ware B comes in as 4 and goes out as 1, which
    // leaves 3.
    void SetUp() override {
        TBookWriter w(*Db);
        w.AddWare(QStringLiteral("刹车片"), QStringLiteral("4"), WareA);
        w.AddWare(QStringLiteral("机油滤清器"), QStringLiteral("9"), WareB);
        w.AddProvider(QStringLiteral("供货商乙"), QStringLiteral("50"), Provider);
        // A second provider is needed so that the last purchase price depends on whom one asks
        // for: 9 over all providers, from the August voucher, but 8 for provider %2, whose newest
        // delivery is that of 20 July.
        const TGUID other = w.AddProvider(QStringLiteral("供货商丙"), QStringLiteral("0"));
        w.AddCust(QStringLiteral("客户甲"), QStringLiteral("100"), Cust);
        // The total agrees with the lines: 10 × 5 + 4 × 6 = 74. This voucher has two stock rows,
        // which is why the statements that touch its rows by VIID expect an effect of 2.
        InVoucher = w.InStore(EncodeDate(2015, 7, 5), 0, Provider, CreditPurchaseIID, QStringLiteral("74"),
                              {{WareA, "10", "5"}, {WareB, "4", "6"}});
        w.InStore(EncodeDate(2015, 7, 20), 0, Provider, CreditPurchaseIID, QStringLiteral("40"),
                  {{WareA, "5", "8"}});
        // Dated after the end of July, so that date ranges, the settlement mark and the period
        // filters have a stock row they must leave out.
        w.InStore(EncodeDate(2015, 8, 2), 0, other, CreditPurchaseIID, QStringLiteral("18"),
                  {{WareA, "2", "9"}});
        // 3 × 20 + 1 × 15 = 75, the amount that enters the customer's receivable. The batch below
        // stamps the stock rows of this sale with the July period.
        OutVoucher = w.OutStore(EncodeDate(2015, 7, 25), 0, Cust, CreditSaleIID, QStringLiteral("75"),
                                {{WareA, "3", "20"}, {WareB, "1", "15"}});
        // The status -1 makes this a draft. Its total of 999 and its price of 1 are far from the
        // other figures, so a query that wrongly counts drafts shows at once. The stock of ware A
        // stays 14 and its count of stock movements stays 4 (three receipts, one sale), because
        // the draft has no part in them.
        w.OutStore(EncodeDate(2015, 7, 26), -1, Cust, CreditSaleIID, QStringLiteral("999"),
                   {{WareA, "1", "1"}});
        // The customer starts with 100 owed and buys for 75, so after this receipt of 100 the
        // receivable query has to give 100 + 75 - 100 = 75.
        w.Money(true, EncodeDate(2015, 7, 26), 0, Cust, QStringLiteral("100"));
        // Two closed periods with their prices and stock of the store room; July stamps the sale.
        Db->ExecuteBatch(JoinSqls({
            Fill("insert into P_FinancePeriod(IID,Caption,Comments,YM,UserName,UserIID,EstablishTime) values "
                 "(%8,'','',#2015-06-01 00:00:00#,'系统管理员',%9,#2015-06-30 23:59:59#);"),
            Fill("insert into P_FinancePeriod(IID,Caption,Comments,YM,UserName,UserIID,EstablishTime) values "
                 "(%7,'','',#2015-07-01 00:00:00#,'系统管理员',%9,#2015-07-31 23:59:59#);"),
            Fill("INSERT INTO P_PeriodPrice ( WareIID,Frequency, [Number], PeriodPrice, PeriodIID ) values "
                 "(%1,0,12,6.5,%7);"),
            Fill("INSERT INTO P_PeriodPrice ( WareIID,Frequency, [Number], PeriodPrice, PeriodIID ) values "
                 "(%6,0,3,6,%7);"),
            Fill("INSERT INTO P_PeriodWareStorage ( WareIID, StoreRoomIID, [Number], Frequency, PeriodIID ) "
                 "values "
                 "(%1,%4,12,0,%7);"),
            Fill("INSERT INTO P_PeriodWareStorage ( WareIID, StoreRoomIID, [Number], Frequency, PeriodIID ) "
                 "values "
                 "(%6,%4,3,0,%7);"),
            QStringLiteral("update RWareOut set VPeriodIID=%1 where VIID=%2")
                .arg(G(PeriodIID), G(OutVoucher)),
        }));
    }

    // A corpus text with its placeholders filled with the literals of the book's rows.
    QString Fill(const char* jet) const {
        // The order of this array is the numbering of the placeholders: the element at index 0
        // replaces %1 and the one at index 8 replaces %9. An entry put in between would renumber
        // the texts of the whole corpus.
        const QString values[] = {G(WareA), G(Provider),  G(Cust),           G(StoreRoomIID),    G(InVoucher),
                                  G(WareB), G(PeriodIID), G(PriorPeriodIID), G(AdministratorIID)};
        QString text = QString::fromUtf8(jet);
        // The replacement is plain text and knows nothing of quotes. A LIKE pattern such as
        // '201507-%' survives because its percent sign is followed by a quote, but a pattern with
        // a digit from 1 to 9 right after the percent sign would be filled too. A tenth
        // placeholder would not work either, since %10 is taken as %1 followed by 0.
        for (int i = 0; i < 9; ++i)
            text.replace(QLatin1Char('%') + QString::number(i + 1), values[i]);
        return text;
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own book
    // in memory and the rows that Writes deletes are still there for the others.
    std::unique_ptr<TSqliteDb> Db = CreateAccountBook(QStringLiteral(":memory:"));
    // Both are set by SetUp, since the book writer hands out the voucher keys. The first is
    // reachable in corpus texts as %5; the second has no placeholder, so statements about the sale
    // put in its literal with G.
    TGUID InVoucher, OutVoucher;
};

// The expected values also show which type a result has. A plain column comes back in its own
// type, such as Currency for PerPrice or a date for VrDate. Computed results differ: sums, last()
// and arithmetic are expected as double, counts as int64_t, and Min, Max or DateValue of a date as
// text like "2015-07-05 00:00:00".
struct TQueryRow {
    const char* name;
    const char* jet;
    QList<Variant> firstRow; // empty: no row
};

} // namespace

// These statements just read, so the rows share one book and their order does not matter. Only the
// first row of a result is compared, but with all its columns; where a query can give several
// rows, its order by decides which one is tested.
TEST_F(JetCorpus, Queries) {
    // Some results traced: three of the four receipt rows lie in July, two from the 5th and one
    // from the 20th. The receipts of ware A sum to 17 pieces worth 50 + 40 + 18 = 108. The stock
    // value is 12 × 6.5 + 3 × 6 = 96, with a price looked up per stock row by the inner select.
    // The literal before the column gives -3.5 - 14 = -17.5. The SN pattern finds three vouchers,
    // so the August one carries the 201507 prefix as well.
    const TQueryRow rows[] = {
        // Literals, date ranges and the saved queries of the voucher lists.
        {"between on dates",
         "select Count(1) From RWareIn_ByIn Where (VrDate between #2015-07-01 00:00:00# and #2015-07-31 "
         "23:59:59#);",
         {int64_t(3)}},
        {"GUID compared with a string",
         "select Count(1) From Fn_OrderInStoreRoom where "
         "(Fn_OrderInStoreRoom.CatalogIID)='{876300FE-615E-491B-ABA7-C73306ECF289}'",
         {int64_t(3)}},
        {"normal status filter",
         "select Count(1) From V_OutStoreRoom Where (status in (0,-3,-4,1));",
         {int64_t(1)}},
        {"draft filter", "select Count(1) From V_OutStoreRoom Where (status =-1);", {int64_t(1)}},
        {"list of stock rows, newest first",
         "select VrDate,CatalogIID,Amount,PerPrice From RWareIn_ByIn Where (VPeriodIID is NULL) order by "
         "VrDate desc;",
         {EncodeDate(2015, 8, 2), CreditPurchaseIID, Currency(2), Currency(9)}},
        {"no row", "select top 1 IID From V_Order Where IID=%5;", {}},
        // Keys, DbValue and users.
        {"type row of the book",
         "select IIDValue From DbValue Where IID={guid {A588053F-4C4D-4494-BDCD-F2959C497D78}};",
         {KvProgConst().AccountBook_TypeIID}},
        {"user name compared without case",
         "select Count(1) From Audit Where (UserName='administrator') and "
         "(IID<>{guid {00000000-0000-0000-0000-000000000000}}) and (Status in (0,-1));",
         {int64_t(1)}},
        {"user list",
         "select UserName From Audit Where ((status=0)) or ((Status is Null)) order by UserName asc;",
         {u"Administrator"}},
        {"top 1 row", "select top 1 IID,Status From Audit Where IID=%9;", {AdministratorIID, int64_t(0)}},
        {"serial code of another ware",
         "Select Count(1) From EWare Where SerialCode='刹车片'  and IID<>%6;",
         {int64_t(1)}},
        {"serial code of the ware itself",
         "Select Count(1) From EWare Where SerialCode='刹车片'  and IID<>%1;",
         {int64_t(0)}},
        {"LIKE with %", "select Count(1) From V_InStoreRoom Where SN like '201507-%'", {int64_t(3)}},
        {"LIKE with a doubled quote",
         "select Count(1) From V_InStoreRoom Where SN like '%O''1%'",
         {int64_t(0)}},
        // Ware figures.
        {"last purchase price", "select last(PerPrice) From RWareIn Where (WareIID=%1);", {9.0}},
        {"last purchase price from a provider",
         "select last(PerPrice) From RWareIn Where (WareIID=%1) and (OrganIID=%2);",
         {8.0}},
        {"average sale price",
         "Select sum(PerPrice*Amount)/sum(Amount) From RWareOut Where WareIID=%6;",
         {15.0}},
        {"newest sale price",
         "Select top 1 PerPrice From RWareOut Where WareIID=%1 order by EstablishTime Desc;",
         {Currency(20)}},
        {"first purchase", "select Min(VrDate) From RWareIn;", {u"2015-07-05 00:00:00"}},
        {"receipts not in a period",
         "Select sum(Amount),sum(Amount*PerPrice) From RWareIn_ByIn_NoPeriod where WareIID=%1 ;",
         {17.0, 108.0}},
        {"total stock", "select Amount From R_WareStorageByAll Where WareIID=%1;", {14.0}},
        {"negative literal minus a column",
         "Select -3.5-Amount From R_WareStorageByStoreRoom Where (WareIID=%1) and (StoreRoomIID=%4);",
         {-17.5}},
        {"referenced ware", "select Count(1) From RWareIODetail Where WareIID=%1;", {int64_t(4)}},
        {"IIf and IsNull",
         "select IIf(IsNull([InitPayAble]),0,[InitPayAble]) From EProvider Where IID=%2",
         {50.0}},
        {"receivable",
         "select (InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount) From R_CustReceiveAble where "
         "Cust_IID=%3;",
         {75.0}},
        // Periods: top 1 in correlated sub-selects, a statement in parentheses, Year().
        {"prior period",
         "select top 1 IID From P_FinancePeriod where EstablishTime<(select top 1 EstablishTime From "
         "P_FinancePeriod where IID=%7) order by EstablishTime desc;",
         {PriorPeriodIID}},
        {"latest period", "select top 1 IID From P_FinancePeriod order by EstablishTime desc;", {PeriodIID}},
        {"month settled",
         "select Count(1) From P_FinancePeriod Where #2015-07-01 00:00:00#<=YM;",
         {int64_t(1)}},
        {"last settled month", "select Max(YM) From P_FinancePeriod ;", {u"2015-07-01 00:00:00"}},
        {"statement in parentheses", "(select sum(Number) From P_PeriodPrice where PeriodIID=%7)", {15.0}},
        {"stock value of a store room",
         "select Sum(Number*(select Top 1 PeriodPrice From P_PeriodPrice where "
         "WareIID=P_PeriodWareStorage.WareIID "
         "and PeriodIID=%7)) From P_PeriodWareStorage where PeriodIID=%7 and StoreRoomIID=%4;",
         {96.0}},
        {"issues per period, newest first",
         "select top 12 (select sum(Amount) From RWareOut_Byout where WareIID=%1 and "
         "VPeriodIID=[p_PeriodPrice].[PeriodIID]) as PeriodOut From p_PeriodPrice where WareIID=%1 order by "
         "EstablishTime desc",
         {3.0}},
        {"bracketed column",
         "SELECT WareIID, [Number] FROM P_PeriodWareStorage where PeriodIID=%7 and WareIID=%6",
         {WareB, Currency(3)}},
        {"years of the periods",
         "select DISTINCT Year(YM) From P_FinancePeriod order by Year(YM) desc;",
         {int64_t(2015)}},
        {"month chart",
         "select YEAR(VrDate) as Y ,Month(VrDate) as M,Count(1) From V_InStoreRoom Where (status in "
         "(0,-3,-4,1)) and (YEAR(VrDate)=2015) group by YEAR(VrDate),Month(VrDate) order by "
         "MONTH(Vrdate) asc;",
         {int64_t(2015), int64_t(7), int64_t(2)}},
        {"day chart",
         "select DateValue(VrDate) as M,Count(1) From V_OutStoreRoom Where (status in (0,-3,-4,1)) group "
         "by DateValue(VrDate) order by DateValue(VrDate) asc;",
         {u"2015-07-25 00:00:00", int64_t(1)}},
        {"unsettled sales after a date",
         "select Count(1) From Fn_AllOutStoreRoom Where (VPeriodIID is Null) and ((VrDate>#2015-07-01 "
         "00:00:00#));",
         {int64_t(1)}},
    };
    for (const TQueryRow& row : rows) {
        // Adds the row's name to each failure message, since the line number in the loop is the
        // same for the whole table.
        SCOPED_TRACE(row.name);
        // A new list for each row, so that values of an earlier query cannot pass for the result
        // of this one.
        QList<Variant> first;
        const QList<Variant>& expected = row.firstRow;
        // An exception is turned into a failure of this one statement, and the loop goes on.
        // Without the catch the first text that the translator or the database refuses would end
        // the test and hide the state of the rows after it.
        try {
            const bool found = Db->FirstRow(Fill(row.jet), first);
            // An empty expected list stands for a query that finds nothing. Such a row passes when
            // FirstRow returns false and the list is empty, as for the order looked up by the key
            // of an in-store voucher.
            EXPECT_EQ(found, !expected.isEmpty());
            EXPECT_EQ(first, expected);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

namespace {

// A write is tested from two sides: the number of rows it reports as changed, and one value read
// back by a second statement. The count alone would not show that a wrong value was stored, and
// the value alone would not show that too many rows were hit.
struct TWriteRow {
    const char* name;
    const char* jet;
    // Zero is a result of its own here: the password change with the wrong old hash must run
    // without an error and still change nothing.
    int64_t affected;
    const char* check; // a query run afterwards
    Variant expected;  // its first value
};

} // namespace

// The statements run in table order on one book and build on each other. The logout needs the
// login row, the field value needs the inserted field, and the folder is added, renamed and then
// cleared. The clearing of users expects 0 because it comes before the insert of the second user.
// A new statement belongs where its effect does not disturb the counts below it, which is mostly
// at the end.
TEST_F(JetCorpus, Writes) {
    // The settlement mark has no where clause: it touches all four receipt rows and sets three to
    // true. The period stock taken from the marked rows is then 10 + 5 + 4 = 19 in two rows, one
    // per ware; the sale is not marked and takes nothing off. The period price lands in both sale
    // rows, 3 × 6.5 + 1 × 6 = 25.5. After the void has removed the two rows of voucher %5, the
    // stock row added at the end is its single one, so its sum is 2.5.
    const TWriteRow rows[] = {
        {"login",
         "insert into "
         "LLoginLog(IID,Computer_IID,ComputerCode,UserIID,UserName,HResult,[Action],[Client],[Online]) "
         "values ({guid {00000000-0000-0000-0000-0000000000E1}},{guid "
         "{00000000-0000-0000-0000-0000000000E2}},"
         "'PC-01',%9,'Administrator',0,'登陆成功','13.40',-1);",
         1, "select [Online] From LLoginLog Where IID={guid {00000000-0000-0000-0000-0000000000E1}}", true},
        {"logout",
         "update LLoginLog set Online=0,LastOnlineTime=now() where IID={guid "
         "{00000000-0000-0000-0000-0000000000E1}};",
         1,
         "select Count(1) From LLoginLog Where (LastOnlineTime>=EstablishTime) and ([Online]=False) and "
         "([Action]='登陆成功')",
         int64_t(1)},
        {"variable field",
         "insert into DbValue(IID,FdName) values ({guid {00000000-0000-0000-0000-0000000000D1}},'O''Brien');",
         1, "select Count(1) From DbValue Where FdName='o''brien'", int64_t(1)},
        {"variable field value",
         "update DbValue set NumValue=12.3457,ModifiedTime=now() where IID={guid "
         "{00000000-0000-0000-0000-0000000000D1}};",
         1, "select NumValue From DbValue Where IID={guid {00000000-0000-0000-0000-0000000000D1}}", 12.3457},
        {"password change with a wrong old password",
         "update Audit set ModifiedTime=now(),Md5PassWrd='0c9669ec677a29edba9daea8a68227df' where IID=%9 and "
         "Md5PassWrd='ffffffffffffffffffffffffffffffff';",
         0, "select MD5PassWrd From Audit Where IID=%9", u"d47674ac2c7e54972b55dccb0338e717"},
        {"password change",
         "update Audit set ModifiedTime=now(),Md5PassWrd='0c9669ec677a29edba9daea8a68227df' where "
         "IID=%9 and Md5PassWrd='d47674ac2c7e54972b55dccb0338e717';",
         1, "select MD5PassWrd From Audit Where IID=%9", u"0c9669ec677a29edba9daea8a68227df"},
        {"recheck", "update V_InStoreRoom set Status=1,ModifiedTime=now() where IID=%5;", 1,
         "select Status From V_InStoreRoom Where IID=%5", int64_t(1)},
        {"catalog of a voucher's stock rows",
         "update RWareIn set CatalogIID={guid {C4A2567A-5F44-46D1-B8C7-469E92925435}} where VIID=%5;", 2,
         "select Count(1) From RWareIn Where CatalogIID='{c4a2567a-5f44-46d1-b8c7-469e92925435}'",
         int64_t(2)},
        {"stock positions",
         "update EWare set StockPostionXml='<S><{E2D6A86B-9268-4283-8444-693EAF3FA825}>A-01</"
         "{E2D6A86B-9268-4283-8444-693EAF3FA825}></S>' where IID=%1;",
         1, "select Count(1) From EWare Where StockPostionXml like '%>A-01<%'", int64_t(1)},
        {"store room frequency", "update EStoreRoom Set Frequency=3 where IID=%4;", 1,
         "select Frequency From EStoreRoom Where IID=%4", int64_t(3)},
        {"new folder",
         "insert into EWareFolder(IID,PathIID,TypeIID,FolderName,Comments) values ({guid "
         "{00000000-0000-0000-0000-0000000000F9}},{guid {406664D3-0A68-4747-8341-D719F84F29E9}},{guid "
         "{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}},'进口件','');",
         1, "select Count(1) From EWareFolder Where PathIID ={guid {406664D3-0A68-4747-8341-D719F84F29E9}};",
         int64_t(1)},
        {"folder rename",
         "update EWareFolder set FolderName='国产件',EstablishTime=now() where IID={guid "
         "{00000000-0000-0000-0000-0000000000F9}};",
         1, "select FolderName From EWareFolder Where IID={guid {00000000-0000-0000-0000-0000000000F9}}",
         u"国产件"},
        {"clear folders but the roots",
         "delete * From EWareFolder where PathIID<>{guid {00000000-0000-0000-0000-000000000000}};", 1,
         "select Count(1) From EWareFolder", int64_t(1)},
        {"clear users but the built-in one", "delete * From Audit where IID<>%9 ;", 0,
         "select Count(1) From Audit", int64_t(1)},
        {"settlement mark", "update RWareIn                     set pMark=(Vrdate<=#2015-07-31 23:59:59#) ",
         4, "select Count(1) From RWareIn where (VPeriodIID is NULL) and (pMark = True)", int64_t(3)},
        {"period price into stock rows",
         "UPDATE RWareOut INNER JOIN P_PeriodPrice ON (RWareOut.VPeriodIID = P_PeriodPrice.PeriodIID) AND "
         "(RWareOut.WareIID = P_PeriodPrice.WareIID)\r\n SET RWareOut.PeriodPrice = "
         "[P_PeriodPrice].[periodPrice] "
         "where RWareOut.VPeriodIID=%7;",
         2, "select sum(PeriodPrice*Amount) From RWareOut_BySale where VPeriodIID=%7", 25.5},
        {"period stock from a saved query",
         "INSERT INTO P_PeriodWareStorage ( WareIID, StoreRoomIID, [Number], Frequency, PeriodIID "
         ")\r\nSELECT "
         "pMark_R_WareStorageByStoreRoom.WareIID, pMark_R_WareStorageByStoreRoom.StoreRoomIID, "
         "pMark_R_WareStorageByStoreRoom.Amount, 0 AS Frequency, {guid "
         "{00000000-0000-0000-0000-0000000000F2}} as "
         "PeriodIID\r\nFROM pMark_R_WareStorageByStoreRoom;",
         2,
         "select sum([Number]) From P_PeriodWareStorage where PeriodIID={guid "
         "{00000000-0000-0000-0000-0000000000F2}}",
         19.0},
        {"reply log with HTML",
         "insert into LVReplyLog(IID,VIID,VTypeIID,UserName,UserIID,HandlingStatus,Title,InfoTxt,"
         "InfoHtml,Comments) values ({guid {00000000-0000-0000-0000-0000000000E3}},%5,{guid "
         "{C6C32A03-EA36-4382-A774-CB1975CA4CED}},'Administrator',%9,2,'调整结算价格','5 -> 6',"
         "'<b style=\"color:#008000\">6</b>','');",
         1, "select InfoHtml From LVReplyLog Where VIID=%5", u"<b style=\"color:#008000\">6</b>"},
        {"version row",
         "update dbValue set CurrValue=13.40,NumValue=13.40,StrValue='13.40' where IID={guid "
         "{B79A5687-4689-4283-A571-A08B73391C2A}}",
         1, "select NumValue From DbValue Where IID={guid {B79A5687-4689-4283-A571-A08B73391C2A}}", 13.4},
        {"void: the voucher's stock rows go", "Delete From RWareIn where VIID=%5;", 2,
         "select Count(1) From RWareIn", int64_t(2)},
        // The product's table statements (their builders' own tests run every one of them).
        {"new user with every range bit",
         "insert into Audit(IID,UserName,NikeName,MD5PassWrd,AuthorityXML,ARangeSet,ARangeXML,Comments,"
         "LinkMan_IID) values ({guid {00000000-0000-0000-0000-0000000000E4}},'O''Brien','小王',"
         "'0c9669ec677a29edba9daea8a68227df','<A/>',4294967295,'<R/>','c',{guid "
         "{00000000-0000-0000-0000-000000000000}});",
         1,
         "select Count(1) From Audit Where (UserName='o''brien') and (IID<>{guid "
         "{00000000-0000-0000-0000-000000000000}}) and (Status in (0,-1));",
         int64_t(1)},
        {"rights written signed",
         "update Audit set ModifiedTime=now(),AuthorityXML='<A/>',ARangeSet=-1,ARangeXML='<R/>' where "
         "IID={guid "
         "{00000000-0000-0000-0000-0000000000E4}};",
         1, "select ARangeSet From Audit Where IID={guid {00000000-0000-0000-0000-0000000000E4}}",
         int64_t(-1)},
        {"first payment of an in-store voucher",
         "update V_InStoreRoom set ModifiedTime=now(),FirstPayed=10.25 where IID=%5;", 1,
         "select FirstPayed From V_InStoreRoom Where IID=%5", Currency::FromDouble(10.25)},
        {"store room without folder",
         "insert into "
         "EStoreRoom(IID,PathIID,Comments,StoreRoomName,SerialCode,Spokesman_Name,Address,Phone,Zip,"
         "Fax,Email) values ({guid {00000000-0000-0000-0000-0000000000C9}},{guid "
         "{00000000-0000-0000-0000-000000000000}},'it''s','总库','S1','SP','AD','PH','ZP','FX','EM');",
         1, "select ZIP From EStoreRoom Where IID={guid {00000000-0000-0000-0000-0000000000C9}}", u"ZP"},
        {"payment made from an in-store voucher",
         "insert into "
         "V_WarePayMoney(IID,Comments,SN,VrDate,Status,Provider_IID,ProviderName,CapitalAccountIID,"
         "Summary,PayStyle,PayStyleEx,AcceptDateFrom,AcceptDateToo,BankdraftSN,Amount,EmployeeName,Agreement_"
         "SN,"
         "VSourceSN,VSourceIID,VSourceTypeIID) values ({guid "
         "{00000000-0000-0000-0000-0000000000B9}},'','FK-1',"
         "#2015-07-28 00:00:00#,0,%2,'供货商乙',{guid "
         "{65C5916A-8FB6-4FB6-948B-AD293E31F3D7}},'配件付款','现金',0,"
         "#2015-07-28 00:00:00#,#2015-07-28 00:00:00#,'',74,'','','201507-001',%5,{guid "
         "{C6C32A03-EA36-4382-A774-CB1975CA4CED}});",
         1, "select VSourceIID From V_WarePayMoney Where SN='FK-1'", Variant(InVoucher)},
        {"stock row of a posted line",
         "insert into "
         "RWareIn(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,CatalogIID,"
         "VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref) values ({guid "
         "{00000000-0000-0000-0000-0000000000A9}},%1,0,2.5,12.3456,%4,%2,2,{guid "
         "{876300FE-615E-491B-ABA7-C73306ECF289}},#2015-07-05 08:30:00#,'it''s',%5,{guid "
         "{C6C32A03-EA36-4382-A774-CB1975CA4CED}},1,'201507-001','<S/>','');",
         1, "select sum(Amount) From RWareIn Where VIID=%5", 2.5},
    };
    for (const TWriteRow& row : rows) {
        // With rows that depend on each other one failure can bring more after it, so the first
        // name reported is the one to look into.
        SCOPED_TRACE(row.name);
        try {
            // The write comes before the check, and both use EXPECT, so the check still runs when
            // the count is wrong and the message shows what the book holds.
            EXPECT_EQ(Db->ExecuteEffect(Fill(row.jet)), row.affected);
            // The check is filled like the statement and may use the same placeholders. Just the
            // first value of its first row is compared, so a check has to be a count, a sum or a
            // single column found by key.
            EXPECT_EQ(Db->OneValue(Fill(row.check)), row.expected);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The order inside the batch is what gives the test its sense. The update of the version text can
// succeed by itself, and the column addition after it fails because RWareIn has pMark already. If
// the batch kept its first half, the value read at the end would be 13.39 instead of 13.40.
TEST_F(JetCorpus, UpgradeStatementsRefusedOnANewBook) {
    // A new book is at 13.40 already: the upgrade's column addition fails and the batch
    // leaves the book as it was.
    const QString batch = JoinSqls({QStringLiteral("update dbValue set StrValue='13.39' where IID={guid "
                                                   "{B79A5687-4689-4283-A571-A08B73391C2A}}"),
                                    QStringLiteral("ALTER TABLE RWareIn ADD COLUMN pMark BIT")});
    // Checks the type of the exception as well: a refused statement has to arrive as ESqlError,
    // not as some other error from the way there.
    EXPECT_THROW(Db->ExecuteBatch(batch), ESqlError);
    EXPECT_EQ(Db->OneValue(QStringLiteral("select StrValue From DbValue Where FdName='Version'")),
              Variant(u"13.40"));
}

// Follows the time stamp that guards a row against two writers: it is written by now(), read back
// as a value, and put into a new statement as a literal. The comparison in SQL is for equality, so
// the stamp has to come through all three steps without drifting.
TEST_F(JetCorpus, ConcurrencyRoundTrip) {
    // One second of slack on either side, because the time that now() stores may be rounded to a
    // whole second and could otherwise seem to lie before the moment the test began.
    const TDateTime before = TDateTime(Now().Value - OneSecond);
    // ASSERT stops the test here, since the stamp read next would tell nothing if this update had
    // not reached the row.
    ASSERT_EQ(Db->ExecuteEffect(Fill("update V_InStoreRoom set Status=1,ModifiedTime=now() where IID=%5;")),
              1);
    QList<Variant> row;
    ASSERT_TRUE(
        Db->FirstRow(Fill("select top 1 IID,Status,ModifiedTime From V_InStoreRoom Where IID=%5;"), row));
    // The column has to come back as a date and not as text, because the value goes through
    // ToDateTime and back into a literal.
    ASSERT_EQ(row[2].VarType(), TVarType::Date);
    const TDateTime read = row[2].ToDateTime();
    EXPECT_GE(read, before);
    EXPECT_LE(read, TDateTime(Now().Value + OneSecond));
    // Gives 1 while the row still has the remembered stamp and 0 once it was changed or deleted,
    // which is how a writer can tell that someone else was there first. The literal is joined on
    // after Fill, as the time is known only at run time.
    auto dirtyCount = [&](TDateTime modified) {
        return Db
            ->OneValue(Fill("select Count(1) From V_InStoreRoom Where (IID=%5) and (ModifiedTime=") +
                       D(modified) + QStringLiteral(");"))
            .ToInt();
    };
    EXPECT_EQ(dirtyCount(read), 1);
    // A value that lost a fraction of a millisecond on the way still names the same second.
    EXPECT_EQ(dirtyCount(TDateTime(read.Value - 0.3 * OneMillisecond)), 1);
    // Another writer changed the row: the remembered time finds nothing.
    Db->ExecuteEffect(
        Fill("update V_InStoreRoom set Status=0,ModifiedTime=#2000-01-01 08:00:00# where IID=%5;"));
    // The other writer's stamp is older than the remembered one, yet the row no longer matches:
    // the test is for the same stamp, not for a later one.
    EXPECT_EQ(dirtyCount(read), 0);
    Db->ExecuteEffect(Fill("Delete From V_InStoreRoom where IID=%5;"));
    // Asks with the very stamp the row had last, so the 0 can come only from the row being gone
    // and not from a stamp that differs.
    EXPECT_EQ(dirtyCount(EncodeDateTime(2000, 1, 1, 8, 0, 0, 0)), 0);
}

namespace {

// The texts are QString here because they are put together at run time from builder calls. They
// hold their literals already and do not go through Fill.
struct TDialectRow {
    const char* name;
    QString sql;
    QList<Variant> firstRow; // empty: no row
};

// Unlike the corpus writes, these compare a whole row after the statement, so one check can cover
// all the columns of an insert. For the deletes the expected row is empty and the check must find
// nothing.
struct TDialectWrite {
    const char* name;
    QString sql;
    int64_t affected;
    QString check;           // a query run afterwards
    QList<Variant> checkRow; // its first row; empty: no row
};

} // namespace

// Statements as the dialect object and the text builders make them.
TEST_F(JetCorpus, DialectStatements) {
    // Two parts make a statement: this object turns values into literals and functions of the
    // dialect, and the static functions of TVrSqlMaker put them into the text. The tests run the
    // joined result, so a literal that does not fit its place fails here.
    const Ref<ISqlMaker> m = MakeRef<TJetSqlMaker>();
    using B = TVrSqlMaker;
    const QString dbValue = u"DbValue"_qs;
    auto key = [&](const TGUID& iid) { return B::WhereSql(u"IID"_qs, m->GUIDToSql(iid)); };
    // The key of a DbValue row that this test inserts, updates and deletes itself. The rows of the
    // new book are left alone, so the queries on them do not depend on the writes.
    const TGUID row = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000D2}");
    // A stamp with no milliseconds, so that the value read back can be compared for equality even
    // if the date literal goes no finer than seconds.
    const TDateTime stamp = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);

    // In July there are two posted in-store vouchers, as the third is dated in August. With drafts
    // let in, the newest out-store voucher is the draft of the 26th, ahead of the sale of the
    // 25th. Sorted by status downwards, the posted sale (0) comes before the draft (-1) and its
    // group counts 1. The iif row asks for the sale, whose status equals the 0 it is compared
    // with, so the first of the two texts is returned.
    const TDialectRow queries[] = {
        {"book name",
         B::SelectValueSql(u"StrValue"_qs, dbValue, key(AccountBookIdentityRowIID)),
         {PlaceholderCompanyName()}},
        {"book type",
         B::SelectValueSql(u"IIDValue"_qs, dbValue, key(AccountBookTypeRowIID)),
         {KvProgConst().AccountBook_TypeIID}},
        {"book number", B::SelectValueSql(u"NumValue"_qs, dbValue, key(AccountBookIdentityRowIID)), {1.0}},
        {"user list",
         B::SelectRowSql(u"UserName"_qs, u"Audit"_qs, u"UserName asc"_qs,
                         B::buildOrWherSql({u"(status=0)"_qs, u"(Status is Null)"_qs})),
         {u"Administrator"_qs}},
        {"other users",
         B::SelectCntSql(u"Audit"_qs, B::WhereNoEqulSql(u"IID"_qs, m->GUIDToSql(AdministratorIID))),
         {int64_t(0)}},
        {"user by key",
         B::SelectOneRowSql(u"IID,Status"_qs, u"Audit"_qs, {key(AdministratorIID)}),
         {AdministratorIID, int64_t(0)}},
        {"posted vouchers of a month",
         B::SelectCntSql(u"V_InStoreRoom"_qs, {B::SubWhere_NormalStatusVr(),
                                               m->BetweenSql(u"VrDate"_qs, MonthBetweenAnd(2015, 7))}),
         {int64_t(2)}},
        {"drafts", B::SelectCntSql(u"V_OutStoreRoom"_qs, B::SubWhere_DraftStatusVr()), {int64_t(1)}},
        {"vouchers with drafts, newest first",
         B::SelectVrRowSql(u"SN,Status"_qs, u"V_OutStoreRoom"_qs, {B::SubWhere_NormalWithDraftStatusVr()}),
         {u"201507-005"_qs, int64_t(-1)}},
        {"newest period",
         B::SelectTop1ValueSql(u"IID"_qs, u"P_FinancePeriod"_qs, u"EstablishTime desc"_qs, QString()),
         {PeriodIID}},
        {"amount per ware",
         B::SelectSumFdgroupSql(u"sum(Amount)"_qs, u"WareIID"_qs,
                                B::WhereSql(u"VIID"_qs, m->GUIDToSql(InVoucher)), u"RWareIn"_qs),
         {WareA, 10.0}},
        {"statuses in use",
         B::SelectListSql(u"Status"_qs, u"V_OutStoreRoom"_qs, u"IID<>"_qs + m->GUIDToSql(GUID_NULL)),
         {int64_t(-1)}},
        {"count per status",
         B::SelectgroupSql(u"Status,Count(1)"_qs, u"V_OutStoreRoom"_qs, u"Status<>5"_qs, u"Status"_qs,
                           u"Status desc"_qs),
         {int64_t(0), int64_t(1)}},
        {"iif",
         u"select "_qs +
             m->IIFSql(u"Status"_qs, m->IntToSql(0), m->StrToSql(u"过账"_qs), m->StrToSql(u"其他"_qs)) +
             u" From V_OutStoreRoom Where "_qs + B::WhereSql(u"IID"_qs, m->GUIDToSql(OutVoucher)),
         {u"过账"_qs}},
    };
    for (const TDialectRow& r : queries) {
        SCOPED_TRACE(r.name);
        QList<Variant> first;
        try {
            EXPECT_EQ(Db->FirstRow(r.sql, first), !r.firstRow.isEmpty());
            EXPECT_EQ(first, r.firstRow);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // Reads the row's columns in the order in which the expected row of the insert lists them. The
    // two deletes use it as well, to show that the row is gone.
    const QString readBack =
        B::SelectOneRowSql(u"FdName,NumValue,StrValue,ModifiedTime,CurrValue"_qs, dbValue, key(row));
    // Taken before the update with now(), whose exact time cannot be known beforehand. The check
    // asks for a ModifiedTime not older than this, which the 2024 stamp of the insert does not
    // meet, so it proves that the update replaced the stamp.
    const TDateTime before = TDateTime(Now().Value - OneSecond);
    // The order matters: the insert creates the row, the update changes it, the first delete
    // removes it and the second finds nothing and reports 0 without an error. The values sit at
    // the edges: a quote that has to be doubled, the smallest signed 32-bit number with its minus
    // sign, and the largest unsigned one, 4294967295, which does not fit a signed 32-bit number.
    const TDialectWrite writes[] = {
        {"insert of every literal",
         B::Build_InsertSql(
             dbValue,
             {u"IID"_qs, u"FdName"_qs, u"NumValue"_qs, u"StrValue"_qs, u"ModifiedTime"_qs, u"CurrValue"_qs},
             {m->GUIDToSql(row), m->StrToSql(u"O'Brien"_qs), m->IntToSql(INT32_MIN), m->StrToSql(u"配件"_qs),
              m->DateTimeToSql(stamp), m->CurrToSql(Currency::FromRaw(12345675000))}),
         1,
         readBack,
         {u"O'Brien"_qs, double(INT32_MIN), u"配件"_qs, stamp, Currency::FromRaw(12345675000)}},
        {"update with now()",
         B::Build_updateSql(dbValue, {u"NumValue"_qs, u"ModifiedTime"_qs},
                            {m->UIntToSql(UINT32_MAX), m->NowFunc()}, key(row)),
         1,
         B::SelectCntSql(dbValue, {key(row), u"ModifiedTime>="_qs + m->DateTimeToSql(before),
                                   u"NumValue="_qs + m->UIntToSql(UINT32_MAX)}),
         {int64_t(1)}},
        {"boolean",
         B::Build_updateSql(u"EStoreRoom"_qs, {u"Internal"_qs}, {m->BoolToSql(false)}, key(StoreRoomIID)),
         1,
         B::SelectValueSql(u"Internal"_qs, u"EStoreRoom"_qs, key(StoreRoomIID)),
         {false}},
        {"delete", B::Build_DelSql(dbValue, key(row)), 1, readBack, {}},
        {"delete again", B::DelSql(dbValue, key(row)), 0, readBack, {}},
    };
    for (const TDialectWrite& w : writes) {
        SCOPED_TRACE(w.name);
        try {
            // Has to run before the check query below, which reads the state this statement
            // leaves.
            EXPECT_EQ(Db->ExecuteEffect(w.sql), w.affected);
            QList<Variant> first;
            EXPECT_EQ(Db->FirstRow(w.check, first), !w.checkRow.isEmpty());
            EXPECT_EQ(first, w.checkRow);
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}
