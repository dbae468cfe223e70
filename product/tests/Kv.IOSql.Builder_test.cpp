// Stock rows: the 17-column INSERT into RWareIn and RWareOut, a fresh IID at every call and
// the record's values taken as they are.
#include "product/Kv.IOSql.Builder.h"

#include "TestConn.h"
#include "accountbook/velm.SqlMaker.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Group 1 runs up to the opening parenthesis of the values and needs a column list that starts
// with IID; group 2 is the first value. The 36 characters are 32 hex digits and 4 dashes, in upper
// case only: a literal in lower case does not match.
const QRegularExpression
    IIDLiteral(u"^(insert into \\w+\\(IID,[^)]*\\) values \\()(\\{guid \\{[0-9A-F-]{36}\\}\\})"_qs);

// The statement with its leading IID literal replaced by "%IID", and that literal.
QString WithoutIID(const QString& sql, QString* iid = nullptr) {
    const QRegularExpressionMatch m = IIDLiteral.match(sql);
    // Without a match the statement comes back unchanged and iid stays as it was, so a comparison
    // with a text holding %IID fails and shows the raw statement.
    if (!m.hasMatch()) return sql;
    if (iid) *iid = m.captured(2);
    // Replaced by position, not by text, so the other guid literals of the row stay as written.
    // The copy is needed because replace changes its own string.
    return QString(sql).replace(m.capturedStart(2), m.capturedLength(2), u"%IID"_qs);
}

// Gives each of the 16 columns besides IID a value of its own, so that two swapped columns show up
// in the text or in the row read back.
TIOSqlBuilder Builder(const Ref<ISqlDataConn>& conn) {
    TIOSqlBuilder b;
    b.DataConn = conn;
    TWareIORec& r = b.IORec;
    r.WareIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");
    r.Frequency = 7;
    r.Amount = Currency::FromDouble(2.5);
    // Four decimals must reach the statement unrounded: the expected text has 12.3456.
    r.PerPrice = Currency::FromDouble(12.3456);
    r.StoreRoomIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000002}");
    r.OrganIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000003}");
    r.OrganType = 2;
    r.CatalogIID = CatalogCreditPurchaseIID;
    r.VrDate = EncodeDateTime(2015, 7, 5, 8, 30, 0, 0);
    // The quote has to be doubled in the literal: it's becomes 'it''s'.
    r.Comments = u"it's"_qs;
    r.VIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000004}");
    r.VTypeIID = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");
    r.VDiscount = Currency(1);
    r.VSN = u"RK-1"_qs;
    r.VSummyXML = u"<S/>"_qs;
    r.VHref = u"{C6C32A03-EA36-4382-A774-CB1975CA4CED}.items[x]"_qs;
    return b;
}

} // namespace

TEST(TIOSqlBuilder, InsertsSeventeenColumnsInEitherTable) {
    const TIOSqlBuilder b = Builder(new TScriptConn);
    // The values stand in the order of the column list below. Only the key is a placeholder, since
    // it differs at each call.
    const QString values =
        u" values (%IID,{guid {00000000-0000-0000-0000-000000000001}},7,2.5,12.3456,"
        "{guid {00000000-0000-0000-0000-000000000002}},{guid {00000000-0000-0000-0000-000000000003}},2,"
        "{guid {876300FE-615E-491B-ABA7-C73306ECF289}},#2015-07-05 08:30:00#,'it''s',"
        "{guid {00000000-0000-0000-0000-000000000004}},{guid "
        "{C6C32A03-EA36-4382-A774-CB1975CA4CED}},1,'RK-1',"
        "'<S/>','{C6C32A03-EA36-4382-A774-CB1975CA4CED}.items[x]');"_qs;
    const QString columns =
        u"(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,CatalogIID,"
        "VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref)"_qs;
    EXPECT_EQ(WithoutIID(b.InsertRWareInSql()), u"insert into RWareIn"_qs + columns + values);
    EXPECT_EQ(WithoutIID(b.InsertRWareOutSql()), u"insert into RWareOut"_qs + columns + values);
    // Guards the expected list itself: 16 commas make 17 names.
    EXPECT_EQ(columns.count(u',') + 1, 17);
    // These columns are left to the table. The test on a book below finds them after the INSERT as
    // a null GUID, 0 and Null.
    EXPECT_FALSE(b.InsertRWareInSql().contains(u"VPeriodIID"_qs));
    EXPECT_FALSE(b.InsertRWareInSql().contains(u"pMark"_qs));
    EXPECT_FALSE(b.InsertRWareInSql().contains(u"PeriodPrice"_qs));
}

