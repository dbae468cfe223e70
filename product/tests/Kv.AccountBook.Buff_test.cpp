// The statement texts of the product's tables, exactly: column order and count, literals in
// the Jet dialect (quotes doubled), the columns each UPDATE keeps, and the two name queries.
#include "product/Kv.AccountBook.Buff.h"

#include "TestConn.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The number is padded with zeros to the twelve digits of the last group, so G(7) ends in
// 000000000007 and G(0) is the all-zero id. The padding is decimal while the parser reads the
// group as hexadecimal, so G(12) is an id ending in 12, not in 0C; that does no harm, since the
// tests need the ids to be distinct and repeatable, nothing more.
TGUID G(int n) {
    return TGUID::Parse(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// An expected text with %G1 .. %G9 standing for the literals of G(1) .. G(9), %CP for the
// credit-purchase catalog and %CS for the credit-sale catalog.
QString Fill(const char* text) {
    // The catalog marks are spelled out as fixed texts and not built from the catalog constants,
    // so a changed constant shows up as a failed comparison.
    QString s = QString::fromUtf8(text);
    s.replace(u"%CP"_qs, u"{guid {876300FE-615E-491B-ABA7-C73306ECF289}}"_qs);
    s.replace(u"%CS"_qs, u"{guid {FA7C0096-3B02-4457-B0C3-799D0D128972}}"_qs);
    // The loop goes down to 0, so %G0 is filled too; the statements of the flat tables use it for
    // their folder column. A mark has a single digit: %G12 would be taken as %G1 followed by a 2.
    for (int n = 9; n >= 0; --n)
        s.replace(u"%G"_qs + QString::number(n), u"{guid "_qs + G(n).ToString() + u'}');
    return s;
}

// The number of columns a statement names: the list of an INSERT, the pairs of an UPDATE.
int ColumnCount(const QString& sql) {
    // The column list may not hold a closing bracket and must be followed by exactly ") values";
    // otherwise nothing matches and the result is -1, which no expected count equals.
    static const QRegularExpression insert(u"^insert into \\w+\\(([^)]*)\\) values"_qs);
    // The greedy group runs to the last " where " of the text, so conditions behind it add
    // nothing: the password change has two "=" in its condition but still counts as two columns.
    static const QRegularExpression update(u"^update \\w+ set (.*) where "_qs);
    if (const auto m = insert.match(sql); m.hasMatch()) return int(m.captured(1).split(u',').size());
    // Pairs are counted by their equals signs, so a value that holds one would raise the count.
    // The samples compared through ExpectCases therefore keep "=" out of their texts.
    if (const auto m = update.match(sql); m.hasMatch()) return int(m.captured(1).count(u'='));
    return -1;
}

// The column count is written down by hand beside the expected text. It guards the expectation
// itself: when a column is added to a statement and the long text is pasted over, the number still
// has to be changed on purpose.
struct TCase {
    const char* name;
    QString actual;
    QString expected;
    int columns;
};

// The checks do not stop at the first difference, so one run lists all rows of the table that
// differ, each traced by its name.
void ExpectCases(std::initializer_list<TCase> cases) {
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
        EXPECT_EQ(ColumnCount(row.actual), row.columns);
    }
}

// The sample rows: every field set, a quote in the comments.
TVelmDataView::VoucherPrem SamplePrem() {
    // The two times of 2001 are bait. The inserts leave both columns out and the updates write
    // now(), so these dates may not appear in a statement; on a real book the read-back times must
    // be later than the start of the test, and a statement that wrote 2001 would fail there.
    TVelmDataView::VoucherPrem p;
    p.IID = G(1);
    p.Status = -1;
    p.Comments = u"it's"_qs;
    p.SN = u"NO-1"_qs;
    p.VrDate = EncodeDateTime(2015, 7, 5, 8, 30, 0, 0);
    p.EstablishTime = EncodeDate(2001, 1, 1);
    p.ModifiedTime = EncodeDate(2001, 1, 2);
    return p;
}

TVelmDataView::PathBaseElementPrem SamplePath() {
    // Status is 3, yet the base-data statements do not name that column; the round trips expect 0
    // back, so the value reveals a statement that starts to write it. PathIID is G(9), away from
    // the numbers the details use, so that a mix-up of ids is visible in the text.
    TVelmDataView::PathBaseElementPrem p;
    p.IID = G(1);
    p.PathIID = G(9);
    p.Comments = u"it's"_qs;
    p.Status = 3;
    return p;
}

TVelmDataView::BaseElementPrem SampleFlat() {
    // This header has no folder id. The inserts of the tables that use it still fill the PathIID
    // column, with the all-zero id.
    TVelmDataView::BaseElementPrem p;
    p.IID = G(1);
    p.Comments = u"it's"_qs;
    p.Status = 3;
    return p;
}

TInStoreRoomBuff InStoreSample(const Ref<ISqlDataConn>& Conn) {
    // The three parts are the connection, the voucher header and an empty detail. Without the
    // connection the statements cannot be built, as they take their literals through it.
    TInStoreRoomBuff in{Conn, SamplePrem(), {}};
    in.Detail.Provider_IID = G(2);
    in.Detail.StoreRoomIID = G(3);
    in.Detail.EmployeeName = u"张三"_qs;
    in.Detail.WareSetXML = u"<Wareset/>"_qs;
    in.Detail.WareSetSummary = u"刹车片"_qs;
    // Amounts must come out without trailing zeros: 74 stays 74, 80.5 stays 80.5 and 10.25 keeps
    // both decimals.
    in.Detail.WareAmount = Currency(74);
    in.Detail.WareAmountbeforeDiscount = Currency::FromDouble(80.5);
    in.Detail.WareNumber = Currency(14);
    in.Detail.WaresetLineCnt = 2;
    in.Detail.FirstPayed = Currency::FromDouble(10.25);
    in.Detail.CatalogIID = CatalogCreditPurchaseIID;
    in.Detail.VSourceSN = u"DD-1"_qs;
    in.Detail.VSourceIID = G(4);
    in.Detail.VSourceTypeIID = G(5);
    // The period id is set although neither the insert nor the update names it; the expected texts
    // show no %G6, and the round trip expects the cleared value back.
    in.Detail.VPeriodIID = G(6);
    return in;
}

TOutStoreRoomBuff OutStoreSample(const Ref<ISqlDataConn>& Conn) {
    TOutStoreRoomBuff out{Conn, SamplePrem(), {}};
    out.Detail.Cust_IID = G(2);
    out.Detail.StoreRoomIID = G(3);
    out.Detail.EmployeeName = u"E"_qs;
    out.Detail.WareSetXML = u"<Wareset/>"_qs;
    out.Detail.WareSetSummary = u"S"_qs;
    out.Detail.WareAmount = Currency(75);
    out.Detail.WareAmountbeforeDiscount = Currency(80);
    out.Detail.WareNumber = Currency(4);
    // The out-store statements spell this column WareSetLineCnt, the other vouchers
    // WaresetLineCnt. The texts are compared with regard to case, so the expectations have to
    // follow each spelling.
    out.Detail.WaresetLineCnt = 2;
    out.Detail.FirstReceived = Currency::FromDouble(5.5);
    out.Detail.CatalogIID = CatalogCreditSaleIID;
    out.Detail.VSourceSN = u"BJ-1"_qs;
    out.Detail.VSourceIID = G(4);
    out.Detail.VSourceTypeIID = G(5);
    out.Detail.VPeriodIID = G(6);
    return out;
}

TMoveWareBuff MoveSample(const Ref<ISqlDataConn>& Conn) {
    // A move has two store rooms in place of a partner and a store room, and its statements name
    // no source columns; that gives 13 columns where the in-store voucher has 19.
    TMoveWareBuff move{Conn, SamplePrem(), {}};
    move.Detail.FromStoreRoomIID = G(2);
    move.Detail.ToStoreRoomIID = G(3);
    move.Detail.EmployeeName = u"E"_qs;
    move.Detail.WareSetXML = u"<Wareset/>"_qs;
    move.Detail.WareSetSummary = u"S"_qs;
    move.Detail.WareAmount = Currency(12);
    move.Detail.WareNumber = Currency(3);
    move.Detail.WaresetLineCnt = 1;
    move.Detail.VPeriodIID = G(6);
    return move;
}

TOrderBuff OrderSample(const Ref<ISqlDataConn>& Conn) {
    TOrderBuff order{Conn, SamplePrem(), {}};
    order.Detail.Provider_IID = G(2);
    order.Detail.Linkman_Name = u"李四"_qs;
    order.Detail.Linkman_Phone = u"0571"_qs;
    order.Detail.Address = u"A"_qs;
    order.Detail.Zip = u"310000"_qs;
    order.Detail.EMail = u"m@x"_qs;
    // A day without a time still becomes a full date literal, #2015-07-09 00:00:00#.
    order.Detail.Plandate = EncodeDate(2015, 7, 9);
    order.Detail.ToStation = u"T"_qs;
    order.Detail.TranportStyle = u"汽运"_qs;
    order.Detail.WareSetXML = u"<Wareset/>"_qs;
    order.Detail.WareSetSummary = u"S"_qs;
    order.Detail.WareAmount = Currency(50);
    order.Detail.WareNumber = Currency(5);
    order.Detail.WaresetLineCnt = 3;
    return order;
}

TQuotationBuff QuotationSample(const Ref<ISqlDataConn>& Conn) {
    TQuotationBuff quote{Conn, SamplePrem(), {}};
    // Clear comes first because the sample never sets Progress itself: the insert is expected to
    // write '报价' for it. Called after the assignments, it would wipe them.
    quote.Detail.Clear();
    quote.Detail.Cust_IID = G(2);
    quote.Detail.Cust_Linkman_Name = u"O'Neil"_qs;
    quote.Detail.Cust_Linkman_Phone = u"P"_qs;
    quote.Detail.EmployeeName = u"E"_qs;
    quote.Detail.WareSetXML = u"<Wareset/>"_qs;
    quote.Detail.WareSetSummary = u"S"_qs;
    quote.Detail.WareAmount = Currency(20);
    quote.Detail.WareNumber = Currency(2);
    quote.Detail.WaresetLineCnt = 1;
    // The discount is not a column of the quotation's statements. Setting it to 9 shows that: the
    // value may not appear in the texts, and the round trip takes the stored value in its place.
    quote.Detail.DisCount = Currency(9);
    quote.Detail.VPeriodIID = G(6);
    return quote;
}

TWarePayMoneyBuff PaySample(const Ref<ISqlDataConn>& Conn) {
    TWarePayMoneyBuff pay{Conn, SamplePrem(), {}};
    pay.Detail.Provider_IID = G(2);
    pay.Detail.ProviderName = u"供货商乙"_qs;
    pay.Detail.CapitalAccountIID = G(3);
    pay.Detail.PayStyle = u"承兑汇票"_qs;
    pay.Detail.PayStyleEx = 2;
    // The pair is written to two columns, the first day to AcceptDateFrom and the second to
    // AcceptDateToo. The days differ here, so swapped columns would show; the receipt sample uses
    // the same day twice.
    pay.Detail.AcceptDateRange = {EncodeDate(2015, 7, 1), EncodeDate(2015, 10, 1)};
    pay.Detail.BankdraftSN = u"B'7"_qs;
    // A negative amount with four decimals must reach the statement as -12.3456, neither rounded
    // nor put in brackets.
    pay.Detail.Amount = Currency::FromDouble(-12.3456);
    pay.Detail.EmployeeName = u"E"_qs;
    pay.Detail.Agreement_SN = u"AG"_qs;
    pay.Detail.VSourceSN = u"RK-1"_qs;
    pay.Detail.VSourceIID = G(4);
    pay.Detail.VSourceTypeIID = G(5);
    pay.Detail.VPeriodIID = G(6);
    return pay;
}

TWareReceiveMoneyBuff ReceiveSample(const Ref<ISqlDataConn>& Conn) {
    // BankdraftSN and EmployeeName stay unset, so the receipt covers empty texts: both columns are
    // still named and get ''.
    TWareReceiveMoneyBuff rec{Conn, SamplePrem(), {}};
    rec.Detail.Cust_IID = G(2);
    rec.Detail.CustName = u"客户甲"_qs;
    rec.Detail.CapitalAccountIID = G(3);
    rec.Detail.PayStyle = u"现金"_qs;
    rec.Detail.PayStyleEx = 0;
    rec.Detail.AcceptDateRange = {EncodeDate(2015, 7, 1), EncodeDate(2015, 7, 1)};
    rec.Detail.Amount = Currency(100);
    rec.Detail.Agreement_SN = u"AG"_qs;
    rec.Detail.VSourceSN = u"CK-1"_qs;
    rec.Detail.VSourceIID = G(4);
    rec.Detail.VSourceTypeIID = G(5);
    return rec;
}

TWareBuff WareSample(const Ref<ISqlDataConn>& Conn) {
    TWareBuff ware{Conn, SamplePath(), {}};
    // The unit name is not set below, yet the insert has to write '件' for it; Clear must therefore
    // run before the fields are filled.
    ware.Detail.Clear();
    ware.Detail.SerialCode = u"BP-01"_qs;
    ware.Detail.FactorySN = u"F'1"_qs;
    ware.Detail.WareName = u"刹车片"_qs;
    ware.Detail.OtherDeploy = u"OD"_qs;
    ware.Detail.ApplyFor = u"AF"_qs;
    ware.Detail.Manufacturer_Name = u"MN"_qs;
    ware.Detail.BarCode = u"690"_qs;
    // A true value is written as -1, the Jet form of true, not as 1.
    ware.Detail.unitisDecimal = true;
    ware.Detail.InPrice = Currency(4);
    ware.Detail.OutPrice = Currency::FromDouble(6.5);
    ware.Detail.AgentPrice = Currency(5);
    // The stock positions go into the database through InsertSqlWithStockPos alone. The plain
    // insert and the update leave the column out, so an edit of a ware cannot overwrite its
    // positions.
    ware.Detail.StockPostionXml = u"<Pos/>"_qs;
    return ware;
}

TCustBuff CustSample(const Ref<ISqlDataConn>& Conn) {
    // Nearly every text field gets a short value of its own, so two columns swapped in a
    // statement's name list or value list change the text and fail the comparison.
    TCustBuff cust{Conn, SamplePath(), {}};
    cust.Detail.SerialCode = u"C1"_qs;
    cust.Detail.Cust_Type = 1;
    cust.Detail.CustName = u"客户甲"_qs;
    cust.Detail.Spokesman_Name = u"SP"_qs;
    cust.Detail.Address = u"AD"_qs;
    cust.Detail.Phone = u"PH"_qs;
    cust.Detail.ZIP = u"ZP"_qs;
    cust.Detail.Fax = u"FX"_qs;
    cust.Detail.Email = u"EM"_qs;
    cust.Detail.IDCard = u"ID"_qs;
    cust.Detail.HomePage = u"HP"_qs;
    cust.Detail.TaxCode = u"TC"_qs;
    cust.Detail.Bankofdeposit = u"BK"_qs;
    cust.Detail.Acount = u"AC"_qs;
    cust.Detail.PriceRate = 90;
    cust.Detail.PriceStyle = 3;
    cust.Detail.InitReceiveAble = Currency(100);
    return cust;
}

TProviderBuff ProviderSample(const Ref<ISqlDataConn>& Conn) {
    TProviderBuff prov{Conn, SamplePath(), {}};
    prov.Detail.SerialCode = u"P1"_qs;
    prov.Detail.ProviderName = u"供货商乙"_qs;
    prov.Detail.Spokesman_Name = u"SP"_qs;
    prov.Detail.Address = u"AD"_qs;
    prov.Detail.Phone = u"PH"_qs;
    prov.Detail.ZIP = u"ZP"_qs;
    prov.Detail.Fax = u"FX"_qs;
    prov.Detail.Email = u"EM"_qs;
    prov.Detail.InitPayAble = Currency(50);
    prov.Detail.TaxCode = u"TC"_qs;
    prov.Detail.Bankofdeposit = u"BK"_qs;
    prov.Detail.Acount = u"AC"_qs;
    prov.Detail.AccountServerURL = u"URL"_qs;
    // This id refers to the factory in the provider's own data and is written as a guid literal
    // like the row's other ids.
    prov.Detail.FactorIIDInProvider = G(4);
    return prov;
}

TLinkManBuff LinkManSample(const Ref<ISqlDataConn>& Conn) {
    TLinkManBuff link{Conn, SamplePath(), {}};
    // The field is called SN, but the statements write it to the column SerialCode.
    link.Detail.SN = u"L1"_qs;
    link.Detail.LinkName = u"王五"_qs;
    link.Detail.Mobile = u"MB"_qs;
    link.Detail.Phone = u"PH"_qs;
    link.Detail.QQ = u"QQ"_qs;
    link.Detail.Email = u"EM"_qs;
    link.Detail.Address = u"AD"_qs;
    link.Detail.ZIP = u"ZP"_qs;
    link.Detail.IDCard = u"ID"_qs;
    link.Detail.CatalogKey = u"CK"_qs;
    link.Detail.Organ_IID = G(2);
    link.Detail.OrganType = 2;
    return link;
}

TStoreRoomBuff StoreRoomSample(const Ref<ISqlDataConn>& Conn) {
    // The statements spell the postal code column Zip here, while the customer and provider
    // statements write ZIP.
    TStoreRoomBuff room{Conn, SampleFlat(), {}};
    room.Detail.StoreRoomName = u"总库"_qs;
    room.Detail.SerialCode = u"S1"_qs;
    room.Detail.Spokesman_Name = u"SP"_qs;
    room.Detail.Address = u"AD"_qs;
    room.Detail.Phone = u"PH"_qs;
    room.Detail.ZIP = u"ZP"_qs;
    room.Detail.Fax = u"FX"_qs;
    room.Detail.Email = u"EM"_qs;
    return room;
}

TCapitalAccountBuff CapitalSample(const Ref<ISqlDataConn>& Conn) {
    TCapitalAccountBuff cap{Conn, SampleFlat(), {}};
    cap.Detail.SN = u"K1"_qs;
    cap.Detail.CapitalAccountName = u"现金"_qs;
    cap.Detail.Bankofdeposit = u"BK"_qs;
    // The account number is empty on purpose: the column is written as '' and not left out, and
    // the round trip later changes it to a filled value.
    cap.Detail.Acount = u""_qs;
    return cap;
}

TAccountBuff UserSample(const Ref<ISqlDataConn>& Conn) {
    // A user has no separate header: id, comments and rights all lie in the detail, so the
    // initializer has two parts instead of three.
    TAccountBuff user{Conn, {}};
    user.Detail.IID = G(1);
    user.Detail.UserName = u"O'Brien"_qs;
    user.Detail.NikeName = u"小王"_qs;
    user.Detail.MD5PassWrd = u"0c9669ec677a29edba9daea8a68227df"_qs;
    user.Detail.Authority_XML = u"<A/>"_qs;
    // With all 32 bits set the value tells signed from unsigned writing: 4294967295 in the insert
    // and the general update, -1 in the rights update.
    user.Detail.ARangeSet = 0xFFFFFFFFu;
    user.Detail.ARangeXML = u"<R/>"_qs;
    user.Detail.Comments = u"c"_qs;
    user.Detail.LinkMan_IID = G(2);
    return user;
}

class TBuffTest : public testing::Test {
protected:
    // The scripted connection answers a query from its Values, looked up by the exact statement
    // text, and keeps the texts it got in Received. Each test has its own fixture object, so no
    // answers or texts carry over.
    Ref<TScriptConn> Conn = new TScriptConn;
};

} // namespace

