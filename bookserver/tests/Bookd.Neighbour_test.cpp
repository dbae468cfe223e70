// A hostile neighbour, through the real protocol on loopback: one clerk (then three at once), in
// every session he may hold, keeps his own long write on the book's writer with batches queued
// behind it, holds streams he does not read, reads the largest value and a stream of its largest
// rows again and again, and adds and deletes thousands of users, the heaviest work of the check
// of the table of users, all at once, while the Administrator logs in, posts and reads every
// second; so do a peer that opens uploads and sends nothing (from one address or many, with the
// transport account or without), and the users a holder of "新增" adds, each holding slow streams
// and calls. What they hold stays within their counts (calls beyond them are refused at once,
// saying why); every call of the Administrator succeeds within a bound measured from his calls
// alone in the same run, and the turns of the writer in force; a shop's programs log in at once
// and a user who holds nothing gets his calls.
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <grpcpp/grpcpp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

using namespace std::chrono_literals;

// The write limit twice the statement limit, as the server's defaults have them. The statement
// limit also ends an answer its program takes nothing of: long enough for a clerk's program on a
// busy machine to take its 12 MB.
constexpr int WriteMs = 8000;
constexpr int StatementMs = WriteMs / 2;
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

// The Administrator's rounds alone, in this run: the longest of his calls, in milliseconds; -1
// when one failed.
qint64 AdministratorAlone(int port) {
    qint64 alone = 0;
    for (int round = 0; round < Rounds; ++round) {
        QString failure;
        const qint64 longest = OffTheWindowsThread([&] { return AdministratorsRound(port, failure); });
        EXPECT_GE(longest, 0) << failure.toStdString();
        if (longest < 0) return -1;
        alone = std::max(alone, longest);
    }
    return alone;
}

// The Administrator's rounds beside others who hold what they may: each succeeds within a
// generous multiple of his rounds alone, and the server's calls stay within their count.
void AdministratorBeside(int port, qint64 alone, const TUserHoldings& holdings) {
    const qint64 bound = 20 * std::max<qint64>(alone, 250);
    for (int round = 0; round < Rounds; ++round) {
        QString failure;
        const qint64 longest = OffTheWindowsThread([&] { return AdministratorsRound(port, failure); });
        EXPECT_GE(longest, 0) << "round " << round << ": " << failure.toStdString();
        EXPECT_LE(longest, bound) << "round " << round << ", alone " << alone;
        EXPECT_LE(holdings.Calls(), holdings.Limits().ServerCalls);
    }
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

    // The streams he holds now.
    int Streams() const { return FHeld; }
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
            // A login that the load of his other clerks' calls kept from its answer within its
            // clocks (on a busy machine) is tried again, a minute at most; a session still refused
            // fails the test here, not at its first call on no connection.
            const auto until = std::chrono::steady_clock::now() + 60s;
            auto session = std::make_unique<TSession>(port, name, u"pw"_qs);
            while (!*session && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(100ms);
                session = std::make_unique<TSession>(port, name, u"pw"_qs);
            }
            if (!*session) throw Exception(u"%1's login %2 was refused"_qs.arg(name).arg(i + 1));
            FSessions.push_back(std::move(session));
        }
        // Streams he reads slowly, in the sessions after his loops' and as many as his loops leave
        // him, the first of them full; then one more there, refused by the count of a session.
        // They come before his writes, which grow the book's log until its gate ends the reads.
        const int streams = limits.UserCalls - NeighbourLoops;
        EXPECT_GE(streams, limits.SessionCalls);
        EXPECT_GE(UserSessions, NeighbourLoops + (streams + limits.SessionCalls - 1) / limits.SessionCalls);
        for (int i = 0; i < streams; ++i)
            Hold(NeighbourLoops + i / limits.SessionCalls);
        // He holds them all at once (each opened again as it ends), a minute at most.
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             FHeld < streams && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(10ms);
        // More in the first session until the count of a session refuses one, a minute at most:
        // one that comes while a held stream is being opened again goes at once. He is at his
        // bound before his loops begin.
        bool refused = false;
        for (const auto until = std::chrono::steady_clock::now() + 60s;
             !refused && std::chrono::steady_clock::now() < until;) {
            Open(NeighbourLoops, refused);
            if (!refused) std::this_thread::sleep_for(5ms);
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
    }

    void End() {
        FStop = true;
        for (std::thread& thread : FThreads)
            if (thread.joinable()) thread.join();
    }
    // A stream of endless long rows in the session, its first row read; null when it was refused
    // (Refused then says whether by the counts of calls) or failed.
    std::unique_ptr<TDbxRowReader> Open(int session, bool& Refused) {
        const QString rows = u"select '%1' as r, x from %2"_qs.arg(QString(2000, QLatin1Char('r')), EndlessSql());
        Refused = false;
        try {
            auto reader = FSessions[size_t(session)]->Proxy().ExecuteQuerySql(FSessions[size_t(session)]->Id, rows);
            QList<Variant> row;
            reader->Next(row);
            return reader;
        } catch (const Exception& e) {
            Refused = e.Message().contains(CountRefusal);
            Count(e.Message());
        }
        return nullptr;
    }
    // A stream he holds in the session, read slowly, a few rows now and then, from its start:
    // each goes on and keeps its call however long the others take to begin on a busy machine.
    // One that ends (a limit's doing, the book's log gate, an answer whose program took nothing
    // of it for the statement limit on a busy machine) is opened again, so that he holds what
    // his counts let him hold, whatever the machine's pace.
    void Hold(int session) {
        FThreads.emplace_back([this, session] {
            QList<Variant> row;
            while (!FStop) {
                bool refused = false;
                std::unique_ptr<TDbxRowReader> reader = Open(session, refused);
                if (reader) ++FHeld;
                for (bool goes = bool(reader); goes && !FStop;) {
                    for (int i = 0; i < 8 && goes && !FStop; ++i)
                        try {
                            goes = reader->Next(row);
                        } catch (const Exception&) {
                            goes = false;
                        }
                    std::this_thread::sleep_for(20ms);
                }
                if (reader) --FHeld;
                reader.reset();
                std::this_thread::sleep_for(5ms);
            }
        });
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
        // A statement the limits stopped is his own doing, and so is an answer his program took
        // nothing of for the statement limit (on a busy machine, a long one of his loops' that his
        // program was too slow to take): ended with its cause, or, with rows still waiting for
        // him, with a reset (CANCEL); anything else is a fault.
        if (message.contains(u"中止"_qs) || message.contains(u"超过"_qs) || message.contains(u"未被其程序取走"_qs) ||
            message.contains(u"RST_STREAM with error code 8"_qs))
            return;
        ++FOther;
        std::lock_guard lock(FLock);
        if (!FOtherText.contains(message)) FOtherText += message + u"\n"_qs;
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
    std::vector<std::thread> FThreads;
    std::atomic<bool> FStop{false};
    std::atomic<int> FHeld{0};
    std::atomic<int> FRefused{0};
    std::atomic<int> FOther{0};
    std::mutex FLock;
    QString FOtherText;
};

