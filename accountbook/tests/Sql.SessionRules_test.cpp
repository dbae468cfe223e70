// The observing mode of the local data connection: a statement of the program that a hosted
// book's session rules refuse is reported with its text and the refused access, while it runs
// as it would without the check; statements inside the rules, a marked local-only scope and
// SQL run on the database without the connection are not reported.
#include "accountbook/Sql.SessionRules.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "core/Guid.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

#ifdef ZEZER_SESSION_RULES_CHECK

namespace {

class TObservingModeTest : public testing::Test {
protected:
    void SetUp() override {
        FBefore = SetSessionRuleHandler([this](const QString& Message) { Reports << Message; });
    }
    void TearDown() override { SetSessionRuleHandler(std::move(FBefore)); }

    // The reports since the last call.
    QStringList Taken() { return std::exchange(Reports, {}); }

    static QString NewValueSql(const QString& Verb) {
        return QStringLiteral("%1 into DbValue(IID,FdName) values ('%2','A')").arg(Verb, CreateRandomGUID().ToString());
    }

    std::shared_ptr<TSqliteDb> Db{CreateAccountBook(QStringLiteral(":memory:"))};
    Ref<ISqlDataConn> Conn = TAdoJetDataConnBuilder{QString(), Db, QStringLiteral("JET4::memory:")}.Build();
    QStringList Reports;

private:
    TSessionRuleHandler FBefore;
};

} // namespace

TEST_F(TObservingModeTest, AStatementOutsideTheRulesIsReportedAndRunsAsItWould) {
    struct TCase {
        QString Sql;
        QString Refused; // a part of the report
    };
    const TCase refused[] = {
        {u"select substr('abc',2,1)"_qs, u"(function substr)"_qs},
        {u"select count(*) From sqlite_master"_qs, u"sqlite_master"_qs},
        {u"select count(*) From pragma_table_info('Audit')"_qs, u"pragma_table_info"_qs},
        {u"with t as (select IID From EWare) select count(*) From t"_qs, u"(语句含 WITH"_qs},
        {u"select count(*) From (select a.IID From EWare a, EWare b, EWare c, EWare d, EWare e, EWare f, EWare g, "
         "EWare h, EWare i, EWare j where a.IID in (''"_qs + u",''"_qs.repeated(3000) + u"))"_qs,
         u"(The statement counts "_qs},
    };
    for (const TCase& c : refused) {
        Variant v;
        EXPECT_EQ(Conn->ExecuteValueSql(c.Sql, v), S_OK) << qPrintable(c.Sql);
        const QStringList reports = Taken();
        ASSERT_FALSE(reports.isEmpty()) << qPrintable(c.Sql);
        EXPECT_TRUE(reports.first().contains(c.Refused)) << qPrintable(reports.first());
        EXPECT_TRUE(reports.first().endsWith(c.Sql)) << qPrintable(reports.first());
    }

    // A temporary table is made all the same, and the report names it.
    int affected = 0;
    EXPECT_EQ(Conn->ExecuteEffectSql(u"CREATE TEMP TABLE Scratch (A INTEGER)"_qs, affected), S_OK);
    EXPECT_TRUE(Taken().contains(u"A hosted book refuses this statement of the program (create table temp.Scratch): "
                                 "CREATE TEMP TABLE Scratch (A INTEGER)"_qs));
    EXPECT_EQ(Db->OneValue(u"select count(*) From temp.Scratch"_qs).ToInt(), 0);

    // A write that answers rows answers them here (a guard refuses it before it runs), and a
    // conflict clause does its work (a guard refuses it too).
    QList<Variant> row;
    EXPECT_TRUE(Conn->ExecuteColArrySql(NewValueSql(u"insert"_qs) + u" returning FdName"_qs, row));
    EXPECT_EQ(row, QList<Variant>{Variant(u"A"_qs)});
    QStringList reports = Taken();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(u"(it writes and answers rows)"_qs)) << qPrintable(reports.first());
    EXPECT_EQ(Conn->ExecuteBatchSql(NewValueSql(u"insert or ignore"_qs) + u";\r\r\n"_qs), S_OK);
    reports = Taken();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(u"(it writes and has a conflict clause)"_qs)) << qPrintable(reports.first());
    EXPECT_EQ(Db->OneValue(u"select count(*) From DbValue where FdName='A'"_qs).ToInt(), 2);
    // The connection took its observer off again.
    EXPECT_EQ(Db->SetObserver(nullptr), nullptr);
}

TEST_F(TObservingModeTest, StatementsInsideTheRulesAreNotReported) {
    // Reads of the book's tables and views with the program's functions, the digest (which a
    // hosted book reads as NULL), a count of a sub-select, and writes of the book's tables, the
    // table of users included.
    Variant v;
    EXPECT_EQ(Conn->ExecuteValueSql(u"select iif(Count(*)>0, Max(UserName), '') From Audit where MD5PassWrd<>''"_qs, v),
              S_OK);
    EXPECT_EQ(Conn->ExecuteValueSql(u"select count(*) From (select IID From EWare where Comments<>'with a as (')"_qs, v),
              S_OK);
    EXPECT_EQ(Conn->ExecuteBatchSql(NewValueSql(u"insert"_qs) + u";\r\r\nupdate Audit set ModifiedTime=Now(), "
                                                                u"Comments='c';\r\r\ndelete From DbValue where FdName='A';\r\r\n"_qs),
              S_OK);
    // Statements inside a row read, with another call of the connection nested in it.
    EXPECT_EQ(Conn->ExecuteQuerySql(
                  u"T"_qs, QString(), nullptr,
                  [&](const QList<Variant>&, int) { Conn->ExecuteValueSql(u"select lower(UserName) From Audit"_qs, v); },
                  u"select UserName From Audit"_qs),
              S_OK);
    EXPECT_EQ(Reports, QStringList());
}

TEST_F(TObservingModeTest, AMarkedLocalOnlyScopeAndTheDatabaseItselfAreNotWatched) {
    Variant v;
    {
        const TUnobserved localOnly;
        EXPECT_EQ(Conn->ExecuteValueSql(u"select substr('abc',2,1)"_qs, v), S_OK);
        int affected = 0;
        EXPECT_EQ(Conn->ExecuteEffectSql(u"CREATE TEMP TABLE Scratch (A INTEGER)"_qs, affected), S_OK);
    }
    // The book's own statements and a test's set-up go to the database without the connection.
    EXPECT_EQ(Db->OneValue(u"select substr('abc',2,1)"_qs), Variant(u"b"_qs));
    Db->ExecuteSqliteScript(u"CREATE TEMP TABLE Other (A INTEGER);"_qs);
    EXPECT_EQ(Reports, QStringList());
    // Past the scope the connection is watched again.
    EXPECT_EQ(Conn->ExecuteValueSql(u"select substr('abc',2,1)"_qs, v), S_OK);
    EXPECT_EQ(Taken().size(), 1);
}

#endif
