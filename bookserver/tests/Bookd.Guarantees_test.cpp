// Bounds of the server that hold beneath the calls, each tried alone: a wait for the writer and a
// wait at the log's gate end within a few asks of their program giving up; the gate keeps new
// calls out while one is in flight and lets them in after one checkpoint; above half the
// ceiling a user's calls together stop at twice a small call; a server started under a low soft
// limit of open files raises it to the hard one and admits what that holds; and a book keeps
// at most its idle connections open once its calls have ended; the rows a read has encoded and
// not yet sent count to the server's memory, and a row beyond a message is refused by its rule.
#include "bookserver/Bookd.LogGate.h"
#include "bookserver/Bookd.Replies.h"
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

using TTime = std::chrono::steady_clock;

// What Wait answers and when it returned, run on a thread of its own.
template <class F> std::future<std::pair<bool, TTime::time_point>> Timed(F Wait) {
    return std::async(std::launch::async, [Wait = std::move(Wait)]() mutable {
        const bool answer = Wait();
        return std::pair(answer, TTime::now());
    });
}

} // namespace

// A wait for the writer whose program gives up ends within two asks of its Stop and a few
// hand-overs of the turn (the cheapest of three of each, in this run), whatever its deadline,
// and leaves the line.
TEST(TWriterTurn, AWaitEndsWithinTwoAsksOfItsProgramGivingUp) {
    TWriterTurn turn;
    const auto inLine = [&] { return Await([&] { return turn.Waiting() == 1; }, 60000); };
    TTime::duration handOver = 1h, givingUp = 1h;
    for (int round = 0; round < 3; ++round) {
        turn.lock();
        auto taker = Timed([&] { return turn.TakeBy(TTime::now() + 1min, nullptr, u"a"_qs); });
        ASSERT_TRUE(inLine());
        const TTime::time_point unlocked = TTime::now();
        turn.unlock();
        const auto [took, tookAt] = taker.get();
        ASSERT_TRUE(took);
        handOver = std::min(handOver, tookAt - unlocked);
        // Another waits behind the holder, until his program gives up.
        std::atomic<bool> givenUp{false};
        const TTime::time_point deadline = TTime::now() + 1min;
        auto waiter = Timed([&] { return turn.TakeBy(deadline, [&] { return givenUp.load(); }, u"b"_qs); });
        ASSERT_TRUE(inLine());
        const TTime::time_point gaveUp = TTime::now();
        givenUp = true;
        const auto [waited, endedAt] = waiter.get();
        EXPECT_FALSE(waited);
        EXPECT_EQ(turn.Waiting(), 0);
        givingUp = std::min(givingUp, endedAt - gaveUp);
        turn.unlock();
        if (endedAt >= deadline) break; // it waited out its deadline: once is enough to tell
    }
    EXPECT_LE(givingUp, 2 * TWriterTurn::StopAskInterval + 20 * handOver)
        << "gave up after " << std::chrono::duration_cast<std::chrono::milliseconds>(givingUp).count()
        << " ms; a hand-over took " << std::chrono::duration_cast<std::chrono::microseconds>(handOver).count() << " us";
}

namespace {

// A gate whose log was found beyond its bound a grace ago, with a call in flight.
struct TOverdueGate {
    static constexpr std::chrono::minutes Wait{1};
    TLogGate Gate{100ms, Wait};
    std::atomic<int> Checkpoints{0};
    std::function<void()> Checkpoint = [this] {
        ++Checkpoints;
        Gate.Found(false);
    };
    std::optional<TLogGate::TRead> InFlight;

    TOverdueGate() {
        InFlight.emplace(Gate, Checkpoint, [] { return false; });
        Gate.Found(true);
    }
};

} // namespace

// Once the log is overdue, a call that comes waits while another is in flight, runs the
// checkpoint once that one has left, and goes in.
TEST(TLogGate, OnceOverdueACallWaitsForTheCallsInFlightAndTheCheckpoint) {
    TOverdueGate g;
    ASSERT_TRUE(Await([&] { return g.Gate.Overdue(); }, 60000));
    std::atomic<bool> entered{false};
    std::atomic<int> asks{0};
    auto coming = std::async(std::launch::async, [&] {
        const TLogGate::TRead read(g.Gate, g.Checkpoint, [&] { return ++asks, false; });
        entered = true;
    });
    // It is at the gate (it asked its program there), however late its thread came; a call let
    // in would be in long before a grace has passed.
    EXPECT_TRUE(Await([&] { return asks.load() >= 1 || entered.load(); }, 60000));
    std::this_thread::sleep_for(g.Gate.Grace());
    EXPECT_FALSE(entered.load()) << "a call went in while the log was overdue and another was in flight";
    g.InFlight.reset();
    EXPECT_TRUE(Await([&] { return entered.load(); }, 60000));
    coming.get();
    EXPECT_EQ(g.Checkpoints.load(), 1);
    EXPECT_FALSE(g.Gate.Overdue());
}