// Checks the three vouchers that move stock. Their inserts leave both time columns to the table,
// and their updates write Status, unlike those of the order and the quotation.
TEST_F(TBuffTest, StockVoucherStatements) {
    TInStoreRoomBuff in = InStoreSample(Conn);

    TOutStoreRoomBuff out = OutStoreSample(Conn);

    TMoveWareBuff move = MoveSample(Conn);

    // An insert and its update have the same count because ModifiedTime takes the place of IID:
    // the in-store insert has five header columns and fourteen detail columns, 19 in all, and the
    // update has 19 as well. The first-payment updates name just the time and the amount, so that
    // a payment does not rewrite the rest of the voucher.
    ExpectCases({
        {"in-store insert", in.InsertSql(),
         Fill(
             "insert into V_InStoreRoom(IID,Comments,SN,VrDate,Status,Provider_IID,StoreRoomIID,EmployeeName,"
             "WareSetXML,WareSetSummary,WareAmount,WareAmountbeforeDiscount,WareNumber,WaresetLineCnt,"
             "FirstPayed,"
             "CatalogIID,VSourceSN,VSourceIID,VSourceTypeIID) values (%G1,'it''s','NO-1',#2015-07-05 "
             "08:30:00#,-1,"
             "%G2,%G3,'张三','<Wareset/>','刹车片',74,80.5,14,2,10.25,%CP,'DD-1',%G4,%G5);"),
         19},
        {"in-store update", in.UpdateSql(),
         Fill("update V_InStoreRoom set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
              "08:30:00#,"
              "Status=-1,Provider_IID=%G2,StoreRoomIID=%G3,EmployeeName='张三',WareSetXML='<Wareset/>',"
              "WareSetSummary='刹车片',WareAmount=74,WareAmountbeforeDiscount=80.5,WareNumber=14,"
              "WaresetLineCnt=2,"
              "FirstPayed=10.25,CatalogIID=%CP,VSourceSN='DD-1',VSourceIID=%G4,VSourceTypeIID=%G5 where "
              "IID=%G1;"),
         19},
        {"in-store first payment", in.UpdateFirstPayedSql(),
         Fill("update V_InStoreRoom set ModifiedTime=now(),FirstPayed=10.25 where IID=%G1;"), 2},
        {"out-store insert", out.InsertSql(),
         Fill("insert into V_OutStoreRoom(IID,Comments,SN,VrDate,Status,Cust_IID,StoreRoomIID,EmployeeName,"
              "WareSetXML,WareSetSummary,WareAmount,WareAmountbeforeDiscount,WareNumber,WareSetLineCnt,"
              "FirstReceived,"
              "CatalogIID,VSourceSN,VSourceIID,VSourceTypeIID) values (%G1,'it''s','NO-1',#2015-07-05 "
              "08:30:00#,-1,"
              "%G2,%G3,'E','<Wareset/>','S',75,80,4,2,5.5,%CS,'BJ-1',%G4,%G5);"),
         19},
        {"out-store update", out.UpdateSql(),
         Fill("update V_OutStoreRoom set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
              "08:30:00#,Status=-1,Cust_IID=%G2,StoreRoomIID=%G3,EmployeeName='E',WareSetXML='<Wareset/>',"
              "WareSetSummary='S',WareAmount=75,WareAmountbeforeDiscount=80,WareNumber=4,WareSetLineCnt=2,"
              "FirstReceived=5.5,CatalogIID=%CS,VSourceSN='BJ-1',VSourceIID=%G4,VSourceTypeIID=%G5 where "
              "IID=%G1;"),
         19},
        {"out-store first receipt", out.UpdateFirstReceivedSql(),
         Fill("update V_OutStoreRoom set ModifiedTime=now(),FirstReceived=5.5 where IID=%G1;"), 2},
        {"move insert", move.InsertSql(),
         Fill("insert into "
              "V_MoveWare(IID,Comments,SN,VrDate,Status,FromStoreRoomIID,ToStoreRoomIID,EmployeeName,"
              "WareSetXML,WareSetSummary,WareAmount,WareNumber,WaresetLineCnt) values (%G1,'it''s','NO-1',"
              "#2015-07-05 08:30:00#,-1,%G2,%G3,'E','<Wareset/>','S',12,3,1);"),
         13},
        {"move update", move.UpdateSql(),
         Fill("update V_MoveWare set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
              "08:30:00#,"
              "Status=-1,FromStoreRoomIID=%G2,ToStoreRoomIID=%G3,EmployeeName='E',WareSetXML='<Wareset/>',"
              "WareSetSummary='S',WareAmount=12,WareNumber=3,WaresetLineCnt=1 where IID=%G1;"),
         13},
    });
}

