// SQLite's memory for the server's calls, counted by the allocator beneath SQLite (the peak of
// each call, read from TSqliteMemory): statements that SQLite copies into gigabytes while it
// prepares them end at the call's budget within the statement limit, with the expanded-size
// estimate on and off; a write that runs out of memory half-way leaves nothing and the next
// call works; the program's largest calls pass with room; near the ceiling the large calls go
// while postings, logins, the check before a commit and reads go on, and at the ceiling
// nothing more is allocated.
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "bookserver/Bookd.ServedBook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <thread>
#include <memory>
#include <span>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// The statement limit of these tests. The forms below took seconds and gigabytes before the
// budget ended them; now a fraction of a second, several seconds on a busy machine while the
// system hands the memory out. Which bound ended a call is told by its answer, not by a clock.
constexpr int LimitMs = 60000;
const QString StoppedAtTheLimit = u"语句运行超过%1秒"_qs.arg(LimitMs / 1000);

const QString OverBudget = u"超过服务器允许每次调用使用的%1 MB"_qs.arg(TSqliteMemory::CallBudget >> 20);
const QString NearCeiling = u"服务器的内存已用去其上限"_qs;
const QString AtCeiling = u"服务器的内存已达到其上限"_qs;

QString Repeated(const QString& Item, int Times, const QString& Between) {
    return QStringList(Times, Item).join(Between);
}

// A column's alias named again: SQLite copies its expression of S terms into each of the N
// places while it prepares the statement.
QString AliasInWhere(int S, int N) {
    return u"select (Status in (%1)) as a from Audit where 0 in (%2)"_qs.arg(Repeated(u"Status"_qs, S, u","_qs),
                                                                             Repeated(u"a"_qs, N, u","_qs));
}

QString AliasInOrderBy(int S, int N) {
    return u"select (Status in (%1)) as a from Audit order by %2"_qs.arg(Repeated(u"Status"_qs, S, u","_qs),
                                                                         Repeated(u"a"_qs, N, u"+"_qs));
}

// Constant propagation copies the constant of S terms into each of the N comparisons.
QString ConstantPropagated(int S, int N) {
    return u"select count(*) from Audit where Status = (1 in (%1)) and ARangeSet in (%2)"_qs.arg(
        Repeated(u"1"_qs, S, u","_qs), Repeated(u"Status"_qs, N, u","_qs));
}

int CountRows(const QString& BookFile, const QString& Where) {
    return TSqliteDb(BookFile, TSqliteDb::TOpenMode::OpenExisting)
        .OneValue(u"select count(*) from DbValue where %1"_qs.arg(Where))
        .ToInt();
}

QString IntegrityOf(const QString& BookFile) {
    return TSqliteDb(BookFile, TSqliteDb::TOpenMode::OpenExisting).IntegrityCheck();
}

// Memory that SQLite's allocator counts to no call, as other calls would hold it, while it lives.
class TFiller {
public:
    explicit TFiller(int64_t Bytes) : FBlock(sqlite3_malloc64(uint64_t(Bytes))) {}
    ~TFiller() { sqlite3_free(FBlock); }
    TFiller(const TFiller&) = delete;
    TFiller& operator=(const TFiller&) = delete;
    explicit operator bool() const { return FBlock != nullptr; }

private:
    void* FBlock;
};

} // namespace

