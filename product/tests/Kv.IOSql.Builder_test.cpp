// Stock rows: the 17-column INSERT into RWareIn and RWareOut, a fresh IID at every call and
// the record's values taken as they are.
#include "product/Kv.IOSql.Builder.h"

#include "TestConn.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const QRegularExpression
    IIDLiteral(u"^(insert into \\w+\\(IID,[^)]*\\) values \\()(\\{guid \\{[0-9A-F-]{36}\\}\\})"_qs);

// The statement with its leading IID literal replaced by "%IID", and that literal.
QString WithoutIID(const QString& sql, QString* iid = nullptr) {
    const QRegularExpressionMatch m = IIDLiteral.match(sql);
    if (!m.hasMatch()) return sql;
    if (iid) *iid = m.captured(2);
    return QString(sql).replace(m.capturedStart(2), m.capturedLength(2), u"%IID"_qs);
}

TIOSqlBuilder Builder(const Ref<ISqlDataConn>& conn) {
    TIOSqlBuilder b;
    b.DataConn = conn;
    TWareIORec& r = b.IORec;
    r.WareIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");
    r.Frequency = 7;
    r.Amount = Currency::FromDouble(2.5);
    r.PerPrice = Currency::FromDouble(12.3456);
    r.StoreRoomIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000002}");
    r.OrganIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000003}");
    r.OrganType = 2;
    r.CatalogIID = CatalogCreditPurchaseIID;
    r.VrDate = EncodeDateTime(2015, 7, 5, 8, 30, 0, 0);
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
    EXPECT_EQ(columns.count(u',') + 1, 17);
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
    EXPECT_FALSE(iid1.isEmpty());
    EXPECT_NE(iid1, iid2);
}

TEST(TIOSqlBuilder, TakesTheValuesAsTheyAre) {
    TIOSqlBuilder b;
    b.DataConn = new TScriptConn;
    b.IORec.Amount = Currency(-3); // a stock-count loss goes into RWareIn with its sign
    const QString sql = WithoutIID(b.InsertRWareInSql());
    const QString zero = u"{guid {00000000-0000-0000-0000-000000000000}}"_qs;
    EXPECT_EQ(
        sql,
        QString(u"insert into RWareIn(IID,WareIID,Frequency,Amount,PerPrice,StoreRoomIID,OrganIID,"
                "OrganType,CatalogIID,VrDate,Comments,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VHref) values "
                "(%IID,%Z,0,-3,0,%Z,%Z,0,%Z,#1899-12-30 00:00:00#,'',%Z,%Z,0,'','','');"_qs)
            .replace(u"%Z"_qs, zero));
    EXPECT_EQ(b.Get_SqlDataConn(), b.DataConn);
    EXPECT_THROW(TIOSqlBuilder().InsertRWareOutSql(), Exception);
}
