// The calls of one connection as a peer meets them in raw HTTP/2: a path the server does not
// serve, a call whose stream is reset while it waits for a thread, an answer the peer never takes,
// and requests not yet whole beyond the bytes a connection or an address may hold. The connection
// is fed and read on the test's thread as the front's loop would, its posted work run there too.
#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.Calls.h"
#include "bookserver/Bookd.ServerState.h"

#include "Http2Peer.h"
#include "TestServer.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/velm.DbxWire.h"
#include "core/EMBMD5.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace kv::test::h2;
using namespace std::chrono_literals;

namespace {

using TClock = std::chrono::steady_clock;

std::string Framed(const std::string& message, size_t announced) {
    std::string framed = GrpcFramed(message);
    for (int i = 0; i < 4; ++i)
        framed[size_t(1 + i)] = char(announced >> (24 - 8 * i));
    return framed;
}

std::string Bin(const QString& text) {
    return text.toUtf8().toBase64(QByteArray::OmitTrailingEquals).toStdString();
}

// The transport account and the book, as the program sends them.
TFields Account() {
    return {{DbxUserKey, Bin(DbxBookTransportUser())},
            {DbxPasswordKey, Bin(DbxBookTransportPassword())},
            {DbxDbKey, Bin(u"账套"_qs)}};
}

// The services of a server over a folder of one book, with a pool of one thread and the streams'
// limits given; the server that made the book is gone, so that these services hold it.
struct TServed {
    // Stall: the stream watch's bound of a step (0: the server's own).
    explicit TServed(const TStreamLimits& streamLimits, int threads = 1, int stallMs = 0) {
        books.Stop();
        TBookServerOptions options;
        options.BookFolder = books.Dir.path();
        options.StallMs = stallMs;
        server = std::make_unique<TBookServer::TImpl>(options);
        book = std::make_unique<TBookService>(*server);
        TWorkLimits limits;
        limits.Threads = threads;
        limits.LineTasks = limits.NobodyTasks = limits.QueuedTasks = 8;
        pool = std::make_unique<TWorkPool>(limits);
        pool->Start();
        streams = std::make_shared<TStreamTable>(streamLimits);
        TCallBounds bounds;
        auto services = std::shared_ptr<TCallServices>(
            new TCallServices{*server, *book, nullptr, *pool, streams, bounds, TGrpcLimits{}, THttp2Limits{}});
        maker = CallsMaker(services);
    }
    ~TServed() { pool->Stop(5s); }

    THostedBooks books;
    std::unique_ptr<TBookServer::TImpl> server;
    std::unique_ptr<TBookService> book;
    std::unique_ptr<TWorkPool> pool;
    std::shared_ptr<TStreamTable> streams;
    TConnectionMaker maker;
};

// One connection of the calls layer, fed and read as a loop does.
struct TPeer {
    TPeer(TServed& served, const QString& group = u"127.0.0.1"_qs) {
        TConnectionHooks hooks;
        hooks.Peer = u"ipv4:"_qs + group + u":40000"_qs;
        hooks.Group = group;
        hooks.Post = [posts = Posts](std::function<void(IServedConnection&)> work) {
            std::lock_guard lock(posts->Lock);
            posts->Work.push_back(std::move(work));
            posts->Changed.notify_all();
        };
        hooks.Charge = [](THttp2Charge) { return true; };
        Connection = served.maker(hooks);
    }
    ~TPeer() { Connection->Close(); }

    void Feed(const std::string& bytes) {
        EXPECT_TRUE(Connection->Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), TClock::now()))
            << Connection->Failure();
        Read();
    }
    void Read() {
        for (std::string_view out = Connection->Outbound(); !out.empty(); out = Connection->Outbound()) {
            Frames.Take(out);
            Connection->Written(out.size());
        }
    }
    // Runs the work posted so far, or waits for some within the bound; whether any ran.
    bool RunPosted(std::chrono::milliseconds within = 0ms) {
        std::vector<std::function<void(IServedConnection&)>> work;
        {
            std::unique_lock lock(Posts->Lock);
            Posts->Changed.wait_for(lock, within, [&] { return !Posts->Work.empty(); });
            work.swap(Posts->Work);
        }
        for (auto& w : work)
            w(*Connection);
        Read();
        return !work.empty();
    }
    // Ticks the connection until Done or the bound passes.
    template <class F> bool TickUntil(F&& done, std::chrono::milliseconds within) {
        const auto until = TClock::now() + within;
        while (!done()) {
            if (TClock::now() > until) return false;
            RunPosted(10ms);
            Connection->Tick(TClock::now());
            Read();
        }
        return true;
    }
    TFields LastBlock(int32_t stream) const {
        for (auto it = Frames.Blocks.rbegin(); it != Frames.Blocks.rend(); ++it)
            if (it->first == stream) return it->second;
        return {};
    }

    struct TPosts {
        std::mutex Lock;
        std::condition_variable Changed;
        std::vector<std::function<void(IServedConnection&)>> Work;
    };
    std::shared_ptr<TPosts> Posts = std::make_shared<TPosts>();
    std::unique_ptr<IServedConnection> Connection;
    TServerFrames Frames;
};