TEST(TIOSqlBuilder, TwoRowsFromOneRecordDifferOnlyInIID) {
    const TIOSqlBuilder b = Builder(new TScriptConn);
    QString iid1, iid2;
    const QString first = WithoutIID(b.InsertRWareInSql(), &iid1);
    const QString second = WithoutIID(b.InsertRWareInSql(), &iid2);
    EXPECT_EQ(first, second);
    // An empty literal would mean that the pattern never matched, and that whole statements were
    // compared above.
    EXPECT_FALSE(iid1.isEmpty());
    EXPECT_NE(iid1, iid2);
}

TEST(TIOSqlBuilder, TakesTheValuesAsTheyAre) {
    // Only the connection and the amount are set, so the rest of the text shows how an untouched
    // record is written.
    TIOSqlBuilder b;
    b.DataConn = new TScriptConn;
    b.IORec.Amount = Currency(-3); // a stock-count loss goes into RWareIn with its sign
    const QString sql = WithoutIID(b.InsertRWareInSql());
    const QString zero = u"{guid {00000000-0000-0000-0000-000000000000}}"_qs;
    // Six GUID fields give the zero literal, empty strings give '' and a zero date is written as
    // 1899-12-30, day zero of the date type.
    EXPECT_EQ(
        sql,
        QString(u"insert into RWareIn(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,"
                "OrganType,CatalogIID,VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref) values "
                "(%IID,%Z,0,-3,0,%Z,%Z,0,%Z,#1899-12-30 00:00:00#,'',%Z,%Z,0,'','','');"_qs)
            .replace(u"%Z"_qs, zero));
    EXPECT_EQ(b.Get_SqlDataConn(), b.DataConn);
    // With no connection set the call throws instead of returning a text.
    EXPECT_THROW(TIOSqlBuilder().InsertRWareOutSql(), Exception);
}

// ---- On a fresh account book ----

namespace {

// The stock rows of a voucher, read with the line lists' column list.
QList<TKvDataView::InWareRow> RowsOf(TBookConn& conn, const QString& table, const TGUID& viid) {
    QList<TKvDataView::InWareRow> rows;
    // One column list serves both tables, so the rows of RWareOut are read into the same row type.
    TSqliteCursor c = conn.Db->Query(TVelmSqlMaker::SelectRowSql(
        RWareInColumnList(), table, u"IID"_qs,
        TVelmSqlMaker::WhereSql(u"VIID"_qs, conn.Get_SqlMaker()->GUIDToSql(viid))));
    while (c.Next()) {
        TKvDataView::InWareRow r;
        const QList<Variant> values = RowValues(c);
        // Cells are assigned by position: the order of the column list must agree with the
        // numbering of SetValue.
        for (int i = 0; i < values.size(); ++i)
            r.SetValue(i, values[i]);
        rows << r;
    }
    return rows;
}

int Count(TBookConn& conn, const QString& table) {
    return conn.Db->OneValue(u"select Count(1) From "_qs + table).ToInt();
}

} // namespace

TEST(TIOSqlBuilderOnABook, RowsReadBackAndGoByTheirVoucher) {
    const Ref<TBookConn> conn = new TBookConn;
    // One second of leeway, so that a stored time cut to whole seconds does not fall before start.
    const TDateTime start = TDateTime(Now().Value - OneSecond);
    const TIOSqlBuilder b = Builder(conn);
    // All three statements are built before the first one runs. Each has its own IID, without
    // which the second row of RWareIn would repeat a stored key.
    for (const QString& sql : {b.InsertRWareInSql(), b.InsertRWareInSql(), b.InsertRWareOutSql()}) {
        int affected = 0;
        ASSERT_EQ(conn->ExecuteEffectSql(sql, affected), S_OK) << conn->LastError.toStdString();
    }
    const QList<TKvDataView::InWareRow> rows = RowsOf(*conn, u"RWareIn"_qs, b.IORec.VIID);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows[0].IID, rows[1].IID);
    for (const TKvDataView::InWareRow& r : rows) {
        const TWareIORec& w = b.IORec;
        EXPECT_EQ(r.WareIID, w.WareIID);
        EXPECT_EQ(r.Amount, w.Amount);
        EXPECT_EQ(r.PerPrice, w.PerPrice);
        EXPECT_EQ(r.StoreRoomIID, w.StoreRoomIID);
        EXPECT_EQ(r.OrganIID, w.OrganIID);
        EXPECT_EQ(r.OrganType, w.OrganType);
        EXPECT_EQ(r.CatalogIID, w.CatalogIID);
        EXPECT_EQ(r.VrDate, w.VrDate);
        EXPECT_EQ(r.Comments, w.Comments);
        EXPECT_EQ(r.VTypeIID, w.VTypeIID);
        EXPECT_EQ(r.VDiscount, w.VDiscount);
        EXPECT_EQ(r.VSN, w.VSN);
        EXPECT_EQ(r.VSummyXML, w.VSummyXML);
        EXPECT_EQ(r.VPeriodIID, GUID_NULL) << "open until the month is closed";
        // EstablishTime is not among the 17 columns, so this value does not come from the builder.
        EXPECT_GE(r.EstablishTime, start);
    }
    // Covers what the loop above does not compare: the two columns the INSERT leaves out, and
    // Frequency and VHref, which it writes.
    EXPECT_EQ(
        conn->Db->OneValue(u"select Count(1) From RWareIn Where (PeriodPrice is Null) and (pMark=0) and "
                           "(Frequency=7) and (VHref='{C6C32A03-EA36-4382-A774-CB1975CA4CED}.items[x]')"_qs),
        Variant(int64_t(2)));

    // Voiding the voucher deletes its rows by VIID, in the table of its direction only.
    int affected = 0;
    // The table name differs in case from the one in the INSERT; SQLite compares table names
    // without regard to case.
    ASSERT_EQ(conn->ExecuteEffectSql(
                  TVelmSqlMaker::Build_DelSql(
                      u"RwareIn"_qs,
                      TVelmSqlMaker::WhereSql(u"VIID"_qs, conn->Get_SqlMaker()->GUIDToSql(b.IORec.VIID))),
                  affected),
              S_OK);
    EXPECT_EQ(affected, 2);
    EXPECT_EQ(Count(*conn, u"RWareIn"_qs), 0);
    EXPECT_EQ(RowsOf(*conn, u"RWareOut"_qs, b.IORec.VIID).size(), 1);
}