TEST_F(TBuffTest, OrderAndQuotationStatements) {
    TOrderBuff order = OrderSample(Conn);

    TQuotationBuff quote = QuotationSample(Conn);

    // For the order, four header columns and fourteen detail columns make 18 both ways. The
    // quotation's insert has 14 columns and its update 13, since Progress is written when the row
    // is made and left alone afterwards; an edit cannot set it back.
    ExpectCases({
        {"order insert: no Status", order.InsertSql(),
         Fill("insert into "
              "V_Order(IID,Comments,SN,VrDate,Provider_IID,Linkman_Name,Linkman_Phone,Address,Zip,EMail,"
              "Plandate,ToStation,TranportStyle,WareSetXML,WareSetSummary,WareAmount,WareNumber,"
              "WaresetLineCnt) "
              "values (%G1,'it''s','NO-1',#2015-07-05 08:30:00#,%G2,'李四','0571','A','310000','m@x',"
              "#2015-07-09 00:00:00#,'T','汽运','<Wareset/>','S',50,5,3);"),
         18},
        {"order update", order.UpdateSql(),
         Fill(
             "update V_Order set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 08:30:00#,"
             "Provider_IID=%G2,Linkman_Name='李四',Linkman_Phone='0571',Address='A',Zip='310000',EMail='m@x',"
             "Plandate=#2015-07-09 00:00:00#,ToStation='T',TranportStyle='汽运',WareSetXML='<Wareset/>',"
             "WareSetSummary='S',WareAmount=50,WareNumber=5,WaresetLineCnt=3 where IID=%G1;"),
         18},
        {"quotation insert: no Status, Progress last", quote.InsertSql(),
         Fill("insert into V_Quotation(IID,Comments,SN,VrDate,Cust_IID,Cust_Linkman_Name,Cust_Linkman_Phone,"
              "EmployeeName,WareSetXML,WareSetSummary,WareAmount,WareNumber,WaresetLineCnt,Progress) values "
              "(%G1,"
              "'it''s','NO-1',#2015-07-05 08:30:00#,%G2,'O''Neil','P','E','<Wareset/>','S',20,2,1,'报价');"),
         14},
        {"quotation update keeps Progress", quote.UpdateSql(),
         Fill("update V_Quotation set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
              "08:30:00#,"
              "Cust_IID=%G2,Cust_Linkman_Name='O''Neil',Cust_Linkman_Phone='P',EmployeeName='E',"
              "WareSetXML='<Wareset/>',WareSetSummary='S',WareAmount=20,WareNumber=2,WaresetLineCnt=1 where "
              "IID=%G1;"),
         13},
    });
}