// A server's limits, but an answer's bound of half a second.
TStreamLimits Bounds() {
    return TStreamLimits::Of(TCallLimits::Of(-1, -1, 64), 16, 1 << 20, 500ms, TStreamLimits::RequestFloor);
}

} // namespace

// A path the server does not serve, the file service's when it serves none among them, is
// answered UNIMPLEMENTED with trailers alone; the connection goes on and serves the next call.
TEST(TCalls, AnUnknownPathIsUnimplemented) {
    TServed served(Bounds());
    TPeer peer(served);
    peer.Feed(ClientStart());
    const char* paths[] = {"/kv.probe/None", "/kv.dbx.TDbxFtpAPI/TryOpenFileSRV", "/kv.dbx.TDbxSqlSVR/NoSuchMethod"};
    int32_t stream = 1;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        peer.Feed(RequestFrame(uint32_t(stream), path) + Raw(Data, EndStream, uint32_t(stream), GrpcFramed({})));
        EXPECT_EQ(FieldOf(peer.LastBlock(stream), "grpc-status"), "12");
        EXPECT_EQ(peer.Frames.Of(Data, stream).size(), 0u);
        stream += 2;
    }
    // A method it serves is called and answered (here: the book's name), given the longest time
    // a request's grpc-timeout says.
    TFields fields = Account();
    fields.emplace_back("grpc-timeout", "99999999H");
    peer.Feed(RequestFrame(uint32_t(stream), "/kv.dbx.TDbxSqlSVR/Query_AcountBook_Name", false, fields) +
              Raw(Data, EndStream, uint32_t(stream), GrpcFramed({})));
    ASSERT_TRUE(peer.TickUntil([&] { return !FieldOf(peer.LastBlock(stream), "grpc-status").empty(); }, 10s));
    EXPECT_EQ(FieldOf(peer.LastBlock(stream), "grpc-status"), "0");
    EXPECT_EQ(peer.Frames.Of(Data, stream).size(), 1u);
}

// A call whose stream is reset while it waits for the pool's one thread is taken out of its
// line: the pool holds nothing of it, and it never runs or answers.
TEST(TCalls, ACallResetBeforeItsTurnIsWithdrawn) {
    TServed served(Bounds());
    // The one thread is busy until the test lets it go.
    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    std::atomic<bool> running{false};
    QString refusal;
    ASSERT_NE(served.pool->Queue({}, [&](bool) {
        running = true;
        std::unique_lock held(lock);
        changed.wait_for(held, 30s, [&] { return go; });
    }, refusal), 0u) << refusal.toStdString();
    ASSERT_TRUE(Await([&] { return running.load(); }, 10000));
    TPeer peer(served);
    peer.Feed(ClientStart() + RequestFrame(1, "/kv.dbx.TDbxSqlSVR/Query_AcountBook_Name", false, Account()) +
              Raw(Data, EndStream, 1, GrpcFramed({})));
    EXPECT_EQ(served.pool->Queued(), 1);
    peer.Feed(Raw(RstStream, 0, 1, Be32(8)));
    EXPECT_EQ(served.pool->Queued(), 0);
    {
        std::lock_guard held(lock);
        go = true;
    }
    changed.notify_all();
    EXPECT_TRUE(Await([&] { return served.pool->Running() == 0; }, 10000));
    EXPECT_FALSE(peer.RunPosted(300ms));
    EXPECT_TRUE(peer.Frames.Of(Headers, 1).empty());
}

// An answer ended by its handler whose peer gives it no window is reset once it has waited the
// answers' bound, not before; what its call kept goes with it.
TEST(TCalls, AnAnswerThePeerNeverTakesEndsAfterItsBound) {
    TServed served(Bounds());
    TPeer peer(served);
    peer.Feed(ClientStart() + Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0) +
              RequestFrame(1, "/kv.dbx.TDbxSqlSVR/Query_AcountBook_Name", false, Account()) +
              Raw(Data, EndStream, 1, GrpcFramed({})));
    // Its headers go; its message waits for a window that never comes.
    ASSERT_TRUE(peer.TickUntil([&] { return !peer.Frames.Of(Headers, 1).empty(); }, 10s));
    const auto answered = TClock::now();
    ASSERT_TRUE(peer.TickUntil([&] { return !peer.Frames.Of(RstStream, 1).empty(); }, 10s));
    const auto waited = TClock::now() - answered;
    EXPECT_GE(waited, 450ms);
    EXPECT_EQ(peer.Frames.Of(RstStream, 1).front().Code(), uint32_t(NGHTTP2_CANCEL));
    EXPECT_TRUE(peer.Frames.Of(Data, 1).empty());
    EXPECT_EQ(peer.Connection->Standing().Streams, 0);
}

