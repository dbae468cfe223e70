// The users a holder of "新增" adds, driven through the real protocol as a hostile clerk drives
// them: they hold no more than he may (calls, the writer's turns, sessions, uploads, downloads),
// so a user who holds nothing reads and posts; the Administrator's post waits one turn at most,
// whoever queues writes; a user disabled, deleted or given another password loses his sessions
// when that is stored; and zezer-bookd under a bound of its address space serves the calls it
// says it serves.
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "RawUpload.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

using namespace std::chrono_literals;

// The words of a refusal by the counts of calls, and of the server's own count.
const QString CountRefusal = u"同时进行的调用已达"_qs;
const QString ServerCountRefusal = u"服务器同时进行的调用已达其上限"_qs;

// Waits until Holds answers true, at most a minute.
bool Await(const std::function<bool()>& Holds) {
    return kv::test::Await(Holds, 60 * 1000);
}

// The book with its number rows, "adder" (who holds "查阅", "新增" and "修改密码" of the accounts
// item), "clerk2" and "viewer" (nothing of it), all of the password "pw", served with the options.
void ServeAdderAndClerks(THostedBooks& books, const TBookServerOptions& options) {
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    AddUsers(books,
             {{u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2 | 8)},
              {u"clerk2"_qs, MD5Str(u"pw"_qs), NoRights},
              {u"viewer"_qs, MD5Str(u"pw"_qs), NoRights}},
             options);
}

// The writers of the users 'added1'..: the adder, whose users count as his, or the
// Administrator, who holds "修改权限(停启用)" and whose users count as their own.
const QString Adder = u"adder"_qs;
const QString Administrator = u"Administrator"_qs;

TSession SessionOf(int port, const QString& user) {
    return TSession(port, user, user == Administrator ? QString() : u"pw"_qs);
}

// Count users 'added1'.. of the password "pw", added by the writer in one statement.
void AddUsersBy(int port, const QString& writer, int count) {
    const TSession session = SessionOf(port, writer);
    ASSERT_TRUE(session);
    ASSERT_EQ(session.Batch(AddedUsersSql(count, MD5Str(u"pw"_qs))), S_OK);
}

// A post of one row, in milliseconds; -1 when it failed (Failure then says why).
qint64 TimedPost(const TSession& session, QString& failure) {
    QElapsedTimer clock;
    clock.start();
    failure = CallFailure([&] {
        if (session.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))) != S_OK)
            throw Exception(u"the post failed"_qs);
    });
    return failure.isEmpty() ? clock.elapsed() : -1;
}

} // namespace

