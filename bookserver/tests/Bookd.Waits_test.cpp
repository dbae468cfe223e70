// Holds on a served book that end in their time whatever the programs do, tried through the
// real protocol: readers that take turns, each under the statement limit, while postings go on,
// keep the book's log beyond its bound no longer than the stated time; of the downloads sent,
// the oldest ends only once the first in line has waited its bound from the later of its arrival
// and that download's start; and a writer waiting for the writer's turn waits out the turn under
// way within that turn's bound, unless more writes of its user wait before it.
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.Server.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

int64_t FileSize(const QString& fileName) {
    return QFileInfo(fileName).size();
}

} // namespace

TEST(TBookWaits, ReadersThatTakeTurnsKeepTheLogBeyondItsBoundNoLongerThanTheStatedTime) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    TBookServerOptions options;
    // The writes of 60 MB that take the log beyond its bound run within these limits too
    // (several times slower under a sanitizer).
    options.StatementMs = options.WriteMs = options.StallMs = Sanitized ? 12000 : 3000;
    AddUsers(books, {{u"viewer1"_qs, MD5Str(u"pw"_qs), AccountsRights(1)}, {u"viewer2"_qs, MD5Str(u"pw"_qs), AccountsRights(1)}},
             options);
    const TSession writer(books.Port, u"Administrator"_qs, QString());
    const TSession first(books.Port, u"viewer1"_qs, u"pw"_qs), second(books.Port, u"viewer2"_qs, u"pw"_qs);
    ASSERT_TRUE(writer && first && second);
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;

    // Each reader reads for two thirds of the statement limit, lets go and reads again at once,
    // the second half a read after the first: one of them is always in the log.
    const auto readFor = std::chrono::milliseconds(options.StatementMs * 2 / 3);
    std::atomic<bool> going = true;
    std::atomic<int> reads = 0, endedForTheLog = 0, otherFailures = 0, posts = 0, failedPosts = 0;
    std::mutex lock;
    QString otherFailure;
    const auto reader = [&](const TSession& session, std::chrono::milliseconds delay) {
        std::this_thread::sleep_for(delay);
        while (going) {
            try {
                auto rows = session.Proxy().ExecuteQuerySql(session.Id, u"select x from %1"_qs.arg(EndlessSql()));
                const auto until = std::chrono::steady_clock::now() + readFor;
                QList<Variant> row;
                while (going && std::chrono::steady_clock::now() < until && rows->Next(row)) {}
                ++reads;
            } catch (const Exception& e) {
                if (e.Message().contains(u"以便缩减日志"_qs)) {
                    ++endedForTheLog;
                } else {
                    ++otherFailures;
                    std::lock_guard guard(lock);
                    otherFailure = e.Message();
                }
            }
        }
    };
    std::thread one(reader, std::cref(first), 0ms), two(reader, std::cref(second), readFor / 2), poster;
    // The threads end and are joined on every path: a failed assertion fails this test alone.
    const auto stop = [&] {
        going = false;
        for (std::thread* thread : {&one, &two, &poster})
            if (thread->joinable()) thread->join();
    };
    const auto stopped = qScopeGuard(stop);
    ASSERT_TRUE(Await([&] { return reads > 0; }, 30000));

    // Rows of 4 MiB written and deleted until the log stands beyond its bound once a write has
    // answered: the server has found it so by then. On a busy machine the write limit may end
    // one; what it wrote stays in the log all the same, and the next goes on.
    const QString big = u"insert into DbValue(IID,FdName,XmlValue) select x, 'big', '%1' from %2"_qs.arg(
        QString(4 * 1024 * 1024, QLatin1Char('w')), NumbersSql(1, 15));
    for (int round = 0; round < 20 && FileSize(wal) <= ServedJournalLimitBytes; ++round)
        for (const QString& sql : {big, u"delete from DbValue where FdName='big'"_qs}) {
            const QString failure = CallFailure([&] { writer.Effect(sql); });
            ASSERT_TRUE(failure.isEmpty() || failure.contains(u"写入占用账套超过"_qs)) << failure.toStdString();
        }
    QElapsedTimer beyond;
    beyond.start();
    ASSERT_GT(FileSize(wal), ServedJournalLimitBytes) << "the writes never took the log beyond its bound";
    const int readsBefore = reads;
    // Postings go on meanwhile, each a small write: with readers always in, no checkpoint of its
    // own could cut the log back. They wait at the gate, and go through. Their row's IID is none
    // of the large rows' (a delete of these that the write limit ended leaves them).
    poster = std::thread([&] {
        const QString post =
            u"insert into DbValue(IID,FdName,XmlValue) select x + 15, 'post', 'p' from %1"_qs.arg(NumbersSql(1, 1));
        while (going) {
            // Each begins with the delete: one that failed leaves no row to stop the next.
            QString cause;
            const QString failure = CallFailure([&] {
                int affected = 0;
                for (const QString& sql : {u"delete from DbValue where FdName='post'"_qs, post})
                    if (writer.Proxy().ExecuteEffectSql(writer.Id, sql, affected, &cause) != S_OK) {
                        if (cause.isEmpty()) cause = u"failed: "_qs + sql;
                        return;
                    }
            });
            if (!failure.isEmpty()) cause = failure;
            ++(cause.isEmpty() ? posts : failedPosts);
            if (!cause.isEmpty()) {
                std::lock_guard guard(lock);
                otherFailure = cause;
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    // The stated time: the statement limit for the calls in flight, then the wait of those that
    // come (a read in flight sends its next block within the stall and statement limits, a
    // write ends within the write limit); one statement limit more for the checkpoint's own
    // copy on a busy disk.
    const qint64 wait = std::max(options.StallMs + options.StatementMs, options.WriteMs);
    const qint64 stated = options.StatementMs + wait + options.StatementMs;
    const bool cut = Await([&] { return FileSize(wal) <= ServedJournalLimitBytes; }, 10 * stated);
    const qint64 took = beyond.elapsed();
    // The readers go on afterwards.
    const bool readOn = Await([&] { return reads > readsBefore + 2; }, 10 * stated);
    const bool postedOn = Await([&] { return posts > 2; }, 10 * stated);
    stop();
    EXPECT_TRUE(postedOn);
    EXPECT_EQ(failedPosts.load(), 0) << otherFailure.toStdString();
    EXPECT_TRUE(cut) << "the log stood beyond its bound for " << took << " ms";
    EXPECT_LE(took, stated);
    EXPECT_TRUE(readOn);
    // Reads in flight were ended at their next rows, not only new ones kept waiting at the gate.
    EXPECT_GT(endedForTheLog.load(), 0);
    EXPECT_EQ(otherFailures.load(), 0) << otherFailure.toStdString();
    EXPECT_TRUE(first.Alive() && second.Alive());
}

// A clerk's list read that waits for its program (he took its rows, then stopped) holds the log
// with no next block to end it: once the log has stood beyond its bound for the grace, a post
// that comes ends that read at once and goes through after the checkpoint, well before the
// answer's clock would end the read (a statement limit after he stopped) or the gate's wait
// would let the post in beside it. The read ends with the log's cause, never as a list that ended.
TEST(TBookWaits, AReadThatWaitsForItsProgramIsEndedWhenAPostComesAfterTheGrace) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    TBookServerOptions options;
    // The grace and the answer's clock are the statement limit, long enough for the write of
    // 68 MB on a busy machine, before which the read must not stop; the stall bound and the
    // write limit far beyond it.
    options.StatementMs = Sanitized ? 120000 : 40000;
    options.WriteMs = options.StallMs = 4 * options.StatementMs;
    AddUsers(books, {{u"viewer1"_qs, MD5Str(u"pw"_qs), AccountsRights(1)}}, options);
    const TSession writer(books.Port, u"Administrator"_qs, QString());
    const TSession clerk(books.Port, u"viewer1"_qs, u"pw"_qs);
    ASSERT_TRUE(writer && clerk);
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;

    // The clerk's read, taken steadily from before the write until shortly before it is a long
    // read, then not at all: it waits for him, his snapshot holding the log.
    auto rows = clerk.Proxy().ExecuteQuerySql(clerk.Id, u"select x from %1"_qs.arg(EndlessSql()));
    QElapsedTimer reading;
    reading.start();
    std::atomic<bool> readFailed = false;
    QList<Variant> row;
    std::thread reader([&] {
        try {
            while (reading.elapsed() < options.StatementMs - 2000)
                if (!rows->Next(row)) break;
        } catch (const Exception&) {
            readFailed = true;
        }
    });
    // One write of 68 MB takes the log beyond its bound behind the clerk's snapshot: the server
    // finds it so at the write's end.
    const QString big = u"insert into DbValue(IID,FdName,XmlValue) select x, 'big', '%1' from %2"_qs.arg(
        QString(4 * 1024 * 1024, QLatin1Char('w')), NumbersSql(1, 17));
    const int written = writer.Effect(big);
    QElapsedTimer beyond;
    beyond.start();
    reader.join();
    const qint64 stopped = beyond.elapsed();
    ASSERT_EQ(written, S_OK);
    ASSERT_FALSE(readFailed.load());
    ASSERT_GT(FileSize(wal), ServedJournalLimitBytes) << "the write never took the log beyond its bound";
    // The read went on after the write, so that it waits for the clerk when the grace ends.
    ASSERT_GT(stopped, options.StatementMs / 4) << "the write took most of the statement limit";

    // After the grace, a post.
    const QString post = u"insert into DbValue(IID,FdName,XmlValue) select x + 100, 'post', 'p' from %1"_qs.arg(NumbersSql(1, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, options.StatementMs + 500 - beyond.elapsed())));
    QElapsedTimer posting;
    posting.start();
    ASSERT_EQ(writer.Effect(post), S_OK);
    const qint64 took = posting.elapsed();
    // Left waiting, the post would go in once the answer's clock ended the read: a statement
    // limit after he stopped.
    const qint64 clockEnds = stopped + options.StatementMs - beyond.elapsed() + took;
    EXPECT_LT(took, clockEnds / 3) << "the post waited " << took << " ms at the gate; the answer's clock would end the read "
                                   << clockEnds << " ms after the post came";
    EXPECT_TRUE(Await([&] { return FileSize(wal) <= ServedJournalLimitBytes; }, options.StatementMs));

    // The read was ended, with its cause.
    QString ended;
    try {
        while (rows->Next(row)) {}
        ended = u"the list ended as if whole"_qs;
    } catch (const Exception& e) {
        ended = e.Message();
    }
    EXPECT_TRUE(ended.contains(u"以便缩减日志"_qs)) << ended.toStdString();
    EXPECT_TRUE(clerk.Alive());
}

TEST(TBookWaits, TheOldestDownloadEndsOnceTheFirstInLineHasWaitedFromTheLaterOfItsArrivalAndThatStart) {
    THostedBooks books;
    books.Stop();
    AddFillerValues(books.BookFile(u"账套"_qs), 40, 1048576);
    TBookServerOptions options;
    options.DownloadCopies = 1;
    // Long enough that a download's first part reaches its program, on a busy machine too, before
    // the next in line has waited for it.
    options.DownloadWaitMs = 3000;
    options.StallMs = 60 * 1000;
    AddUsers(books, {{u"clerk1"_qs, MD5Str(u"pw"_qs), NoRights}, {u"clerk2"_qs, MD5Str(u"pw"_qs), NoRights}}, options);
    const TSession admin(books.Port, u"Administrator"_qs, QString());
    const TSession clerk1(books.Port, u"clerk1"_qs, u"pw"_qs), again1(books.Port, u"clerk1"_qs, u"pw"_qs);
    const TSession clerk2(books.Port, u"clerk2"_qs, u"pw"_qs), again2(books.Port, u"clerk2"_qs, u"pw"_qs);
    ASSERT_TRUE(admin && clerk1 && again1 && clerk2 && again2);
    // A download that reads a part now and then until it ends: when it got its copy and when it
    // ended, in ms of the test's clock, and why; or the refusal of a user's second request.
    struct THolder {
        std::atomic<qint64> GotAt = -1, EndedAt = -1;
        std::atomic<bool> Refused = false;
        bool Slow = true; // reads a part every 100 ms; else as fast as it comes
        QString Why;
    };
    QElapsedTimer clock;
    clock.start();
    const auto hold = [&](const TSession& session, THolder& holder) {
        QByteArray part;
        try {
            const std::unique_ptr<TDbxDownload> download = session.Proxy().DownloadDb(session.Id);
            holder.GotAt = clock.elapsed();
            while (download->Read(part))
                if (holder.Slow) std::this_thread::sleep_for(100ms);
        } catch (const Exception& e) {
            holder.Why = e.Message();
            holder.Refused = holder.GotAt < 0 && holder.Why.contains(u"您已有本帐套的一个下载正在进行或等待"_qs);
        }
        holder.EndedAt = clock.elapsed();
    };
    // A user asks from two sessions at once: one request is refused, the other waits in line.
    const auto ask = [&](const TSession& one, const TSession& other, THolder (&holders)[2], std::thread (&threads)[2]) {
        threads[0] = std::thread(hold, std::cref(one), std::ref(holders[0]));
        threads[1] = std::thread(hold, std::cref(other), std::ref(holders[1]));
        return Await([&] { return holders[0].Refused || holders[1].Refused; }, 30000);
    };

    THolder oldest, first[2], second[2];
    second[0].Slow = second[1].Slow = false;
    std::thread holdOldest(hold, std::cref(admin), std::ref(oldest)), firstThreads[2], secondThreads[2];
    ASSERT_TRUE(Await([&] { return oldest.GotAt >= 0; }, 30000));
    const qint64 firstAsked = clock.elapsed();
    const bool firstInLine = ask(clerk1, again1, first, firstThreads);
    const bool secondInLine = firstInLine && ask(clerk2, again2, second, secondThreads);
    for (std::thread* thread : {&holdOldest, &firstThreads[0], &firstThreads[1], &secondThreads[0], &secondThreads[1]})
        if (thread->joinable()) thread->join();
    ASSERT_TRUE(firstInLine && secondInLine);
    THolder& next = first[0].Refused ? first[1] : first[0];
    THolder& last = second[0].Refused ? second[1] : second[0];
    const qint64 wait = options.DownloadWaitMs;
    // The oldest went once the first in line had waited; that one got its copy then at the
    // earliest, and kept it for the wait counted from its start, though the second in line had
    // waited longer by then; the second got its copy only after it.
    EXPECT_GE(oldest.EndedAt.load(), firstAsked + wait);
    EXPECT_GE(next.GotAt.load(), firstAsked + wait);
    EXPECT_GE(next.EndedAt.load(), firstAsked + 2 * wait) << "ended " << next.EndedAt.load() - next.GotAt.load() << " ms after it got its copy";
    // Ended by the server: told why, whether it ran or waited for its program then.
    const auto endedByTheServer = [](const THolder& holder) { return holder.Why.contains(u"另一个下载已等待"_qs); };
    EXPECT_TRUE(endedByTheServer(oldest)) << oldest.Why.toStdString();
    EXPECT_TRUE(endedByTheServer(next)) << next.Why.toStdString();
    EXPECT_GE(last.GotAt.load(), firstAsked + 2 * wait);
    EXPECT_TRUE(last.Why.isEmpty()) << last.Why.toStdString();
}

// A writer that waits for the turn waits out a turn under way that has its bound, beyond its
// own deadline: it takes the turn once that is given back, also when the holder's stop lands
// after the bound (at its next step); a turn that is not given back it waits for no longer than
// twice the bound, and one of no bound no longer than its deadline.
TEST(TWriterTurn, AWaitOutlastsTheTurnUnderWayWithinThatTurnsBound) {
    const auto now = std::chrono::steady_clock::now;
    const struct {
        const char* name;
        std::chrono::milliseconds holds;       // zero: a turn of no bound
        std::chrono::milliseconds givenBackAt; // after it was taken; zero: never
    } rows[] = {{"given back beyond the waiter's deadline", 60s, 150ms},
                {"given back after its bound, its stop landing late", 300ms, 450ms},
                {"never given back", 300ms, 0ms},
                {"of no bound", 0ms, 0ms}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool givenBack = row.givenBackAt > 0ms;
        TWriterTurn turn;
        const auto taken = now();
        ASSERT_TRUE(turn.TakeBy(taken + 1s, nullptr, u"clerk"_qs, row.holds));
        const auto deadline = now() + 100ms;
        std::atomic<bool> stopped{false};
        std::chrono::steady_clock::time_point returned;
        auto waiter = std::async(std::launch::async, [&] {
            const bool took = turn.TakeBy(deadline, [&] { return stopped.load(); }, u"admin"_qs);
            returned = now();
            return took;
        });
        // It is in line (however late its thread came), and its deadline passes while it waits.
        ASSERT_TRUE(Await([&] { return turn.Waiting() == 1 || waiter.wait_for(0s) == std::future_status::ready; },
                          60000));
        while (now() < std::max(deadline + 50ms, taken + row.givenBackAt))
            std::this_thread::sleep_for(5ms);
        if (givenBack) {
            EXPECT_EQ(turn.Waiting(), 1) << "the waiter gave up before the turn was given back";
            turn.unlock();
        }
        const bool ended = waiter.wait_for(60s) == std::future_status::ready;
        if (!ended) stopped = true;
        ASSERT_TRUE(ended) << "the wait outlasted the turn's bound";
        EXPECT_EQ(waiter.get(), givenBack);
        EXPECT_GE(returned, row.holds > 0ms && !givenBack ? taken + 2 * row.holds : deadline);
        if (givenBack) turn.unlock();
    }
    // A write behind two more of its own user's waits out no other's turn: it gives up at its
    // deadline.
    TWriterTurn turn;
    ASSERT_TRUE(turn.TakeBy(now() + 1s, nullptr, u"clerk"_qs, 60s));
    std::atomic<bool> stopped{false};
    std::vector<std::future<bool>> waiters;
    for (const auto wait : {60s, 60s, 0s}) {
        const int before = turn.Waiting();
        waiters.push_back(std::async(std::launch::async, [&turn, &stopped, until = now() + wait + 100ms, &now] {
            return turn.TakeBy(until, [&] { return stopped.load(); }, u"admin"_qs);
        }));
        // In line, or (the last, whose thread came after its deadline) already given up.
        const bool lined = Await([&] {
            return turn.Waiting() > before || waiters.back().wait_for(0s) == std::future_status::ready;
        }, 60000);
        if (!lined) stopped = true;
        ASSERT_TRUE(lined) << "write " << waiters.size() << " never came in line";
    }
    const bool ended = waiters.back().wait_for(30s) == std::future_status::ready;
    stopped = true;
    EXPECT_TRUE(ended) << "the third write waited out the clerk's turn";
    for (auto& waiter : waiters)
        EXPECT_FALSE(waiter.get());
}