// Bytes of requests not yet whole beyond a connection's bound, its address's or the server's, refuse the stream
// that brought them there with trailers alone and the cause, at its message's prefix when the
// length it announces would pass one; the bytes it held are given back, and a request within
// the bounds is served beside it.
TEST(TCalls, RequestsNotYetWholeBeyondABoundAreRefusedWithTheirCause) {
    TStreamLimits bounds = Bounds();
    bounds.ConnectionBytes = 3000;
    bounds.HolderBytes = 5000;
    bounds.ServerBytes = 7000;
    bounds.AdministratorBytes = 0;
    TServed served(bounds);
    const std::string path = "/kv.dbx.TDbxSqlSVR/ExecuteEffectSql";
    // Each sends Sent bytes of a message of Announced.
    const auto partial = [&](TPeer& peer, uint32_t stream, size_t sent, size_t announced) {
        peer.Feed(RequestFrame(stream, path) + Raw(Data, 0, stream, Framed(std::string(sent, 'x'), announced)));
    };
    TPeer first(served), second(served), third(served), other(served, u"127.0.0.2"_qs),
        far(served, u"127.0.0.3"_qs), fourth(served, u"127.0.0.4"_qs);
    for (TPeer* p : {&first, &second, &third, &other, &far, &fourth})
        p->Feed(ClientStart());
    const struct {
        const char* name;
        TPeer& peer;
        uint32_t stream;
        size_t Sent, Announced;
        const char* refused; // empty: held
    } rows[] = {
        {"the first", first, 1, 2000, 2500, ""},
        {"a second on its connection", first, 3, 2000, 2500, "本连接上尚未完整到达的请求已达其上限"},
        {"one on a second connection of its address", second, 1, 2000, 2500, ""},
        {"one on a third connection of its address", third, 1, 2000, 2500, "您的地址上尚未登录的连接尚未完整到达的请求已达其上限"},
        {"one of another address", other, 1, 2000, 2500, ""},
        {"one of a third address", far, 1, 2000, 2500, "服务器上尚未完整到达的请求已达其上限"},
        {"a few bytes announcing more than a connection holds", fourth, 1, 10, 3001, "本连接上尚未完整到达的请求已达其上限"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        partial(row.peer, row.stream, row.Sent, row.Announced);
        const TFields block = row.peer.LastBlock(int32_t(row.stream));
        if (*row.refused) {
            EXPECT_EQ(FieldOf(block, "grpc-status"), "8");
            EXPECT_TRUE(QByteArray::fromPercentEncoding(QByteArray::fromStdString(FieldOf(block, "grpc-message")))
                            .startsWith(row.refused));
        } else {
            EXPECT_TRUE(block.empty());
        }
    }
    EXPECT_EQ(served.streams->OfServer().Bytes, 6000);
    // The refused stream's bytes went; a reset gives back what the others held.
    other.Feed(Raw(RstStream, 0, 1, Be32(8)));
    EXPECT_EQ(served.streams->OfServer().Bytes, 4000);
}

// A request not yet whole is refused once, past its first seconds, its bytes have come slower
// than its floor since its headers, or, however far ahead of that, in its last 10 s.
TEST(TCalls, ARequestWhoseBytesComeSlowerThanItsFloorIsRefused) {
    TServed served(Bounds());
    const std::string path = "/kv.dbx.TDbxSqlSVR/ExecuteEffectSql";
    TPeer peer(served);
    peer.Feed(ClientStart());
    const int64_t past = TStreamLimits::RequestFloor * (TStreamLimits::RequestWholeWithin.count() / 1000 + 1);
    const struct {
        const char* name;
        uint32_t stream;
        int64_t sent;
        const char* cause;
    } rows[] = {{"a byte at a time", 1, 1, "慢于每秒8 KB"},
                // Ahead of its average, but nothing in the last 10 s: a fast start buys no time.
                {"all its floor's bytes at once, then nothing", 3, past + 1024, "最近10秒内送来的字节少于80 KB"}};
    for (const auto& row : rows) {
        // In DATA frames of at most 16 KB, the frame size the server takes.
        const std::string bytes = Framed(std::string(size_t(row.sent), 'x'), 1 << 20).substr(0, 5 + size_t(row.sent));
        std::string frames = RequestFrame(row.stream, path);
        for (size_t at = 0; at < bytes.size(); at += 16 << 10)
            frames += Raw(Data, 0, row.stream, bytes.substr(at, 16 << 10));
        peer.Feed(frames);
    }
    // The loop is to look again when the slow one passes its first seconds, not later.
    EXPECT_LE(peer.Connection->NextTick(), TClock::now() + TStreamLimits::RequestWholeWithin);
    // Within its first seconds nothing is judged.
    peer.Connection->Tick(TClock::now() + TStreamLimits::RequestWholeWithin / 2);
    peer.Read();
    for (const auto& row : rows)
        EXPECT_TRUE(peer.LastBlock(int32_t(row.stream)).empty()) << row.name;
    peer.Connection->Tick(TClock::now() + TStreamLimits::RequestWholeWithin + 1s);
    peer.Read();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TFields block = peer.LastBlock(int32_t(row.stream));
        EXPECT_EQ(FieldOf(block, "grpc-status"), "8");
        EXPECT_TRUE(QByteArray::fromPercentEncoding(QByteArray::fromStdString(FieldOf(block, "grpc-message")))
                        .contains(row.cause))
            << FieldOf(block, "grpc-message");
    }
}

