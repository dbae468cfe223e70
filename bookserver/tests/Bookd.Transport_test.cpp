// What a peer that never logs in can make the server's front and transport hold, tried with raw
// HTTP/2 as a hostile program sends it where gRPC's own client cannot: connections that open more
// streams than they may, before or after the server's settings, that send a header block beyond
// its bound or stall in one, no preface, or many streams that each announce a large request, send
// all of it but its last byte and then nothing, with no metadata at all; a flood of idle
// connections from one address; and a request larger than any the program sends.
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.Front.h"
#include "bookserver/Bookd.Replies.h"
#include "bookserver/Bookd.Server.h"

#include "BookdProcess.h"
#include "RawHttp2.h"
#include "TestCertificate.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

constexpr int64_t MB = 1 << 20;


// One connection of a peer that never logs in: it opens Streams streams on the method, sends
// on each the gRPC prefix of a message of MessageBytes and then all of the message but its last
// byte, as fast as the server's windows let it, and then nothing. It
// answers the server's settings and pings as any HTTP/2 peer does, so that nothing but a bound
// of the server's own ends what it holds; it opens its streams at once, or once it has taken the
// server's settings (Settled). Plain, or over TLS when given a context. It keeps the time of its
// last progress, by which the server counts its stall, and of its last stream's end.
class TStallingPeer {
public:
    using TClock = std::chrono::steady_clock;

    struct TForm {
        int Streams = 1;
        int64_t MessageBytes = 0;
        bool Settled = false;
        const char* From = "127.0.0.1"; // the loopback address it connects from
        int HeaderBlockBytes = 0;        // beyond its headers, a block of CONTINUATION frames of this many
        bool BlockStalls = false;        // the block's last frame does not end it
        bool Silent = false;             // it sends nothing at all, not even the preface
    };

    TStallingPeer(int Port, SSL_CTX* Tls, const TForm& Form,
                  const QByteArray& Path = "/kv.dbx.TDbxSqlSVR/ExecuteEffectSql")
        : FStreams(Form.Streams), FMessageBytes(Form.MessageBytes), FSettled(Form.Settled),
          FHeaderBlockBytes(Form.HeaderBlockBytes), FBlockStalls(Form.BlockStalls), FSilent(Form.Silent),
          FPath(Path) {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, Form.From, &from.sin_addr);
        ::bind(FFd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The connection and its handshake wait as long as a busy machine may make them (the server
        // takes an address's handshakes in turns with other addresses'): a peer that gave up at a
        // short wait of its own would be read as one the server refused.
        const timeval begin = {30, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &begin, sizeof begin);
        ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &begin, sizeof begin);
        if (::connect(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Closed = true;
            return;
        }
        if (Tls) {
            FSsl = SSL_new(Tls);
            SSL_set_fd(FSsl, FFd);
            static const unsigned char h2[] = {2, 'h', '2'};
            SSL_set_alpn_protos(FSsl, h2, sizeof h2);
            if (SSL_connect(FSsl) != 1) {
                Closed = true;
                return;
            }
        }
        const timeval tick = {0, 100 * 1000};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        FThread = std::thread([this] { Run(); });
    }
    ~TStallingPeer() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FSsl) SSL_free(FSsl);
        if (FFd >= 0) ::close(FFd);
    }

    int Streams() const { return FStreams; }
    std::atomic<int64_t> Sent{0};    // bytes of the messages sent
    std::atomic<int> Ended{0};       // streams the server reset, refused, answered or closed
    std::atomic<bool> Closed{false}; // the server closed the connection (or it was never made)
    // Its last bytes of a message sent, or the last window the server gave it: its stall's start.
    TClock::time_point LastProgress() const { return TClock::time_point(TClock::duration(FLastProgress.load())); }
    // When the last of its streams that ended did (the time of its making while none did).
    TClock::time_point LastEnd() const { return TClock::time_point(TClock::duration(FLastEnd.load())); }

