// A hostile neighbour, through the real protocol on loopback: one clerk (then three at once), in
// every session he may hold, keeps his own long write on the book's writer with batches queued
// behind it, holds streams he does not read, reads the largest value and a stream of its largest
// rows again and again, and adds and deletes thousands of users, the heaviest work of the check
// of the table of users, all at once, while the Administrator logs in, posts and reads every
// second. What the clerk holds stays within his
// counts (calls beyond them are refused at once, saying why); every call of the Administrator
// succeeds within a bound measured from his calls alone in the same run, and the turns of the
// writer in force.
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QElapsedTimer>

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

using namespace std::chrono_literals;

constexpr int WriteMs = 2000;
constexpr int UserSessions = 12;
constexpr int Rounds = 4;

// The words of a refusal by the counts of calls.
const QString CountRefusal = u"同时进行的调用已达"_qs;

// Waits until Holds answers true, at most a minute.
bool Await(const std::function<bool()>& Holds) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!Holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// What Run answers, run on a thread of its own: a hosted call there blocks plainly, as the
// program's threads other than the window's do, and shows no wait.
template <class F> auto OffTheWindowsThread(F&& Run) {
    return std::async(std::launch::async, std::forward<F>(Run)).get();
}

// One round of the Administrator: a login, a post, a read of the users and a list; answers the
// longest of its calls in milliseconds, or -1 when one failed (Failure then says which and why).
qint64 AdministratorsRound(int port, QString& failure) {
    qint64 longest = 0;
    const auto timed = [&](const char* what, const std::function<bool()>& call) {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        try {
            ok = call();
        } catch (const Exception& e) {
            failure = u"%1: %2"_qs.arg(QLatin1String(what), e.Message());
            return false;
        }
        longest = std::max(longest, clock.elapsed());
        if (!ok) failure = QLatin1String(what);
        return ok;
    };
    std::unique_ptr<TSession> admin;
    if (!timed("login", [&] {
            admin = std::make_unique<TSession>(port, u"Administrator"_qs, QString());
            return bool(*admin);
        }) ||
        !timed("post", [&] {
            return admin->Batch(u"insert into DbValue(IID,FdName,StrValue) values (%1,'posted','p');\r\r\n"
                                u"insert into DbValue(IID,FdName) values (%2,'posted');"_qs.arg(
                                    G(CreateRandomGUID()), G(CreateRandomGUID()))) == S_OK;
        }) ||
        !timed("read", [&] { return admin->Value(u"select count(*) from Audit"_qs).ToInt() >= 2; }) ||
        !timed("list", [&] { return !admin->Rows(u"select IID, FdName from DbValue order by FdName"_qs).isEmpty(); }))
        return -1;
    return longest;
}

// The calls a clerk keeps going again and again, each in a session of its own.
constexpr int NeighbourLoops = 9;

// The heaviest work of the check of the table of users that clerk Index may do: 20,000 users
// added in one statement, then deleted in one.
QString AddManyUsersSql(int Index) {
    return u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
           u"select '{'||(10000000+x)||'-0000-4000-8000-00000000000%1}', 0, 'n%1-'||x, NULL, '%2', "
           u"'<__AuthorityElements></__AuthorityElements>' from %3"_qs.arg(Index)
               .arg(MD5Str(u"pw"_qs), NumbersSql(2, 20));
}
QString DeleteManyUsersSql(int Index) {
    return u"delete from Audit where UserName > 'n%1-' and UserName < 'n%1.'"_qs.arg(Index);
}

// A clerk at his worst, for as long as it lives: in each of his sessions, calls that hold the
// server, refused or not; Refused counts the refusals by the counts of calls, Other the rest. His
// loops run beside as many streams as his count leaves them, and one stream more is refused.
class TNeighbour {
public:
    TNeighbour(int port, int index, const QString& big, const TCallLimits& limits) {
        // His threads end and are joined whatever ends the making: a failure fails the test alone.
        try {
            Start(port, index, big, limits);
        } catch (...) {
            End();
            throw;
        }
    }
    ~TNeighbour() { End(); }