TEST(TBookMemory, CopiesThatSqliteMakesWhilePreparingEndAtTheCallsBudgetWithinTheStatementLimit) {
    THostedBooks books;
    TBookServerOptions options;
    options.StatementMs = LimitMs;
    AddClerk(books, options);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const QString file = books.BookFile(u"账套"_qs);
    const int rows = CountRows(file, u"1=1"_qs);
    // Each took seconds and more than a gigabyte (SQLite allows no ORDER BY term deeper than
    // 1,000).
    const struct {
        const char* name;
        QString sql;
    } forms[] = {
        {"an alias named again in WHERE", AliasInWhere(2000, 2000)},
        {"an alias named again in ORDER BY", AliasInOrderBy(3000, 900)},
        {"a constant propagated into every comparison", ConstantPropagated(2500, 2500)},
    };
    const auto guard = qScopeGuard([] { TSqliteDb::CheckExpandedSize(true); });
    for (const bool estimated : {true, false}) {
        TSqliteDb::CheckExpandedSize(estimated);
        for (const auto& form : forms) {
            SCOPED_TRACE(form.name);
            SCOPED_TRACE(estimated ? "with the expanded-size estimate" : "without it");
            for (const bool batch : {false, true}) {
                TSqliteMemory::TakeLargestCallPeak();
                int result = S_OK;
                const QString answer =
                    CallFailure([&] { batch ? void(result = clerk.Batch(form.sql)) : void(clerk.Value(form.sql)); });
                // The budget's refusal, not the statement limit's stop: it came within the limit.
                EXPECT_FALSE(answer.contains(StoppedAtTheLimit)) << answer.toStdString();
                const int64_t peak = TSqliteMemory::TakeLargestCallPeak();
                EXPECT_GT(peak, 0);
                EXPECT_LE(peak, TSqliteMemory::CallBudget);
                EXPECT_TRUE(answer.contains(OverBudget)) << answer.toStdString();
            }
        }
    }
    EXPECT_EQ(clerk.Value(u"select count(*) from Audit"_qs).ToInt(), 2);
    EXPECT_EQ(CountRows(file, u"1=1"_qs), rows);
}

TEST(TBookMemory, AWriteThatRunsOutOfMemoryHalfWayLeavesNothingAndTheNextCallWorks) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk && admin);
    const QString file = books.BookFile(u"账套"_qs);
    constexpr int Bytes = 4 * 1024 * 1024;
    ASSERT_EQ(admin.Batch(u"insert into DbValue(IID,FdName,StrValue) values (%1,'ballast','%2')"_qs.arg(
                  G(CreateRandomGUID()), QString(Bytes, QLatin1Char('b')))),
              S_OK);
    // The first statement writes its row; the second makes a value of the ballast for each of
    // its arguments while it runs, together beyond the budget (one alone would be stored).
    QStringList copies;
    for (int i = 0; i < TSqliteMemory::CallBudget / Bytes + 8; ++i)
        copies << u"StrValue||'%1'"_qs.arg(i);
    const QString batch =
        u"insert into DbValue(IID,FdName) values (%1,'first');\r\r\n"
        u"insert into DbValue(IID,FdName,StrValue) select %2,'second',max(%3) from DbValue where FdName='ballast';"_qs
            .arg(G(CreateRandomGUID()), G(CreateRandomGUID()), copies.join(u','));
    TSqliteMemory::TakeLargestCallPeak();
    const QString cause = CallFailure([&] { clerk.Batch(batch); });
    EXPECT_LE(TSqliteMemory::TakeLargestCallPeak(), TSqliteMemory::CallBudget);
    EXPECT_TRUE(cause.contains(OverBudget)) << cause.toStdString();
    EXPECT_EQ(CountRows(file, u"FdName in ('first','second')"_qs), 0);
    // The session's next write and read go through, and the book is whole.
    EXPECT_EQ(clerk.Batch(u"insert into DbValue(IID,FdName) values (%1,'after');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_EQ(clerk.Value(u"select count(*) from DbValue where FdName in ('ballast','after')"_qs).ToInt(), 2);
    EXPECT_EQ(IntegrityOf(file), u"ok"_qs);
}

TEST(TBookMemory, TheProgramsLargestCallsPassWithRoom) {
    THostedBooks books;
    const TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // The largest value a served book takes, stored by a statement that holds it and read back.
    const QString value(SessionValueBytes - 256, QLatin1Char('v'));
    const QString iid = G(CreateRandomGUID());
    const struct {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"storing a value of 16 MB",
         [&] {
             EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName,StrValue) values (%1,'large','%2')"_qs.arg(iid, value)),
                       S_OK);
         }},
        {"reading it", [&] { EXPECT_EQ(admin.Value(u"select StrValue from DbValue where IID=%1"_qs.arg(iid)).ToString(), value); }},
        {"downloading the book",
         [&] {
             const std::unique_ptr<TDbxDownload> download = admin.Proxy().DownloadDb(admin.Id);
             ASSERT_EQ(download->Result(), 0);
             QByteArray part;
             int64_t bytes = 0;
             while (download->Read(part))
                 bytes += part.size();
             EXPECT_EQ(bytes, download->FileSize());
         }},
        {"logging in", [&] { EXPECT_TRUE(TSession(books.Port, u"Administrator"_qs, QString())); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        TSqliteMemory::TakeLargestCallPeak();
        call.call();
        EXPECT_LT(TSqliteMemory::TakeLargestCallPeak(), TSqliteMemory::CallBudget / 2);
    }
}

