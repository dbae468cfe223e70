// Row builders of the system tables: the login-log and folder INSERT texts as the dialect
// writes them, run on a fresh book and read back, and the refusal without a connection.
#include "accountbook/Velm.AccountBook.Buff.h"

#include "TestAccountBook.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Compares the INSERT texts of the row builders literally with expected statements, then runs some
// of them through a recording connection and queries the table, so that both the spelling of the
// SQL and the stored values are covered. The fixed GUIDs let an expected statement be put together
// with G(). Each test that runs SQL makes its own connection.
constexpr TGUID LogIID = TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}");
constexpr TGUID ComputerIID = TGUID::FromLiteral("{66666666-7777-8888-9999-AAAAAAAAAAAA}");
constexpr TGUID UserIID = TGUID::FromLiteral("{BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF}");

// Fields not set here keep their defaults, which is why the expected statement has HResult as 0.
TLogInLogBuff LoginRow(const Ref<ISqlDataConn>& conn, bool online) {
    TLogInLogBuff b{conn, {}};
    b.Detail.IID = online ? LogIID : CreateRandomGUID();
    b.Detail.Computer_IID = ComputerIID;
    b.Detail.ComputerCode = u"PC-01"_qs;
    b.Detail.UserIID = UserIID;
    b.Detail.UserName = u"Administrator"_qs;
    b.Detail.Online = online;
    b.Detail.Action = online ? u"登陆成功"_qs : u"注销登录"_qs;
    b.Detail.Client = u"13.5"_qs;
    return b;
}

} // namespace

TEST(TLogInLogBuff, InsertWritesEveryColumnButTheTimes) {
    Ref<TRecordingConn> conn = MakeRef<TRecordingConn>();
    const QString login = LoginRow(conn, true).InsertSql();
    EXPECT_EQ(login,
              QStringLiteral("insert into LLoginLog(IID,Computer_IID,ComputerCode,UserIID,UserName,HResult,"
                             "[Action],[Client],[Online]) values (%1,%2,'PC-01',%3,'Administrator',0,"
                             "'登陆成功','13.5',-1);")
                  .arg(G(LogIID), G(ComputerIID), G(UserIID)));
    // A logout row gets a random IID, so only the end of its text can be compared; Online is
    // written as 0 here and as -1 for a login.
    EXPECT_TRUE(LoginRow(conn, false).InsertSql().endsWith(u",'注销登录','13.5',0);"_qs));

    conn->Run(login);
    QList<Variant> row;
    ASSERT_TRUE(conn->ExecuteColArrySql(
        QStringLiteral("select [Online],[Action],[Client],HResult,EstablishTime From LLoginLog Where IID=%1;")
            .arg(G(LogIID)),
        row));
    EXPECT_TRUE(row[0].ToBool());
    EXPECT_EQ(row[1].ToString(), u"登陆成功"_qs);
    EXPECT_EQ(row[2].ToString(), u"13.5"_qs);
    EXPECT_EQ(row[3].ToInt(), 0);
    // The insert does not name EstablishTime, so a value here comes from the database's side and
    // not from the builder.
    EXPECT_FALSE(row[4].IsNull());
}

TEST(TPathFolderBuff, InsertsWriteTheKeysNameAndComments) {
    Ref<TRecordingConn> conn = MakeRef<TRecordingConn>();
    TPathFolderBuff b{conn, {}};
    b.Detail.IID = LogIID;
    b.Detail.PathIID = ComputerIID;
    // The apostrophe must come out doubled in the statement, or it would end the SQL literal
    // early.
    b.Detail.FolderName = u"轮胎'类"_qs;
    b.Detail.Comments = u"c"_qs;
    // Set to show that the inserts leave Frequency out, although ColumnList names it.
    b.Detail.Frequency = 7;
    EXPECT_EQ(TPathFolderBuff::ColumnList(),
              u"IID,PathIID,FolderName,Comments,EstablishTime,ModifiedTime,Internal,Frequency"_qs);
    EXPECT_EQ(b.InsertSql(u"EWareFolder"_qs),
              QStringLiteral(
                  "insert into EWareFolder(IID,PathIID,FolderName,Comments) values (%1,%2,'轮胎''类','c');")
                  .arg(G(LogIID), G(ComputerIID)));
    const QString typed = b.InsertSqlWithType(u"EWareFolder"_qs, UserIID);
    EXPECT_EQ(typed, QStringLiteral("insert into EWareFolder(IID,PathIID,TypeIID,FolderName,Comments) values "
                                    "(%1,%2,%3,'轮胎''类','c');")
                         .arg(G(LogIID), G(ComputerIID), G(UserIID)));
    conn->Run(typed);
    EXPECT_EQ(conn->Count(u"EWareFolder"_qs, QStringLiteral("FolderName=%1").arg(S(u"轮胎'类"_qs))), 1);
}

TEST(TColumns, RefusesToBuildWithoutAConnection) {
    try {
        // A default-made builder has no connection; FAIL catches the case where it returns a text
        // instead of throwing.
        TLogInLogBuff{}.InsertSql();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"LLoginLog"_qs));
    }
}