// The Administrator's room of an address whose connections have no user: a stream that takes it
// is served when its request shows it is his (the login of "Administrator"), refused with its
// cause when it is another's, and ended when it does not show within its bound; every stream the
// table counted is released (the table asserts so when it ends).
TEST(TCalls, AStreamInTheAdministratorsRoomIsServedOnlyWhenItShowsItIsHis) {
    TStreamLimits limits = Bounds();
    limits.AddressStreams = 3;
    limits.AdministratorStreams = 1;
    TServed served(limits);
    TPeer peer(served);
    peer.Feed(ClientStart());
    const std::string effect = "/kv.dbx.TDbxSqlSVR/ExecuteEffectSql", login = "/kv.dbx.TDbxSqlSVR/TryOpenSqlProxy";
    // Two requests not yet whole take what others may hold of the address.
    for (const uint32_t stream : {1u, 3u})
        peer.Feed(RequestFrame(stream, effect, false, Account()) + Raw(Data, 0, stream, Framed("x", 100)));
    EXPECT_EQ(served.streams->OfAddress(u"127.0.0.1"_qs).Streams, 2);
    const auto loginOf = [&](uint32_t stream, const char* user) {
        dbx::OpenSessionRequest request;
        request.set_username(user);
        request.set_password("x");
        return RequestFrame(stream, login, false, Account()) +
               Raw(Data, EndStream, stream, GrpcFramed(request.SerializeAsString()));
    };
    const auto status = [&](int32_t stream) { return FieldOf(peer.LastBlock(stream), "grpc-status"); };
    const auto message = [&](int32_t stream) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(FieldOf(peer.LastBlock(stream), "grpc-message"))));
    };
    // Another's login in his room is refused with the address's cause, and leaves the room.
    peer.Feed(loginOf(5, "clerk"));
    ASSERT_TRUE(peer.TickUntil([&] { return !status(5).empty(); }, 10s));
    EXPECT_EQ(status(5), "8");
    EXPECT_TRUE(message(5).startsWith(u"您的地址上尚未登录的连接同时打开的流已达其上限（2个）"_qs)) << message(5).toStdString();
    // His login takes the room and is served (the password is wrong: the answer says so).
    peer.Feed(loginOf(7, "Administrator"));
    ASSERT_TRUE(peer.TickUntil([&] { return !status(7).empty(); }, 10s));
    EXPECT_EQ(status(7), "0") << message(7).toStdString();
    // A request that takes the room and never shows whose it is ends at the room's bound.
    ASSERT_TRUE(Await([&] { return served.streams->OfAddress(u"127.0.0.1"_qs).Streams == 2; }, 10000))
        << "his login's stream is released once its work has ended";
    peer.Feed(RequestFrame(9, effect, false, Account()));
    EXPECT_TRUE(peer.LastBlock(9).empty());
    peer.Connection->Tick(TClock::now() + limits.KeptWhole + 1ms);
    peer.Read();
    EXPECT_EQ(status(9), "8");
    EXPECT_TRUE(message(9).contains(u"未在2秒内完整到达"_qs)) << message(9).toStdString();
    // Resets end the two that held the address's room; the one refused closed with its answer.
    peer.Feed(Raw(RstStream, 0, 1, Be32(8)) + Raw(RstStream, 0, 3, Be32(8)));
    EXPECT_EQ(served.streams->OfAddress(u"127.0.0.1"_qs).Streams, 0);
    EXPECT_EQ(served.streams->OfServer().Bytes, 0);
}