TEST(TBookMemory, NearTheCeilingTheLargeCallsGoWhilePostingsLoginsChecksAndReadsGoOn) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk && admin);
    const TGUID clerkIID = admin.Value(u"select IID from Audit where UserName='clerk'"_qs).ToGUID();
    // Some 70 MB, which the budget lets through.
    const QString large = AliasInWhere(500, 500);
    ASSERT_EQ(CallFailure([&] { clerk.Value(large); }), QString());
    {
        const TFiller others(TSqliteMemory::NearCeiling - TSqliteMemory::Total() + (1 << 20));
        ASSERT_TRUE(others);
        TSqliteMemory::TakeLargestCallPeak();
        const QString refused = CallFailure([&] { clerk.Value(large); });
        EXPECT_TRUE(refused.contains(NearCeiling)) << refused.toStdString();
        EXPECT_LE(TSqliteMemory::TakeLargestCallPeak(), TSqliteMemory::SmallShare);
        // A post, the login record that the table of users' check reads before its commit, a
        // login and a read of a list.
        EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName,StrValue) values (%1,'posted','%2');\r\r\n"
                              u"insert into DbValue(IID,FdName) values (%3,'posted');"_qs.arg(
                                  G(CreateRandomGUID()), QString(100000, QLatin1Char('p')), G(CreateRandomGUID()))),
                  S_OK);
        EXPECT_EQ(clerk.Effect(u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(G(clerkIID))), S_OK);
        EXPECT_TRUE(TSession(books.Port, u"clerk"_qs, u"pw"_qs));
        EXPECT_EQ(admin.Rows(u"select * from DbValue order by FdName"_qs).size(),
                  admin.Value(u"select count(*) from DbValue"_qs).ToInt());
        // At the ceiling nothing more is allocated, whoever asks.
        const TFiller rest(TSqliteMemory::Ceiling - TSqliteMemory::Total());
        ASSERT_TRUE(rest);
        EXPECT_EQ(sqlite3_malloc(64), nullptr);
        const QString full = CallFailure([&] { admin.Value(u"select count(*) from DbValue"_qs); });
        EXPECT_TRUE(full.contains(AtCeiling)) << full.toStdString();
    }
    EXPECT_EQ(CallFailure([&] { clerk.Value(large); }), QString());
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), 2);
}

namespace {

// A fresh book in write-ahead mode, with rows enough that its log holds frames.
std::unique_ptr<TSqliteDb> BookWithALog(const QTemporaryDir& dir) {
    const QString file = dir.filePath(u"book.wdb"_qs);
    CreateAccountBook(file);
    std::unique_ptr<TSqliteDb> db = OpenAccountBook(file, TBookJournal::WriteAhead);
    db->ExecuteSqliteScript(
        u"WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
        u"INSERT INTO DbValue(IID,FdName,StrValue) SELECT 'g' || i, 'grown', printf('%.1000c', 'g') FROM c;"_qs);
    return db;
}

// Takes what the call on this thread has left of its budget, to the byte, while it lives.
class TBudgetTaken {
public:
    TBudgetTaken() {
        for (int size = 16 * 1024; size > 0; size /= 2)
            while (void* block = sqlite3_malloc(size))
                FBlocks.push_back(block);
    }
    ~TBudgetTaken() {
        for (void* block : FBlocks)
            sqlite3_free(block);
    }
    TBudgetTaken(const TBudgetTaken&) = delete;
    TBudgetTaken& operator=(const TBudgetTaken&) = delete;

private:
    std::vector<void*> FBlocks;
};

// A check of DbValue that takes the rest of the call's budget before the commit, and may refuse.
struct TTakingCheck : ITransactionCheck {
    bool Refuse = false;
    std::unique_ptr<TBudgetTaken> Taken;
    std::span<const char* const> WatchedTables() const override {
        static const char* const tables[] = {"DbValue"};
        return tables;
    }
    void Begun(TSqliteDb&, int) override {}
    void BeforeCommit(TSqliteDb&, int) override {
        Taken = std::make_unique<TBudgetTaken>();
        if (Refuse) throw ESqlError(u"refused by the test's check"_qs, 19 /* SQLITE_CONSTRAINT */);
    }
};

} // namespace

