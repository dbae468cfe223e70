// What the check of the table of users costs a hosted book: a write of tens of thousands of
// users answered or refused within the write limit, another writer's wait within it, the check's
// copies of the rows counted to the call's memory; and the login dialog's list of names as the
// login decides.
#include "bookserver/tests/OldStatusRows.h"
#include "bookserver/tests/TestServer.h"

#include "accountbook/DbError.h"
#include "accountbook/Kv.UserTableCheck.h"
#include "accountbook/tests/TestUsersCost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

// The statement that adds Count users named new-1, new-2, … through a session: their IIDs and
// names made from the rowids of the first users, with no function a session may not call.
QString NewUsersSql(int Count) {
    return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
           "select '{'||(10000000+rowid)||'-0000-4000-8000-00000000000B}', 0, 'new-'||rowid, NULL, '%2', "
           "'<__AuthorityElements></__AuthorityElements>' From Audit where rowid<=%1"_qs.arg(Count).arg(MD5Str(u"pw"_qs));
}

int64_t CountUsers(const QString& BookFile, const QString& Where) {
    TSqliteDb db(BookFile, TSqliteDb::TOpenMode::OpenExisting);
    return db.OneValue(u"select count(*) From Audit where "_qs + Where).ToInt64();
}

} // namespace

// Among 70,000 users, one user with "新增" changes 2,000 and adds 8,000 in one batch: it is
// answered or refused with the write limit's text within twice the time a plain write that the
// limit stops takes in the same run, and a clerk's posting behind it waits no longer.
TEST(TUserCheckCost, ManyUsersChangedAreAnsweredWithinTheWriteLimit) {
    THostedBooks books;
    books.Stop();
    {
        const std::unique_ptr<TSqliteDb> db = OpenAccountBook(books.BookFile(u"账套"_qs));
        AddLargeUsers(*db, 70000, 100);
    }
    AddUsers(books, {{u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2)}, {u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}},
             [] {
                 TBookServerOptions options;
                 options.WriteMs = 3000;
                 options.StatementMs = 10 * 60 * 1000;
                 return options;
             }());
    TSession adder(books.Port, u"adder"_qs, u"pw"_qs), clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(adder);
    ASSERT_TRUE(clerk);
    const auto refusal = [&](const QString& Batch) -> QString {
        try {
            return adder.Batch(Batch) == S_OK ? QString() : u"failed"_qs;
        } catch (const ESqlError& e) {
            return e.Message();
        }
    };
    const QString writeLimit = u"写入占用账套超过3秒"_qs;
    // What a plain write that the limit stops takes here, from its call to its answer.
    QElapsedTimer clock;
    clock.start();
    const QString endless =
        refusal(u"update DbValue set FdName=FdName where (select count(*) From Audit a, Audit b, Audit c)<0"_qs);
    const qint64 measured = clock.elapsed();
    ASSERT_TRUE(endless.contains(writeLimit)) << endless.toStdString();

    clock.restart();
    auto batch = std::async(std::launch::async, refusal,
                            u"update Audit set ModifiedTime=Now() where rowid<=2000;\r\r\n"_qs + NewUsersSql(8000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(clerk.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_LT(waited.elapsed(), 2 * measured) << "the posting waited beyond the write limit";
    const QString answer = batch.get();
    EXPECT_LT(clock.elapsed(), 2 * measured) << "a plain write stopped after " << measured << " ms; " << answer.toStdString();
    EXPECT_TRUE(answer.isEmpty() || answer.contains(writeLimit)) << answer.toStdString();
    EXPECT_TRUE(adder.Alive());
    books.Stop();
    EXPECT_EQ(CountUsers(books.BookFile(u"账套"_qs), u"UserName like 'new-%'"_qs), answer.isEmpty() ? 8000 : 0);
}

// The check's copies of the rows a transaction changed count to the call's memory: beyond its
// budget the statement fails as out of memory, by the budget, and leaves the table as it was;
// within it the same write commits.
TEST(TUserCheckCost, ItsCopiesOfTheRowsCountToTheCallsBudget) {
    const auto book = [] {
        auto db = CreateAccountBook(u":memory:"_qs);
        AddLargeUsers(*db, 20000, 0);
        return db;
    };
    const QStringList everyUser{u"update Audit set ModifiedTime=Now()"_qs};
    // What SQLite alone needs for the write.
    int64_t sqliteAlone = 0;
    {
        auto db = book();
        const TSqliteCall call;
        db->ExecuteStatements(everyUser);
        sqliteAlone = call.Peak();
    }
    const int64_t budget = 2 * sqliteAlone + (int64_t(4) << 20);
    auto db = book();
    const int64_t before = db->OneValue(u"select count(*) From Audit where ModifiedTime is null"_qs).ToInt64();
    {
        const TSqliteCall call(budget);
        TUserTableCheck check(AdministratorIID);
        try {
            db->ExecuteStatements(everyUser, &check);
            ADD_FAILURE() << "committed within " << budget << " bytes, SQLite alone needing " << sqliteAlone;
        } catch (const ESqlError& e) {
            EXPECT_TRUE(TSqliteDb::IsOutOfMemory(e.SqliteCode())) << e.Message().toStdString();
        }
        EXPECT_EQ(call.Refusal(), TSqliteCall::TRefusal::Budget);
        EXPECT_LE(call.Peak(), budget);
    }
    EXPECT_EQ(db->OneValue(u"select count(*) From Audit where ModifiedTime is null"_qs).ToInt64(), before);
    {
        const TSqliteCall call;
        TUserTableCheck check(AdministratorIID);
        db->ExecuteStatements(everyUser, &check);
        EXPECT_GT(call.Peak(), budget) << "the check's copies were not counted";
        EXPECT_EQ(call.Refusal(), TSqliteCall::TRefusal::None);
    }
    EXPECT_EQ(db->OneValue(u"select count(*) From Audit where ModifiedTime is null"_qs).ToInt64(), 0);
    EXPECT_EQ(TSqliteCall::Current(), nullptr);
}

// The login dialog's list of names offers those the login lets in, of every kind of stored
// status: the login's rule stands over the list.
TEST(TUserCheckCost, TheLoginListOffersThoseTheLoginLetsIn) {
    THostedBooks books;
    books.Stop();
    WriteOldStatusRows(books.BookFile(u"账套"_qs));
    books.Start();
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    QStringList listed;
    for (const Variant& name : TDbxSqlSVRProxy(admin.Conn).Query_AcountBook_UserList())
        listed << name.ToString();
    for (const TOldStatusRow& row : OldStatusRows) {
        SCOPED_TRACE(row.Name);
        const bool logsIn = bool(books.Connect(row.User, u"pw"_qs));
        EXPECT_EQ(logsIn, row.LogsIn);
        EXPECT_EQ(listed.contains(row.User), logsIn);
    }
    EXPECT_TRUE(listed.contains(u"Administrator"_qs));
}
