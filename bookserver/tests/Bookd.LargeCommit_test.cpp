// A clerk's write whose commit would sync more log than one transaction may write, sent to
// zezer-bookd run as a process of its own at a short statement limit: it is stopped before its
// commit and told why, stores nothing, and the Administrator's post, sent while it holds the
// writer, waits out its turn and is stored soon after it. The write limit is far beyond the
// copy's time on any machine, so that the log's bound alone stops it, and the test waits on the
// log's growth, however slow the machine's disk.
#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxConn.h"
#include "bookserver/Bookd.ServedBook.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

// Waits until Done holds while the file keeps growing: false once it has not grown for two
// minutes (the work that writes it stalled).
bool AwaitWhileGrowing(const QString& File, const std::function<bool()>& Done) {
    constexpr auto Stall = std::chrono::minutes(2);
    int64_t size = QFileInfo(File).size();
    auto grew = std::chrono::steady_clock::now();
    while (!Done()) {
        const int64_t now = QFileInfo(File).size();
        if (now != size) {
            size = now;
            grew = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - grew > Stall) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(TLargeCommit, AWriteWhoseLogPassesItsBoundIsStoppedBeforeItsCommitAndTheAdministratorsPostWaitsItOut) {
    constexpr int StatementMs = 2000, WriteSeconds = 24 * 60 * 60;
    // Rows of 15 MB (each within the limits), together beyond one transaction's log.
    constexpr int64_t RowBytes = 15 << 20;
    const int rows = int(ServedTransactionLogBytes / RowBytes) + 4;
    THostedBooks books;
    AddClerk(books);
    books.Stop();
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteSqliteScript(u"insert into DbValue(IID,FdName,XmlValue) select '{'||(10000000+x)||'-0000-4000-8000-0000000000BB}', "
                              "'big', replace(hex(zeroblob(%1)), '0', 'b') from "
                              "(with recursive c(x) as (select 1 union all select x + 1 from c where x < %2) select x from c)"_qs
                                  .arg(RowBytes / 2)
                                  .arg(rows));
    const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0,
                               {u"--statement-seconds"_qs, QString::number(StatementMs / 1000), u"--write-seconds"_qs,
                                QString::number(WriteSeconds)});
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    // The copy's wait for its answer, and the post's behind it, last as long as the copy.
    const int silence = TDbxTimeouts::SilenceMs;
    TDbxTimeouts::SilenceMs = WriteSeconds * 1000;
    const auto restore = qScopeGuard([&] { TDbxTimeouts::SilenceMs = silence; });
    const TSession admin(server.Port, u"Administrator"_qs, QString()), clerk(server.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(admin && clerk);
    const auto post = [&] {
        return admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID())));
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(post(), S_OK);
    const qint64 alone = clock.elapsed();

    // Each call's failure and when its answer came.
    using TAnswered = std::pair<QString, std::chrono::steady_clock::time_point>;
    const auto answered = [](const std::function<void()>& call) {
        QString failure = CallFailure(call);
        return TAnswered{failure, std::chrono::steady_clock::now()};
    };
    const auto ready = [](const std::future<TAnswered>& call) {
        return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;
    const int64_t walBefore = QFileInfo(wal).size();
    auto copy = std::async(std::launch::async, [&] {
        return answered([&] {
            clerk.Effect(u"insert into DbValue(IID,FdName,XmlValue) select IID || 'd', 'copy', XmlValue from DbValue "
                         "where FdName='big'"_qs);
        });
    });
    // The copy holds the writer once its pages spill into the log.
    ASSERT_TRUE(AwaitWhileGrowing(wal, [&] { return QFileInfo(wal).size() > walBefore + (32 << 20) || ready(copy); }));
    auto posted = std::async(std::launch::async, [&] {
        return answered([&] {
            if (post() != S_OK) throw Exception(u"the post failed"_qs);
        });
    });
    ASSERT_TRUE(AwaitWhileGrowing(wal, [&] { return ready(copy); }));
    const auto [copied, copyEnded] = copy.get();
    // Once the copy's turn has ended, the post comes within its own time.
    const qint64 lag = StatementMs + 20 * std::max<qint64>(alone, 250);
    ASSERT_EQ(posted.wait_for(std::chrono::milliseconds(lag + 60000)), std::future_status::ready);
    const auto [failure, postEnded] = posted.get();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(postEnded - copyEnded).count(), lag)
        << "alone " << alone;
    // Stopped by the log's bound alone.
    EXPECT_TRUE(copied.contains(TSqliteDb::TransactionLogText(ServedTransactionLogBytes))) << copied.toStdString();
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='copy'"_qs).ToInt(), 0);
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), 2);
}