// A read parked between turns of its answer sends no next block to end it: a call that comes to
// the overdue gate ends it (once), and goes in only once its cursor has closed and the checkpoint
// ran.
TEST(TLogGate, ACallAtTheOverdueGateEndsTheReadsParkedForTheirPrograms) {
    TOverdueGate g;
    ASSERT_TRUE(Await([&] { return g.Gate.Overdue(); }, 60000));
    std::atomic<int> parkedEnded{0};
    g.InFlight->Parked([&] { ++parkedEnded; });
    std::atomic<bool> entered{false};
    auto coming = std::async(std::launch::async, [&] {
        const TLogGate::TRead read(g.Gate, g.Checkpoint, [] { return false; });
        entered = true;
    });
    ASSERT_TRUE(Await([&] { return parkedEnded.load() > 0; }, 60000)) << "the parked read was not ended";
    EXPECT_FALSE(entered.load()) << "a call went in while the ended read's cursor was open";
    g.InFlight.reset();
    EXPECT_TRUE(Await([&] { return entered.load(); }, 60000));
    coming.get();
    EXPECT_EQ(parkedEnded.load(), 1);
    EXPECT_EQ(g.Checkpoints.load(), 1);
}

// A call waiting at the gate whose program gives up ends within two asks of it and a few
// hand-overs of the gate (the cheapest of three of each, in this run), long before the gate's
// wait.
TEST(TLogGate, ACallWaitingAtTheGateEndsWithinTwoAsksOfItsProgramGivingUp) {
    TTime::duration handOver = 1h, givingUp = 1h;
    for (int round = 0; round < 3; ++round) {
        TOverdueGate g;
        ASSERT_TRUE(Await([&] { return g.Gate.Overdue(); }, 60000));
        std::atomic<bool> givenUp{false};
        std::atomic<int> asks{0};
        auto waiter = Timed([&] {
            const TLogGate::TRead read(g.Gate, g.Checkpoint, [&] { return ++asks, givenUp.load(); });
            return true;
        });
        // Waiting (it has asked its program once): nothing lets it in but the call in flight or
        // its program.
        ASSERT_TRUE(Await([&] { return asks.load() >= 1; }, 60000));
        const TTime::time_point gaveUp = TTime::now();
        givenUp = true;
        const TTime::time_point endedAt = waiter.get().second;
        givingUp = std::min(givingUp, endedAt - gaveUp);
        if (endedAt - gaveUp >= TOverdueGate::Wait / 2) break; // it waited out the gate: once is enough to tell
        EXPECT_EQ(g.Checkpoints.load(), 0);
        // A hand-over: a waiter let in by the call in flight leaving.
        std::atomic<int> takerAsks{0};
        auto taker = Timed([&] {
            const TLogGate::TRead read(g.Gate, g.Checkpoint, [&] { return ++takerAsks, false; });
            return true;
        });
        ASSERT_TRUE(Await([&] { return takerAsks.load() >= 1; }, 60000));
        const TTime::time_point left = TTime::now();
        g.InFlight.reset();
        handOver = std::min(handOver, taker.get().second - left);
    }
    EXPECT_LE(givingUp, 2 * TLogGate::AskInterval + 20 * handOver)
        << "gave up after " << std::chrono::duration_cast<std::chrono::milliseconds>(givingUp).count()
        << " ms; a hand-over took " << std::chrono::duration_cast<std::chrono::microseconds>(handOver).count() << " us";
}

namespace {

// A call of the user's share on a thread of its own, which allocates Bytes of SQLite's memory
// and holds them until the object goes.
class TCallHolding {
public:
    TCallHolding(TSqliteShare& Share, int64_t Bytes)
        : FThread([this, &Share, Bytes] {
              {
                  const TSqliteCall call(TSqliteMemory::CallBudget, &Share);
                  void* block = sqlite3_malloc64(uint64_t(Bytes));
                  FHeld.set_value({block != nullptr, call.Refusal()});
                  FRelease.get_future().wait();
                  sqlite3_free(block);
              }
          }) {}
    ~TCallHolding() {
        FRelease.set_value();
        FThread.join();
    }
    TCallHolding(const TCallHolding&) = delete;
    TCallHolding& operator=(const TCallHolding&) = delete;