// A statement's call stays counted to its user until its answer has gone to the peer: answers
// the peer takes none of keep his calls held, and a stream's end lets its call go.
namespace {

// The session of a login of the Administrator, made on a connection of its own.
std::string AdministratorSession(TServed& served) {
    TPeer login(served);
    login.Feed(ClientStart());
    dbx::OpenSessionRequest request;
    request.set_username("Administrator");
    request.set_password(MD5Str(QString()).toStdString());
    login.Feed(RequestFrame(1, "/kv.dbx.TDbxSqlSVR/TryOpenSqlProxy", false, Account()) +
               Raw(Data, EndStream, 1, GrpcFramed(request.SerializeAsString())));
    EXPECT_TRUE(login.TickUntil([&] { return !FieldOf(login.LastBlock(1), "grpc-status").empty(); }, 10s));
    dbx::OpenSessionReply reply;
    const std::vector<TSeenFrame> data = login.Frames.Of(Data, 1);
    EXPECT_EQ(data.size(), 1u);
    EXPECT_TRUE(!data.empty() && reply.ParseFromString(data[0].Payload.substr(5)));
    EXPECT_FALSE(reply.sessioniidstr().empty()) << reply.cause();
    return reply.sessioniidstr();
}

// A call of Method of the session on the peer's stream 1 (its preface first): its status, once
// it came within 10 s.
std::string SessionCall(TPeer& peer, const char* method, const std::string& session) {
    dbx::SessionRequest request;
    request.set_sessioniidstr(session);
    peer.Feed(ClientStart() + RequestFrame(1, std::string("/kv.dbx.TDbxSqlSVR/") + method, false, Account()) +
              Raw(Data, EndStream, 1, GrpcFramed(request.SerializeAsString())));
    EXPECT_TRUE(peer.TickUntil([&] { return !FieldOf(peer.LastBlock(1), "grpc-status").empty(); }, 10s));
    return FieldOf(peer.LastBlock(1), "grpc-status");
}

// A connection that gives its answers no window, with Sql sent in the session as three calls of
// Method (streams 1, 3 and 5).
std::unique_ptr<TPeer> UnreadStatements(TServed& served, const std::string& session, const std::string& method,
                                        const std::string& text) {
    auto reader = std::make_unique<TPeer>(served);
    reader->Feed(ClientStart() + Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0));
    dbx::SqlRequest sql;
    sql.set_sessioniidstr(session);
    sql.set_sqlstr(text);
    for (const uint32_t stream : {1u, 3u, 5u})
        reader->Feed(RequestFrame(stream, "/kv.dbx.TDbxSqlSVR/" + method, false, Account()) +
                     Raw(Data, EndStream, stream, GrpcFramed(sql.SerializeAsString())));
    return reader;
}

// Rows of the book, 1 to Rows in NumValue: some 3 MB read, more than a turn writes ahead.
constexpr int Rows = 100000;

// The rows go into the book, before the services open it.
void AddRows(TServed& served) {
    OpenAccountBook(served.books.BookFile(u"账套"_qs))
        ->ExecuteSqliteScript(QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < %1) "
                                             "INSERT INTO DbValue(IID,FdName,NumValue) SELECT 'r' || i, 'row', i FROM c;")
                                  .arg(Rows));
}

// UnreadStatements of a query of the rows.
std::unique_ptr<TPeer> UnreadRows(TServed& served, const std::string& session) {
    return UnreadStatements(served, session, "ExecuteQuerySql",
                            "select NumValue, IID, FdName from DbValue where FdName='row' order by NumValue");
}

// Whether the three calls of UnreadStatements are admitted, none of them on the pool.
bool AllWaiting(TServed& served) {
    return served.server->Holdings.Calls() == 3 && served.pool->Running() == 0 && served.pool->Queued() == 0;
}

} // namespace

TEST(TCalls, ACallWhoseAnswerWasNotTakenStaysCountedToItsUser) {
    TStreamLimits limits = Bounds();
    limits.AnswerProgress = 60s; // no answer's clock ends them while the test looks
    TServed served(limits, 2);
    const std::string session = AdministratorSession(served);
    ASSERT_FALSE(session.empty());
    // Three statements, each answered by its handler, none of whose answers can go.
    const std::unique_ptr<TPeer> unread = UnreadStatements(served, session, "ExecuteOneValueSql", "select 1");
    TPeer& reader = *unread;
    TUserHoldings& holdings = served.server->Holdings;
    ASSERT_TRUE(reader.TickUntil([&] { return served.pool->Running() == 0 && served.pool->Queued() == 0; }, 10s));
    reader.RunPosted(100ms);
    EXPECT_EQ(holdings.Calls(), 3) << "each answered, none taken";
    reader.Feed(Raw(RstStream, 0, 3, Be32(8)));
    EXPECT_EQ(holdings.Calls(), 2);
}