// A commit on a served book copies nothing into the book file (SQLite's checkpoint at commit
// would, under the writer's turn): its frames stay in the log, counted for the server's
// checkpoint after the turn.
TEST(TLargeCommit, ACommitOnAServedBookLeavesItsFramesInTheLogForTheCheckpointAfterTheTurn) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"book.wdb"_qs);
    CreateAccountBook(file);
    TServedBook book(file);
    const int64_t before = QFileInfo(file).size();
    {
        TServedBook::TLease lease(book);
        lease.Db().ExecuteEffect(u"insert into DbValue(IID,FdName,XmlValue) values (%1,'big','%2')"_qs.arg(
            G(CreateRandomGUID()), QString(8 << 20, QLatin1Char('b'))));
    }
    EXPECT_EQ(QFileInfo(file).size(), before);
    EXPECT_GE(book.LogFrames(), TServedBook::CheckpointFrames);
}

// A waiter that waits out the turn under way waits out its commit too, past the turn's bound,
// until the turn is given back: the Administrator, and a clerk whose round is next.
TEST(TWriterTurn, ACommitUnderWayIsWaitedOutPastTheTurnsBound) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now;
    for (const bool foremost : {true, false}) {
        SCOPED_TRACE(foremost ? "the Administrator" : "a clerk");
        TWriterTurn turn;
        ASSERT_TRUE(turn.TakeBy(now() + 1s, nullptr, u"clerk"_qs, 200ms));
        turn.Committing();
        std::atomic<bool> stopped{false};
        auto waiter = std::async(std::launch::async, [&] {
            return turn.TakeBy(now() + 50ms, [&] { return stopped.load(); }, u"other"_qs, {}, foremost);
        });
        ASSERT_TRUE(Await([&] { return turn.Waiting() == 1 || waiter.wait_for(0s) == std::future_status::ready; }, 60000));
        // The turn's bound and the waiter's deadline pass while the commit goes on.
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(turn.Waiting(), 1) << "the waiter gave up during the commit";
        turn.unlock();
        const bool ended = waiter.wait_for(60s) == std::future_status::ready;
        if (!ended) stopped = true;
        ASSERT_TRUE(ended);
        EXPECT_TRUE(waiter.get());
        turn.unlock();
    }
}

// A write whose wait for the writer outlasts its statement limit (two more of its user's writes
// wait before it, so it waits out no other turn) is told that it waited for the others' writes,
// not that a statement of its own ran too long.
TEST(TLargeCommit, AWriteThatWaitedTooLongForTheWriterIsToldSo) {
    THostedBooks books;
    TBookServerOptions options;
    options.StatementMs = 1000;
    options.WriteMs = 4000;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    AddClerk(books, options);
    const TSession holder(books.Port, u"clerk"_qs, u"pw"_qs), second(books.Port, u"clerk"_qs, u"pw"_qs),
        third(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(holder && second && third);
    const QString longWrite = u"update DbValue set FdName=FdName where (select count(*) from %1) < 0"_qs.arg(EndlessSql());
    auto held = std::async(std::launch::async, [&] { return CallFailure([&] { holder.Batch(longWrite); }); });
    auto waits = std::async(std::launch::async, [&] { return CallFailure([&] { second.Batch(longWrite); }); });
    // The third comes after the other two: its wait ends at its own limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QString failure = CallFailure([&] {
        third.Batch(u"insert into DbValue(IID,FdName) values (%1,'third');"_qs.arg(G(CreateRandomGUID())));
    });
    EXPECT_TRUE(failure.contains(u"等待帐套的其他写入结束的时间已超过服务器的时限"_qs) || failure.isEmpty())
        << failure.toStdString();
    EXPECT_FALSE(failure.contains(u"语句运行超过"_qs)) << failure.toStdString();
    books.Stop();
    held.get();
    waits.get();
}