TEST_F(TBuffTest, PaymentAndReceiptStatements) {
    TWarePayMoneyBuff pay = PaySample(Conn);

    TWareReceiveMoneyBuff rec = ReceiveSample(Conn);

    // One text serves both inserts. The two %s marks stand for the source's column names and for
    // its values, and the helper below must fill them together, or the names and the values no
    // longer match in number. Summary has the fixed text '配件付款', which the sample does not set.
    const char* payInsert =
        "insert into "
        "V_WarePayMoney(IID,Comments,SN,VrDate,Status,Provider_IID,ProviderName,CapitalAccountIID,"
        "Summary,PayStyle,PayStyleEx,AcceptDateFrom,AcceptDateToo,BankdraftSN,Amount,EmployeeName,Agreement_"
        "SN%s) "
        "values (%G1,'it''s','NO-1',#2015-07-05 08:30:00#,-1,%G2,'供货商乙',%G3,'配件付款','承兑汇票',2,"
        "#2015-07-01 00:00:00#,#2015-10-01 00:00:00#,'B''7',-12.3456,'E','AG'%s);";
    const char* recInsert =
        "insert into "
        "V_WareReceiveMoney(IID,Comments,SN,VrDate,Status,Cust_IID,CustName,CapitalAccountIID,Summary,"
        "PayStyle,PayStyleEx,AcceptDateFrom,AcceptDateToo,BankdraftSN,Amount,EmployeeName,Agreement_SN%s) "
        "values "
        "(%G1,'it''s','NO-1',#2015-07-05 08:30:00#,-1,%G2,'客户甲',%G3,'配件款','现金',0,#2015-07-01 "
        "00:00:00#,"
        "#2015-07-01 00:00:00#,'',100,'','AG'%s);";
    // Fill runs first on the whole text, so the ids put in afterwards for the source need a Fill
    // of their own. With a source the value part becomes 'AG','%SN',… and the caller then puts the
    // source number in for %SN; without one both marks simply vanish. The returned text is a copy,
    // so it outlives the temporary it was made from.
    const auto with = [](const char* text, bool source) {
        return Fill(text)
            .replace(u"Agreement_SN%s"_qs,
                     source ? u"Agreement_SN,VSourceSN,VSourceIID,VSourceTypeIID"_qs : u"Agreement_SN"_qs)
            .replace(u"'AG'%s"_qs, source ? u"'AG','%SN',"_qs + Fill("%G4,%G5") : u"'AG'"_qs);
    };

    // The three source columns raise the plain insert's 17 to 20. The updates have 17 again and
    // name no source column: editing a payment or a receipt does not cut its tie to the voucher it
    // came from.
    ExpectCases({
        {"payment insert", pay.InsertSql(), with(payInsert, false), 17},
        {"payment insert with source", pay.InsertSqlWithSource(),
         with(payInsert, true).replace(u"%SN"_qs, u"RK-1"_qs), 20},
        {"payment update keeps the source", pay.UpdateSql(),
         Fill("update V_WarePayMoney set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
              "08:30:00#,Status=-1,Provider_IID=%G2,ProviderName='供货商乙',CapitalAccountIID=%G3,Summary='"
              "配件付款',"
              "PayStyle='承兑汇票',PayStyleEx=2,AcceptDateFrom=#2015-07-01 "
              "00:00:00#,AcceptDateToo=#2015-10-01 "
              "00:00:00#,BankdraftSN='B''7',Amount=-12.3456,EmployeeName='E',Agreement_SN='AG' where "
              "IID=%G1;"),
         17},
        {"receipt insert", rec.InsertSql(), with(recInsert, false), 17},
        {"receipt insert with source", rec.InsertSqlWithSource(),
         with(recInsert, true).replace(u"%SN"_qs, u"CK-1"_qs), 20},
        {"receipt update keeps the source", rec.UpdateSql(),
         Fill(
             "update V_WareReceiveMoney set ModifiedTime=now(),Comments='it''s',SN='NO-1',VrDate=#2015-07-05 "
             "08:30:00#,Status=-1,Cust_IID=%G2,CustName='客户甲',CapitalAccountIID=%G3,Summary='配件款',"
             "PayStyle='现金',PayStyleEx=0,AcceptDateFrom=#2015-07-01 00:00:00#,AcceptDateToo=#2015-07-01 "
             "00:00:00#,BankdraftSN='',Amount=100,EmployeeName='',Agreement_SN='AG' where IID=%G1;"),
         17},
    });
}

TEST(TVoucherColumnLists, AreTheHeaderListThenTheDetailList) {
    // The order matters as much as the names, for the readers hand values over by position. These
    // seven columns come first and the detail's columns follow, so a column slipped in here would
    // shift every detail value by one.
    const QString header = u"IID,Status,Comments,SN,VrDate,EstablishTime,ModifiedTime,"_qs;
    struct TRow {
        const char* name;
        QString actual;
        const char16_t* detail;
    };
    const TRow rows[] = {
        {"in-store", TInStoreRoomBuff::ColumnList(), InStoreRoomFdList},
        {"out-store", TOutStoreRoomBuff::ColumnList(), OutStoreRoomFdList},
        {"move", TMoveWareBuff::ColumnList(), MoveWareFdList},
        {"order", TOrderBuff::ColumnList(), OrderFdList},
        {"quotation", TQuotationBuff::ColumnList(), QuotationFdList},
        {"payment", TWarePayMoneyBuff::ColumnList(), WarePayMoneyFdList},
        {"receipt", TWareReceiveMoneyBuff::ColumnList(), WareReceiveMoneyFdList},
        {"out invoice", OutInVoiceColumnList(), OutInVoiceFdList},
        {"in invoice", InInVoiceColumnList(), InInVoiceFdList},
        {"journal", CommJournalAccountColumnList(), CommJournalAccountFdList},
    };
    // The three rows without a buffer class, the two invoices and the journal, get their lists
    // from free functions but must keep the same header.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, header + QString::fromUtf16(row.detail));
    }
    // The payment's readers read back the draft number its statements write.
    EXPECT_TRUE(TWarePayMoneyBuff::ColumnList().endsWith(u",VPeriodIID,BankdraftSN"_qs));
}

TEST_F(TBuffTest, BaseDataStatements) {
    TWareBuff ware = WareSample(Conn);

    TCustBuff cust = CustSample(Conn);

    TProviderBuff prov = ProviderSample(Conn);

    TLinkManBuff link = LinkManSample(Conn);

    TStoreRoomBuff room = StoreRoomSample(Conn);

    TCapitalAccountBuff cap = CapitalSample(Conn);

    const QString zero = u"{guid {00000000-0000-0000-0000-000000000000}}"_qs;
    // A ware insert has IID, PathIID, Comments and twelve detail columns, 15 in all; its update
    // has ModifiedTime and Comments in front of the same twelve, 14 in all. This one-column
    // difference holds for the other tables too, because no update names PathIID: changing a row's
    // data does not move it to another folder.
    ExpectCases({
        {"ware insert", ware.InsertSql(),
         Fill(
             "insert into EWare(IID,PathIID,Comments,SerialCode,FactorySN,WareName,Manufacturer_Name,BarCode,"
             "ApplyFor,unitName,unitisDecimal,OtherDeploy,InPrice,OutPrice,AgentPrice) values "
             "(%G1,%G9,'it''s',"
             "'BP-01','F''1','刹车片','MN','690','AF','件',-1,'OD',4,6.5,5);"),
         15},
        {"ware insert with stock positions", ware.InsertSqlWithStockPos(),
         Fill(
             "insert into EWare(IID,PathIID,Comments,SerialCode,FactorySN,WareName,Manufacturer_Name,BarCode,"
             "ApplyFor,unitName,unitisDecimal,OtherDeploy,InPrice,OutPrice,AgentPrice,StockPostionXml) "
             "values (%G1,"
             "%G9,'it''s','BP-01','F''1','刹车片','MN','690','AF','件',-1,'OD',4,6.5,5,'<Pos/>');"),
         16},
        {"ware update keeps stock positions", ware.UpdateSql(),
         Fill("update EWare set ModifiedTime=now(),Comments='it''s',SerialCode='BP-01',FactorySN='F''1',"
              "WareName='刹车片',Manufacturer_Name='MN',BarCode='690',ApplyFor='AF',unitName='件',"
              "unitisDecimal=-1,"
              "OtherDeploy='OD',InPrice=4,OutPrice=6.5,AgentPrice=5 where IID=%G1;"),
         14},
        {"customer insert", cust.InsertSql(),
         Fill("insert into "
              "ECust(IID,PathIID,Comments,Cust_Type,SerialCode,CustName,Spokesman_Name,Address,Phone,ZIP,"
              "Fax,Email,PriceRate,PriceStyle,InitReceiveAble,TaxCode,Bankofdeposit,Acount,IDCard,HomePage) "
              "values "
              "(%G1,%G9,'it''s',1,'C1','客户甲','SP','AD','PH','ZP','FX','EM',90,3,100,'TC','BK','AC','ID','"
              "HP');"),
         20},
        {"customer update", cust.UpdateSql(),
         Fill("update ECust set "
              "ModifiedTime=now(),Comments='it''s',Cust_Type=1,SerialCode='C1',CustName='客户甲',"
              "Spokesman_Name='SP',Address='AD',Phone='PH',ZIP='ZP',Fax='FX',Email='EM',PriceRate=90,"
              "PriceStyle=3,"
              "InitReceiveAble=100,TaxCode='TC',Bankofdeposit='BK',Acount='AC',IDCard='ID',HomePage='HP' "
              "where "
              "IID=%G1;"),
         19},
        {"provider insert", prov.InsertSql(),
         Fill("insert into "
              "EProvider(IID,PathIID,Comments,SerialCode,ProviderName,Spokesman_Name,Address,Phone,ZIP,"
              "Fax,Email,InitPayAble,TaxCode,Bankofdeposit,Acount,AccountServerURL,FactorIIDInProvider) "
              "values (%G1,"
              "%G9,'it''s','P1','供货商乙','SP','AD','PH','ZP','FX','EM',50,'TC','BK','AC','URL',%G4);"),
         17},
        {"provider update", prov.UpdateSql(),
         Fill("update EProvider set "
              "ModifiedTime=now(),Comments='it''s',SerialCode='P1',ProviderName='供货商乙',"
              "Spokesman_Name='SP',Address='AD',Phone='PH',ZIP='ZP',Fax='FX',Email='EM',InitPayAble=50,"
              "TaxCode='TC',"
              "Bankofdeposit='BK',Acount='AC',AccountServerURL='URL',FactorIIDInProvider=%G4 where IID=%G1;"),
         16},
        {"link man insert: SN into SerialCode", link.InsertSql(),
         Fill("insert into "
              "ELinkMan(IID,PathIID,Comments,SerialCode,LinkName,Mobile,Phone,QQ,Email,Address,ZIP,"
              "IdCard,CatalogKey,Organ_IID,OrganType) values "
              "(%G1,%G9,'it''s','L1','王五','MB','PH','QQ','EM','AD',"
              "'ZP','ID','CK',%G2,2);"),
         15},
        {"link man update", link.UpdateSql(),
         Fill("update ELinkMan set "
              "ModifiedTime=now(),Comments='it''s',SerialCode='L1',LinkName='王五',Mobile='MB',"
              "Phone='PH',QQ='QQ',Email='EM',Address='AD',ZIP='ZP',IdCard='ID',CatalogKey='CK',Organ_IID=%G2,"
              "OrganType=2 where IID=%G1;"),
         14},
        {"store room insert: empty folder", room.InsertSql(),
         Fill("insert into "
              "EStoreRoom(IID,PathIID,Comments,StoreRoomName,SerialCode,Spokesman_Name,Address,Phone,"
              "Zip,Fax,Email) values (%G1,%G0,'it''s','总库','S1','SP','AD','PH','ZP','FX','EM');"),
         11},
        {"store room update", room.UpdateSql(),
         Fill(
             "update EStoreRoom set ModifiedTime=now(),Comments='it''s',StoreRoomName='总库',SerialCode='S1',"
             "Spokesman_Name='SP',Address='AD',Phone='PH',Zip='ZP',Fax='FX',Email='EM' where IID=%G1;"),
         10},
        {"capital account insert: empty folder", cap.InsertSql(),
         Fill("insert into ECapitalAccount(IID,PathIID,Comments,SN,CapitalAccountName,Bankofdeposit,Acount) "
              "values "
              "(%G1,%G0,'it''s','K1','现金','BK','');"),
         7},
        {"capital account update stamps ModifiedTime", cap.UpdateSql(),
         Fill("update ECapitalAccount set "
              "ModifiedTime=now(),Comments='it''s',SN='K1',CapitalAccountName='现金',Bankofdeposit='BK',"
              "Acount='' where IID=%G1;"),
         6},
    });
    // The same fact as %G0 above, but written out in full, so that it does not depend on how the
    // test builds its ids.
    EXPECT_TRUE(room.InsertSql().contains(zero));
}