// Rows of queries whose program takes none of them wait for it on no thread: each query makes a
// turn's worth of its rows and stops, keeping its cursor and its admission, and the pool's one
// thread is free for the user's next call; a query given up meanwhile lets go of what it held,
// and every row of the others arrives, in order, once the program reads.
TEST(TCalls, RowsThePeerDoesNotTakeWaitForItOnNoThread) {
    TStreamLimits limits = Bounds();
    limits.AnswerProgress = 60s; // no answer's clock ends them while the test looks
    TServed served(limits, 1);
    AddRows(served);
    const std::string session = AdministratorSession(served);
    ASSERT_FALSE(session.empty());
    const std::unique_ptr<TPeer> unread = UnreadRows(served, session);
    TPeer& reader = *unread;
    TUserHoldings& holdings = served.server->Holdings;
    const auto waiting = [&] { return AllWaiting(served); };
    ASSERT_TRUE(reader.TickUntil(waiting, 10s))
        << holdings.Calls() << " calls, " << served.pool->Running() << " running; the first's status "
        << FieldOf(reader.LastBlock(1), "grpc-status") << ": " << FieldOf(reader.LastBlock(1), "grpc-message");
    reader.TickUntil([] { return false; }, 300ms);
    EXPECT_TRUE(waiting()) << "they stay admitted and off the pool while their program reads nothing";
    // The user's next call takes the free thread.
    TPeer other(served);
    EXPECT_EQ(SessionCall(other, "Noop", session), "0");
    // A query given up while it waits lets go of its admission.
    reader.Feed(Raw(RstStream, 0, 5, Be32(8)));
    EXPECT_TRUE(reader.TickUntil([&] { return holdings.Calls() == 2; }, 10s)) << holdings.Calls();
    // The program reads: every row arrives.
    reader.Feed(Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 64 << 20) + Raw(WindowUpdate, 0, 0, Be32(1 << 30)));
    ASSERT_TRUE(reader.TickUntil([&] {
        return !FieldOf(reader.LastBlock(1), "grpc-status").empty() && !FieldOf(reader.LastBlock(3), "grpc-status").empty();
    }, 60s));
    for (const int32_t stream : {1, 3}) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(FieldOf(reader.LastBlock(stream), "grpc-status"), "0");
        std::string bytes;
        for (const TSeenFrame& data : reader.Frames.Of(Data, stream))
            bytes += data.Payload;
        int64_t next = 1;
        for (size_t at = 0; at + 5 <= bytes.size();) {
            const size_t length = size_t(Int32(bytes.data() + at + 1));
            dbx::RowBlock block;
            ASSERT_TRUE(block.ParseFromArray(bytes.data() + at + 5, int(length)));
            for (const dbx::Row& row : block.rows()) {
                ASSERT_EQ(row.values_size(), 3);
                const dbx::Value& value = row.values(0);
                ASSERT_EQ(value.has_int_() ? double(value.int_()) : value.float_(), double(next))
                    << "rows arrive once each, in order";
                ++next;
            }
            at += 5 + length;
        }
        EXPECT_EQ(next, Rows + 1);
    }
    EXPECT_TRUE(reader.TickUntil([&] { return holdings.Calls() == 0; }, 10s)) << holdings.Calls();
}

// A query whose program takes none of its rows is given up at the answer's bound: its status
// would go ahead of its rows, and since the window holds even that back, its stream is reset a
// second later.
TEST(TCalls, AGivenUpCallWhoseStatusTheWindowHoldsIsResetASecondLater) {
    TServed served(Bounds(), 1);
    AddRows(served);
    const std::string session = AdministratorSession(served);
    ASSERT_FALSE(session.empty());
    const std::unique_ptr<TPeer> unread = UnreadRows(served, session);
    TPeer& reader = *unread;
    ASSERT_TRUE(reader.TickUntil([&] { return !reader.Frames.Of(Headers, 1).empty(); }, 10s));
    const auto answered = TClock::now();
    ASSERT_TRUE(reader.TickUntil([&] { return !reader.Frames.Of(RstStream, 1).empty(); }, 10s));
    EXPECT_GE(TClock::now() - answered, 1400ms) << "the answer's bound, then a second";
    EXPECT_EQ(reader.Frames.Of(RstStream, 1).front().Code(), uint32_t(NGHTTP2_CANCEL));
    EXPECT_EQ(reader.Frames.Of(Headers, 1).size(), 1u) << "its status never went";
    EXPECT_TRUE(reader.Frames.Of(Data, 1).empty());
}