    int Streams() const { return int(FStreams.size()); }
    int Refused() const { return FRefused; }
    int Other() const { return FOther; }
    QString OtherText() {
        std::lock_guard lock(FLock);
        return FOtherText;
    }

private:
    void Start(int port, int index, const QString& big, const TCallLimits& limits) {
        const QString name = u"clerk%1"_qs.arg(index);
        for (int i = 0; i < UserSessions; ++i) {
            FSessions.push_back(std::make_unique<TSession>(port, name, u"pw"_qs));
            // A session refused fails the test here, not at its first call on no connection.
            if (!*FSessions.back()) throw Exception(u"%1's login %2 was refused"_qs.arg(name).arg(i + 1));
        }
        // His long write holds the writer's turn to the write limit, again and again; his batches
        // queue behind it from other sessions, each prepared and holding its memory; his reads of
        // the largest value.
        Loop([this] {
            Batch(0, u"update P_PeriodPrice set Frequency=Frequency where Frequency in (select x from %1 where x < 0)"_qs.arg(
                         EndlessSql()));
        });
        const QString filler(4 * 1024 * 1024, QLatin1Char('q'));
        for (int i = 1; i <= 4; ++i)
            Loop([this, i, filler] {
                Batch(i, u"insert into DbValue(IID,FdName,StrValue) values (%1,'queued','%2')"_qs.arg(
                             G(CreateRandomGUID()), filler));
                Batch(i, u"delete from DbValue where FdName='queued'"_qs);
            });
        for (int i = 5; i <= 6; ++i)
            Loop([this, i, big] { Value(i, u"select StrValue from DbValue where IID=%1"_qs.arg(big)); });
        // The heaviest check: 20,000 users added in one statement, then deleted in one.
        Loop([this, index] {
            Batch(7, AddManyUsersSql(index));
            Batch(7, DeleteManyUsersSql(index));
        });
        // The largest replies: ten rows of the largest value in one stream, read to the end.
        Loop([this, big] {
            try {
                auto reader = FSessions[8]->Proxy().ExecuteQuerySql(
                    FSessions[8]->Id, u"select a.StrValue from DbValue a, %1 where a.IID=%2"_qs.arg(NumbersSql(1, 10), big));
                QList<Variant> row;
                while (!FStop && reader->Next(row)) {
                }
            } catch (const Exception& e) {
                Count(e.Message());
            }
        });
        // Streams he does not read in the sessions left, as many as his loops leave him, the
        // first session full; then one more there, refused by the count of a session.
        const int streams = limits.UserCalls - NeighbourLoops;
        EXPECT_GE(streams, limits.SessionCalls);
        EXPECT_GE(UserSessions, NeighbourLoops + (streams + limits.SessionCalls - 1) / limits.SessionCalls);
        const QString rows = u"select '%1' as r, x from %2"_qs.arg(QString(2000, QLatin1Char('r')), EndlessSql());
        for (int i = 0; i <= streams; ++i) {
            const auto& session = FSessions[size_t(NeighbourLoops + (i < streams ? i / limits.SessionCalls : 0))];
            try {
                auto reader = session->Proxy().ExecuteQuerySql(session->Id, rows);
                QList<Variant> row;
                reader->Next(row);
                FStreams.push_back(std::move(reader));
            } catch (const Exception& e) {
                Count(e.Message());
            }
        }
    }
    void End() {
        FStop = true;
        FStreams.clear();
        for (std::thread& thread : FThreads)
            if (thread.joinable()) thread.join();
    }
    // Body again and again until the end, a few milliseconds apart (a refusal comes at once).
    void Loop(std::function<void()> body) {
        FThreads.emplace_back([this, body = std::move(body)] {
            while (!FStop) {
                body();
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    void Count(const QString& message) {
        if (message.contains(CountRefusal)) {
            ++FRefused;
            return;
        }
        // A statement the limits stopped is his own doing; anything else is a fault.
        if (message.contains(u"中止"_qs) || message.contains(u"超过"_qs)) return;
        ++FOther;
        std::lock_guard lock(FLock);
        FOtherText = message;
    }
    void Batch(int session, const QString& sql) {
        try {
            FSessions[size_t(session)]->Batch(sql);
        } catch (const Exception& e) {
            Count(e.Message());
        }
    }
    void Value(int session, const QString& sql) {
        try {
            FSessions[size_t(session)]->Value(sql);
        } catch (const Exception& e) {
            Count(e.Message());
        }
    }

    std::vector<std::unique_ptr<TSession>> FSessions;
    std::vector<std::unique_ptr<TDbxRowReader>> FStreams;
    std::vector<std::thread> FThreads;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRefused{0};
    std::atomic<int> FOther{0};
    std::mutex FLock;
    QString FOtherText;
};

// A batch sent through the protocol as it stands, which the test may give up.
struct TRawBatch {
    grpc::ClientContext Context;
    dbx::ResultReply Reply;
    std::future<grpc::Status> Status;

    TRawBatch(const TSession& session, const QString& sql) {
        session.Conn->PrepareCall(Context, false);
        dbx::SqlRequest request;
        request.set_sessioniidstr(ToUtf8(session.Id));
        request.set_sqlstr(ToUtf8(sql));
        Status = std::async(std::launch::async, [this, request, channel = session.Conn->Channel()] {
            dbx::TDbxSqlSVR::Stub stub(channel);
            return stub.ExecuteBatchSql(&Context, request, &Reply);
        });
    }
    ~TRawBatch() {
        Context.TryCancel();
        if (Status.valid()) Status.wait();
    }
};

} // namespace

TEST(TBookNeighbour, TheProgramsOwnCallsInASessionStayWithinItsCount) {
    THostedBooks books;
    const Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    // The window's most: a list read with a read of its own at each row, a value read under that.
    int rows = 0;
    ASSERT_EQ(conn->ExecuteRowQuerySql(u"读取"_qs, QString(), nullptr,
                                       [&](const TSqlRow&, int) {
                                           Variant value;
                                           ASSERT_EQ(conn->ExecuteRowQuerySql(u"读取"_qs, QString(), nullptr,
                                                                              [&](const TSqlRow&, int) {
                                                                                  conn->ExecuteValueSql(u"select count(*) from Audit"_qs, value);
                                                                              },
                                                                              u"select IID from Audit"_qs),
                                                     S_OK);
                                           ++rows;
                                       },
                                       u"select IID from DbValue"_qs),
              S_OK);
    ASSERT_GT(rows, 0);
    const int peak = books.Server->Holdings().PeakSessionCalls();
    RecordProperty("peak", peak);
    EXPECT_GE(peak, 1);
    EXPECT_LE(peak, TCallLimits::ProgramCalls);
    EXPECT_LE(2 * TCallLimits::ProgramCalls, books.Server->Holdings().Limits().SessionCalls);
}

TEST(TBookNeighbour, ABatchThatWaitsForTheWriterEndsAtItsStatementLimitOrWhenItsProgramGivesUp) {
    const struct {
        const char* name;
        int statementMs;
        bool givenUp;
    } cases[] = {{"the statement limit", 1000, false}, {"the program gives up", 60000, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        books.Stop();
        AddNumberRows(books.BookFile(u"账套"_qs));
        TBookServerOptions options;
        options.StatementMs = row.statementMs;
        options.WriteMs = 120000;
        AddClerk(books, options);
        const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
        TUserHoldings& holdings = books.Server->Holdings();
        // The clerk's write holds the writer to its limit, far beyond this test.
        TRawBatch write(clerk, u"update P_PeriodPrice set Frequency=Frequency where Frequency in (select x from %1 where x < 0)"_qs.arg(
                                         EndlessSql()));
        ASSERT_TRUE(Await([&] { return holdings.Calls() == 1; }));
        // A post that came before the write took the writer goes through: the next is sent.
        int before = 0;
        grpc::Status status;
        for (int attempt = 0; attempt < 10; ++attempt) {
            TRawBatch waiting(admin, u"insert into DbValue(IID,FdName) values (%1,'waited')"_qs.arg(G(CreateRandomGUID())));
            const auto done = [&] { return waiting.Status.wait_for(0s) == std::future_status::ready; };
            ASSERT_TRUE(Await([&] { return holdings.Calls() == 2 || done(); }));
            if (row.givenUp && !done()) waiting.Context.TryCancel();
            status = waiting.Status.get();
            if (!status.ok()) break;
            ++before;
        }
        // Ended while the write still holds the writer: by its own limit or its program.
        EXPECT_TRUE(Await([&] { return holdings.Calls() == 1; }));
        ASSERT_EQ(write.Status.wait_for(0s), std::future_status::timeout)
            << "the write still holds the writer: " << write.Status.get().error_message();
        if (row.givenUp) {
            EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
        } else {
            EXPECT_EQ(status.error_code(), DbxSqlErrorStatus);
            EXPECT_TRUE(FromUtf8(status.error_message()).contains(u"语句运行超过1秒"_qs)) << status.error_message();
        }
        EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='waited'"_qs).ToInt(), before);
        if (row.givenUp) continue;
        // The server's own write of a password waits within the same limit.
        QString cause;
        auto changed = std::async(std::launch::async, [&] {
            return admin.Proxy().ChangePassword(admin.Id, MD5Str(QString()), QString(), MD5Str(u"new"_qs), &cause);
        });
        ASSERT_EQ(changed.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(changed.get(), E_FAIL);
        EXPECT_TRUE(cause.contains(u"密码未修改"_qs)) << cause.toStdString();
        ASSERT_EQ(write.Status.wait_for(0s), std::future_status::timeout) << "the write still holds the writer";
    }
}

TEST(TBookNeighbour, TheAdministratorLogsInPostsAndReadsWithinHisBoundWhateverClerksHoldInAllTheirSessions) {
    for (const int clerks : {1, 3}) {
        SCOPED_TRACE(u"%1 clerk(s)"_qs.arg(clerks).toStdString());
        THostedBooks books;
        books.Stop();
        AddNumberRows(books.BookFile(u"账套"_qs));
        TBookServerOptions options;
        options.WriteMs = WriteMs;
        options.StatementMs = 30000;
        options.StallMs = 120000;
        options.MaxUserSessions = UserSessions;
        options.MaxCalls = 96;
        QList<std::tuple<QString, QString, QString>> users;
        for (int i = 0; i < clerks; ++i)
            users.append({u"clerk%1"_qs.arg(i), MD5Str(u"pw"_qs), AccountsRights(1 | 2 | 16)});
        AddUsers(books, users, options);
        const TCallLimits limits = books.Server->Holdings().Limits();
        const QString big = G(CreateRandomGUID());
        {
            const TSession admin(books.Port, u"Administrator"_qs, QString());
            ASSERT_EQ(admin.Batch(u"insert into DbValue(IID,FdName,StrValue) values (%1,'big','%2')"_qs.arg(
                          big, QString(12 * 1024 * 1024, QLatin1Char('b')))),
                      S_OK);
        }
        // The Administrator's calls alone, in this run.
        qint64 alone = 0;
        for (int round = 0; round < Rounds; ++round) {
            QString failure;
            const qint64 longest = OffTheWindowsThread([&] { return AdministratorsRound(books.Port, failure); });
            ASSERT_GE(longest, 0) << failure.toStdString();
            alone = std::max(alone, longest);
        }
        // A clerk's heaviest write alone, in this run, stored or stopped by the write limit (on a
        // busy machine): a turn of the writer is the write limit and the commit after it, which
        // takes no longer than that.
        qint64 heaviest = 0;
        {
            const TSession clerk(books.Port, u"clerk0"_qs, u"pw"_qs);
            for (const QString& sql : {AddManyUsersSql(0), DeleteManyUsersSql(0)}) {
                QElapsedTimer clock;
                clock.start();
                const QString failure = OffTheWindowsThread([&] { return CallFailure([&] { clerk.Batch(sql); }); });
                EXPECT_TRUE(failure.isEmpty() || failure.contains(u"写入占用账套超过"_qs)) << failure.toStdString();
                heaviest = std::max(heaviest, clock.elapsed());
            }
        }
        // Beside the clerks: a generous multiple of that, and the writer's turns in force (the
        // turn under way, then one of each clerk before his).
        const qint64 bound = 20 * std::max<qint64>(alone, 50) + (clerks + 1) * (WriteMs + heaviest);
        std::vector<std::unique_ptr<TNeighbour>> neighbours;
        for (int i = 0; i < clerks; ++i)
            neighbours.push_back(OffTheWindowsThread(
                [&] { return std::make_unique<TNeighbour>(books.Port, i, big, limits); }));
        const QString owner0 =
            books.BookFile(u"账套"_qs) + u"|"_qs +
            TSession(books.Port, u"Administrator"_qs, QString())
                .Value(u"select IID from Audit where UserName='clerk0'"_qs)
                .ToGUID()
                .ToString();
        ASSERT_TRUE(Await([&] { return books.Server->Holdings().UserCalls(owner0) >= limits.UserCalls - 1; }))
            << books.Server->Holdings().UserCalls(owner0) << " of " << limits.UserCalls << "; streams "
            << neighbours[0]->Streams() << ", refused " << neighbours[0]->Refused() << ", other "
            << neighbours[0]->Other() << ": " << neighbours[0]->OtherText().toStdString();
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            QString failure;
            const qint64 longest = OffTheWindowsThread([&] { return AdministratorsRound(books.Port, failure); });
            EXPECT_GE(longest, 0) << "round " << round << ": " << failure.toStdString();
            EXPECT_LE(longest, bound) << "round " << round << ", alone " << alone << ", heaviest write " << heaviest;
            EXPECT_LE(books.Server->Holdings().UserCalls(owner0), limits.UserCalls);
            EXPECT_LE(books.Server->Holdings().Calls(), limits.ServerCalls);
            EXPECT_LE(TSqliteMemory::Total(), TSqliteMemory::Ceiling);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, 1000 - clock.elapsed())));
        }
        for (const auto& neighbour : neighbours) {
            // He asked more than his counts allow, and was told why; nothing else failed him.
            EXPECT_LE(neighbour->Streams(), limits.UserCalls);
            EXPECT_GT(neighbour->Refused(), 0);
            EXPECT_EQ(neighbour->Other(), 0) << neighbour->OtherText().toStdString();
        }
        OffTheWindowsThread([&] { neighbours.clear(); });
        EXPECT_TRUE(Await([&] { return books.Server->Holdings().Calls() == 0; }));
        const TSession admin(books.Port, u"Administrator"_qs, QString());
        EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), 4 * Rounds);
    }
}