TEST(TBaseColumnLists, AreTheHeaderListThenTheDetailList) {
    // The header with a folder has eight columns and the flat one seven; the difference is
    // PathIID. Store rooms and capital accounts use the flat list although their inserts write a
    // PathIID, so that column is never read back through their lists.
    const QString folder = u"IID,PathIID,Status,Comments,EstablishTime,ModifiedTime,Internal,Frequency,"_qs;
    const QString flat = u"IID,Status,Comments,EstablishTime,ModifiedTime,Internal,Frequency,"_qs;
    EXPECT_EQ(TWareBuff::ColumnList(), folder + QString::fromUtf16(WareFdList));
    EXPECT_EQ(TCustBuff::ColumnList(), folder + QString::fromUtf16(CustFdList));
    EXPECT_EQ(TProviderBuff::ColumnList(), folder + QString::fromUtf16(ProviderFdList));
    EXPECT_EQ(TLinkManBuff::ColumnList(), folder + QString::fromUtf16(LinkManFdList));
    EXPECT_EQ(AccountHeadingColumnList(), folder + u"SerialCode,HeadingName,Direction"_qs);
    EXPECT_EQ(TStoreRoomBuff::ColumnList(), flat + QString::fromUtf16(StoreRoomFdList));
    EXPECT_EQ(TCapitalAccountBuff::ColumnList(), flat + QString::fromUtf16(CapitalAccountFdList));
}

TEST_F(TBuffTest, UserAndReplyLogStatements) {
    TAccountBuff user = UserSample(Conn);

    TVLogBuff log;
    // The log row is filled field by field and takes its connection as a plain member; its insert
    // is the one statement tested for it.
    log.DataConn = Conn;
    log.IID = G(3);
    log.VIID = G(4);
    log.VTypeIID = G(5);
    log.UserName = u"O'Brien"_qs;
    log.UserIID = G(1);
    log.HandlingStatus = 2;
    log.Title = u"调整结算价格"_qs;
    log.InfoTxt = u"t"_qs;
    log.InfoHtml = u"<b>t</b>"_qs;
    log.Comments = u""_qs;

    // The blank at the end belongs to the list and is compared with it. The user's list also has
    // no Internal or Frequency, unlike those of the base data.
    EXPECT_EQ(TAccountBuff::ColumnList(), u"IID,Status,Comments,EstablishTime,ModifiedTime,UserName,NikeName,"
                                          u"LinkMan_IID,MD5PassWrd,AuthorityXML,"
                                          "ARangeSet,ARangeXML "_qs);
    // The general update names neither the user name nor the password nor ModifiedTime. The
    // password has a statement of its own, whose condition holds the old hash as well as the id;
    // the quote in "old'" must be doubled there too, giving 'old'''.
    ExpectCases({
        {"user insert", user.InsertSql(),
         Fill("insert into Audit(IID,UserName,NikeName,MD5PassWrd,AuthorityXML,ARangeSet,ARangeXML,Comments,"
              "LinkMan_IID) values "
              "(%G1,'O''Brien','小王','0c9669ec677a29edba9daea8a68227df','<A/>',4294967295,"
              "'<R/>','c',%G2);"),
         9},
        {"user update", user.UpdateSql(),
         Fill("update Audit set NikeName='小王',LinkMan_IID=%G2,AuthorityXML='<A/>',ARangeSet=4294967295,"
              "ARangeXML='<R/>',Comments='c' where IID=%G1;"),
         6},
        {"rights update writes the set signed", user.UpdateAuthoritySql(),
         Fill("update Audit set ModifiedTime=now(),AuthorityXML='<A/>',ARangeSet=-1,ARangeXML='<R/>' where "
              "IID=%G1;"),
         4},
        {"password change guarded by the old hash", user.ChangePasswordSql(u"old'"_qs),
         Fill("update Audit set ModifiedTime=now(),Md5PassWrd='0c9669ec677a29edba9daea8a68227df' where "
              "IID=%G1 and "
              "Md5PassWrd='old''';"),
         2},
        {"reply log insert", log.InsertSql(),
         Fill("insert into "
              "LVReplyLog(IID,VIID,VTypeIID,UserName,UserIID,HandlingStatus,Title,InfoTxt,InfoHtml,"
              "Comments) values (%G3,%G4,%G5,'O''Brien',%G1,2,'调整结算价格','t','<b>t</b>','');"),
         10},
    });
}

TEST_F(TBuffTest, NameQueriesExcludeTheOwnRow) {
    TWareBuff ware{Conn, SamplePath(), {}};
    // The two blanks before "and" are part of the statement. The scripted answer is found by the
    // exact text, so with a single blank here the query would find no answer and the number would
    // look free.
    const QString serialSql = Fill("Select Count(1) From EWare Where SerialCode='B''P'  and IID<>%G1;");
    Conn->Values[serialSql] = int64_t(1);
    EXPECT_TRUE(ware.SerialCodeUsed(u"B'P"_qs));
    // Nothing is scripted for this number, and a query without an answer must count as not used.
    EXPECT_FALSE(ware.SerialCodeUsed(u"free"_qs));
    // Two queries have been sent by now, so the first one is picked by its index. Asking through
    // value(0) gives an empty text instead of failing hard should nothing have been sent.
    EXPECT_EQ(Conn->Received.value(0), serialSql);

    TAccountBuff user{Conn, {}};
    user.Detail.IID = G(1);
    // A name counts as taken by rows of status 0 or -1; rows of any other status give their name
    // free again. The ware query above has no such condition.
    const QString nameSql = Fill("select Count(1) From Audit Where (UserName='O''Brien') and (IID<>%G1) and "
                                 "(Status in (0,-1));");
    Conn->Values[nameSql] = int64_t(2);
    EXPECT_TRUE(user.UserNameUsed(u"O'Brien"_qs));
    EXPECT_EQ(Conn->Received.last(), nameSql);
    // The same text now answers 0 where it answered 2 before, which shows that the result depends
    // on the count being above zero and is not remembered between calls.
    Conn->Values[nameSql] = int64_t(0);
    EXPECT_FALSE(user.UserNameUsed(u"O'Brien"_qs));
}

TEST(TBuffs, StatementsNeedADataConnection) {
    // Default-made buffers have no connection. Building a statement or asking for a name must then
    // raise an exception rather than go through a null reference; the column lists are static and
    // still work.
    TInStoreRoomBuff in;
    TWareBuff ware;
    TAccountBuff user;
    EXPECT_THROW(in.InsertSql(), Exception);
    EXPECT_THROW(ware.SerialCodeUsed(u"x"_qs), Exception);
    EXPECT_THROW(user.UserNameUsed(u"x"_qs), Exception);
    EXPECT_FALSE(TInStoreRoomBuff::ColumnList().isEmpty()) << "column lists need no connection";
}