// An upload waits for its program's messages on no thread: between its head, each part and each
// answer to a part's progress, the pool's one thread is free while the upload stays admitted, and
// the file is stored whole once they all came.
TEST(TCalls, AnUploadWaitsForItsProgramsMessagesOnNoThread) {
    TServed served(Bounds(), 1);
    const std::string session = AdministratorSession(served);
    ASSERT_FALSE(session.empty());
    TPeer peer(served);
    peer.Feed(ClientStart());
    const auto send = [&](const dbx::UploadUp& up) { peer.Feed(Raw(Data, 0, 1, GrpcFramed(up.SerializeAsString()))); };
    // The upload's answers so far.
    const auto answers = [&] {
        std::string bytes;
        for (const TSeenFrame& data : peer.Frames.Of(Data, 1))
            bytes += data.Payload;
        std::vector<dbx::UploadDown> downs;
        for (size_t at = 0; at + 5 <= bytes.size();) {
            const size_t length = size_t(Int32(bytes.data() + at + 1));
            downs.emplace_back().ParseFromArray(bytes.data() + at + 5, int(length));
            at += 5 + length;
        }
        return downs;
    };
    TUserHoldings& holdings = served.server->Holdings;
    const auto waiting = [&] {
        return holdings.Calls() == 1 && served.pool->Running() == 0 && served.pool->Queued() == 0;
    };
    dbx::UploadUp up;
    up.mutable_head()->set_sessioniidstr(session);
    up.mutable_head()->set_filename("配件.jpg");
    up.mutable_head()->set_filesize(6);
    peer.Feed(RequestFrame(1, "/kv.dbx.TDbxSqlSVR/UploadAnnex", false, Account()));
    send(up);
    ASSERT_TRUE(peer.TickUntil(waiting, 10s)) << "it waits for its first part on no thread";
    EXPECT_TRUE(peer.Connection->Standing().Administrator)
        << "the connection's first session call makes it its user's";
    size_t answered = 0;
    for (const char* part : {"abc", "def"}) {
        SCOPED_TRACE(part);
        up.Clear();
        up.set_data(part);
        send(up);
        ASSERT_TRUE(peer.TickUntil([&] { return answers().size() > answered; }, 10s));
        answered = answers().size();
        EXPECT_FALSE(answers().back().progress().empty());
        ASSERT_TRUE(peer.TickUntil(waiting, 10s)) << "it waits for its program's answer on no thread";
        up.Clear();
        up.set_answer(true);
        send(up);
    }
    ASSERT_TRUE(peer.TickUntil([&] { return !FieldOf(peer.LastBlock(1), "grpc-status").empty(); }, 10s));
    EXPECT_EQ(FieldOf(peer.LastBlock(1), "grpc-status"), "0");
    ASSERT_EQ(answers().size(), 3u);
    EXPECT_EQ(answers().back().result(), 0);
    QFile stored(served.books.BookFile(u"账套"_qs) + u".annex/配件.jpg"_qs);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("abcdef"));
    EXPECT_TRUE(peer.TickUntil([&] { return holdings.Calls() == 0; }, 10s)) << holdings.Calls();
}

namespace {

// A login of User on the connection's stream 1, the connection's answers given no window when
// Unread.
void SendLogin(TPeer& peer, const char* user, const QString& password, bool unread) {
    peer.Feed(ClientStart() + (unread ? Setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0) : std::string()));
    dbx::OpenSessionRequest request;
    request.set_username(user);
    request.set_password(MD5Str(password).toStdString());
    peer.Feed(RequestFrame(1, "/kv.dbx.TDbxSqlSVR/TryOpenSqlProxy", false, Account()) +
              Raw(Data, EndStream, 1, GrpcFramed(request.SerializeAsString())));
}

} // namespace

