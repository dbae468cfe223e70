// The local data connection's SQL operations on a fresh book: batches and their pieces, the
// answers without a row told from failures, the row-by-row read with progress and stop,
// Disconnect and Connect, the check of a statement that writes the table of users.
#include "accountbook/DataConn.Ado.Jet4.h"

#include "DataConnSuite.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/KvProgConst.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

TConnUnderTest LocalConn() {
    const QString unc = QStringLiteral("JET4::memory:");
    return {TAdoJetDataConnBuilder{QString(),
                                   std::shared_ptr<TSqliteDb>(CreateAccountBook(QStringLiteral(":memory:"))), unc}
                .Build(),
            unc,
            nullptr};
}

class TJet4ConnTest : public testing::Test {
protected:
    static QString Insert(const QString& name) {
        return QStringLiteral("insert into DbValue(IID,FdName) values (%1,%2);")
            .arg(G(CreateRandomGUID()), S(name));
    }
    Ref<ISqlDataConn> Conn = LocalConn().Conn;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Local, TDataConnSuite, testing::Values(TConnKind{"Jet4", LocalConn, true}), ConnKindName);

TEST_F(TJet4ConnTest, BatchWithoutStatementsStartsNothingEvenOnAClosedLink) {
    Conn->Disconnect();
    // A transaction begun on the closed link would raise; nothing to run answers at once.
    EXPECT_EQ(Conn->ExecuteBatchSql(u"abc\r\r\n"_qs), S_FALSE);
    EXPECT_EQ(Conn->ExecuteBatchSqlAsync(u"abc\r\r\n"_qs, nullptr), S_FALSE);
    try {
        Conn->ExecuteBatchSql(Insert(u"A"_qs));
        ADD_FAILURE() << "a batch on a closed link must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"账套连接错误"_qs);
    }
}

TEST(TJet4Conn, DisconnectClosesWithoutErrorAndConnectOpensAgain) {
    TestApp();
    TBookFile book;
    const QString unc = u"JET4:"_qs + book.FileName;
    Ref<ISqlDataConn> conn =
        TAdoJetDataConnBuilder{QString(), std::shared_ptr<TSqliteDb>(OpenAccountBook(book.FileName)), unc}
            .Build();
    auto sink = MakeRef<TRecordingSink>();
    conn->AdviseSink(sink);

    conn->Disconnect();
    EXPECT_FALSE(conn->ConnectOK());
    EXPECT_FALSE(conn->Get_ConnErrored());
    Variant v;
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), E_FAIL);
    EXPECT_EQ(FailureCausePhrase(conn->Get_LastFailure()), u"帐套连接已断开"_qs);
    int affected = 0;
    EXPECT_EQ(conn->ExecuteEffectSql(u"delete From Audit;"_qs, affected), E_FAIL);
    EXPECT_EQ(conn->ExecuteQuerySql(
                  u"T"_qs, QString(), nullptr, [](const QList<Variant>&, int) {},
                  u"select UserName From Audit;"_qs),
              E_FAIL);
    try {
        conn->ExecuteOneValueSql(u"select Count(1) From Audit;"_qs, v);
        ADD_FAILURE() << "a read on a closed link must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"账套连接错误"_qs);
    }
    QList<Variant> row;
    EXPECT_THROW(conn->ExecuteColArrySql(u"select Count(1) From Audit;"_qs, row), Exception);

    auto cb = MakeRef<TRecordingCB>();
    EXPECT_TRUE(conn->Connect(cb.get()));
    EXPECT_EQ(cb->Calls, (QStringList{u"Begin "_qs + unc, u"End"_qs}));
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
    EXPECT_EQ(v, Variant(int64_t(1)));
    // A working link answers at once, without a task.
    EXPECT_TRUE(conn->Connect(cb.get()));
    EXPECT_EQ(cb->Calls.size(), 2);
    EXPECT_TRUE(sink->Events.empty());
}

// A single statement that writes the table of users is checked as a batch is: the built-in
// Administrator is not disabled; another user is, and the statement answers the row it changed.
TEST_F(TJet4ConnTest, AStatementOnTheTableOfUsersIsCheckedAsABatchIs) {
    const QString admin = G(AdministratorIID), clerk = G(CreateRandomGUID());
    ASSERT_EQ(Conn->ExecuteBatchSql(u"insert into Audit(IID,UserName,Status) values (%1,'clerk',0);"_qs.arg(clerk)), S_OK);
    int changed = -1;
    EXPECT_EQ(Conn->ExecuteEffectSql(u"update Audit set Status=-1 where IID=%1;"_qs.arg(admin), changed), E_FAIL);
    EXPECT_TRUE(WithFailureCause(QString(), Conn.get()).contains(u"Administrator"_qs));
    Variant v;
    Conn->ExecuteOneValueSql(u"select Status from Audit where IID=%1;"_qs.arg(admin), v);
    EXPECT_EQ(v.ToInt(), 0);
    EXPECT_EQ(Conn->ExecuteEffectSql(u"update Audit set Status=-1 where IID=%1;"_qs.arg(clerk), changed), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Conn->ExecuteEffectSql(u"update Audit set Status=-1 where IID=%1 and Status=0;"_qs.arg(clerk), changed), S_OK);
    EXPECT_EQ(changed, 0);
}