// adder's forty users, given passwords of his after he added them, each in a session of his
// own, hold a stream they do not read and a statement that runs for minutes, as many as the
// server lets them: together they hold one user's count, and clerk2, who holds nothing, reads a
// list and a value and posts; so does a user's first read and the Administrator.
TEST(TBookAdders, TheUsersAnAdderAddsHoldOneUsersCallsAndLeaveTheOthersTheirRoom) {
    THostedBooks books;
    TBookServerOptions options;
    // Far beyond this test: what the calls took they hold until the test lets them go.
    options.StatementMs = 600000;
    options.StallMs = 600000;
    options.MaxCalls = 96;
    ServeAdderAndClerks(books, options);
    TUserHoldings& holdings = books.Server->Holdings();
    const TCallLimits limits = holdings.Limits();
    constexpr int Added = 40;
    AddUsersBy(books.Port, Adder, Added);
    {
        const TSession adder = SessionOf(books.Port, Adder);
        ASSERT_EQ(adder.Batch(u"update Audit set MD5PassWrd='%1' where UserName like 'added%'"_qs.arg(MD5Str(u"his"_qs))), S_OK);
    }
    std::vector<std::unique_ptr<TSession>> added;
    std::vector<std::unique_ptr<TDbxRowReader>> streams;
    std::vector<std::future<QString>> slow;
    const QString rows = u"select '%1' as r, x from %2"_qs.arg(QString(2000, QLatin1Char('r')), EndlessSql());
    const QString endless = u"select count(*) from %1"_qs.arg(EndlessSql());
    QStringList other;
    int admitted = 0;
    for (int u = 1; u <= Added; ++u) {
        added.push_back(std::make_unique<TSession>(books.Port, u"added%1"_qs.arg(u), u"his"_qs));
        const TSession& session = *added.back();
        ASSERT_TRUE(session) << u;
        const QString failure = std::async(std::launch::async, [&] {
                                    return CallFailure([&] {
                                        auto reader = session.Proxy().ExecuteQuerySql(session.Id, rows);
                                        QList<Variant> row;
                                        reader->Next(row);
                                        streams.push_back(std::move(reader));
                                    });
                                }).get();
        if (failure.isEmpty())
            ++admitted;
        else if (!failure.contains(CountRefusal))
            other << failure;
        // A statement of one answer that runs until the server stops: admitted once the server
        // counts it, refused once it answers.
        const int before = holdings.Calls();
        slow.push_back(std::async(std::launch::async, [&session, endless] {
            return CallFailure([&] { session.Value(endless); });
        }));
        ASSERT_TRUE(Await([&] { return holdings.Calls() > before || slow.back().wait_for(0s) == std::future_status::ready; }));
        if (slow.back().wait_for(0s) != std::future_status::ready) {
            ++admitted;
            continue;
        }
        if (const QString refused = slow.back().get(); !refused.contains(CountRefusal)) other << refused;
        slow.pop_back();
    }
    EXPECT_TRUE(other.isEmpty()) << other.join(u"\n"_qs).toStdString();
    EXPECT_EQ(admitted, limits.UserCalls);
    EXPECT_EQ(holdings.Calls(), limits.UserCalls);
    {
        const TSession clerk2(books.Port, u"clerk2"_qs, u"pw"_qs);
        ASSERT_TRUE(clerk2);
        EXPECT_EQ(CallFailure([&] { EXPECT_FALSE(clerk2.Rows(u"select IID from Audit"_qs).isEmpty()); }), QString());
        EXPECT_EQ(CallFailure([&] { EXPECT_GE(clerk2.Value(u"select count(*) from Audit"_qs).ToInt(), Added); }), QString());
        QString failure;
        EXPECT_GE(TimedPost(clerk2, failure), 0) << failure.toStdString();
        const TSession viewer(books.Port, u"viewer"_qs, u"pw"_qs);
        EXPECT_EQ(CallFailure([&] { viewer.Value(u"select 1"_qs); }), QString());
        const TSession admin(books.Port, Administrator, QString());
        EXPECT_GE(TimedPost(admin, failure), 0) << failure.toStdString();
    }
    // The server's end ends what they hold.
    books.Stop();
    for (std::future<QString>& call : slow)
        call.wait();
    streams.clear();
}