TEST(TBookMemory, AValueThatGrowsByReallocCountsToTheCallAndEndsAtItsBudget) {
    QTemporaryDir dir;
    const std::unique_ptr<TSqliteDb> db = BookWithALog(dir);
    constexpr int64_t Budget = 1 << 20;
    // Some 3 MB of text made by growing one value, by a function no session may call, reading
    // no page of the book.
    const TSqliteCall call(Budget);
    EXPECT_THROW(db->ExecuteSqliteScript(u"WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                                         u"SELECT length(group_concat(printf('%.1000c', 'g'))) FROM c;"_qs),
                 Exception);
    EXPECT_EQ(call.Refusal(), TSqliteCall::TRefusal::Budget);
    EXPECT_LE(call.Peak(), Budget);
}

// A call whose work stops and goes on on another thread (a stream of rows between its turns)
// counts there what SQLite and its code hold for it, and gives it back there: a sort begun on
// one thread and ended on another, and bytes kept on one and given back on the other, leave the
// call; what the first thread allocates once the call left counts to no call.
TEST(TBookMemory, ACallThatGoesOnOnAnotherThreadCountsItsMemoryThere) {
    QTemporaryDir dir;
    const std::unique_ptr<TSqliteDb> db = BookWithALog(dir);
    TSqliteShare share;
    auto call = std::make_unique<TSqliteCall>(TSqliteMemory::CallBudget, &share);
    TSqliteCallBytes kept;
    ASSERT_TRUE(kept.Add(1 << 20));
    // Some 2 MB of values sorted.
    std::optional<TSqliteCursor> cursor(db->Query(u"select StrValue || IID from DbValue order by 1 desc"_qs));
    ASSERT_TRUE(cursor->Next());
    const int64_t sorting = call->Used();
    call->Leave();
    EXPECT_EQ(TSqliteCall::Current(), nullptr);
    {
        const TFiller elsewhere(4 << 20);
        EXPECT_EQ(call->Used(), sorting) << "what its first thread allocates once it left is no longer the call's";
    }
    std::thread([&] {
        call->Enter();
        EXPECT_EQ(TSqliteCall::Current(), call.get());
        while (cursor->Next()) {
        }
        cursor.reset();
        EXPECT_LT(call->Used(), sorting - (1 << 20)) << "the sort's memory freed here is the call's";
        EXPECT_EQ(call->TempFiles(), 0);
        const int64_t before = call->Used();
        kept.Set(0);
        EXPECT_EQ(call->Used(), before - (1 << 20)) << "bytes kept on its first thread, given back here";
        call->Leave();
    }).join();
    call->Enter();
    call.reset();
    EXPECT_EQ(share.Used(), 0);
}

// The copies of a statement (its text as it came, its translations) count to its call, and so
// to its share, beside SQLite's memory for it: a share with room for SQLite's memory, measured
// in this run, and for half the statement's UTF-8 text more refuses it and writes nothing; with
// room for a few copies it is stored.
TEST(TBookMemory, AStatementsCopiesCountToItsCallsShare) {
    QTemporaryDir dir;
    const std::unique_ptr<TSqliteDb> db = BookWithALog(dir);
    constexpr int64_t Chars = 4 << 20;
    const QString sql = u"update DbValue set StrValue='u' where FdName='grown' and StrValue='%1'"_qs.arg(
        QString(Chars, QLatin1Char('c')));
    // The row it writes over, written again before each try.
    const auto prime = [&] {
        db->ExecuteEffect(
            u"update DbValue set StrValue='%1' where IID='g1'"_qs.arg(QString(Chars, QLatin1Char('c'))));
    };
    // What SQLite takes for it alone: the call's peak leaves the copies out.
    int64_t sqlite = 0;
    prime();
    {
        const TSqliteCall call;
        db->ExecuteEffect(sql);
        sqlite = call.Peak();
        ASSERT_EQ(call.Refusal(), TSqliteCall::TRefusal::None);
    }
    ASSERT_GT(sqlite, 0);
    const struct {
        const char* name;
        int64_t room; // beside what SQLite takes
        bool runs;
    } rows[] = {
        {"room for half its text more", Chars / 2, false},
        {"room for a few copies", 8 * Chars, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prime();
        TSqliteShare share(sqlite + row.room);
        const TSqliteCall call(TSqliteMemory::CallBudget, &share);
        QString failure;
        try {
            db->ExecuteEffect(sql);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        EXPECT_EQ(failure.isEmpty(), row.runs)
            << failure.toStdString() << "; SQLite took " << sqlite / (1 << 20) << " MB";
        EXPECT_EQ(call.Refusal(), row.runs ? TSqliteCall::TRefusal::None : TSqliteCall::TRefusal::Share);
        EXPECT_EQ(db->OneValue(u"select StrValue from DbValue where IID='g1'"_qs).ToString().size(),
                  row.runs ? 1 : Chars);
    }
}

TEST(TBookMemory, ACommitARollbackAndAClosePastTheBudgetEndWhole) {
    const struct {
        const char* name;
        bool refuse;
    } rows[] = {{"a commit", false}, {"a rollback", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::unique_ptr<TSqliteDb> db = BookWithALog(dir);
        TTakingCheck check;
        check.Refuse = row.refuse;
        {
            const TSqliteCall call(4 << 20);
            try {
                db->ExecuteStatements({u"update DbValue set StrValue='changed' where FdName='grown' and IID in ('g1','g2','g3','g4','g5','g6','g7','g8','g9')"_qs},
                                      &check);
            } catch (const ESqlError& e) {
                EXPECT_TRUE(row.refuse) << e.Message().toStdString();
            }
            EXPECT_EQ(call.Refusal(), TSqliteCall::TRefusal::Budget) << "the budget was taken whole";
            check.Taken.reset();
        }
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(db->OneValue(u"select count(*) from DbValue where StrValue='changed'"_qs).ToInt(), row.refuse ? 0 : 9);
    }
    // The last connection's close copies the log into the book and removes it.
    QTemporaryDir dir;
    std::unique_ptr<TSqliteDb> db = BookWithALog(dir);
    const QString log = dir.filePath(u"book.wdb-wal"_qs);
    ASSERT_TRUE(QFile::exists(log));
    {
        const TSqliteCall call(4 << 20);
        const TBudgetTaken taken;
        db->Close();
    }
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_EQ(IntegrityOf(dir.filePath(u"book.wdb"_qs)), u"ok"_qs);
}

TEST(TBookMemory, AConnectionRefusedMemoryIsNotGivenBackAndTheIdleOnesKeepWithinTheirShare) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"book.wdb"_qs);
    CreateAccountBook(file);
    TServedBook book(file);
    // A connection of its own is told by a setting that no other has.
    const auto marked = [&] {
        TServedBook::TLease lease(book);
        return lease.Db().OneValue(u"PRAGMA cache_size"_qs).ToInt() == -1234;
    };
    const auto mark = [&](const std::function<void()>& then) {
        TServedBook::TLease lease(book);
        lease.Db().ExecuteSqliteScript(u"PRAGMA cache_size=-1234"_qs);
        then();
    };
    mark([] {});
    EXPECT_TRUE(marked()) << "a lease that ended well gives its connection back";
    {
        const TSqliteCall call(1 << 20);
        mark([] { const TBudgetTaken taken; });
    }
    EXPECT_FALSE(marked()) << "a connection whose call was refused memory goes";
    mark([] {});
    ASSERT_TRUE(marked());
    // With the idle connections' share taken by others, a connection given back goes.
    mark([] { ASSERT_TRUE(TSqliteMemory::KeepIdle(TSqliteMemory::IdleShare - 1024)); });
    TSqliteMemory::EndIdle(TSqliteMemory::IdleShare - 1024);
    EXPECT_FALSE(marked());
}