private:
    struct TStream {
        int64_t Window = h2::DefaultWindow;
        int64_t Left = 0; // bytes still to send
        bool Ended = false;
    };

    bool Write(const QByteArray& bytes) {
        // A block left open takes no other frame after it: not even an answer.
        if (FQuiet) return true;
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (FStop) return false;
            const int n =
                FSsl ? SSL_write(FSsl, bytes.constData() + at, int(bytes.size() - at))
                     : int(::send(FFd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL));
            if (n > 0) {
                at += n;
                continue;
            }
            const bool again = FSsl ? SSL_get_error(FSsl, n) == SSL_ERROR_WANT_WRITE
                                    : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            if (!again) return false;
        }
        return true;
    }

    // What came from the server within the wait; false when the connection ended.
    bool Read(int waitMs) {
        if (!(FSsl && SSL_pending(FSsl) > 0)) {
            pollfd p = {FFd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) return true;
        }
        char buffer[65536];
        const int n =
            FSsl ? SSL_read(FSsl, buffer, sizeof buffer) : int(::recv(FFd, buffer, sizeof buffer, 0));
        if (n > 0) {
            FIn.append(buffer, n);
            return true;
        }
        if (FSsl) {
            const int error = SSL_get_error(FSsl, n);
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }

    // What a stream sends: the prefix and all of the message but a byte.
    int64_t Length() const { return 5 + FMessageBytes - 1; }

    void End(TStream& stream) {
        if (stream.Ended) return;
        stream.Ended = true;
        FLastEnd = TClock::now().time_since_epoch().count();
        ++Ended;
    }
    void Progressed() { FLastProgress = TClock::now().time_since_epoch().count(); }

    // The frames read so far: settings and pings answered, windows and ends taken.
    bool TakeFrames() {
        while (FIn.size() >= 9) {
            const auto* u = reinterpret_cast<const unsigned char*>(FIn.constData());
            const int length = u[0] << 16 | u[1] << 8 | u[2];
            if (FIn.size() < 9 + length) break;
            const uint8_t type = u[3], flags = u[4];
            const uint32_t id = h2::Int32(FIn.constData() + 5) & 0x7fffffff;
            const QByteArray payload = FIn.mid(9, length);
            FIn.remove(0, 9 + length);
            const auto stream = FStreamsById.find(id);
            switch (type) {
            case h2::Settings:
                if (flags & h2::Ack) break;
                FHasSettings = true;
                Progressed(); // its initial window counts anew from here
                // Its streams' windows follow the server's initial window from its
                // acknowledgement on, as RFC 9113 has them.
                for (qsizetype at = 0; at + 6 <= payload.size(); at += 6) {
                    const auto* e = reinterpret_cast<const unsigned char*>(payload.constData() + at);
                    if ((e[0] << 8 | e[1]) != 4) continue; // SETTINGS_INITIAL_WINDOW_SIZE
                    const int64_t window = h2::Int32(payload.constData() + at + 2) & 0x7fffffff;
                    for (auto& [i, s] : FStreamsById)
                        s.Window += window - FInitialWindow;
                    FInitialWindow = window;
                }
                if (!Write(h2::Frame(h2::Settings, h2::Ack, 0, {}))) return false;
                break;
            case h2::Ping:
                if (!(flags & h2::Ack) && !Write(h2::Frame(h2::Ping, h2::Ack, 0, payload))) return false;
                break;
            case h2::WindowUpdate:
                if (payload.size() < 4) break;
                Progressed();
                if (id == 0)
                    FConnectionWindow += h2::Int32(payload.constData()) & 0x7fffffff;
                else if (stream != FStreamsById.end())
                    stream->second.Window += h2::Int32(payload.constData()) & 0x7fffffff;
                break;
            case h2::RstStream:
                if (stream != FStreamsById.end()) End(stream->second);
                break;
            case h2::Headers:
                if ((flags & h2::EndStream) && stream != FStreamsById.end()) End(stream->second);
                break;
            case h2::GoAway: {
                const uint32_t last = payload.size() >= 4 ? h2::Int32(payload.constData()) & 0x7fffffff : 0;
                for (auto& [i, s] : FStreamsById)
                    if (i > last) End(s);
                break;
            }
            default:
                break;
            }
        }
        return true;
    }

    void Run() {
        if (FSilent) {
            while (!FStop && Read(20)) {
            }
            Closed = !FStop;
            return;
        }
        bool alive = Write("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2::Frame(h2::Settings, 0, 0, {}));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (alive && FSettled && !FHasSettings && !FStop && std::chrono::steady_clock::now() < deadline)
            alive = Read(20) && TakeFrames();
        const QByteArray headers = h2::RequestHeaders(FPath);
        QByteArray start;
        for (int i = 0; i < FStreams; ++i) {
            const uint32_t id = uint32_t(2 * i + 1);
            FStreamsById[id].Left = Length();
            FStreamsById[id].Window = FInitialWindow;
            if (FHeaderBlockBytes == 0) {
                start += h2::Frame(h2::Headers, h2::EndHeaders, id, headers);
                continue;
            }
            // The block goes on in frames of a harmless header each, as far as it says.
            start += h2::Frame(h2::Headers, 0, id, headers);
            QByteArray more;
            more.append(char(0));
            h2::HpackString(more, "x-more");
            h2::HpackString(more, QByteArray(1000, 'm'));
            for (int sent = int(headers.size()); sent < FHeaderBlockBytes; sent += int(more.size()))
                start += h2::Frame(h2::Continuation,
                                   sent + more.size() >= FHeaderBlockBytes && !FBlockStalls ? h2::EndHeaders : 0,
                                   id, more);
        }
        alive = alive && Write(start);
        FQuiet = FBlockStalls;
        // The gRPC prefix: not compressed, and the message's length.
        const uint32_t length = uint32_t(FMessageBytes);
        const QByteArray prefix =
            QByteArray(1, '\0') + char(length >> 24) + char(length >> 16) + char(length >> 8) + char(length);
        const QByteArray filler(h2::FrameBytes, 'q');
        while (alive && !FStop) {
            bool wrote = false;
            for (auto& [id, s] : FStreamsById) {
                if (s.Ended || s.Left == 0 || FConnectionWindow <= 0 || s.Window <= 0) continue;
                const bool first = s.Left == Length();
                const int64_t n = std::min({s.Left, int64_t(h2::FrameBytes), FConnectionWindow, s.Window});
                if (first && n < 5) continue;
                const QByteArray part = first ? prefix + filler.left(int(n) - 5) : filler.left(int(n));
                alive = Write(h2::Frame(h2::Data, 0, id, part));
                if (!alive) break;
                s.Left -= n;
                s.Window -= n;
                FConnectionWindow -= n;
                Sent += n;
                Progressed();
                wrote = true;
            }
            alive = alive && Read(wrote ? 0 : 20) && TakeFrames();
        }
        if (!FStop) {
            Closed = true;
            for (auto& [id, s] : FStreamsById)
                End(s);
        }
    }

    const int FStreams;
    const int64_t FMessageBytes;
    const bool FSettled;
    const int FHeaderBlockBytes;
    const bool FBlockStalls;
    const bool FSilent;
    bool FQuiet = false;
    const QByteArray FPath;
    bool FHasSettings = false;
    int FFd = -1;
    SSL* FSsl = nullptr;
    QByteArray FIn;
    std::map<uint32_t, TStream> FStreamsById;
    int64_t FConnectionWindow = h2::DefaultWindow;
    int64_t FInitialWindow = h2::DefaultWindow;
    std::atomic<bool> FStop{false};
    std::atomic<TClock::rep> FLastProgress{TClock::now().time_since_epoch().count()};
    std::atomic<TClock::rep> FLastEnd{TClock::now().time_since_epoch().count()};
    std::thread FThread;
};

struct TSslContext {
    SSL_CTX* Context = SSL_CTX_new(TLS_client_method());
    TSslContext() {
        SSL_CTX_set_verify(Context, SSL_VERIFY_NONE, nullptr);
        // OpenSSL writes to a socket the server may have closed: that is no end of the test.
        std::signal(SIGPIPE, SIG_IGN);
    }
    ~TSslContext() { SSL_CTX_free(Context); }
};

} // namespace