    // Whether its allocation was had, and the call's refusal.
    std::pair<bool, TSqliteCall::TRefusal> Held() {
        if (!FResult) FResult = FHeld.get_future().get();
        return *FResult;
    }

private:
    std::promise<std::pair<bool, TSqliteCall::TRefusal>> FHeld;
    std::promise<void> FRelease;
    std::optional<std::pair<bool, TSqliteCall::TRefusal>> FResult;
    std::thread FThread; // last: it uses the rest
};

} // namespace

// A user's calls of 24 MB each, each within a small call: below half the ceiling all three are
// had; above it the third is refused, the user's calls together passing 64 MB.
TEST(TSqliteShare, AboveHalfTheCeilingAUsersCallsTogetherStopAtTwiceASmallCall) {
    const int64_t block = int64_t(24) << 20;
    ASSERT_LT(block, TSqliteMemory::SmallShare);
    ASSERT_GT(3 * block, TSqliteMemory::SmallUserShare);
    for (const bool near : {false, true}) {
        SCOPED_TRACE(near ? "above half the ceiling" : "below half the ceiling");
        TSqliteShare share;
        void* others = nullptr;
        if (near) {
            others = sqlite3_malloc64(uint64_t(TSqliteMemory::NearCeiling - TSqliteMemory::Total() + (1 << 20)));
            ASSERT_NE(others, nullptr);
        }
        {
            std::vector<std::unique_ptr<TCallHolding>> calls;
            for (int i = 0; i < 3; ++i) {
                calls.push_back(std::make_unique<TCallHolding>(share, block));
                const auto [had, refusal] = calls.back()->Held();
                const bool refused = near && i == 2;
                EXPECT_EQ(had, !refused) << "call " << i;
                EXPECT_EQ(refusal, refused ? TSqliteCall::TRefusal::NearCeiling : TSqliteCall::TRefusal::None) << "call " << i;
            }
        }
        sqlite3_free(others);
        EXPECT_EQ(share.Used(), 0);
    }
}

// zezer-bookd started under a soft limit of 1,024 open files and a hard one of 4,096 raises the
// soft limit to the hard one and admits the calls that 4,096 open files hold.
TEST(TBookServer, ItRaisesItsSoftLimitOfOpenFilesToTheHardOneAtStart) {
    THostedBooks books;
    books.Stop();
    const QString prlimit = QStandardPaths::findExecutable(u"prlimit"_qs);
    ASSERT_FALSE(prlimit.isEmpty());
    TChildProgram server;
    ASSERT_TRUE(server.Start(prlimit, {u"--nofile=1024:4096"_qs, QStringLiteral(ZEZER_BOOKD), books.Dir.path(), u"0"_qs}));
    const QByteArray counts = "open files: at most ";
    ASSERT_TRUE(server.WaitForOutput(counts, 20000)) << server.Output().toStdString();
    const TCallLimits raised = TCallLimits::Of(4096, ProcessThreads(), TBookServerOptions().MaxUserSessions);
    ASSERT_GT(raised.ServerCalls, TCallLimits::Of(1024, ProcessThreads(), TBookServerOptions().MaxUserSessions).ServerCalls);
    EXPECT_TRUE(server.Output().contains(u"zezer-bookd: 4096 open files: at most %1 calls under way, %2 of a user"_qs
                                             .arg(raised.ServerCalls)
                                             .arg(raised.UserCalls)
                                             .toUtf8()))
        << server.Output().toStdString();
}

namespace {

// The book's connections open in the process: each holds the book's log open. (The book file's
// own descriptors are no count of them: SQLite keeps those of closed connections for the next
// to open, as closing one would drop the process's locks on the file.)
int OpenConnectionsOf(const QString& BookFile) {
    const QString log = QFileInfo(BookFile).canonicalFilePath() + u"-wal"_qs;
    int count = 0;
    for (const QFileInfo& fd : QDir(u"/proc/self/fd"_qs).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == log) ++count;
    return count;
}

} // namespace

