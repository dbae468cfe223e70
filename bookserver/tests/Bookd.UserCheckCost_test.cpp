// What the check of the table of users costs a hosted book: a write of tens of thousands of
// users answered or refused within the write limit, another writer's wait within it, the check's
// copies of the rows counted to the call's memory; and the login dialog's list of names as the
// login decides.
#include "bookserver/tests/BookdProcess.h"
#include "bookserver/tests/OldStatusRows.h"
#include "bookserver/tests/TestServer.h"

#include "accountbook/DbError.h"
#include "accountbook/Kv.UserTableCheck.h"
#include "accountbook/tests/TestUsersCost.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <future>
#include <optional>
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

namespace {

// The batch of an attack on a book of Users users: every one of them changed, and Added new ones.
QStringList ChangeEveryUserAndAdd(int Added) {
    return {u"update Audit set ModifiedTime=Now()"_qs, NewUsersSql(Added)};
}

// A book in memory of Users users with short notes, none of them changed yet.
std::unique_ptr<TSqliteDb> BookOfUsers(int Users) {
    auto db = CreateAccountBook(u":memory:"_qs);
    AddLargeUsers(*db, Users, 100);
    db->ExecuteSqliteScript(u"update Audit set ModifiedTime=NULL;"_qs);
    return db;
}

// A guard that allows everything and stops the statement under way once the processor time
// since Began passes StopAfterMs; it keeps the longest stretch of processor time from Began
// between two of its asks.
class TStoppingGuard final : public ISqliteGuard {
public:
    TVerdict Authorize(TAccess, const char*, const char*, const char*) override { return TVerdict::Allow; }
    void BeforeWrite() override {}
    bool MustStop() override {
        if (!Began) return false;
        const double now = CpuMs();
        LongestGapMs = std::max(LongestGapMs, now - std::max(*Began, FLastAsk));
        FLastAsk = now;
        return now - *Began >= StopAfterMs;
    }
    std::optional<double> Began;
    double StopAfterMs = 0;
    double LongestGapMs = 0;

private:
    double FLastAsk = 0;
};

// The check of the table of users, timed in processor time from the start of its judgement
// before the commit to its end; the guard's time counts from that start.
class TTimedUserCheck final : public ITransactionCheck {
public:
    explicit TTimedUserCheck(TStoppingGuard& Guard) : FGuard(Guard) {}
    std::span<const char* const> WatchedTables() const override { return FCheck.WatchedTables(); }
    void Begun(TSqliteDb& Db, int Table) override { FCheck.Begun(Db, Table); }
    void RowChanging(const TRowChange& Change, int Table) override { FCheck.RowChanging(Change, Table); }
    void BeforeCommit(TSqliteDb& Db, int Table) override {
        const double began = CpuMs();
        FGuard.Began = began;
        const auto timed = qScopeGuard([&] { Ms = CpuMs() - began; });
        FCheck.BeforeCommit(Db, Table);
    }
    double Ms = 0;

private:
    TUserTableCheck FCheck{AdministratorIID};
    TStoppingGuard& FGuard;
};

} // namespace

// The check at the size of an attack, 70,000 users changed and 3,000 added in one batch, costs
// the processor about eight times what an eighth of it costs (the cheapest of three runs of
// each; under three times that on a busy machine's caches, five under AddressSanitizer, whose
// allocator and quarantine make a larger book's memory dearer): its loops go over the rows
// changed, not over their pairs, which would cost some sixty-four times.
TEST(TUserCheckCost, AtTheSizeOfAnAttackItCostsAsTheRowsChangedNotAsTheirPairs) {
    const auto cost = [](int Users, int Added) {
        double cheapest = 1e18;
        for (int run = 0; run < 3; ++run) {
            auto db = BookOfUsers(Users);
            TUserTableCheck check(AdministratorIID);
            const double began = CpuMs();
            db->ExecuteStatements(ChangeEveryUserAndAdd(Added), &check);
            cheapest = std::min(cheapest, CpuMs() - began);
        }
        return cheapest;
    };
    const double eighth = cost(70000 / 8, 3000 / 8), whole = cost(70000, 3000);
    EXPECT_LT(whole, (Sanitized ? 40 : 24) * eighth) << "an eighth: " << eighth << " ms, the whole: " << whole << " ms";
}

// At the same size, the check asks the write limit as it goes, in its loops as in its reads:
// the longest stretch of processor time between two asks is a small part of the whole check
// (the better of two runs; a loop that asked nothing would take some tenth of it; under a
// sanitizer, whose checks of each allocation weigh on some stretches more than on others, a
// sixteenth). Told to stop half-way, it stops, and the table stays as it was.
TEST(TUserCheckCost, AtTheSizeOfAnAttackItAsksTheWriteLimitAsItGoes) {
    struct TRun {
        QString Failure;
        double Ms = 0, LongestGapMs = 0;
    };
    const auto check = [](double StopAfterMs) {
        TRun run;
        auto db = BookOfUsers(70000);
        const auto count = [&](const QString& Where) {
            return db->OneValue(u"select count(*) From Audit where "_qs + Where).ToInt64();
        };
        const QString unchanged = u"UserName like 'user-%' and ModifiedTime is null"_qs;
        EXPECT_EQ(count(unchanged), 70000);
        TStoppingGuard guard;
        guard.StopAfterMs = StopAfterMs;
        db->SetGuard(&guard);
        TTimedUserCheck timed(guard);
        try {
            db->ExecuteStatements(ChangeEveryUserAndAdd(3000), &timed);
        } catch (const ESqlError& e) {
            run.Failure = e.Message();
            EXPECT_TRUE(TSqliteDb::IsInterrupted(e.SqliteCode())) << e.Message().toStdString();
        }
        db->SetGuard(nullptr);
        const bool stored = run.Failure.isEmpty();
        EXPECT_EQ(count(unchanged), stored ? 0 : 70000);
        EXPECT_EQ(count(u"UserName like 'new-%'"_qs), stored ? 3000 : 0);
        run.Ms = timed.Ms;
        run.LongestGapMs = guard.LongestGapMs;
        return run;
    };
    double wholeMs = 1e12, gapShare = 1;
    for (int i = 0; i < 2; ++i) {
        const TRun whole = check(1e12);
        ASSERT_TRUE(whole.Failure.isEmpty()) << whole.Failure.toStdString();
        wholeMs = std::min(wholeMs, whole.Ms);
        gapShare = std::min(gapShare, whole.LongestGapMs / whole.Ms);
    }
    EXPECT_LT(gapShare, Sanitized ? 1.0 / 16 : 1.0 / 25) << "the whole check: " << wholeMs << " ms";
    EXPECT_FALSE(check(wholeMs / 2).Failure.isEmpty()) << "the check ran to its end and the batch committed";
}