// A call of one answer (Method of the protocol, answering Reply) with a statement, sent through
// the protocol as it stands, which the test may give up.
template <class TReply, grpc::Status (dbx::TDbxSqlSVR::Stub::*Method)(grpc::ClientContext*, const dbx::SqlRequest&, TReply*)>
struct TRawSql {
    grpc::ClientContext Context;
    TReply Reply;
    std::future<grpc::Status> Status;

    TRawSql(const TSession& session, const QString& sql) {
        session.Conn->PrepareCall(Context, false);
        dbx::SqlRequest request;
        request.set_sessioniidstr(ToUtf8(session.Id));
        request.set_sqlstr(ToUtf8(sql));
        Status = std::async(std::launch::async, [this, request, channel = session.Conn->Channel()] {
            dbx::TDbxSqlSVR::Stub stub(channel);
            return (stub.*Method)(&Context, request, &Reply);
        });
    }
    ~TRawSql() {
        Context.TryCancel();
        if (Status.valid()) Status.wait();
    }
};
using TRawBatch = TRawSql<dbx::ResultReply, &dbx::TDbxSqlSVR::Stub::ExecuteBatchSql>;
using TRawValue = TRawSql<dbx::OneValueReply, &dbx::TDbxSqlSVR::Stub::ExecuteOneValueSql>;

// A connection to the server on 127.0.0.1 from another loopback address, 127.0.0.Host, as a peer
// there makes it; null when the machine does not route it.
std::shared_ptr<grpc::Channel> ChannelFrom(int host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + uint32_t(host - 1));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(uint16_t(port));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return grpc::CreateInsecureChannelFromFd("", fd);
}