// Twelve reads under way at once each hold a connection of the book; once they have ended, the
// book keeps no more than its idle connections open.
TEST(TServedBook, OnceItsCallsEndABookKeepsAtMostItsIdleConnections) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    books.Start();
    const QString bookFile = books.BookFile(u"账套"_qs);
    const int before = OpenConnectionsOf(bookFile);
    const TSession first(books.Port, u"Administrator"_qs, QString()), second(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(first && second);
    constexpr int Reads = 12;
    static_assert(Reads > int(TServedBook::IdleConnections));
    {
        std::vector<std::unique_ptr<TDbxRowReader>> reads;
        for (int i = 0; i < Reads; ++i) {
            const TSession& session = i % 2 ? second : first;
            reads.push_back(session.Proxy().ExecuteQuerySql(session.Id, u"select x from %1"_qs.arg(EndlessSql())));
            QList<Variant> row;
            ASSERT_TRUE(reads.back()->Next(row));
        }
        EXPECT_GE(OpenConnectionsOf(bookFile), Reads);
    }
    ASSERT_TRUE(Await([&] { return books.Server->Holdings().Calls() == 0; }, 60000));
    EXPECT_LE(OpenConnectionsOf(bookFile), int(TServedBook::IdleConnections)) << "before the reads: " << before;
}

// A read whose program takes one row of two 8 MB values and stops: while the server holds its
// next rows encoded and not yet sent, they count to the server's memory beside SQLite's own copy
// of the row's values; when the program lets go, they go.
TEST(TBookReplies, TheRowsEncodedAndNotYetSentCountToTheServersMemory) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const int64_t value = int64_t(8) << 20;
    ASSERT_EQ(clerk.Batch(u"insert into LNewLog(UserName) values ('%1');"_qs.arg(QString(value, QLatin1Char('e')))), S_OK);
    const QString rows = u"select l.UserName, l.UserName from LNewLog l, DbValue a, DbValue b where l.UserName like 'eeeeeeee%'"_qs;
    const int64_t before = TSqliteMemory::Total();
    {
        auto read = clerk.Proxy().ExecuteQuerySql(clerk.Id, rows);
        QList<Variant> row;
        ASSERT_TRUE(read->Next(row));
        ASSERT_EQ(row.size(), 2);
        // SQLite holds the next row's two values and the pages it read them from, some three
        // values' worth; the server's encoding of the row two more.
        EXPECT_TRUE(Await([&] { return TSqliteMemory::Total() - before >= 4 * value; }, 60000))
            << "the server counts " << (TSqliteMemory::Total() - before) / (1 << 20) << " MB more";
    }
    EXPECT_TRUE(Await([&] { return TSqliteMemory::Total() - before < value; }, 60000))
        << "the server counts " << (TSqliteMemory::Total() - before) / (1 << 20) << " MB more";
}

// A row whose values pass one message is refused by that rule of its own, whatever budget the
// call has (through the protocol the call's budget ends such a row first): by the encoder of one
// answer, and by the block's, which every list read takes; neither keeps what it encoded of it.
TEST(TBookReplies, ARowBeyondAMessageIsRefusedByItsOwnRule) {
    TSqliteDb db(u":memory:"_qs, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(u"create table t(v); insert into t values (hex(zeroblob(8388608)));"_qs);
    const struct {
        const char* name;
        std::function<int64_t(const TSqliteCursor&)> encode; // answers the bytes it kept
    } encoders[] = {
        {"one answer",
         [](const TSqliteCursor& cursor) {
             TReplyValues reply;
             dbx::Row row;
             try {
                 reply.Encode(cursor, 5, row, 0);
             } catch (...) {
                 EXPECT_EQ(row.values_size(), 0);
                 throw;
             }
             return int64_t(row.ByteSizeLong());
         }},
        {"a block of a list",
         [](const TSqliteCursor& cursor) {
             TReplyBlock block;
             try {
                 block.Add(cursor, 5);
             } catch (...) {
                 EXPECT_EQ(block.Rows(), 0);
                 EXPECT_EQ(block.Message().ByteSizeLong(), 0u);
                 throw;
             }
             return int64_t(block.Message().ByteSizeLong());
         }},
    };
    for (const auto& encoder : encoders) {
        SCOPED_TRACE(encoder.name);
        const TSqliteCall call(TSqliteMemory::Ceiling);
        TSqliteCursor cursor = db.Query(u"select v, v, v, v, v from t"_qs);
        ASSERT_TRUE(cursor.Next());
        try {
            const int64_t bytes = encoder.encode(cursor);
            ADD_FAILURE() << "a row of 80 MB was encoded: " << bytes / (1 << 20) << " MB";
        } catch (const ESqlError& e) {
            EXPECT_EQ(e.Message(), ReplyTooLargeText());
        }
        EXPECT_EQ(call.Refusal(), TSqliteCall::TRefusal::None);
    }
}