// ---- On a fresh account book ----

namespace {

class TBookBuffTest : public testing::Test {
protected:
    // Unlike the scripted connection, this one runs the statements on a database, which is the
    // only way to see that the column names exist and that the values survive the trip.
    Ref<TBookConn> Conn = new TBookConn;
    // One second of slack is taken off because a stored time may lose its fraction: with a start
    // at 10:00:00.7 a stamp of 10:00:00 is still accepted, the limit being 09:59:59.7.
    const TDateTime Start = TDateTime(Now().Value - OneSecond);

    // The literal comes from the connection's own SQL maker, so the conditions written in these
    // tests follow the same rules as the statements under test.
    QString Lit(const TGUID& g) { return Conn->Get_SqlMaker()->GUIDToSql(g); }

    // Runs one statement that must change exactly `rows` rows.
    void Run(const QString& sql, int rows = 1) {
        // The count starts at -1, which no caller expects, so a call that succeeds without
        // reporting a count fails too.
        int affected = -1;
        // A failed ASSERT leaves this function but not the test that called it; the caller goes
        // on, and later comparisons may fail as a result. The first message is the one to look at.
        ASSERT_EQ(Conn->ExecuteEffectSql(sql, affected), S_OK) << Conn->LastError.toStdString();
        EXPECT_EQ(affected, rows) << sql.toStdString();
    }

    // Reads the row of IID through the column list as the element readers do: Null values are
    // skipped, the header's columns go to its setter, the others to the detail's SetValue.
    template <class THeader, class TDetail>
    void Read(const QString& columns, const QString& table, const TGUID& iid, int headerCount,
              void (*setHeader)(THeader&, int, const Variant&), THeader& header, TDetail& detail) {
        QList<Variant> row;
        // The condition is the row's id, so at most one row can match; a missing row ends the read
        // here, with header and detail as the caller prepared them.
        ASSERT_TRUE(Conn->ExecuteColArrySql(
            TVelmSqlMaker::SelectOneRowSql(columns, table, TVelmSqlMaker::WhereSql(u"IID"_qs, Lit(iid))),
            row))
            << table.toStdString();
        // Values are given out by position, so a column too many or too few would put each later
        // value into the wrong field. The check stops before that happens.
        ASSERT_EQ(row.size(), columns.split(u',').size());
        for (int i = 0; i < row.size(); ++i) {
            // A skipped Null leaves the field as it was, which is why the callers clear the detail
            // before reading: an unwritten column then compares equal to a cleared field.
            if (row[i].IsNull()) continue;
            // With the voucher list's seven header columns, positions 0 to 6 go to the header and
            // position 7 becomes column 0 of the detail.
            if (i < headerCount)
                setHeader(header, i, row[i]);
            else
                detail.SetValue(i - headerCount, row[i]);
        }
    }

    // The detail the table holds after a statement: `keep` gives the columns the statement
    // leaves their earlier (or default) values.
    template <class TBuff>
    using TKeep =
        std::function<void(decltype(TBuff::Detail)& expected, const decltype(TBuff::Detail)& before)>;
    // Besides fields the update writes, a change may also touch fields it must leave alone; the
    // matching keep function then expects the earlier value, which proves that the new one was not
    // written.
    template <class TBuff> using TChange = std::function<void(decltype(TBuff::Detail)&)>;

    // Inserts the voucher, reads it back, changes it, updates it and reads it again.
    template <class TBuff>
    void VoucherRoundTrip(const char16_t* table, TBuff b, QString (TBuff::*insert)() const, bool writesStatus,
                          const TKeep<TBuff>& insertKeeps, const TKeep<TBuff>& updateKeeps,
                          const TChange<TBuff>& change) {
        using TDetail = decltype(TBuff::Detail);
        const QString tb = QString::fromUtf16(table);
        // The insert comes in as a member pointer because some buffers have two, with and without
        // the source. The buffer itself is a copy, so the caller's sample keeps its values and can
        // be used for a second run.
        Run((b.*insert)());
        TVelmDataView::VoucherPrem p;
        TDetail d;
        d.Clear();
        Read(TBuff::ColumnList(), tb, b.PremDetail.IID, VoucherPremColumnCount, VoucherPremSetValue, p, d);
        // The expectation starts as the full sample; then the fields the insert does not write are
        // taken from a cleared detail. If the insert began to write one of them, say the period id
        // G(6), the comparison would fail.
        TDetail expected = b.Detail, fresh;
        fresh.Clear();
        insertKeeps(expected, fresh);
        EXPECT_TRUE(d == expected) << "insert";
        EXPECT_EQ(p.IID, b.PremDetail.IID);
        // The sample's status is -1. A table whose insert leaves the column out shows its default
        // 0 instead.
        EXPECT_EQ(p.Status, writesStatus ? b.PremDetail.Status : 0);
        EXPECT_EQ(p.Comments, b.PremDetail.Comments);
        EXPECT_EQ(p.SN, b.PremDetail.SN);
        EXPECT_EQ(p.VrDate, b.PremDetail.VrDate);
        EXPECT_GE(p.EstablishTime, Start);
        // This copy is what the row really holds, and the second half needs it: a field the update
        // skips must still have this value, not the one in the changed buffer.
        const TDetail stored = d;
        // The time is set far back before the update. The insert has just stamped the row with the
        // present time, so without this step the last check would pass even if the update did not
        // touch ModifiedTime.
        Run(u"update "_qs + tb + u" set ModifiedTime=#2001-01-01 00:00:00# where IID="_qs +
            Lit(b.PremDetail.IID));

        b.PremDetail.Status = 0;
        // Two quotes in a row must come back as two; in the statement they are written as four.
        b.PremDetail.Comments = u"changed ''"_qs;
        // A number of its own: another voucher of the table may hold the sample's.
        b.PremDetail.SN += u"-"_qs + b.PremDetail.IID.ToString();
        b.PremDetail.VrDate += 1;
        change(b.Detail);
        Run(b.UpdateSql());
        TVelmDataView::VoucherPrem p2;
        TDetail d2;
        d2.Clear();
        Read(TBuff::ColumnList(), tb, b.PremDetail.IID, VoucherPremColumnCount, VoucherPremSetValue, p2, d2);
        expected = b.Detail;
        // The order counts: the changed sample is copied first and the kept fields are laid over
        // it from the stored row. The other way round the changes would hide them.
        updateKeeps(expected, stored);
        EXPECT_TRUE(d2 == expected) << "update";
        // From -1 the status must go to 0 where the update writes it. For the order and the
        // quotation it stays what was read after the insert.
        EXPECT_EQ(p2.Status, writesStatus ? 0 : p.Status);
        EXPECT_EQ(p2.Comments, b.PremDetail.Comments);
        EXPECT_EQ(p2.SN, b.PremDetail.SN);
        EXPECT_EQ(p2.VrDate, b.PremDetail.VrDate);
        EXPECT_EQ(p2.EstablishTime, p.EstablishTime) << "no UPDATE changes EstablishTime";
        EXPECT_GE(p2.ModifiedTime, Start);
    }

    // The same for a base-data row; its UPDATE stamps ModifiedTime.
    template <class TBuff, class THeader>
    void BaseRoundTrip(const char16_t* table, TBuff b, QString (TBuff::*insert)() const, int headerCount,
                       void (*setHeader)(THeader&, int, const Variant&), const TKeep<TBuff>& updateKeeps,
                       const TChange<TBuff>& change) {
        using TDetail = decltype(TBuff::Detail);
        const QString tb = QString::fromUtf16(table);
        // There is no keep function for the insert here: the chosen insert has to bring the whole
        // detail into the table. For a ware that takes the insert with stock positions.
        Run((b.*insert)());
        THeader h;
        TDetail d;
        d.Clear();
        Read(TBuff::ColumnList(), tb, b.PremDetail.IID, headerCount, setHeader, h, d);
        EXPECT_TRUE(d == b.Detail) << "insert";
        EXPECT_EQ(h.IID, b.PremDetail.IID);
        EXPECT_EQ(h.Comments, b.PremDetail.Comments);
        // The sample says 3, so a 0 proves that the insert left the column to the table.
        EXPECT_EQ(h.Status, 0) << "the table's default";
        EXPECT_FALSE(h.Internal);
        EXPECT_EQ(h.Frequency, 0);
        EXPECT_GE(h.EstablishTime, Start);
        // The flat header type has no PathIID member, so the check has to be dropped at compile
        // time; an ordinary if would not compile for store rooms and capital accounts.
        if constexpr (std::is_same_v<THeader, TVelmDataView::PathBaseElementPrem>) {
            EXPECT_EQ(h.PathIID, b.PremDetail.PathIID);
        }
        const TDetail stored = d;
        // As with the vouchers, the old date makes sure that the time read at the end comes from
        // the update.
        Run(u"update "_qs + tb + u" set ModifiedTime=#2001-01-01 00:00:00# where IID="_qs +
            Lit(b.PremDetail.IID));

        b.PremDetail.Comments = u"changed ''"_qs;
        change(b.Detail);
        Run(b.UpdateSql());
        THeader h2;
        TDetail d2;
        d2.Clear();
        Read(TBuff::ColumnList(), tb, b.PremDetail.IID, headerCount, setHeader, h2, d2);
        TDetail expected = b.Detail;
        updateKeeps(expected, stored);
        EXPECT_TRUE(d2 == expected) << "update";
        EXPECT_EQ(h2.Comments, b.PremDetail.Comments);
        EXPECT_EQ(h2.EstablishTime, h.EstablishTime);
        EXPECT_GE(h2.ModifiedTime, Start);
    }
};

// Serves for both steps: after the insert "before" is a cleared detail, after the update it is the
// row as it was stored.
template <class TDetail> void KeepPeriod(TDetail& e, const TDetail& before) {
    e.VPeriodIID = before.VPeriodIID;
}

// For statements that leave out the source: the plain inserts of payments and receipts, and their
// updates.
template <class TDetail> void KeepPeriodAndSource(TDetail& e, const TDetail& before) {
    e.VPeriodIID = before.VPeriodIID;
    e.VSourceSN = before.VSourceSN;
    e.VSourceIID = before.VSourceIID;
    e.VSourceTypeIID = before.VSourceTypeIID;
}

// For statements that write the whole detail; the comparison then stands with no exception.
template <class TDetail> void KeepNothing(TDetail&, const TDetail&) {}

} // namespace