// Uploads that send their request's headers and nothing else, each opened again as soon as it
// ends (one refused at once 10 ms later, so that the flood holds what the server lets it hold
// rather than the machine's processors), Streams of them on each of Connections connections
// from each of the loopback hosts, with the program's transport account or with no metadata.
class TNobodysUploads {
public:
    TNobodysUploads(int port, const std::vector<int>& hosts, int connections, int streams, bool account) {
        for (int host : hosts)
            for (int c = 0; c < connections; ++c) {
                auto channel = ChannelFrom(host, port);
                EXPECT_TRUE(channel) << "127.0.0." << host << " is not routed";
                if (!channel) continue;
                for (int i = 0; i < streams; ++i)
                    FThreads.emplace_back([this, channel, account] { Flood(channel, account); });
            }
    }
    ~TNobodysUploads() { Stop(); }
    // Stops the flood: what it counted stays.
    void Stop() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
            for (grpc::ClientContext* context : FUnderWay)
                context->TryCancel();
        }
        for (std::thread& thread : FThreads)
            thread.join();
        FThreads.clear();
    }
    // The uploads that ended before the stop, those among them refused for their transport
    // account, and those that the server held until it ended them for sending no head.
    int Ended() const { return FEnded; }
    int RefusedAccount() const { return FRefusedAccount; }
    int EndedHeadless() const { return FHeadless; }

private:
    void Flood(const std::shared_ptr<grpc::Channel>& channel, bool account) {
        dbx::TDbxSqlSVR::Stub stub(channel);
        while (true) {
            grpc::ClientContext context;
            if (account) {
                context.AddMetadata(DbxUserKey, ToUtf8(DbxBookTransportUser()));
                context.AddMetadata(DbxPasswordKey, ToUtf8(DbxBookTransportPassword()));
            }
            {
                std::lock_guard lock(FLock);
                if (FStop) return;
                FUnderWay.insert(&context);
            }
            auto stream = stub.UploadAnnex(&context);
            dbx::UploadDown down;
            while (stream->Read(&down)) {
            }
            const grpc::Status status = stream->Finish();
            {
                std::lock_guard lock(FLock);
                FUnderWay.erase(&context);
                if (FStop) return;
            }
            ++FEnded;
            // Refused at once (for its account or by a count), or held until the server ended it.
            if (status.error_code() == DbxRefusedStatus) ++FRefusedAccount;
            if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED || status.error_code() == DbxRefusedStatus)
                std::this_thread::sleep_for(10ms);
            else
                ++FHeadless;
        }
    }

    std::vector<std::thread> FThreads;
    std::mutex FLock;
    bool FStop = false;                        // under FLock
    std::set<grpc::ClientContext*> FUnderWay;  // under FLock
    std::atomic<int> FEnded{0};
    std::atomic<int> FRefusedAccount{0};
    std::atomic<int> FHeadless{0};
};

// Eight programs of a shop, from one address, log in at once; whether all of them did (Failure
// then says why one did not).
bool AShopLogsIn(int port, QString& failure) {
    std::atomic<int> ready{0};
    std::vector<std::future<QString>> programs;
    for (int i = 0; i < TCallLimits::ShopPrograms; ++i)
        programs.push_back(std::async(std::launch::async, [&] {
            ++ready;
            while (ready.load() < TCallLimits::ShopPrograms)
                std::this_thread::yield();
            return CallFailure([&] {
                const TSession clerk(port, u"clerk"_qs, u"pw"_qs);
                if (!clerk) throw Exception(u"login refused"_qs);
            });
        }));
    bool all = true;
    for (auto& program : programs)
        if (const QString f = program.get(); !f.isEmpty()) {
            failure = f;
            all = false;
        }
    return all;
}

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