// A login holds the Administrator's room only as far as it proves his: one that fails gives it up
// once its password was checked, though its peer never takes its answer; one whose password held
// ("administrator" in any case is his name) makes its connection his before its answer goes.
TEST(TCalls, ALoginsPlaceInTheAdministratorsRoomGoesWithItsOutcome) {
    TStreamLimits limits = Bounds();
    limits.AddressStreams = 3;
    limits.AdministratorStreams = 1;
    limits.AnswerProgress = 60s; // no answer's clock frees the room while the test looks
    TServed served(limits);
    // All of one address, opened while the server knows none of his addresses.
    TPeer filler(served), failed(served), his(served), lower(served);
    filler.Feed(ClientStart());
    for (const uint32_t stream : {1u, 3u})
        filler.Feed(RequestFrame(stream, "/kv.dbx.TDbxSqlSVR/ExecuteEffectSql", false, Account()) +
                    Raw(Data, 0, stream, Framed("x", 100)));
    const auto answered = [](TPeer& peer) { return !peer.Frames.Of(Headers, 1).empty(); };
    const auto status = [](TPeer& peer) { return FieldOf(peer.LastBlock(1), "grpc-status"); };

    SendLogin(failed, "Administrator", u"wrong"_qs, true);
    ASSERT_TRUE(failed.TickUntil([&] { return answered(failed); }, 10s));
    EXPECT_TRUE(failed.Frames.Of(Data, 1).empty()) << "its answer waits for a window";
    SendLogin(his, "Administrator", QString(), false);
    ASSERT_TRUE(his.TickUntil([&] { return !status(his).empty(); }, 10s));
    EXPECT_EQ(status(his), "0") << "the failed login gave up his room";

    SendLogin(lower, "administrator", QString(), true);
    ASSERT_TRUE(lower.TickUntil([&] { return answered(lower); }, 10s));
    EXPECT_NE(status(lower), "8") << "his name in another case is his";
    const TConnectionStanding standing = lower.Connection->Standing();
    EXPECT_TRUE(standing.HasUser && standing.Administrator) << "his before his answer is taken";
    EXPECT_TRUE(lower.Frames.Of(Data, 1).empty());
}

// A connection is its user's only while it carries a live session of his: once that session ends
// (here he logs out), its streams count to him no more, not to nobody's either, and end; the
// connection gives way first.
TEST(TCalls, AConnectionWhoseSessionEndedIsNoLongerItsUsers) {
    TStreamLimits limits = Bounds();
    limits.AnswerProgress = 60s;
    TServed served(limits, 2);
    const std::string session = AdministratorSession(served);
    ASSERT_FALSE(session.empty());
    const QString holder = TBookServer::TImpl::HolderOf(*served.server->BookOf(u"账套"_qs), AdministratorIID);
    const std::unique_ptr<TPeer> unread = UnreadStatements(served, session, "ExecuteOneValueSql", "select 1");
    TPeer& reader = *unread;
    ASSERT_TRUE(
        reader.TickUntil([&] { return served.pool->Running() == 0 && served.pool->Queued() == 0; }, 10s));
    EXPECT_EQ(served.streams->OfUser(holder).Streams, 3);

    TPeer out(served);
    EXPECT_EQ(SessionCall(out, "CloseSession", session), "0");
    EXPECT_EQ(served.streams->OfUser(holder).Streams, 0) << "from the moment his session ended";
    EXPECT_EQ(served.streams->NobodyStreams(), 0);
    EXPECT_TRUE(reader.Connection->Standing().Left);
    ASSERT_TRUE(reader.TickUntil([&] { return reader.Connection->Standing().Streams == 0; }, 10s));
    for (const int32_t stream : {1, 3, 5})
        EXPECT_EQ(reader.Frames.Of(RstStream, stream).size(), 1u) << stream;
    EXPECT_TRUE(Await([&] { return served.streams->OfServer().Streams == 0; }, 10000))
        << "the logout's own stream too, once its work let it go";
}

// Rests that wait for their peer when the server's pool stops go where their connection ends,
// with their steps of the stream watch: the watch lives on past the steps' bound. The three
// queries must all wait before the first step's bound cuts it: while one is cut first (on a busy
// machine), the set-up is made again, with the bound doubled.
TEST(TCalls, RestsWaitingWhenThePoolStopsGoWithTheirSteps) {
    TStreamLimits limits = Bounds();
    limits.AnswerProgress = 60s;
    for (int stallMs = 3000;; stallMs *= 2) {
        SCOPED_TRACE(stallMs);
        TServed served(limits, 1, stallMs);
        AddRows(served);
        const std::string session = AdministratorSession(served);
        ASSERT_FALSE(session.empty());
        std::unique_ptr<TPeer> reader = UnreadRows(served, session);
        // Cut: one of the three went once all were admitted.
        bool admitted = false;
        const auto cut = [&] {
            const int calls = served.server->Holdings.Calls();
            admitted = admitted || calls == 3;
            return admitted && calls < 3;
        };
        ASSERT_TRUE(reader->TickUntil([&] { return AllWaiting(served) || cut(); }, 60s))
            << served.server->Holdings.Calls() << " calls, " << served.pool->Running() << " running";
        if (!AllWaiting(served)) {
            ASSERT_LT(stallMs, 48000) << "a query was cut before the three waited";
            continue;
        }
        ASSERT_TRUE(served.pool->Stop(5s));
        reader.reset();
        EXPECT_EQ(served.server->Holdings.Calls(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs + 500));
        EXPECT_EQ(served.server->Holdings.Calls(), 0);
        return;
    }
}