// A connection that has taken the server's settings and opens more streams than its bound, sending
// on each, is closed with all its streams, while the Administrator is served beside it; one that
// keeps to the bound keeps its streams.
TEST(TBookTransport, AConnectionBeyondItsBoundOfStreamsIsClosed) {
    THostedBooks books;
    const int bound = ConnectionStreams(TCallLimits::DefaultSessionCalls);
    TStallingPeer within(books.Port, nullptr, {.Streams = bound, .MessageBytes = 1 << 20, .Settled = true});
    TStallingPeer beyond(books.Port, nullptr,
                         {.Streams = bound + 1, .MessageBytes = 1 << 20, .Settled = true, .From = "127.0.0.2"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!beyond.Closed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(beyond.Closed);
    EXPECT_EQ(beyond.Ended, bound + 1);
    const TSession administrator(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(administrator);
    EXPECT_EQ(administrator.Effect(u"insert into LNewLog(UserName) values ('served')"_qs), S_OK);
    EXPECT_FALSE(within.Closed);
    EXPECT_EQ(within.Ended, 0);
}

// A request larger than any the program sends is refused at its message's prefix, before any
// of it is kept; its session and connection stay. One of the longest statement the server
// takes still gets its cause.
TEST(TBookTransport, ARequestBeyondTheLargestTheProgramSendsIsRefusedBeforeItIsParsed) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const struct {
        const char* name;
        qsizetype bytes;
        QString says;
    } rows[] = {
        {"just beyond the longest statement", SessionStatementBytes + 16, u"语句长于服务器允许的"_qs},
        {"of 24 MB", 24 * MB, u"服务器资源不足或数据过大"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString failed =
            CallFailure([&] { clerk.Effect(u"select '%1'"_qs.arg(QString(row.bytes, u'x'))); });
        EXPECT_TRUE(failed.contains(row.says)) << failed.toStdString();
        EXPECT_TRUE(clerk.Alive());
    }
}

// Peers that never log in and send no metadata: from eight addresses a connection each of two
// streams that stall one byte short of a 16 MB request (each within its connection's and its
// address's bounds, together beyond the server's), and from a ninth six connections of ten such
// streams each, beyond its bounds. The server refuses the streams beyond a bound at once and the
// rest once they have stalled for its bound, and gives back what they held; the server lives
// within what the bounds let it hold, and the Administrator logs in, posts and reads all the
// while, plain and over TLS.
TEST(TBookTransport, PeersThatStallBeforeALoginHoldABoundedShareAndEnd) {
    THostedBooks books;
    books.Stop();
    QTemporaryDir certs;
    const TTestCertificate cert(certs.path(), u"server"_qs);
    TSslContext tls;
    constexpr int Addresses = 8, StreamsEach = 2, FloodConnections = 6, FloodStreams = 10;
    constexpr int Streams = Addresses * StreamsEach + FloodConnections * FloodStreams;
    constexpr int64_t MessageBytes = 16 * MB;
    // The front's 137 MB of requests not yet whole (as gRPC holds them) and its buffers, beside
    // what the server held before.
    constexpr int64_t Bound = 256 * MB;
    // A stalled stream's last 10 s bring nothing: the floor ends it then, before the silence
    // bound (15 s).
    constexpr auto StallBound = 10s;
    for (const bool overTls : {false, true}) {
        SCOPED_TRACE(overTls ? "over TLS" : "plain");
        const QStringList options =
            overTls ? QStringList{u"--tls-cert"_qs, cert.CertFile, u"--tls-key"_qs, cert.KeyFile}
                    : QStringList{};
        TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0, options);
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        const pid_t pid = server.Server.Pid();
        const TUncTls clientTls = overTls ? TUncTls{true, cert.CertFile} : TUncTls{};
        // The Administrator logs in, posts a row and reads it back, and reads with a statement of Bytes.
        const auto serveAdministrator = [&](int bytes = 0) {
            const Ref<ISqlDataConn> conn =
                HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString(), clientTls);
            if (!conn) return false;
            const auto value = [&](const QString& sql) {
                Variant value;
                conn->ExecuteOneValueSql(sql, value);
                return value.ToInt();
            };
            const auto count = [&] { return value(u"select count(*) from LNewLog where UserName='served'"_qs); };
            const int before = count();
            return conn->ExecuteBatchSql(u"insert into LNewLog(UserName) values ('served');"_qs) == S_OK &&
                   count() == before + 1 &&
                   (bytes == 0 ||
                    value(u"select count(*) from LNewLog where UserName='%1'"_qs.arg(QString(bytes, u'v'))) == 0);
        };
        ASSERT_TRUE(serveAdministrator());
        const int64_t before = ProcessStatusBytes(pid, "VmRSS:");
        ASSERT_GT(before, 0);
        std::vector<std::unique_ptr<TStallingPeer>> peers;
        const auto start = TStallingPeer::TClock::now();
        std::vector<std::string> from;
        for (int i = 0; i < Addresses + 1; ++i)
            from.push_back("127.0.0." + std::to_string(2 + i));
        for (int i = 0; i < Addresses; ++i)
            peers.push_back(std::make_unique<TStallingPeer>(
                server.Port, overTls ? tls.Context : nullptr,
                TStallingPeer::TForm{.Streams = StreamsEach, .MessageBytes = MessageBytes, .From = from[i].c_str()}));
        for (int i = 0; i < FloodConnections; ++i)
            peers.push_back(std::make_unique<TStallingPeer>(
                server.Port, overTls ? tls.Context : nullptr,
                TStallingPeer::TForm{
                    .Streams = FloodStreams, .MessageBytes = MessageBytes, .From = from[Addresses].c_str()}));
        const auto ended = [&] {
            int n = 0;
            for (const auto& peer : peers)
                n += peer->Ended;
            return n;
        };
        // A stalled peer ends within the stall bound and a few seconds more from its own last
        // progress, however slowly a busy machine let it send: the wait goes on while one that
        // has not ended progressed within that, up to a generous end.
        constexpr auto Late = 10s;
        const auto waiting = [&] {
            const auto now = TStallingPeer::TClock::now();
            if (now > start + 5min) return false;
            for (const auto& peer : peers)
                if (peer->Ended < peer->Streams() && now < peer->LastProgress() + StallBound + Late) return true;
            return false;
        };
        int64_t peak = before;
        int refused = 0;
        // Under a sanitizer the peers' ends and the Administrator are checked, not the server's size.
        while (ended() < Streams && waiting() && (Sanitized || peak - before <= Bound)) {
            const int64_t now = ProcessStatusBytes(pid, "VmRSS:");
            ASSERT_GT(now, 0) << "the server ended: " << server.Server.Output().toStdString();
            peak = std::max(peak, now);
            refused += !CallFailure([&] { refused += !serveAdministrator(); }).isEmpty();
            std::this_thread::sleep_for(200ms);
        }
        if (!Sanitized) {
            EXPECT_LE(peak - before, Bound) << peak / MB << " MB over " << before / MB << " MB";
        }
        const auto unbegun = std::count_if(peers.begin(), peers.end(), [](const auto& p) { return p->Closed && p->Ended == 0; });
        EXPECT_EQ(ended(), Streams) << unbegun << " of the peers' connections ended before their streams began";
        // Each ended within the stall bound of its own last progress (those beyond a bound at
        // once), and some of them were within every bound: only their stall ended them (the
        // server counts the stall from the window it gave, which reached the peer a moment later).
        std::chrono::milliseconds latest{0};
        for (const auto& peer : peers) {
            const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(peer->LastEnd() - peer->LastProgress());
            EXPECT_LE(stalled, StallBound + Late) << stalled.count() << " ms from its last progress to its end";
            latest = std::max(latest, stalled);
        }
        EXPECT_GE(latest, StallBound - 1s) << "the longest from a peer's last progress to its end: " << latest.count() << " ms";
        EXPECT_EQ(refused, 0);
        peers.clear();
        // What they held is given back: the Administrator's own large statement is no more than
        // the front lets one connection hold.
        EXPECT_TRUE(serveAdministrator(12 * 1000 * 1000));
    }
}

// What the server refuses of a peer before its login, each from a peer of its own at once, while
// the Administrator logs in and posts: a stream beyond a bound is refused alone (its connection
// goes on), a connection without its preface ends.
TEST(TBookTransport, TheServerRefusesWhatPassesItsBounds) {
    THostedBooks books;
    books.Stop();
    // A server of its own, whose log tells which bound refused each peer's streams.
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    constexpr int64_t Beyond = SessionStatementBytes + (64 << 10) + 1;
    const struct {
        const char* name;
        TStallingPeer::TForm form;
        bool closes;
        const char* cause; // in the server's log; null: none
    } rows[] = {
        {"a message beyond the largest a request may have: its streams are refused at its prefix",
         {.Streams = 2, .MessageBytes = Beyond, .Settled = true}, false, nullptr},
        {"more requests than a connection's streams before the settings: the one beyond is refused, the "
         "others once they stall (nothing came in their last 10 s)",
         {.Streams = ConnectionStreams(TCallLimits::DefaultSessionCalls) + 1, .MessageBytes = 1 << 20}, false,
         "最近10秒内送来的字节少于"},
        {"a header block beyond its bound: its stream is refused",
         {.Streams = 1, .MessageBytes = 100, .HeaderBlockBytes = 40 << 10}, false, nullptr},
        {"a header block that stalls: its stream is refused", {.Streams = 1, .HeaderBlockBytes = 1 << 10, .BlockStalls = true},
         false, "未完整到达"},
        {"no preface", {.Streams = 0, .Silent = true}, true, "preface did not come in time"},
    };
    std::vector<std::unique_ptr<TStallingPeer>> peers;
    for (const auto& row : rows)
        peers.push_back(std::make_unique<TStallingPeer>(server.Port, nullptr, row.form));
    const auto settled = [&] {
        for (size_t i = 0; i < peers.size(); ++i)
            if (rows[i].closes ? !peers[i]->Closed : peers[i]->Ended < rows[i].form.Streams) return false;
        return true;
    };
    // The preface's and a stall's bounds, 10 and 15 s, and room for a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(peers[i]->Closed.load(), rows[i].closes);
        EXPECT_EQ(peers[i]->Ended.load(), rows[i].form.Streams);
        if (rows[i].cause) {
            EXPECT_TRUE(server.Server.WaitForOutput(rows[i].cause, 10000)) << server.Server.Output().toStdString();
        }
    }
    const TSession administrator(server.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(administrator);
    EXPECT_EQ(administrator.Effect(u"insert into LNewLog(UserName) values ('served')"_qs), S_OK);
}

// A peer that sends its end (FIN) while its request is not yet whole can never make it whole:
// its stream is reset at once and the connection closes, long before the 15 s its answers may
// take to go.
TEST(TBookTransport, AConnectionWhosePeerSentItsEndLetsGoOfTheRequestsItStrands) {
    THostedBooks books;
    books.Stop();
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto closeFd = qScopeGuard([&] { ::close(fd); });
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(server.Port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // A message of 100 bytes, 10 of them sent.
    const QByteArray hello =
        "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2::Frame(h2::Settings, 0, 0, {}) +
        h2::Frame(h2::Headers, h2::EndHeaders, 1, h2::RequestHeaders("/kv.dbx.TDbxSqlSVR/ExecuteEffectSql")) +
        h2::Frame(h2::Data, 0, 1, QByteArray("\0\0\0\0\x64", 5) + QByteArray(10, 'x'));
    ASSERT_EQ(::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL), hello.size());
    std::this_thread::sleep_for(300ms);
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
    QByteArray in;
    bool closed = false;
    while (!closed && clock.elapsed() < 20000) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        if (n > 0)
            in.append(bytes, n);
        else
            closed = true;
    }
    ASSERT_TRUE(closed);
    EXPECT_LT(clock.elapsed(), 5000);
    bool reset = false;
    for (qsizetype at = 0; at + 9 <= in.size();) {
        const auto* u = reinterpret_cast<const unsigned char*>(in.constData() + at);
        const int length = u[0] << 16 | u[1] << 8 | u[2];
        reset = reset || (u[3] == h2::RstStream && (h2::Int32(in.constData() + at + 5) & 0x7fffffff) == 1);
        at += 9 + length;
    }
    EXPECT_TRUE(reset);
}