TEST(TBookNeighbour, ABatchThatWaitsForTheWriterWaitsOutTheTurnUnderWayOrEndsWhenItsProgramGivesUp) {
    const struct {
        const char* name;
        int statementMs; // the write limit twice that, as the defaults have them
        bool givenUp;
    } cases[] = {{"the turn under way", 3000, false}, {"the program gives up", 60000, true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        books.Stop();
        AddNumberRows(books.BookFile(u"账套"_qs));
        TBookServerOptions options;
        options.StatementMs = row.statementMs;
        options.WriteMs = 2 * row.statementMs;
        AddClerk(books, options);
        const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
        TUserHoldings& holdings = books.Server->Holdings();
        // The clerk's write, which writes nothing, holds the writer to its limit.
        TRawBatch write(clerk, u"update P_PeriodPrice set Frequency=Frequency where Frequency in (select x from %1 where x < 0)"_qs.arg(
                                         EndlessSql()));
        ASSERT_TRUE(Await([&] { return holdings.Calls() == 1; }));
        // A post that came before the write took the writer goes through at once: the next is
        // sent, until one waits for the writer.
        int stored = 0;
        bool waited = false;
        grpc::Status status;
        for (int attempt = 0; attempt < 10 && !waited; ++attempt) {
            QElapsedTimer clock;
            clock.start();
            TRawBatch waiting(admin, u"insert into DbValue(IID,FdName) values (%1,'waited')"_qs.arg(G(CreateRandomGUID())));
            const auto done = [&] { return waiting.Status.wait_for(0s) == std::future_status::ready; };
            ASSERT_TRUE(Await([&] { return holdings.Calls() == 2 || done(); }));
            if (row.givenUp && !done()) waiting.Context.TryCancel();
            status = waiting.Status.get();
            waited = clock.elapsed() > row.statementMs;
            if (!status.ok()) break;
            ++stored;
        }
        if (row.givenUp) {
            // Ended while the write still holds the writer.
            EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);
            EXPECT_TRUE(Await([&] { return holdings.Calls() == 1; }));
            EXPECT_EQ(write.Status.wait_for(0s), std::future_status::timeout)
                << "the write still holds the writer: " << write.Status.get().error_message();
        } else {
            // The post outlasted its own statement limit and went through once the write ended
            // at the write limit.
            EXPECT_TRUE(waited);
            EXPECT_TRUE(status.ok()) << status.error_message();
            ASSERT_EQ(write.Status.wait_for(60s), std::future_status::ready);
            const grpc::Status ended = write.Status.get();
            EXPECT_TRUE(FromUtf8(ended.error_message()).contains(u"写入占用账套超过6秒"_qs)) << ended.error_message();
        }
        EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='waited'"_qs).ToInt(), stored);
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
        options.StatementMs = StatementMs;
        options.StallMs = 120000;
        options.MaxUserSessions = UserSessions;
        // A user 17 calls: his loops and a session's streams.
        options.MaxCalls = 100;
        QList<std::tuple<QString, QString, QString>> users;
        for (int i = 0; i < clerks; ++i)
            users.append({u"clerk%1"_qs.arg(i), MD5Str(u"pw"_qs), AccountsRights(1 | 2 | 16)});
        // What the test itself writes and looks up goes into the book's file while no server
        // serves it: on a busy machine the statement limit would end it.
        const QString big = G(CreateRandomGUID());
        OpenAccountBook(books.BookFile(u"账套"_qs))
            ->ExecuteEffect(u"insert into DbValue(IID,FdName,StrValue) values (%1,'big','%2')"_qs.arg(
                big, QString(12 * 1024 * 1024, QLatin1Char('b'))));
        AddUsers(books, users, options);
        books.Stop();
        const QString owner0 =
            books.BookFile(u"账套"_qs) + u"|"_qs +
            OpenAccountBook(books.BookFile(u"账套"_qs))
                ->OneValue(u"select IID from Audit where UserName='clerk0'"_qs)
                .ToGUID()
                .ToString();
        books.Start(options);
        const TCallLimits limits = books.Server->Holdings().Limits();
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
                EXPECT_TRUE(failure.isEmpty() || failure.contains(u"写入占用账套超过"_qs) ||
                            failure.contains(u"语句运行超过"_qs))
                    << failure.toStdString();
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
        // Each clerk is at his bound before the Administrator is timed: he was refused, and the
        // first holds all but one of his calls.
        for (const auto& neighbour : neighbours)
            ASSERT_GT(neighbour->Refused(), 0)
                << "streams " << neighbour->Streams() << ", other " << neighbour->Other() << ": "
                << neighbour->OtherText().toStdString();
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

TEST(TBookNeighbour, UploadsOfNobodyThatSendNoHeadKeepNeitherTheAdministratorNorAShopsProgramsOut) {
    const struct {
        const char* name;
        bool account; // the flood sends the program's transport account
        int hosts;    // the addresses it comes from, 127.0.0.2 on
        bool upload;  // a program of the shop uploads beside it
    } cases[] = {
        {"one peer with no metadata", false, 1, true},
        {"one peer with the program's transport account", true, 1, true},
        {"peers of six addresses with the account", true, 6, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        TBookServerOptions options;
        options.StatementMs = 30000;
        options.StallMs = 120000; // far beyond this test: an upload waits seconds for its head
        options.MaxCalls = 64;
        AddClerk(books, options);
        const TCallLimits limits = books.Server->Holdings().Limits();
        const qint64 alone = AdministratorAlone(books.Port);
        ASSERT_GE(alone, 0);
        // 120 uploads, ten on each of twelve connections.
        std::vector<int> hosts;
        for (int i = 0; i < row.hosts; ++i)
            hosts.push_back(2 + i);
        TNobodysUploads flood(books.Port, hosts, 12 / row.hosts, 10, row.account);
        TUserHoldings& holdings = books.Server->Holdings();
        // The flood holds all it may: with the account, all one address may or all the uploads
        // before their heads may; without, it is refused again and again.
        if (row.account)
            ASSERT_TRUE(Await([&] {
                return holdings.Calls() >= (row.hosts == 1 ? std::min(limits.AddressCalls, limits.OpeningCalls)
                                                           : limits.OpeningCalls);
            })) << holdings.Calls();
        else
            ASSERT_TRUE(Await([&] { return flood.Ended() >= 240; })) << flood.Ended();
        AdministratorBeside(books.Port, alone, holdings);
        QString failure;
        EXPECT_TRUE(AShopLogsIn(books.Port, failure)) << failure.toStdString();
        if (row.upload) {
            const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
            QByteArray bytes(100 * 1024, 'p');
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QString cause;
            EXPECT_EQ(CallFailure([&] {
                          EXPECT_EQ(clerk.Proxy().UploadAnnex(clerk.Id, buffer, bytes.size(), u"p.jpg"_qs, {}, &cause), S_OK)
                              << cause.toStdString();
                      }),
                      QString())
                << "calls " << holdings.Calls() << ", ended " << flood.Ended() << ", of them refused its account "
                << flood.RefusedAccount();
        }
        // An upload that sends no head is ended within seconds, far before the stall bound; one
        // without the account is refused before it is admitted.
        if (row.account) {
            EXPECT_TRUE(Await([&] { return flood.EndedHeadless() > 0; }));
        }
        flood.Stop();
        if (!row.account) {
            // Each refused at once: for its account, or by its address's count of streams first.
            EXPECT_EQ(flood.EndedHeadless(), 0);
            EXPECT_GT(flood.RefusedAccount(), 0);
        }
    }
}

TEST(TBookNeighbour, UsersOfTheirOwnTakeNeitherTheAdministratorsRoomNorTheCallOfAUserWhoHoldsNothing) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    TBookServerOptions options;
    // Far beyond this test, however busy the machine: the slow calls and the streams hold what
    // they took until the test lets them go.
    options.StatementMs = 600000;
    options.StallMs = 600000;
    options.MaxCalls = 96;
    AddUsers(books, {{u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2)}, {u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}},
             options);
    const TCallLimits limits = books.Server->Holdings().Limits();
    TUserHoldings& holdings = books.Server->Holdings();
    const qint64 alone = AdministratorAlone(books.Port);
    ASSERT_GE(alone, 0);
    // Sixteen users of their own (the Administrator adds them: users an adder adds count as his,
    // which TBookAdders holds), with no right: twelve hold all they may, their share of the room,
    // which leaves a place to users who hold none; four take it.
    constexpr int Added = 16, Holders = 12;
    std::vector<QString> owners; // what each added user holds is counted by
    {
        const TSession adder(books.Port, u"Administrator"_qs, QString());
        ASSERT_EQ(adder.Batch(AddedUsersSql(Added, MD5Str(u"pw"_qs))), S_OK);
        for (int u = 0; u < Added; ++u)
            owners.push_back(books.BookFile(u"账套"_qs) + u"|"_qs +
                             adder.Value(u"select IID from Audit where UserName='added%1'"_qs.arg(u + 1))
                                 .ToGUID()
                                 .ToString());
    }
    // Each of them, in sessions enough for his count and one more, holds streams he does not
    // read, by turns, until the server refuses them all; then calls that run for a minute.
    const int sessions = (limits.UserCalls + limits.SessionCalls - 1) / limits.SessionCalls + 1;
    std::vector<std::vector<std::unique_ptr<TSession>>> added(Added);
    for (int u = 0; u < Added; ++u)
        for (int i = 0; i < sessions; ++i) {
            added[size_t(u)].push_back(std::make_unique<TSession>(books.Port, u"added%1"_qs.arg(u + 1), u"pw"_qs));
            ASSERT_TRUE(*added[size_t(u)].back()) << u;
        }
    const QString rows = u"select '%1' as r, x from %2"_qs.arg(QString(2000, QLatin1Char('r')), EndlessSql());
    std::vector<std::unique_ptr<TDbxRowReader>> streams;
    std::vector<std::unique_ptr<TRawValue>> slow;
    int refused = 0;
    QString other;
    // The session of user u's i-th call.
    const auto sessionOf = [&](int u, int i) -> const TSession& {
        return *added[size_t(u)][size_t(std::min(i / limits.SessionCalls, sessions - 1))];
    };
    std::vector<int> calls(Holders, 0);
    for (bool any = true; any;) {
        any = false;
        for (int u = 0; u < Holders; ++u) {
            if (calls[size_t(u)] < 0) continue;
            const QString failure = OffTheWindowsThread([&] {
                return CallFailure([&] {
                    auto reader = sessionOf(u, calls[size_t(u)]).Proxy().ExecuteQuerySql(sessionOf(u, calls[size_t(u)]).Id, rows);
                    QList<Variant> row;
                    reader->Next(row);
                    streams.push_back(std::move(reader));
                });
            });
            if (failure.isEmpty()) {
                ++calls[size_t(u)];
                any = true;
                continue;
            }
            calls[size_t(u)] = -1;
            if (failure.contains(CountRefusal))
                ++refused;
            else
                other = failure;
        }
    }
    EXPECT_TRUE(other.isEmpty()) << other.toStdString();
    EXPECT_EQ(refused, Holders);
    const int heldStreams = holdings.Calls();
    // Each holds his share of the streams' room, which counts one user more than hold any.
    const int streamsRoom = limits.ServerCalls - 2 * limits.ReservedCalls - limits.AdministratorCalls;
    EXPECT_GE(heldStreams, Holders * std::max(limits.FreshCalls, streamsRoom / (Holders + 1)));
    // Slow calls of one answer beside, each user's in his last session, until they are refused;
    // answers whether it was admitted. Its admission is told by its user's count, which counts no
    // call but his, and none of his ends while the test holds them.
    const QString endless = u"select count(*) from %1"_qs.arg(EndlessSql());
    const auto slowCall = [&](int u) {
        const int held = holdings.UserCalls(owners[size_t(u)]);
        slow.push_back(std::make_unique<TRawValue>(*added[size_t(u)].back(), endless));
        EXPECT_TRUE(Await([&] {
            return holdings.UserCalls(owners[size_t(u)]) > held ||
                   slow.back()->Status.wait_for(0s) == std::future_status::ready;
        }));
        if (slow.back()->Status.wait_for(0s) != std::future_status::ready) return true;
        const grpc::Status status = slow.back()->Status.get();
        EXPECT_TRUE(FromUtf8(status.error_message()).contains(CountRefusal)) << status.error_message();
        slow.pop_back();
        return false;
    };
    for (bool any = true; any;) {
        any = false;
        for (int u = 0; u < Holders; ++u)
            any = slowCall(u) || any;
    }
    // A user who holds nothing gets a read and a list; one who holds calls is refused at once.
    {
        const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
        EXPECT_EQ(CallFailure([&] { EXPECT_GE(clerk.Value(u"select count(*) from Audit"_qs).ToInt(), Added); }), QString());
        EXPECT_EQ(CallFailure([&] { EXPECT_FALSE(clerk.Rows(u"select IID from Audit"_qs).isEmpty()); }), QString());
    }
    EXPECT_TRUE(CallFailure([&] { sessionOf(0, 0).Value(u"select 1"_qs); }).contains(CountRefusal));
    // The other four, who hold none, each take a call at once, then more by turns up to their
    // share, leaving the room's last places to the next who holds none; the Administrator still
    // logs in, posts and reads within his bound.
    for (int u = Holders; u < Added; ++u)
        EXPECT_TRUE(slowCall(u)) << u;
    for (bool any = true; any;) {
        any = false;
        for (int u = Holders; u < Added; ++u)
            any = slowCall(u) || any;
    }
    {
        const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
        EXPECT_EQ(CallFailure([&] { EXPECT_EQ(clerk.Value(u"select 1"_qs).ToInt(), 1); }), QString());
    }
    EXPECT_LE(holdings.Calls(), limits.ServerCalls);
    AdministratorBeside(books.Port, alone, holdings);
    OffTheWindowsThread([&] {
        slow.clear();
        streams.clear();
        return 0;
    });
    EXPECT_TRUE(Await([&] { return holdings.Calls() == 0; }));
}