TEST_F(TBookBuffTest, VoucherStatementsRunAndReadBack) {
    using namespace TKvDataView;
    {
        SCOPED_TRACE("in-store");
        VoucherRoundTrip<TInStoreRoomBuff>(InStoreRoomTbName, InStoreSample(Conn),
                                           &TInStoreRoomBuff::InsertSql, true, KeepPeriod<InstoreRoom>,
                                           KeepPeriod<InstoreRoom>, [](InstoreRoom& d) {
                                               d.WareAmount = Currency(99);
                                               d.CatalogIID = CatalogCashPurchaseIID;
                                               // A stock voucher's update does write the source, so
                                               // the new type G(7) must come back. A payment's
                                               // update behaves the other way.
                                               d.VSourceTypeIID = G(7);
                                           });
        // The row G(1) is still there after the round trip. A new sample with the same id carries
        // different values from the stored ones, but the short statement may bring just its first
        // payment, 33, into the row.
        TInStoreRoomBuff b = InStoreSample(Conn);
        b.Detail.FirstPayed = Currency(33);
        Run(b.UpdateFirstPayedSql());
        EXPECT_EQ(Conn->Db->OneValue(u"select FirstPayed From V_InStoreRoom Where IID="_qs + Lit(G(1))),
                  Variant(Currency(33)));
    }
    {
        SCOPED_TRACE("out-store");
        VoucherRoundTrip<TOutStoreRoomBuff>(OutStoreRoomTbName, OutStoreSample(Conn),
                                            &TOutStoreRoomBuff::InsertSql, true, KeepPeriod<OutStoreRoom>,
                                            KeepPeriod<OutStoreRoom>, [](OutStoreRoom& d) {
                                                d.WaresetLineCnt = 5;
                                                d.FirstReceived = Currency(1);
                                                d.VSourceTypeIID = G(7);
                                            });
        TOutStoreRoomBuff b = OutStoreSample(Conn);
        b.Detail.FirstReceived = Currency(44);
        Run(b.UpdateFirstReceivedSql());
        EXPECT_EQ(Conn->Db->OneValue(u"select FirstReceived From V_OutStoreRoom Where IID="_qs + Lit(G(1))),
                  Variant(Currency(44)));
    }
    {
        SCOPED_TRACE("move");
        VoucherRoundTrip<TMoveWareBuff>(MoveWareTbName, MoveSample(Conn), &TMoveWareBuff::InsertSql, true,
                                        KeepPeriod<MoveWare>, KeepPeriod<MoveWare>,
                                        [](MoveWare& d) { d.ToStoreRoomIID = G(7); });
    }
    {
        SCOPED_TRACE("order: the default status, the line count written");
        // No field is kept, as the order's statements write its whole detail. The false says that
        // Status is not written, so the row keeps the default through both steps.
        VoucherRoundTrip<TOrderBuff>(OrderTbName, OrderSample(Conn), &TOrderBuff::InsertSql, false,
                                     KeepNothing<Order>, KeepNothing<Order>, [](Order& d) {
                                         d.Plandate = EncodeDate(2015, 8, 1);
                                         d.WaresetLineCnt = 4;
                                     });
    }
    {
        SCOPED_TRACE("quotation: the default status, the stored progress kept");
        const auto keep = [](Quotation& e, const Quotation& before) {
            e.VPeriodIID = before.VPeriodIID;
            e.DisCount = before.DisCount;
        };
        // The two steps need different exceptions. The insert writes Progress, so it must come
        // back as in the sample; the update does not, so the '成交' set by the change must be
        // ignored and the stored value stay.
        VoucherRoundTrip<TQuotationBuff>(
            QuotationTbName, QuotationSample(Conn), &TQuotationBuff::InsertSql, false, keep,
            [&](Quotation& e, const Quotation& before) {
                keep(e, before);
                e.Progress = before.Progress;
            },
            [](Quotation& d) {
                d.Progress = u"成交"_qs;
                d.WareAmount = Currency(1);
            });
    }
    {
        SCOPED_TRACE("payment: the draft number read back, the source kept");
        TWarePayMoneyBuff pay = PaySample(Conn);
        // The insert with a source stores RK-1 and G(4). The change then puts RK-9 and G(8) into
        // the buffer, and the read after the update must still show the first pair, while the new
        // draft number B-2 is stored.
        VoucherRoundTrip<TWarePayMoneyBuff>(WarePayMoneyTbName, pay, &TWarePayMoneyBuff::InsertSqlWithSource,
                                            true, KeepPeriod<WarePayMoney>, KeepPeriodAndSource<WarePayMoney>,
                                            [](WarePayMoney& d) {
                                                d.BankdraftSN = u"B-2"_qs;
                                                d.VSourceIID = G(8);
                                                d.VSourceSN = u"RK-9"_qs;
                                            });
        // The first run's row stays in the table, so the second needs another id. It can use the
        // sample's number again because the first run gave its own row a new one.
        pay.PremDetail.IID = G(2);
        // The plain insert leaves the source out, so the cleared source is expected at once and
        // again after the update, even though the sample has all three source fields filled.
        VoucherRoundTrip<TWarePayMoneyBuff>(
            WarePayMoneyTbName, pay, &TWarePayMoneyBuff::InsertSql, true, KeepPeriodAndSource<WarePayMoney>,
            KeepPeriodAndSource<WarePayMoney>, [](WarePayMoney& d) { d.Amount = Currency(8); });
    }
    {
        SCOPED_TRACE("receipt: the source kept");
        TWareReceiveMoneyBuff rec = ReceiveSample(Conn);
        VoucherRoundTrip<TWareReceiveMoneyBuff>(
            WareReceiveMoneyTbName, rec, &TWareReceiveMoneyBuff::InsertSqlWithSource, true,
            KeepPeriod<WareReceiveMoney>, KeepPeriodAndSource<WareReceiveMoney>, [](WareReceiveMoney& d) {
                d.BankdraftSN = u"B-3"_qs;
                d.VSourceIID = G(8);
            });
        // The copy passed to the first run was changed, not this one, so a new id is all that the
        // run with the plain insert needs.
        rec.PremDetail.IID = G(2);
        VoucherRoundTrip<TWareReceiveMoneyBuff>(
            WareReceiveMoneyTbName, rec, &TWareReceiveMoneyBuff::InsertSql, true,
            KeepPeriodAndSource<WareReceiveMoney>, KeepPeriodAndSource<WareReceiveMoney>,
            [](WareReceiveMoney& d) { d.CustName = u"客户乙"_qs; });
    }
}