// Six users each queue a write that holds the book's writer until the write limit stops it,
// again and again: the Administrator's post waits out the turn under way at most, whoever they
// are; of the adder's users, so does clerk2's, who holds nothing.
TEST(TBookAdders, ThePostOfTheAdministratorWaitsOneTurnAtMostWhoeverQueuesLongWrites) {
    constexpr int WriteMs = 4000, StatementMs = WriteMs / 2, Writers = 6;
    const struct {
        const char* name;
        QString writer; // of the users who queue writes
        bool clerk2;    // clerk2's post is bounded too: they count as one user
    } rows[] = {
        {"added by a holder of 新增", Adder, true},
        {"users of their own", Administrator, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        TBookServerOptions options;
        options.StatementMs = StatementMs;
        options.WriteMs = WriteMs;
        ServeAdderAndClerks(books, options);
        AddUsersBy(books.Port, row.writer, Writers);
        const TSession admin(books.Port, Administrator, QString()), clerk2(books.Port, u"clerk2"_qs, u"pw"_qs);
        ASSERT_TRUE(admin && clerk2);
        QString failure;
        const qint64 alone = TimedPost(admin, failure);
        ASSERT_GE(alone, 0) << failure.toStdString();
        // The turn under way: its write limit, then at most its statement limit to stop.
        const qint64 bound = WriteMs + StatementMs + 20 * std::max<qint64>(alone, 250);
        // A write that holds the writer and writes nothing: its one value runs until it is stopped.
        const QString longWrite = u"update DbValue set FdName=FdName where (select count(*) from %1) < 0"_qs.arg(EndlessSql());
        std::atomic<bool> stop{false};
        std::atomic<int> turns{0};
        std::vector<std::unique_ptr<TSession>> writers;
        for (int u = 1; u <= Writers; ++u) {
            writers.push_back(std::make_unique<TSession>(books.Port, u"added%1"_qs.arg(u), u"pw"_qs));
            ASSERT_TRUE(*writers.back());
        }
        std::vector<std::thread> threads;
        for (const auto& writer : writers)
            threads.emplace_back([&, session = writer.get()] {
                while (!stop) {
                    CallFailure([&] { session->Batch(longWrite); });
                    ++turns;
                }
            });
        // Once one turn has passed, each of them has a write in line.
        EXPECT_TRUE(Await([&] { return turns >= 1; }));
        const qint64 admins = TimedPost(admin, failure);
        EXPECT_GE(admins, 0) << failure.toStdString();
        EXPECT_LE(admins, bound) << "alone " << alone;
        if (row.clerk2) {
            const qint64 clerks = TimedPost(clerk2, failure);
            EXPECT_GE(clerks, 0) << failure.toStdString();
            EXPECT_LE(clerks, bound) << "alone " << alone;
        }
        stop = true;
        // The server's end ends their writes.
        books.Stop();
        for (std::thread& thread : threads)
            thread.join();
    }
}

// Users log in, each once, from many threads, until the table of sessions would end or refuse
// them; viewer, who holds no session, logs in beside them when they are adder's, and right after
// the Administrator disables, deletes or gives another password to the users of their own that
// filled it.
TEST(TBookAdders, AUserWhoseChangeIsStoredLosesHisSessionsAndViewerLogsInAtOnce) {
    const struct {
        const char* name;
        QString writer;   // of the users who log in
        int users;
        int sessions;     // the server's cap
        bool viewerFirst; // viewer logs in beside them
        const char* change;
    } rows[] = {
        {"added by a holder of 新增, disabled", Adder, 4100, 4096, true, "update Audit set Status=-1"},
        {"of their own, disabled", Administrator, 4100, 4096, false, "update Audit set Status=-1"},
        {"of their own, deleted", Administrator, 100, 96, false, "delete from Audit"},
        {"of their own, another password", Administrator, 100, 96, false,
         "update Audit set MD5PassWrd='0123456789abcdef0123456789abcdef'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        TBookServerOptions options;
        options.MaxSessions = row.sessions;
        ServeAdderAndClerks(books, options);
        AddUsersBy(books.Port, row.writer, row.users);
        constexpr int Threads = 16;
        std::atomic<int> opened{0}, full{0};
        std::mutex lock;
        QStringList other;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                const TDbxConnectionPtr conn =
                    TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(books.Port)}
                        .ConnectAccountBook(u"账套"_qs);
                for (int i = t; conn && i < row.users; i += Threads) {
                    const QString cause = LoginRefusal(conn, u"added%1"_qs.arg(i + 1), u"pw"_qs);
                    if (cause.isEmpty()) {
                        ++opened;
                    } else if (cause.contains(u"服务器上的会话已达其上限"_qs)) {
                        ++full;
                    } else {
                        std::lock_guard guard(lock);
                        other << cause;
                    }
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_TRUE(other.isEmpty()) << other.join(u"\n"_qs).toStdString();
        EXPECT_EQ(opened + full, row.users);
        const QString before = LoginRefusal(books.Port, u"viewer"_qs, u"pw"_qs);
        if (row.viewerFirst)
            EXPECT_EQ(before, QString());
        else
            EXPECT_TRUE(before.contains(u"服务器上的会话已达其上限"_qs)) << before.toStdString();
        {
            const TSession admin(books.Port, Administrator, QString());
            ASSERT_TRUE(admin);
            ASSERT_EQ(admin.Batch(u"%1 where UserName like 'added%'"_qs.arg(QLatin1String(row.change))), S_OK);
        }
        EXPECT_EQ(LoginRefusal(books.Port, u"viewer"_qs, u"pw"_qs), QString());
    }
}

// adder's users each upload and download: three uploads under way are all that the four of
// them have, and one download, as one user; clerk2 uploads and downloads beside them, and so
// does the fourth once the Administrator has changed his rights, which takes him as a user of
// his own.
TEST(TBookAdders, TheUsersAnAdderAddsUploadAndDownloadAsOneUser) {
    THostedBooks books;
    TBookServerOptions options;
    options.StallMs = 60 * 1000;
    books.Stop();
    AddFillerValues(books.BookFile(u"账套"_qs), 40, 1048576);
    ServeAdderAndClerks(books, options);
    constexpr int Added = 4;
    AddUsersBy(books.Port, Adder, Added);
    std::vector<std::unique_ptr<TSession>> added;
    for (int u = 1; u <= Added; ++u) {
        added.push_back(std::make_unique<TSession>(books.Port, u"added%1"_qs.arg(u), u"pw"_qs));
        ASSERT_TRUE(*added.back());
    }
    const TSession clerk2(books.Port, u"clerk2"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk2);
    std::vector<std::unique_ptr<TRawUpload>> held;
    for (int u = 0; u < TBookServerOptions::MaxUserUploads; ++u) {
        held.push_back(std::make_unique<TRawUpload>(*added[size_t(u)]));
        ASSERT_TRUE(held.back()->Head(*added[size_t(u)], u"held%1.jpg"_qs.arg(u), 4096) && held.back()->UnderWay(1024));
    }
    {
        TRawUpload more(*added.back());
        EXPECT_FALSE(more.Head(*added.back(), u"more.jpg"_qs, 4096) && more.UnderWay(1024));
        EXPECT_TRUE(FromUtf8(more.Down.cause()).contains(u"您已有%1个附件正在上传"_qs.arg(TBookServerOptions::MaxUserUploads)))
            << more.Down.cause();
    }
    {
        TRawUpload clerks(clerk2);
        EXPECT_TRUE(clerks.Head(clerk2, u"clerk2.jpg"_qs, 4096) && clerks.UnderWay(1024));
    }
    {
        const TSession admin(books.Port, Administrator, QString());
        ASSERT_EQ(admin.Batch(u"update Audit set AuthorityXML=NULL where UserName='added%1'"_qs.arg(Added)), S_OK);
        TRawUpload his(*added.back());
        EXPECT_TRUE(his.Head(*added.back(), u"his.jpg"_qs, 4096) && his.UnderWay(1024));
    }
    const std::unique_ptr<TDbxDownload> download = added[0]->Proxy().DownloadDb(added[0]->Id);
    QByteArray part;
    ASSERT_TRUE(download->Result() == 0 && download->Read(part));
    const QString second = CallFailure([&] { added[1]->Proxy().DownloadDb(added[1]->Id); });
    EXPECT_TRUE(second.contains(u"您已有本帐套的一个下载正在进行或等待"_qs)) << second.toStdString();
    const std::unique_ptr<TDbxDownload> clerks = clerk2.Proxy().DownloadDb(clerk2.Id);
    EXPECT_TRUE(clerks->Result() == 0 && clerks->Read(part));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// zezer-bookd under a bound of its address space says how many calls it serves: clerk holds
// his count of streams, other clerks the rest of the server's, and the Administrator logs in,
// posts and reads; no call fails for want of memory.
TEST(TBookAdders, UnderABoundOfItsAddressSpaceTheServerServesTheCallsItStates) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    constexpr int Clerks = 8;
    QList<std::tuple<QString, QString, QString>> clerks;
    for (int c = 1; c <= Clerks; ++c)
        clerks.append({u"clerk%1"_qs.arg(c), MD5Str(u"pw"_qs), NoRights});
    AddUsers(books, clerks);
    books.Stop();
    // 3.5 GiB: room for a hundred calls or so beside twice SQLite's ceiling.
    const QString script = books.Dir.filePath(u"bounded-bookd.sh"_qs);
    {
        QFile out(script);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("#!/bin/sh\nulimit -v ") + QByteArray::number(3584 * 1024) + "\nexec '" ZEZER_BOOKD "' \"$@\"\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TBookdProcess server(script, books.Dir.path(), 0, {u"--statement-seconds"_qs, u"600"_qs});
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    ASSERT_TRUE(server.Server.WaitForOutput("of a session", 20000));
    const QRegularExpressionMatch stated = QRegularExpression(u"at most (\\d+) calls under way, (\\d+) of a user"_qs)
                                               .match(QString::fromUtf8(server.Server.Output()));
    ASSERT_TRUE(stated.hasMatch()) << server.Server.Output().toStdString();
    const int serverCalls = stated.captured(1).toInt(), userCalls = stated.captured(2).toInt();
    EXPECT_GE(serverCalls, TCallLimits::FewestCalls);
    const QString rows = u"select '%1' as r, x from %2"_qs.arg(QString(2000, QLatin1Char('r')), EndlessSql());
    std::vector<std::unique_ptr<TSession>> sessions;
    std::vector<std::unique_ptr<TDbxRowReader>> streams;
    QStringList other;
    int serverFull = 0;
    std::vector<int> held(Clerks, 0);
    // Each clerk in turn holds streams until a count refuses him; once the server's count does,
    // the rest is full.
    for (int c = 0; c < Clerks && serverFull == 0; ++c) {
        for (int i = 0;; ++i) {
            if (i % TCallLimits::DefaultSessionCalls == 0) {
                sessions.push_back(std::make_unique<TSession>(server.Port, u"clerk%1"_qs.arg(c + 1), u"pw"_qs));
                ASSERT_TRUE(*sessions.back()) << c;
            }
            const TSession& session = *sessions.back();
            const QString failure = std::async(std::launch::async, [&] {
                                        return CallFailure([&] {
                                            auto reader = session.Proxy().ExecuteQuerySql(session.Id, rows);
                                            QList<Variant> row;
                                            if (!reader->Next(row)) throw Exception(u"no row"_qs);
                                            streams.push_back(std::move(reader));
                                        });
                                    }).get();
            if (failure.isEmpty()) {
                ++held[size_t(c)];
                continue;
            }
            if (failure.contains(ServerCountRefusal))
                ++serverFull;
            else if (!failure.contains(CountRefusal))
                other << failure;
            break;
        }
    }
    EXPECT_TRUE(other.isEmpty()) << other.join(u"\n"_qs).toStdString();
    EXPECT_EQ(held[0], userCalls);
    EXPECT_EQ(serverFull, 1);
    // The Administrator: a login, a post, a read and a list.
    const TSession admin(server.Port, Administrator, QString());
    ASSERT_TRUE(admin) << server.Server.Output().toStdString();
    QString failure;
    EXPECT_GE(TimedPost(admin, failure), 0) << failure.toStdString();
    EXPECT_EQ(CallFailure([&] { EXPECT_GE(admin.Value(u"select count(*) from Audit"_qs).ToInt(), Clerks + 1); }), QString());
    EXPECT_EQ(CallFailure([&] { EXPECT_FALSE(admin.Rows(u"select IID from DbValue"_qs).isEmpty()); }), QString());
    EXPECT_FALSE(server.Server.Output().contains("内存不足")) << server.Server.Output().toStdString();
    streams.clear();
}
#endif