// Requests not yet whole beyond each bound of bytes alone, one after another: a connection's (two
// of the largest messages), an address's (four) and the server's (six). The stream that passes
// one is refused with its cause, seconds before the stall bound would end it; every stream within
// the others holds.
TEST(TBookTransport, EachBoundOfRequestsNotYetWholeRefusesWhatPassesIt) {
    THostedBooks books;
    books.Stop();
    constexpr int64_t Message = 16 * MB;
    const struct {
        const char* name;
        int addresses, connectionsEach, streamsEach;
        const char* cause; // in the server's log
    } rows[] = {
        {"a connection's: three messages", 1, 1, 3, "本连接上尚未完整到达的请求已达其上限"},
        {"an address's: three connections of two", 1, 3, 2,
         "您的地址上尚未登录的连接尚未完整到达的请求已达其上限"},
        {"the server's: four addresses of two", 4, 1, 2, "服务器上尚未完整到达的请求已达其上限"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A server of its own: nothing another row held is counted.
        TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        std::vector<std::unique_ptr<TStallingPeer>> peers;
        for (int a = 0; a < row.addresses; ++a) {
            const std::string from = "127.0.0." + std::to_string(2 + a);
            for (int c = 0; c < row.connectionsEach; ++c)
                peers.push_back(std::make_unique<TStallingPeer>(
                    server.Port, nullptr,
                    TStallingPeer::TForm{.Streams = row.streamsEach, .MessageBytes = Message, .From = from.c_str()}));
        }
        // The bound, not the stall, refuses it: its cause comes before any stall's, however long a
        // busy machine takes to send the messages (a stall comes only once they are sent).
        const QByteArray stall = "stalled with";
        const auto told = [&] {
            const QByteArray out = server.Server.Output();
            return out.contains(row.cause) || out.contains(stall);
        };
        EXPECT_TRUE(Await(told, 300000));
        const auto refused = [&] {
            int n = 0;
            for (const auto& p : peers)
                n += p->Ended;
            return n;
        };
        EXPECT_TRUE(Await([&] { return refused() > 0; }, 60000));
        const int ends = refused();
        const QByteArray out = server.Server.Output();
        const qsizetype cause = out.indexOf(row.cause), stalled = out.indexOf(stall);
        EXPECT_GE(cause, 0) << out.right(2000).toStdString();
        EXPECT_TRUE(stalled < 0 || cause < stalled) << out.right(2000).toStdString();
        // The bound spares the streams within it, and ends no connection. (Two streams whose
        // bytes cross the bound at once on two loops may both be refused.)
        EXPECT_LT(ends, row.addresses * row.connectionsEach * row.streamsEach) << out.right(2000).toStdString();
        for (const auto& p : peers)
            EXPECT_FALSE(p->Closed);
        const TSession administrator(server.Port, u"Administrator"_qs, QString());
        ASSERT_TRUE(administrator);
        EXPECT_EQ(administrator.Effect(u"insert into LNewLog(UserName) values ('served')"_qs), S_OK);
    }
}

// Connections that send no more than their preface and settings, from one address, beyond its
// bound of connections: those beyond it are closed at once, and the Administrator logs in from
// another; once they go, the address connects again.
TEST(TBookTransport, AFloodOfIdleConnectionsFromOneAddressLeavesTheOthersTheirs) {
    THostedBooks books;
    const TFrontLimits limits =
        TFrontLimits::Of(ProcessDescriptors(), books.Server->Holdings().Limits().ServerCalls * TCallLimits::DescriptorsPerCall);
    constexpr int Beyond = 8;
    std::vector<int> flood;
    const auto connect = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(books.Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const QByteArray hello = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2::Frame(h2::Settings, 0, 0, {});
        ::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
        return fd;
    };
    // Closed: the server's end came (after what it sent, its settings).
    const auto closed = [](int fd) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    };
    for (int i = 0; i < limits.AddressConnections + Beyond; ++i)
        flood.push_back(connect());
    const auto countClosed = [&] { return int(std::count_if(flood.begin(), flood.end(), closed)); };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int ended = 0;
    while ((ended = countClosed()) < Beyond && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ended, Beyond);
    const TSession administrator(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(administrator);
    EXPECT_EQ(administrator.Effect(u"insert into LNewLog(UserName) values ('served')"_qs), S_OK);
    // The flood held no more than its bound, and lets go of it when it goes.
    EXPECT_EQ(countClosed(), Beyond);
    for (const int fd : flood)
        ::close(fd);
    bool kept = false;
    for (const auto end = std::chrono::steady_clock::now() + 20s; !kept && std::chrono::steady_clock::now() < end;) {
        const int fd = connect();
        std::this_thread::sleep_for(300ms);
        kept = !closed(fd);
        ::close(fd);
    }
    EXPECT_TRUE(kept);
}

// The front listens on the forms of an address that the options take, IPv4 and IPv6, and a
// program reaches the book through each; "::" alone takes IPv4 peers too.
TEST(TBookTransport, TheFrontListensOnEachFormOfItsAddress) {
    THostedBooks books;
    const struct {
        const char* listen;
        std::vector<QString> reachedAt;
    } rows[] = {
        {"127.0.0.1", {u"127.0.0.1"_qs}},
        {"::1", {u"[::1]"_qs}},
        {"[::1]", {u"[::1]"_qs}},
        {"::", {u"[::1]"_qs, u"127.0.0.1"_qs}},
        {"localhost", {u"127.0.0.1"_qs}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.listen);
        books.Stop();
        books.Port = 0;
        TBookServerOptions options;
        options.Address = QString::fromLatin1(row.listen);
        books.Start(options);
        for (const QString& host : row.reachedAt) {
            SCOPED_TRACE(host.toStdString());
            QString id;
            const TDbxConnectionPtr conn =
                TCLDConnBuilder{KvProgConst().Program_Name, host, QString::number(books.Port)}.ConnectSession(
                    u"账套"_qs, u"Administrator"_qs, id, MD5Str(QString()), {}, nullptr, MD5StrOldForm(QString()));
            ASSERT_TRUE(conn);
            int affected = 0;
            EXPECT_EQ(TDbxSqlSVRProxy(conn).ExecuteEffectSql(id, u"insert into LNewLog(UserName) values ('served')"_qs,
                                                           affected),
                      S_OK);
        }
    }
}

// Plain connections an address opens at once beyond what it may hold are closed before their
// preface, beyond a rate a second (a transport of gRPC's each); those of an address from which a
// login was made are all taken (a connection beyond its address's bound then makes an idle one of
// its own give way, after the server's settings).
TEST(TBookTransport, PlainConnectionsOfAnAddressBeyondItsRateAreClosedAtOnce) {
    THostedBooks books;
    books.Stop();
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const TFrontLimits limits = TFrontLimits::Of(-1, 0);
    // Opens Count connections from the address as fast as it can, each with its preface; those
    // the server closed before it sent a byte.
    const auto closedAtOnce = [&](const char* from, int count) {
        std::vector<int> fds;
        const QByteArray hello = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2::Frame(h2::Settings, 0, 0, {});
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at = {};
            at.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &at.sin_addr);
            ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(server.Port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            (void)!::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
            fds.push_back(fd);
        }
        int closed = 0;
        for (const int fd : fds) {
            pollfd p = {fd, POLLIN, 0};
            char first = 0;
            if (::poll(&p, 1, 5000) == 1 && ::recv(fd, &first, 1, 0) <= 0) ++closed;
            ::close(fd);
        }
        return closed;
    };
    const int beyond = 64;
    QElapsedTimer clock;
    clock.start();
    const int closed = closedAtOnce("127.0.0.3", int(limits.ConnectionBurst) + beyond);
    // The rate gives back a few while they are opened.
    EXPECT_GE(closed, beyond - 1 - int(limits.ConnectionRate * double(clock.elapsed() + 999) / 1000));
    EXPECT_LE(closed, beyond);
    EXPECT_TRUE(server.Server.WaitForOutput("began connections beyond", 5000));
    // His login makes his address known; his connection carries his session.
    const TSession administrator(server.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(administrator);
    ASSERT_TRUE(administrator.Alive());
    EXPECT_EQ(closedAtOnce("127.0.0.1", int(limits.ConnectionBurst) + beyond), 0);
    EXPECT_TRUE(administrator.Alive());
}