TEST_F(TBookBuffTest, BaseDataStatementsRunAndReadBack) {
    using namespace TKvDataView;
    using TPath = TVelmDataView::PathBaseElementPrem;
    using TFlat = TVelmDataView::BaseElementPrem;
    {
        SCOPED_TRACE("ware: stock positions only on import, never updated");
        // The change sets new stock positions, but the keep function expects the imported <Pos/>
        // back. The flag goes from true to false, so both of its forms are written and read.
        BaseRoundTrip<TWareBuff, TPath>(
            u"EWare", WareSample(Conn), &TWareBuff::InsertSqlWithStockPos, PathBaseElementPremColumnCount,
            PathBaseElementPremSetValue,
            [](Ware& e, const Ware& before) { e.StockPostionXml = before.StockPostionXml; },
            [](Ware& d) {
                d.WareName = u"机油滤清器"_qs;
                d.unitisDecimal = false;
                d.StockPostionXml = u"<New/>"_qs;
            });
    }
    {
        SCOPED_TRACE("customer");
        BaseRoundTrip<TCustBuff, TPath>(u"ECust", CustSample(Conn), &TCustBuff::InsertSql,
                                        PathBaseElementPremColumnCount, PathBaseElementPremSetValue,
                                        KeepNothing<Cust>, [](Cust& d) { d.PriceStyle = 1; });
    }
    {
        SCOPED_TRACE("provider");
        // The change sets a filled id back to the null id, which has to replace the stored one
        // rather than be skipped as empty.
        BaseRoundTrip<TProviderBuff, TPath>(u"EProvider", ProviderSample(Conn), &TProviderBuff::InsertSql,
                                            PathBaseElementPremColumnCount, PathBaseElementPremSetValue,
                                            KeepNothing<Provider>,
                                            [](Provider& d) { d.FactorIIDInProvider = GUID_NULL; });
    }
    {
        SCOPED_TRACE("link man");
        BaseRoundTrip<TLinkManBuff, TPath>(u"ELinkMan", LinkManSample(Conn), &TLinkManBuff::InsertSql,
                                           PathBaseElementPremColumnCount, PathBaseElementPremSetValue,
                                           KeepNothing<LinkMan>, [](LinkMan& d) { d.IDCard = u"ID2"_qs; });
    }
    {
        SCOPED_TRACE("store room");
        BaseRoundTrip<TStoreRoomBuff, TFlat>(u"EStoreRoom", StoreRoomSample(Conn), &TStoreRoomBuff::InsertSql,
                                             BaseElementPremColumnCount, BaseElementPremSetValue,
                                             KeepNothing<StoreRoom>, [](StoreRoom& d) { d.ZIP = u"ZP2"_qs; });
        // The flat column list does not contain PathIID, so the round trip cannot see it; it is
        // asked for directly.
        EXPECT_EQ(Conn->Db->OneValue(u"select PathIID From EStoreRoom Where IID="_qs + Lit(G(1))),
                  Variant(GUID_NULL));
    }
    {
        SCOPED_TRACE("capital account");
        BaseRoundTrip<TCapitalAccountBuff, TFlat>(u"ECapitalAccount", CapitalSample(Conn),
                                                  &TCapitalAccountBuff::InsertSql, BaseElementPremColumnCount,
                                                  BaseElementPremSetValue, KeepNothing<CapitalAccount>,
                                                  [](CapitalAccount& d) { d.Acount = u"6222"_qs; });
    }
}

TEST_F(TBookBuffTest, SerialCodeOfAnotherWareIsUsed) {
    TWareBuff a = WareSample(Conn);
    // Apart from the id and the number the two wares are alike, so a difference in the answers
    // below can come from nothing else.
    TWareBuff b = WareSample(Conn);
    b.PremDetail.IID = G(2);
    b.Detail.SerialCode = u"BP-02"_qs;
    Run(a.InsertSql());
    Run(b.InsertSql());
    EXPECT_FALSE(a.SerialCodeUsed(u"BP-01"_qs)) << "its own number";
    EXPECT_TRUE(a.SerialCodeUsed(u"BP-02"_qs));
    // The scripted test cannot show this: the comparison is made by the database, not by the
    // buffer.
    EXPECT_TRUE(a.SerialCodeUsed(u"bp-02"_qs)) << "compared without regard to case";
    EXPECT_FALSE(a.SerialCodeUsed(u"BP'03"_qs));
    // This ware is never inserted. Its id G(3) matches no row, so the condition that leaves out
    // the own row leaves out nothing.
    TWareBuff fresh = WareSample(Conn);
    fresh.PremDetail.IID = G(3);
    EXPECT_TRUE(fresh.SerialCodeUsed(u"BP-01"_qs)) << "a new ware is compared with every row";
}

TEST_F(TBookBuffTest, UserStatementsRunAndReadBack) {
    TAccountBuff user = UserSample(Conn);
    Run(user.InsertSql());
    TKvDataView::Account a;
    QList<Variant> row;
    const QString select = TVelmSqlMaker::SelectOneRowSql(TAccountBuff::ColumnList(), u"Audit"_qs,
                                                          u"IID="_qs + Lit(user.Detail.IID));
    // Both the detail and the row are emptied first, so nothing from an earlier read can satisfy a
    // later check. The user's list has no header part, so a value's position is directly its
    // column in SetValue.
    const auto read = [&] {
        a = {};
        row.clear();
        EXPECT_TRUE(Conn->ExecuteColArrySql(select, row));
        for (int i = 0; i < row.size(); ++i)
            a.SetValue(i, row[i]);
    };
    read();
    EXPECT_EQ(a.UserName, user.Detail.UserName);
    EXPECT_EQ(a.Status, 0);
    EXPECT_EQ(a.ARangeSet, 0xFFFFFFFFu);
    EXPECT_EQ(a.LinkMan_IID, user.Detail.LinkMan_IID);
    EXPECT_EQ(a.Authority_XML, user.Detail.Authority_XML);
    EXPECT_GE(a.EstablishTime, Start);

    user.Detail.UserName = u"renamed"_qs;
    user.Detail.NikeName = u"老王"_qs;
    // The highest and the lowest bit together show that the value is neither cut nor clamped on
    // the way: as an unsigned number it is 2147483649, beyond the signed 32-bit range.
    user.Detail.ARangeSet = 0x80000001u;
    user.Detail.MD5PassWrd = u"ffffffffffffffffffffffffffffffff"_qs;
    // The name and the password were changed in the buffer as well; the read that follows must
    // still find the old ones in the table.
    Run(user.UpdateSql());
    read();
    EXPECT_EQ(a.UserName, u"O'Brien"_qs) << "the name stays";
    EXPECT_EQ(a.MD5PassWrd, u"0c9669ec677a29edba9daea8a68227df"_qs) << "the password stays";
    EXPECT_EQ(a.NikeName, u"老王"_qs);
    EXPECT_EQ(a.ARangeSet, 0x80000001u);

    user.Detail.ARangeSet = 0xFFFFFFFFu;
    // This statement writes the same 32 bits as -1, and reading must turn that back into
    // 0xFFFFFFFF. The value was 0x80000001 before, so an update that did nothing would be noticed.
    Run(user.UpdateAuthoritySql());
    read();
    EXPECT_EQ(a.ARangeSet, 0xFFFFFFFFu) << "written signed, read back the same";

    // A wrong old hash matches no row: the statement succeeds with a count of 0 and the password
    // stays. With the right one exactly one row changes and gets the hash set in the buffer
    // earlier. A caller therefore has to look at the count, not just at the success of the call.
    Run(user.ChangePasswordSql(u"00000000000000000000000000000000"_qs), 0);
    Run(user.ChangePasswordSql(u"0c9669ec677a29edba9daea8a68227df"_qs), 1);
    read();
    EXPECT_EQ(a.MD5PassWrd, u"ffffffffffffffffffffffffffffffff"_qs);
}

TEST_F(TBookBuffTest, UserNameIsTakenByOtherActiveOrDraftUsers) {
    // The book holds "Administrator" (status 0); add "张三" (status -1) and "李四" (status -5).
    TAccountBuff other = UserSample(Conn);
    other.Detail.IID = G(2);
    other.Detail.UserName = u"张三"_qs;
    Run(other.InsertSql());
    // The user's insert does not write Status, so a new user starts with the table's 0, and the
    // other states have to be set by a statement of their own.
    Run(u"update Audit set Status=-1 where IID="_qs + Lit(G(2)));
    other.Detail.IID = G(3);
    other.Detail.UserName = u"李四"_qs;
    Run(other.InsertSql());
    Run(u"update Audit set Status=-5 where IID="_qs + Lit(G(3)));

    struct TRow {
        const char* name;
        TGUID self;
        QString userName;
        bool used;
    };
    // No row has the id G(1), so it stands for a user not yet in the book, against whom nobody is
    // left out. The second row takes the administrator's own id instead, which makes its own name
    // free.
    const TRow rows[] = {
        {"active user, other case", G(1), u"administrator"_qs, true},
        {"its own name", AdministratorIID, u"Administrator"_qs, false},
        {"draft user", G(1), u"张三"_qs, true},
        {"voided user", G(1), u"李四"_qs, false},
        {"nobody", G(1), u"O'Brien"_qs, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TAccountBuff b{Conn, {}};
        b.Detail.IID = row.self;
        EXPECT_EQ(b.UserNameUsed(row.userName), row.used);
    }
}

TEST_F(TBookBuffTest, ReplyLogRowRuns) {
    TVLogBuff log;
    log.DataConn = Conn;
    log.IID = G(3);
    log.VIID = G(4);
    log.VTypeIID = G(5);
    log.UserName = u"O'Brien"_qs;
    log.UserIID = G(1);
    log.HandlingStatus = 2;
    log.Title = u"调整结算价格"_qs;
    // The text holds double quotes and an equals sign, which must pass through the statement
    // unchanged; single quotes are covered by the user name.
    log.InfoHtml = u"<b style=\"color:#008000\">6</b>"_qs;
    Run(log.InsertSql());
    QList<Variant> row;
    ASSERT_TRUE(Conn->ExecuteColArrySql(
        u"select VIID,UserName,HandlingStatus,Title,InfoHtml From LVReplyLog Where IID="_qs + Lit(G(3)),
        row));
    // The status is compared as a 64-bit number, the type in which the row hands over whole
    // numbers.
    EXPECT_EQ(row, (QList<Variant>{G(4), u"O'Brien"_qs, int64_t(2), u"调整结算价格"_qs, log.InfoHtml}));
    // No condition is needed, as the book is new and holds just this one log row. The insert does
    // not name the time, so the table itself must have set it.
    EXPECT_GE(Conn->Db->OneValue(u"select EstablishTime From LVReplyLog"_qs).ToDateTime(), Start);
}