TEST(TIOSqlBuilderOnABook, PostingBatchCommitsWholeOrNotAtAll) {
    const Ref<TBookConn> conn = new TBookConn;
    const Ref<ISqlMaker> m = conn->Get_SqlMaker();
    TInStoreRoomBuff voucher;
    voucher.DataConn = conn;
    // The same IID as the VIID that Builder sets, which ties the stock rows to this voucher.
    voucher.PremDetail.IID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000004}");
    voucher.PremDetail.SN = u"RK-1"_qs;
    voucher.Detail.WaresetLineCnt = 3;
    TIOSqlBuilder b = Builder(conn);
    // Builds the voucher's INSERT and three stock rows as one text. A non-empty last takes the
    // place of the third row. voucher and b are captured by reference, so changes made between two
    // calls go into the next batch.
    const auto batch = [&](const QString& last) {
        QStringList sqls{voucher.InsertSql()};
        for (int line = 1; line <= 3; ++line) {
            b.IORec.WareIID =
                TGUID::Parse(QStringLiteral("{00000000-0000-0000-0000-0000000000A%1}").arg(line));
            sqls << (line == 3 && !last.isEmpty() ? last : b.InsertRWareInSql());
        }
        return m->JoinSqls(sqls);
    };

    ASSERT_EQ(conn->ExecuteBatchSql(batch({})), S_OK) << conn->LastError.toStdString();
    EXPECT_EQ(Count(*conn, u"V_InStoreRoom"_qs), 1);
    EXPECT_EQ(RowsOf(*conn, u"RWareIn"_qs, voucher.PremDetail.IID).size(), 3);

    // A second voucher whose last statement fails (its stock row repeats a stored key).
    voucher.PremDetail.IID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000005}");
    // The stock rows must move to the new voucher too, or the final check by its IID would find
    // nothing even after a partial commit.
    b.IORec.VIID = voucher.PremDetail.IID;
    const QString stored = conn->Db->OneValue(u"select top 1 IID From RWareIn"_qs).ToString();
    QString failing = b.InsertRWareInSql();
    // Only the key follows "values (" directly, the other guid literals follow a comma, so this
    // puts the stored key in place of the fresh one and nothing else.
    failing.replace(QRegularExpression(u"values \\(\\{guid \\{[^}]*\\}\\}"_qs),
                    u"values ("_qs + m->GUIDToSql(TGUID::Parse(stored)));
    // The failing row comes last, after the voucher and two good rows. The counts below must still
    // be the 1 and 3 of the first batch, so those earlier statements have to be undone.
    EXPECT_EQ(conn->ExecuteBatchSql(batch(failing)), E_FAIL);
    EXPECT_FALSE(conn->LastError.isEmpty());
    EXPECT_EQ(Count(*conn, u"V_InStoreRoom"_qs), 1);
    EXPECT_EQ(Count(*conn, u"RWareIn"_qs), 3);
    EXPECT_TRUE(RowsOf(*conn, u"RWareIn"_qs, voucher.PremDetail.IID).isEmpty());
}
