// What a hostile peer sends a zezer-bookd run as a process of its own (every signal at its
// default), as raw HTTP/2 and TLS bytes, most of it needing no login: TLS handshakes it leaves
// at once, a compressed message that would inflate to a gigabyte, streams opened and reset at
// once, connections reset with their streams, answers it never takes, connections that hold the
// server's count, floods of frames that carry no request (one-byte DATA frames of requests among
// them), requests of headers alone, streams answered without a call; and what a user who holds
// nothing but "查阅" sends on connections of his session: idle connections, requests a byte at a
// time or fast and then a byte at a time, answers he never takes; and holders at their share of a
// room (the bytes of requests not yet whole, the users' streams, the connections) while a clerk
// who holds nothing is served. During each
// the server lives within its bounds of memory and threads, and the Administrator logs in, posts
// and reads within a bound measured in turns with his rounds on a server at rest beside it; and a
// program's own connection that opens and closes many list reads is never refused.
#include "bookserver/Bookd.Front.h"
#include "bookserver/Bookd.Replies.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.StreamTable.h"
#include "bookserver/Bookd.UserHoldings.h"

#include "BatchRows.h"
#include "BookdProcess.h"
#include "Http2Peer.h"
#include "RawHttp2.h"
#include "TestCertificate.h"
#include "TestServer.h"

#include "accountbook/velm.DbxWire.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

// Streams of no session from one address: eight programs logging in at once, each with a call of
// its login beside another.
constexpr int ShopStreams = 32;

constexpr int64_t MB = 1 << 20;

// This test program may open as many sockets as its hard limit lets it: the floods take many.
void RaiseOwnDescriptors() {
    rlimit limit = {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The open files of a process; 0 when it is gone.
int OpenFilesOf(pid_t pid) {
    // Each entry, its sockets' and pipes' links (which point at no file) included.
    std::error_code error;
    int n = 0;
    for (std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end; !error && fd != end;
         fd.increment(error))
        ++n;
    return n;
}

// The threads of a process; 0 when it is gone.
int ThreadsOf(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return 0;
}

struct TSslClient {
    SSL_CTX* Context = SSL_CTX_new(TLS_client_method());
    TSslClient() {
        SSL_CTX_set_verify(Context, SSL_VERIFY_NONE, nullptr);
        static const unsigned char h2[] = {2, 'h', '2'};
        SSL_CTX_set_alpn_protos(Context, h2, sizeof h2);
        // This test process's own writes to a connection the server ended are no end of it.
        std::signal(SIGPIPE, SIG_IGN);
    }
    ~TSslClient() { SSL_CTX_free(Context); }
};

// One raw connection of a hostile peer from a loopback address, plain or over TLS.
class TRaw {
public:
    // A read or write waits Wait at most (a handshake's each).
    TRaw(int port, const char* from, SSL_CTX* tls = nullptr, std::chrono::milliseconds wait = 200ms) {
        Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &at.sin_addr);
        ::bind(Fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval tick = {time_t(wait.count() / 1000), suseconds_t(wait.count() % 1000 * 1000)};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
        if (::connect(Fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            Ended = true;
            return;
        }
        if (tls) {
            Ssl = SSL_new(tls);
            SSL_set_fd(Ssl, Fd);
            Ended = SSL_connect(Ssl) != 1;
        }
    }
    ~TRaw() {
        if (Ssl) SSL_free(Ssl);
        if (Fd >= 0) ::close(Fd);
    }
    TRaw(const TRaw&) = delete;
    TRaw& operator=(const TRaw&) = delete;

    // The preface and empty settings, or settings of an initial window of Window.
    bool Hello(std::optional<uint32_t> window = {}) {
        QByteArray settings;
        if (window)
            settings = QByteArray("\0\x04", 2) + char(*window >> 24) + char(*window >> 16) + char(*window >> 8) +
                       char(*window);
        return Send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n" + h2::Frame(h2::Settings, 0, 0, settings));
    }

    // All of the bytes, within a few seconds; false once the connection ended.
    bool Send(const QByteArray& bytes) {
        qsizetype at = 0;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (at < bytes.size() && !Ended) {
            const int n = Ssl ? SSL_write(Ssl, bytes.constData() + at, int(bytes.size() - at))
                              : int(::send(Fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL));
            if (n > 0) {
                at += n;
                continue;
            }
            const bool again = Ssl ? SSL_get_error(Ssl, n) == SSL_ERROR_WANT_WRITE
                                   : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            if (!again || std::chrono::steady_clock::now() > until) Ended = true;
        }
        return !Ended;
    }

    // What came within the wait, answering the server's settings and pings when Answer;
    // false once the connection ended.
    bool Read(int waitMs, bool answer = true) {
        if (Ended) return false;
        if (!(Ssl && SSL_pending(Ssl) > 0)) {
            pollfd p = {Fd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) return true;
        }
        char buffer[65536];
        const int n = Ssl ? SSL_read(Ssl, buffer, sizeof buffer) : int(::recv(Fd, buffer, sizeof buffer, 0));
        if (n > 0) {
            In.append(buffer, n);
            while (In.size() >= 9) {
                const auto* u = reinterpret_cast<const unsigned char*>(In.constData());
                const int length = u[0] << 16 | u[1] << 8 | u[2];
                if (In.size() < 9 + length) break;
                Frames.push_back({u[3], u[4], h2::Int32(In.constData() + 5) & 0x7fffffff, In.mid(9, length)});
                const auto& f = Frames.back();
                if (answer && f.Type == h2::Settings && !(f.Flags & h2::Ack))
                    Send(h2::Frame(h2::Settings, h2::Ack, 0, {}));
                if (answer && f.Type == h2::Ping && !(f.Flags & h2::Ack))
                    Send(h2::Frame(h2::Ping, h2::Ack, 0, f.Payload));
                if (f.Type == h2::GoAway) GoneAway = true;
                In.remove(0, 9 + length);
            }
            return true;
        }
        if (Ssl ? SSL_get_error(Ssl, n) == SSL_ERROR_WANT_READ : (n < 0 && (errno == EAGAIN || errno == EINTR)))
            return true;
        Ended = true;
        return false;
    }

    // A message's bytes on a stream as the server's windows let them go (its updates read as
    // they come), within a few seconds; whether all went.
    bool SendData(uint32_t stream, const QByteArray& bytes) {
        qsizetype at = 0;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (at < bytes.size() && !Ended && std::chrono::steady_clock::now() < until) {
            for (; FTaken < Frames.size(); ++FTaken) {
                const TFrame& f = Frames[FTaken];
                if (f.Type == h2::WindowUpdate && f.Payload.size() >= 4)
                    (f.Stream == 0 ? FWindow : FStreamWindow) += h2::Int32(f.Payload.constData()) & 0x7fffffff;
                if (f.Type == h2::Settings && !(f.Flags & h2::Ack))
                    for (qsizetype i = 0; i + 6 <= f.Payload.size(); i += 6)
                        if (f.Payload[i] == 0 && f.Payload[i + 1] == 4)
                            FStreamWindow += int64_t(h2::Int32(f.Payload.constData() + i + 2)) - h2::DefaultWindow;
            }
            const int64_t n = std::min({int64_t(bytes.size() - at), int64_t(h2::FrameBytes), FWindow, FStreamWindow});
            if (n <= 0) {
                Read(20);
                continue;
            }
            if (!Send(h2::Frame(h2::Data, 0, stream, bytes.mid(at, n)))) break;
            at += n;
            FWindow -= n;
            FStreamWindow -= n;
            Read(0);
        }
        return at == bytes.size();
    }

    struct TFrame {
        uint8_t Type, Flags;
        uint32_t Stream;
        QByteArray Payload;
    };
    int Fd = -1;
    SSL* Ssl = nullptr;
    bool Ended = false;
    bool GoneAway = false;
    QByteArray In;
    std::vector<TFrame> Frames;

private:
    size_t FTaken = 0; // frames whose windows were taken
    int64_t FWindow = h2::DefaultWindow, FStreamWindow = h2::DefaultWindow;
};

// A header block of a call of the book's service on Method, its metadata as literals: the
// transport account the program shows (when Account), the book, and Extra.
QByteArray CallHeaders(const char* method, bool account = false,
                       const std::vector<std::pair<QByteArray, QByteArray>>& extra = {}) {
    QByteArray block = h2::RequestHeaders(QByteArray("/kv.dbx.TDbxSqlSVR/") + method);
    const auto literal = [&](const QByteArray& name, const QByteArray& value) {
        block.append(char(0));
        h2::HpackString(block, name);
        h2::HpackString(block, value);
    };
    const auto bin = [](const QString& text) { return text.toUtf8().toBase64(QByteArray::OmitTrailingEquals); };
    if (account) {
        literal(DbxUserKey, bin(DbxBookTransportUser()));
        literal(DbxPasswordKey, bin(DbxBookTransportPassword()));
        literal(DbxDbKey, bin(u"账套"_qs));
    }
    for (const auto& [name, value] : extra)
        literal(name, value);
    return block;
}

// A request message of the session's statement (SqlRequest: SessionIIDStr 1, SqlStr 2), the
// end of its stream.
QByteArray SqlMessage(uint32_t stream, const QString& session, const QByteArray& sql) {
    QByteArray request;
    for (const auto& [tag, text] : {std::pair<char, QByteArray>{'\x0a', session.toUtf8()}, {'\x12', sql}}) {
        request.append(tag);
        for (uint32_t n = uint32_t(text.size()); ; n >>= 7) {
            request.append(char(n < 128 ? n : (n & 0x7f) | 0x80));
            if (n < 128) break;
        }
        request.append(text);
    }
    const uint32_t length = uint32_t(request.size());
    return h2::Frame(h2::Data, h2::EndStream, stream,
                     QByteArray(1, '\0') + char(length >> 24) + char(length >> 16) + char(length >> 8) + char(length) +
                         request);
}

// An empty request message (its prefix alone), the end of its stream.
QByteArray EmptyMessage(uint32_t stream) {
    return h2::Frame(h2::Data, h2::EndStream, stream, QByteArray(5, '\0'));
}

// zezer-bookd under the limits prlimit sets (its open files, its address space), started as
// TBookdProcess starts it.
struct TLimitedBookd {
    TChildProgram Server;
    int Port = 0;
    TLimitedBookd(const QStringList& limits, const QString& folder, const QStringList& options) {
        static const QByteArray Serving = "zezer-bookd: serving ";
        if (!Server.Start(u"/usr/bin/prlimit"_qs, limits + QStringList{QStringLiteral(ZEZER_BOOKD), folder, u"0"_qs} + options) ||
            !Server.WaitForOutput(Serving, 20000))
            return;
        const QByteArray out = Server.Output();
        const qsizetype at = out.indexOf(Serving);
        Port = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at)).trimmed().section(u':', -1).toInt();
    }
};

// zezer-bookd over a folder in an attack's form: at 1,024 open files (Small), within an address
// space of AddressSpace bytes (when not 0), or as TBookdProcess starts it. A sanitizer's build
// reserves terabytes of address space for its shadow memory: it runs without that bound.
struct TFormedBookd {
    std::unique_ptr<TBookdProcess> Normal;
    std::unique_ptr<TLimitedBookd> Limited;
    TFormedBookd(bool small, int64_t addressSpace, const QString& folder, const QStringList& options) {
        QStringList limits;
        if (small) limits << u"--nofile=1024:1024"_qs;
        if (addressSpace && !Sanitized) limits << u"--as=%1"_qs.arg(addressSpace);
        if (!limits.isEmpty())
            Limited = std::make_unique<TLimitedBookd>(limits, folder, options);
        else
            Normal = std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), folder, 0, options);
    }
    TChildProgram& Server() { return Limited ? Limited->Server : Normal->Server; }
    int Port() const { return Limited ? Limited->Port : Normal->Port; }
};

// While an attack runs, the port of the server at rest beside the attacked one, of the same form:
// an attack may time its own work on both in turns.
std::atomic<int> AtRestPort{0};

// A user of the books who holds nothing but "查阅" of the accounts item, and his password.
const QString Viewer = u"viewer"_qs;
const QString ViewerPassword = u"pw"_qs;

// The bound of the Administrator's round during an attack, from his round on a server of the
// same form at rest, timed beside it in the same moments (the larger of the two next to it):
// twenty times that, at least two seconds and at most eight, so that a busy machine, which
// slows both alike, stretches it only so far, and a round slowed ten-fold by the attack fails
// however busy the machine is.
qint64 RoundBound(qint64 atRest) {
    return std::clamp<qint64>(20 * atRest, 2000, 8000);
}

// Users of the books of their own (each counts as himself), who hold nothing of the accounts
// item; their password is "pw".
constexpr int OwnUsers = 25;
QString OwnUser(int i) {
    return u"user%1"_qs.arg(i);
}

// An attack: what it sends (until Stop, or until it has sent all it means to), and the server it
// is sent to.
struct TAttack {
    const char* Name;
    std::function<void(int port, SSL_CTX* tls, const std::atomic<bool>& stop)> Run;
    bool Tls = false;
    bool SmallServer = false;    // at 1,024 open files
    int64_t MemoryBound = 256 * MB;
    int ThreadBound = 96;        // threads beyond those before it
    const char* Cause = nullptr; // in the server's log, when the server ends its connections
    int FileBound = 0;           // open files beyond those before it; 0: not checked
    bool SlowKey = false;        // the server's TLS key is RSA of 4,096 bits: each handshake takes it milliseconds
    int64_t AddressSpace = 0;    // the server's address space (RLIMIT_AS) in bytes; 0: unbounded
    QStringList Options = {};    // the server's options after its port
    // In place of MemoryBound, when given: the bound measured on the attacked server after its
    // warm rounds, before the attack.
    std::function<int64_t(int port, pid_t pid)> MeasuredMemoryBound = {};
};

// The attackers' addresses, by number: 127.0.0.2 on.
std::string From(int i) {
    return "127.0.0." + std::to_string(2 + i);
}

// Runs Peer of each address's number (From) on a thread of its own, until all have ended.
void OnEachAddress(int addresses, const std::function<void(int)>& peer) {
    std::vector<std::thread> peers;
    for (int i = 0; i < addresses; ++i)
        peers.emplace_back([&, i] { peer(i); });
    for (auto& p : peers)
        p.join();
}

// Runs each attack against a zezer-bookd of its own while the Administrator logs in, posts a row
// and reads it back, every few hundred milliseconds and once after it, each round in turns with
// his round on a server of the same form at rest, over a copy of the books.
void RunAttacks(const std::vector<TAttack>& attacks) {
    RaiseOwnDescriptors();
    THostedBooks books;
    QList<std::tuple<QString, QString, QString>> users = {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights},
                                                          {Viewer, MD5Str(ViewerPassword), AccountsRights(1)}};
    for (int i = 0; i < OwnUsers; ++i)
        users.append({OwnUser(i), MD5Str(u"pw"_qs), NoRights});
    AddUsers(books, users);
    books.Stop();
    // A row of a 15 MB text, which a clerk may read, and another.
    for (const char* name : {"large", "large2"})
        OpenAccountBook(books.BookFile(u"账套"_qs))
            ->ExecuteEffect(
                u"insert into DbValue(IID,FdName,StrValue) values (%1,'%2',hex(zeroblob(7500000)))"_qs.arg(
                    G(CreateRandomGUID()), QLatin1String(name)));
    QTemporaryDir atRestDir;
    ASSERT_TRUE(QFile::copy(books.BookFile(u"账套"_qs), atRestDir.filePath(u"账套.wdb"_qs)));
    QTemporaryDir certs;
    const TTestCertificate fast(certs.path(), u"server"_qs);
    std::optional<TTestCertificate> slow;
    TSslClient tls;
    for (const TAttack& attack : attacks) {
        SCOPED_TRACE(attack.Name);
        if (attack.SlowKey && !slow) slow.emplace(certs.path(), u"slow"_qs, "IP:127.0.0.1,DNS:localhost", 4096);
        const TTestCertificate& cert = attack.SlowKey ? *slow : fast;
        const QStringList tlsOptions =
            attack.Tls ? QStringList{u"--tls-cert"_qs, cert.CertFile, u"--tls-key"_qs, cert.KeyFile} : QStringList{};
        TFormedBookd attacked(attack.SmallServer, attack.AddressSpace, books.Dir.path(), tlsOptions + attack.Options),
            atRest(attack.SmallServer, attack.AddressSpace, atRestDir.path(), tlsOptions + attack.Options);
        TChildProgram& server = attacked.Server();
        const int port = attacked.Port();
        ASSERT_GT(port, 0) << server.Output().toStdString();
        ASSERT_GT(atRest.Port(), 0) << atRest.Server().Output().toStdString();
        const pid_t pid = server.Pid();
        const TUncTls clientTls = attack.Tls ? TUncTls{true, cert.CertFile} : TUncTls{};
        // The Administrator's round on the server of the port: its time in milliseconds; -1 when it
        // failed, and why in Failures.
        QStringList failures;
        const auto serveOn = [&](int port) {
            QElapsedTimer clock;
            clock.start();
            bool served = false;
            QString why = CallFailure([&] {
                const Ref<ISqlDataConn> conn =
                    HostedSqlConn(port, u"账套"_qs, u"Administrator"_qs, QString(), clientTls);
                if (!conn) throw Exception(u"no connection"_qs);
                Variant before, after;
                conn->ExecuteOneValueSql(u"select count(*) from LNewLog where UserName='served'"_qs, before);
                if (conn->ExecuteBatchSql(u"insert into LNewLog(UserName) values ('served');"_qs) != S_OK)
                    throw Exception(u"the post refused"_qs);
                conn->ExecuteOneValueSql(u"select count(*) from LNewLog where UserName='served'"_qs, after);
                served = after.ToInt() == before.ToInt() + 1;
            });
            if (!served)
                failures.append(u"%1 after %2 ms: %3"_qs.arg(port == atRest.Port() ? u"at rest"_qs : u"attacked"_qs)
                                    .arg(clock.elapsed())
                                    .arg(why.isEmpty() ? u"the row not stored once"_qs : why));
            return served ? clock.elapsed() : qint64(-1);
        };
        // His round on the attacked server, in turns with one on the server at rest, every other
        // time in the reverse order: the first, and the larger of the two rounds at rest around it
        // (the one before it in the turns, and its own).
        qint64 lastAtRest = -1;
        const auto serve = [&](int turn) {
            qint64 round, rest;
            if (turn % 2) {
                round = serveOn(port);
                rest = serveOn(atRest.Port());
            } else {
                rest = serveOn(atRest.Port());
                round = serveOn(port);
            }
            const qint64 near = std::max(rest, lastAtRest);
            lastAtRest = rest;
            return std::pair(round, near);
        };
        // The servers at rest, warmed (each round with the connection's usual wait, which a busy
        // machine's sanitizer build may need).
        const int connectMs = TDbxTimeouts::ConnectMs.exchange(45000);
        const auto restore = qScopeGuard([&] { TDbxTimeouts::ConnectMs = connectMs; });
        for (int i = 0; i < 2; ++i) {
            const auto [round, rest] = serve(i);
            ASSERT_GE(round, 0) << server.Output().toStdString();
            ASSERT_GE(rest, 0) << atRest.Server().Output().toStdString();
        }
        // A round reaches the server within the largest bound, or fails: not at the tests' short
        // wait of a connection, which a round within its bound on a busy machine may pass.
        TDbxTimeouts::ConnectMs = int(RoundBound(1 << 20));
        const int64_t memoryBound =
            attack.MeasuredMemoryBound ? attack.MeasuredMemoryBound(port, pid) : attack.MemoryBound;
        const int64_t memoryBefore = ProcessStatusBytes(pid, "VmRSS:");
        const int threadsBefore = ThreadsOf(pid);
        const int filesBefore = OpenFilesOf(pid);
        std::atomic<bool> stop{false}, done{false};
        AtRestPort = atRest.Port();
        std::thread attacker([&] {
            attack.Run(port, tls.Context, stop);
            done = true;
        });
        // The most of the server's resident memory, threads and open files, looked at every 100 ms
        // until the round after the attack has ended.
        int64_t memory = memoryBefore;
        int threads = threadsBefore;
        int files = filesBefore;
        std::atomic<bool> sampling{true};
        std::thread sampler([&] {
            while (sampling) {
                memory = std::max(memory, ProcessStatusBytes(pid, "VmRSS:"));
                threads = std::max(threads, ThreadsOf(pid));
                files = std::max(files, OpenFilesOf(pid));
                std::this_thread::sleep_for(100ms);
            }
        });
        // The round furthest beyond its bound, and that bound.
        qint64 slowest = 0, slowestBound = RoundBound(0), slowestAtRest = 0;
        int failed = 0, turn = 0;
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (!done && std::chrono::steady_clock::now() < until) {
            if (!server.Running()) break;
            const auto [round, rest] = serve(turn++);
            failed += round < 0 || rest < 0;
            if (round - RoundBound(rest) > slowest - slowestBound) {
                slowest = round;
                slowestBound = RoundBound(rest);
                slowestAtRest = rest;
            }
            std::this_thread::sleep_for(300ms);
        }
        stop = true;
        attacker.join();
        const auto [after, afterAtRest] = serve(turn);
        sampling = false;
        sampler.join();
        EXPECT_TRUE(server.Running()) << "the server ended: " << server.Output().right(2000).toStdString();
        EXPECT_EQ(failed, 0) << failures.join(u"\n"_qs).toStdString();
        EXPECT_LE(slowest, slowestBound) << "at rest beside it " << slowestAtRest << " ms; "
                                         << server.Output().right(3000).toStdString();
        EXPECT_GE(after, 0);
        EXPECT_LE(after, RoundBound(afterAtRest)) << "at rest beside it " << afterAtRest << " ms";
        // A sanitizer's shadow memory and the blocks it holds back are beyond any bound of the server's own.
        if (!Sanitized) {
            EXPECT_LE(memory - memoryBefore, memoryBound)
                << memory / MB << " MB over " << memoryBefore / MB << ", bound " << memoryBound / MB;
        }
        EXPECT_LE(threads - threadsBefore, attack.ThreadBound) << threads << " threads over " << threadsBefore;
        if (attack.FileBound) {
            EXPECT_LE(files - filesBefore, attack.FileBound) << files << " open files over " << filesBefore;
        }
        if (attack.Cause) {
            EXPECT_TRUE(server.WaitForOutput(attack.Cause, 10000)) << server.Output().right(2000).toStdString();
        }
    }
}

// Sends Frame again and again on Connections connections from one address each (or all from
// the address Of, when given) (reconnecting when the server ends one) for Seconds, never
// reading: a flood of frames that carry no request.
void Flood(int port, const std::atomic<bool>& stop, int connections, std::chrono::seconds span,
           const std::function<QByteArray(uint32_t& next)>& frames, const QByteArray& first = {},
           const char* of = nullptr) {
    OnEachAddress(connections, [&](int i) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!stop && std::chrono::steady_clock::now() < until) {
            TRaw raw(port, of ? of : From(i).c_str());
            if (!raw.Hello() || !raw.Send(first)) continue;
            uint32_t next = 1;
            while (!stop && std::chrono::steady_clock::now() < until && raw.Send(frames(next))) {
            }
        }
    });
}

// Holds Each connections from each of Addresses addresses (or as many holders of the address Of,
// when given) for Span, each made by Open and opened again when the server ends it, answering the
// server's settings and pings.
void HoldConnections(int port, const std::atomic<bool>& stop, int addresses, int each, std::chrono::seconds span,
                     const std::function<void(TRaw&)>& open, const char* of = nullptr) {
    OnEachAddress(addresses, [&](int a) {
        const auto until = std::chrono::steady_clock::now() + span;
        std::vector<std::unique_ptr<TRaw>> held;
        while (!stop && std::chrono::steady_clock::now() < until) {
            std::erase_if(held, [](const auto& r) { return r->Ended; });
            while (int(held.size()) < each) {
                held.push_back(std::make_unique<TRaw>(port, of ? of : From(a).c_str()));
                open(*held.back());
            }
            for (auto& r : held)
                r->Read(0);
            std::this_thread::sleep_for(50ms);
        }
    });
}

// Keeps Each streams open on each of Connections connections from each of Addresses addresses
// (From(First + a)), for Span: each stream Request(its id) on a connection of the initial window
// Window (the server's own when none), opened again as soon as the server ends it (its trailers,
// or its reset), and the connection opened again when the server ends it.
void KeepStreams(int port, const std::atomic<bool>& stop, int first, int addresses, int connections, int each,
                 std::chrono::seconds span, std::optional<uint32_t> window,
                 const std::function<QByteArray(uint32_t id)>& request) {
    OnEachAddress(addresses, [&](int a) {
        struct THeld {
            std::unique_ptr<TRaw> Raw;
            std::set<uint32_t> Open;
            uint32_t Next = 1;
            size_t Seen = 0; // frames looked at
        };
        std::vector<THeld> held(static_cast<size_t>(connections));
        const auto until = std::chrono::steady_clock::now() + span;
        while (!stop && std::chrono::steady_clock::now() < until) {
            for (THeld& h : held) {
                if (!h.Raw || h.Raw->Ended) {
                    h = THeld();
                    h.Raw = std::make_unique<TRaw>(port, From(first + a).c_str());
                    if (!h.Raw->Hello(window)) continue;
                }
                h.Raw->Read(0);
                for (; h.Seen < h.Raw->Frames.size(); ++h.Seen) {
                    const TRaw::TFrame& f = h.Raw->Frames[h.Seen];
                    if (f.Type == h2::RstStream || (f.Type == h2::Headers && (f.Flags & h2::EndStream)))
                        h.Open.erase(f.Stream);
                }
                while (int(h.Open.size()) < each && h.Raw->Send(request(h.Next))) {
                    h.Open.insert(h.Next);
                    h.Next += 2;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
}

} // namespace

// The attacks that need no login, each against a server of its own.
TEST(TBookAttacks, NoPeerEndsTheServerOrKeepsTheAdministratorOut) {
    const int streams = ConnectionStreams(TCallLimits::DefaultSessionCalls);
    std::vector<TAttack> attacks = {
        {"TLS handshakes closed at once, and TLS hellos closed before the server's answer, fifty each",
         [](int port, SSL_CTX* tls, const std::atomic<bool>&) {
             for (int i = 0; i < 50; ++i) {
                 const TRaw raw(port, "127.0.0.2", tls);
             }
             for (int i = 0; i < 50; ++i) {
                 TRaw raw(port, "127.0.0.2");
                 SSL* ssl = SSL_new(tls);
                 SSL_set_fd(ssl, raw.Fd);
                 const timeval none = {0, 1};
                 ::setsockopt(raw.Fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
                 SSL_connect(ssl); // its hello goes; the answer is not waited for
                 SSL_free(ssl);
             }
         },
         true},
        {"TLS handshakes one after another from four addresses",
         [](int port, SSL_CTX* tls, const std::atomic<bool>& stop) {
             OnEachAddress(4, [&](int i) {
                 const auto until = std::chrono::steady_clock::now() + 10s;
                 while (!stop && std::chrono::steady_clock::now() < until) {
                     const TRaw raw(port, From(i).c_str(), tls);
                 }
             });
         },
         true, false, 256 * MB, 96, "began TLS handshakes beyond"},
        // Each address within its rate of handshakes, together far beyond what the loops can sign:
        // a connection already open is answered between the handshakes, within a few of their
        // steps, a new one from the Administrator's address goes before the strangers', and his
        // rounds, each on a connection of its own, go on.
        {"TLS handshakes from a hundred and twenty-eight addresses on a key that takes the server milliseconds to "
         "sign with",
         [](int port, SSL_CTX* tls, const std::atomic<bool>& stop) {
             // An open connection to the attacked server and one to the server at rest, and the
             // time of an empty SETTINGS on one until gRPC's acknowledgement; -1: none.
             const int rest = AtRestPort;
             TRaw open(port, "127.0.0.1", tls), openAtRest(rest, "127.0.0.1", tls);
             const int on = 1;
             for (const TRaw* raw : {&open, &openAtRest})
                 ::setsockopt(raw->Fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
             const auto settled = [](TRaw& open) {
                 QElapsedTimer clock;
                 clock.start();
                 const size_t seen = open.Frames.size();
                 if (!open.Send(h2::Frame(h2::Settings, 0, 0, {}))) return qint64(-1);
                 while (clock.elapsed() < 30000 && open.Read(10))
                     for (size_t f = seen; f < open.Frames.size(); ++f)
                         if (open.Frames[f].Type == h2::Settings && open.Frames[f].Flags & h2::Ack) return clock.elapsed();
                 return qint64(-1);
             };
             // A new connection's handshake from the Administrator's address, which carried his
             // sessions before the flood; -1: it failed.
             const auto handshake = [&](int at) {
                 QElapsedTimer clock;
                 clock.start();
                 const TRaw known(at, "127.0.0.1", tls, 30s);
                 return known.Ended ? qint64(-1) : clock.elapsed();
             };
             ASSERT_TRUE(open.Hello());
             ASSERT_TRUE(openAtRest.Hello());
             for (int i = 0; i < 3; ++i) {
                 ASSERT_GE(settled(open), 0);
                 ASSERT_GE(settled(openAtRest), 0);
                 ASSERT_GE(handshake(port), 0);
                 ASSERT_GE(handshake(rest), 0);
             }
             std::atomic<bool> flooding = true;
             std::atomic<int> flooded = 0; // the flood's handshakes the server completed
             std::thread flood([&] {
                 OnEachAddress(128, [&](int i) {
                     const auto until = std::chrono::steady_clock::now() + 20s;
                     while (!stop && std::chrono::steady_clock::now() < until) {
                         const TRaw raw(port, From(i).c_str(), tls);
                         flooded += !raw.Ended;
                     }
                 });
                 flooding = false;
             });
             // Between two looks at its events, a loop's handshakes take ten milliseconds and a
             // step, whose time the flood's own handshakes tell in the same moments (of at most
             // four loops: four times the time over the flood's handshakes completed meanwhile).
             // The open connection is answered within a few such rounds and its time at rest; a
             // known address's handshake, whose steps go before the strangers', waits such a round
             // for each of its two steps beyond its time at rest. Each is timed in turns with its
             // like on the server at rest, every other round in the reverse order. A sanitizer's
             // build slows the loops' rounds of events beside the steps, and this process's own
             // threads: there the known address's bound is four times as long.
             struct TWorst {
                 qint64 Ms = 0, Bound = 0;
                 std::string Figures;
                 bool Failed = false, Seen = false;
             } answer, known;
             // Keeps the round furthest beyond its bound: its time and the flood's handshakes meanwhile,
             // its like at rest, a handshake at rest, and the bound's own part and factor.
             const auto judge = [&](TWorst& worst, const std::pair<qint64, int>& timed, qint64 atRest, qint64 handshakeAtRest,
                                    qint64 own, qint64 factor) {
                 if (timed.first < 0 || atRest < 0 || handshakeAtRest < 0) {
                     worst.Failed = true;
                     return;
                 }
                 const qint64 step = 4 * timed.first / std::max(1, timed.second);
                 const qint64 bound = own + 8 * (handshakeAtRest + 10 + step) * factor;
                 if (worst.Seen && timed.first - bound <= worst.Ms - worst.Bound) return;
                 worst = {timed.first, bound,
                          std::to_string(timed.first) + " ms while the flood completed " + std::to_string(timed.second) +
                              " handshakes (a step " + std::to_string(step) + " ms), at rest " + std::to_string(atRest) +
                              " ms, a handshake at rest " + std::to_string(handshakeAtRest) + " ms",
                          false, true};
             };
             const auto timed = [&](const std::function<qint64()>& work) {
                 const int from = flooded;
                 const qint64 ms = work();
                 return std::pair(ms, flooded - from);
             };
             int rounds = 0;
             while (flooding && !answer.Failed && !known.Failed) {
                 std::pair<qint64, int> s, k;
                 qint64 settledAtRest = 0, handshakeAtRest = 0;
                 if (rounds % 2) {
                     s = timed([&] { return settled(open); });
                     settledAtRest = settled(openAtRest);
                     k = timed([&] { return handshake(port); });
                     handshakeAtRest = handshake(rest);
                 } else {
                     handshakeAtRest = handshake(rest);
                     k = timed([&] { return handshake(port); });
                     settledAtRest = settled(openAtRest);
                     s = timed([&] { return settled(open); });
                 }
                 judge(answer, s, settledAtRest, handshakeAtRest, 20 * std::max<qint64>(1, settledAtRest), 1);
                 judge(known, k, handshakeAtRest, handshakeAtRest, 0, Sanitized ? 4 : 1);
                 ++rounds;
                 std::this_thread::sleep_for(100ms);
             }
             flood.join();
             EXPECT_FALSE(answer.Failed) << "the open connection was not answered";
             EXPECT_LE(answer.Ms, answer.Bound) << answer.Figures << "; " << rounds << " rounds";
             EXPECT_FALSE(known.Failed) << "a handshake of a known address failed";
             EXPECT_LE(known.Ms, known.Bound) << known.Figures << "; " << rounds << " rounds";
         },
         true, false, 256 * MB, 96, nullptr, 0, true},
        {"TLS 1.3 key updates on four connections",
         [](int port, SSL_CTX* tls, const std::atomic<bool>& stop) {
             OnEachAddress(4, [&](int i) {
                 const auto until = std::chrono::steady_clock::now() + 8s;
                 while (!stop && std::chrono::steady_clock::now() < until) {
                     TRaw raw(port, From(i).c_str(), tls);
                     if (!raw.Hello()) continue;
                     while (!stop && std::chrono::steady_clock::now() < until &&
                            SSL_key_update(raw.Ssl, SSL_KEY_UPDATE_REQUESTED) == 1 && SSL_do_handshake(raw.Ssl) == 1) {
                     }
                 }
             });
         },
         true, false, 256 * MB, 96, "key updates beyond"},
        {"a compressed message that would inflate to a gigabyte",
         [](int port, SSL_CTX*, const std::atomic<bool>&) {
             // A gigabyte of zeros, deflated as gzip: about a megabyte.
             QByteArray packed;
             z_stream z = {};
             deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
             const QByteArray zeros(4 * MB, '\0');
             QByteArray out(1 * MB, '\0');
             for (int i = 0; i < 256; ++i) {
                 z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
                 z.avail_in = uInt(zeros.size());
                 do {
                     z.next_out = reinterpret_cast<Bytef*>(out.data());
                     z.avail_out = uInt(out.size());
                     deflate(&z, i == 255 ? Z_FINISH : Z_NO_FLUSH);
                     packed.append(out.constData(), out.size() - qsizetype(z.avail_out));
                 } while (z.avail_out == 0);
             }
             deflateEnd(&z);
             TRaw raw(port, "127.0.0.2");
             const uint32_t length = uint32_t(packed.size());
             const QByteArray prefix = QByteArray(1, '\1') + char(length >> 24) + char(length >> 16) +
                                       char(length >> 8) + char(length);
             raw.Hello();
             raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, 1,
                                CallHeaders("ExecuteEffectSql", true, {{"grpc-encoding", "gzip"}})));
             // All of it, as the server's windows let it go: one that took compressed messages
             // would inflate it whole.
             raw.SendData(1, prefix + packed);
             for (int i = 0; i < 50 && !raw.Ended; ++i)
                 raw.Read(100);
             const bool refused = std::any_of(raw.Frames.begin(), raw.Frames.end(), [](const TRaw::TFrame& f) {
                 return f.Stream == 1 && (f.Type == h2::RstStream || (f.Type == h2::Headers && (f.Flags & h2::EndStream)));
             });
             EXPECT_TRUE(refused);
         },
         false, false, 64 * MB},
        {"50,000 streams opened and reset at once",
         [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             const QByteArray headers = CallHeaders("ExecuteEffectSql");
             int sent = 0;
             while (sent < 50000 && !stop) {
                 TRaw raw(port, "127.0.0.2");
                 if (!raw.Hello()) continue;
                 for (uint32_t id = 1; sent < 50000 && !stop; id += 2, ++sent) {
                     // A whole request, so that gRPC gives a thread its call, and its reset.
                     if (!raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, headers) + EmptyMessage(id) +
                                   h2::Frame(h2::RstStream, 0, id, QByteArray("\0\0\0\x08", 4))))
                         break;
                     if (id % 64 == 1) raw.Read(0);
                 }
             }
         },
         false, false, 256 * MB, 2 * streams + 32, "the peer sent frames beyond its rate"},
        {"one-answer calls whose answers are never taken, from four addresses",
         [streams](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             const QByteArray headers = CallHeaders("Query_AcountBook_UserList", true);
             HoldConnections(port, stop, 4, 12, 15s, [&](TRaw& raw) {
                 // No window: no answer can be sent.
                 raw.Hello(0);
                 for (uint32_t id = 1; id < uint32_t(2 * streams); id += 2)
                     raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, headers) + EmptyMessage(id));
             });
         },
         false, false, 256 * MB, 4 * ShopStreams + 32},
        {"a clerk's one-answer calls of two 15 MB values whose answers are never taken",
         [streams](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             const TSession clerk(port, u"clerk"_qs, u"pw"_qs);
             ASSERT_TRUE(clerk);
             const QByteArray headers = CallHeaders("ExecuteColArrySql", true);
             // One call after another on 24 connections that never open their windows: each comes
             // after the handlers before it have ended.
             std::vector<std::unique_ptr<TRaw>> raws;
             for (int i = 0; i < 24; ++i) {
                 raws.push_back(std::make_unique<TRaw>(port, "127.0.0.2"));
                 raws.back()->Hello(0);
             }
             const auto until = std::chrono::steady_clock::now() + 20s;
             for (uint32_t id = 1; !stop && std::chrono::steady_clock::now() < until; id += 2)
                 for (auto& raw : raws) {
                     if (id < uint32_t(2 * streams))
                         raw->Send(h2::Frame(h2::Headers, h2::EndHeaders, id, headers) +
                                   SqlMessage(id, clerk.Id, "select StrValue, StrValue from DbValue where FdName='large'"));
                     raw->Read(0);
                     std::this_thread::sleep_for(50ms);
                 }
         },
         // His share, and the answers his calls build beside it (as much when his program takes them).
         false, false, 2 * TSqliteMemory::UserShare + 64 * MB, 4 * ShopStreams + 32},
        {"requests of headers alone on many connections",
         [streams](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             QByteArray headers = CallHeaders("ExecuteEffectSql", true);
             headers.append(char(0));
             h2::HpackString(headers, "x-padding");
             h2::HpackString(headers, QByteArray(7000, 'p'));
             HoldConnections(port, stop, 4, 64, 25s, [&](TRaw& raw) {
                 raw.Hello();
                 for (uint32_t id = 1; id < uint32_t(2 * streams); id += 2)
                     raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, headers));
             });
         },
         false, false, 256 * MB, 4 * ShopStreams + 32, "请求在其头部之后10秒内未完整到达"},
    };
    RunAttacks(attacks);
}

// Floods of frames that carry no request, from four connections that never read.
TEST(TBookAttacks, FloodsOfFramesThatCarryNoRequestEndTheirConnections) {
    const auto flood = [](std::function<QByteArray(uint32_t&)> frames, QByteArray first = {}) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) { Flood(port, stop, 4, 8s, frames, first); };
    };
    const QByteArray openBlock = h2::Frame(h2::Headers, 0, 1, CallHeaders("ExecuteEffectSql"));
    const char* const cause = "the peer sent frames beyond its rate";
    std::vector<TAttack> attacks = {
        {"WINDOW_UPDATE of one byte on the connection",
         flood([](uint32_t&) { return h2::Frame(h2::WindowUpdate, 0, 0, QByteArray("\0\0\0\x01", 4)); }), false,
         false, 256 * MB, 96, cause},
        {"PING", flood([](uint32_t&) { return h2::Frame(h2::Ping, 0, 0, QByteArray(8, 'p')); }), false, false,
         256 * MB, 96, cause},
        {"SETTINGS", flood([](uint32_t&) { return h2::Frame(h2::Settings, 0, 0, {}); }), false, false, 256 * MB, 96,
         cause},
        {"empty CONTINUATION frames of an open header block",
         flood([](uint32_t&) { return h2::Frame(h2::Continuation, 0, 1, {}); }, openBlock), false, false, 256 * MB, 96,
         "CONTINUATION frames"},
        // Frames that name no live stream carry no request, whatever their kind.
        {"RST_STREAM of streams never opened",
         flood([](uint32_t& next) { return h2::Frame(h2::RstStream, 0, std::exchange(next, next + 2), QByteArray("\0\0\0\x08", 4)); }),
         false, false, 256 * MB, 96, cause},
        // Requests whose prefixes announce 1 MB, each sent a byte a frame, the last ending its
        // stream, and the next request begun.
        {"DATA of one byte of requests whose prefixes announce 1 MB",
         flood([](uint32_t& n) {
             constexpr uint32_t Each = 1 << 20;
             const uint32_t at = (n - 1) % Each, stream = 2 * ((n - 1) / Each) + 1;
             ++n;
             QByteArray head;
             if (at == 0)
                 head = h2::Frame(h2::Headers, h2::EndHeaders, stream, CallHeaders("ExecuteEffectSql")) +
                        h2::Frame(h2::Data, 0, stream, QByteArray("\0\0\x10\0\0", 5));
             return head + h2::Frame(h2::Data, at + 1 == Each ? h2::EndStream : 0, stream, "d");
         }),
         false, false, 256 * MB, 96, cause},
        {"DATA of one byte on a stream whose request was whole",
         flood([](uint32_t&) { return h2::Frame(h2::Data, 0, 1, "d"); },
               h2::Frame(h2::Headers, h2::EndHeaders, 1, CallHeaders("ExecuteEffectSql")) + EmptyMessage(1)),
         false, false, 256 * MB, 96, cause},
    };
    RunAttacks(attacks);
}

// Idle connections up to the server's count (and beyond it), from four addresses and from sixteen,
// each opened again when the server ends it, at the defaults and at 1,024 open files: a
// connection with no session and no call gives way to a new one, and the server holds no more
// than its count.
TEST(TBookAttacks, IdleConnectionsGiveWayToTheAdministrator) {
    const auto idle = [](int addresses, int connections) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
            HoldConnections(port, stop, addresses, connections / addresses, 12s, [](TRaw& raw) { raw.Hello(); });
        };
    };
    const int count = TFrontLimits::Of(-1, 0).Connections;
    // Three descriptors a connection: the count, the 16 that may be giving way and those being
    // taken beside them; and room for the Administrator's calls.
    const int files = 3 * (count + 32) + 64;
    std::vector<TAttack> attacks = {
        {"four addresses", idle(4, count), false, false, 256 * MB, 96, nullptr, files},
        {"sixteen addresses", idle(16, count), false, false, 256 * MB, 96, nullptr, files},
        {"eight addresses, a quarter beyond the server's count", idle(8, count + count / 4), false, false, 256 * MB,
         96, nullptr, files},
        {"four addresses at 1,024 open files", idle(4, 256), false, true},
        {"sixteen addresses at 1,024 open files", idle(16, 256), false, true},
    };
    RunAttacks(attacks);
}

// The Administrator's room of streams before a login is his: strangers of many addresses hold
// every other place of nobody's streams, renewed as the server ends them, with one-answer calls
// whose answers they never take, or with requests of headers alone beside another address's
// logins in his name with a wrong password whose answers it never takes; or connections from his
// own address, each holding his room's place of one at a time. His program's new connections,
// from the address his password held from, make their calls before the login (InitDb, the book's
// type) and the login itself in his room, one at a time.
TEST(TBookAttacks, StrangersHoldingNobodysStreamsLeaveTheAdministratorHisRoom) {
    // An address's streams beyond which others' stop (an address's bound less his room).
    constexpr int Others = ShopStreams - 8;
    const QByteArray list = CallHeaders("Query_AcountBook_UserList", true);
    const QByteArray effect = CallHeaders("ExecuteEffectSql", true);
    const auto unreadCall = [list](uint32_t id) {
        return h2::Frame(h2::Headers, h2::EndHeaders, id, list) + EmptyMessage(id);
    };
    const QByteArray bookType = CallHeaders("Query_AcountBookTypeIIDStr", true);
    const auto unreadBookType = [bookType](uint32_t id) {
        return h2::Frame(h2::Headers, h2::EndHeaders, id, bookType) + EmptyMessage(id);
    };
    const auto headersAlone = [effect](uint32_t id) {
        return h2::Frame(h2::Headers, h2::EndHeaders, id, effect);
    };
    const auto wrongLogin = [](uint32_t id) {
        return h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("TryOpenSqlProxy", true)) +
               SqlMessage(id, u"Administrator"_qs, MD5Str(u"wrong"_qs).toUtf8());
    };
    // Addresses of headers alone, and one more of logins in his name on a connection that takes
    // no answer.
    const auto headersAndLogins = [=](int addresses) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
            std::thread logins([&] { KeepStreams(port, stop, addresses, 1, 1, 16, 30s, 0, wrongLogin); });
            KeepStreams(port, stop, 0, addresses, 2, Others / 2, 30s, std::nullopt, headersAlone);
            logins.join();
        };
    };
    std::vector<TAttack> attacks = {
        {"one-answer calls whose answers are never taken, from five addresses, at 1,024 open files",
         [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             KeepStreams(port, stop, 0, 5, 2, Others / 2, 30s, 0, unreadCall);
         },
         false, true},
        {"requests of headers alone from five addresses and logins in his name from a sixth, at 1,024 open "
         "files",
         headersAndLogins(5), false, true},
        {"requests of headers alone from twenty-one addresses and logins in his name from a twenty-second",
         headersAndLogins(21)},
        {"sixteen calls of the book's type whose answers are never taken on each of eight connections from his "
         "own address",
         [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             // From(-1): 127.0.0.1, the address of his rounds' logins.
             KeepStreams(port, stop, -1, 1, 8, 16, 30s, 0, unreadBookType);
         }},
    };
    RunAttacks(attacks);
}

// A program's connection that opens a list read and closes it before its end, a thousand times
// in a row, as a window that pages through lists does: none is refused, and the session stays.
TEST(TBookAttacks, AProgramThatClosesManyListReadsIsNeverRefused) {
    THostedBooks books;
    const TSession administrator(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(administrator);
    // More rows than a block holds: each read is closed with rows still to come.
    ASSERT_EQ(administrator.Batch(InsertRows(u"row"_qs, 3000)), S_OK);
    int read = 0;
    const QString failed = CallFailure([&] {
        for (int i = 0; i < 1000; ++i) {
            auto reader = administrator.Proxy().ExecuteQuerySql(administrator.Id, u"select StrValue from DbValue"_qs);
            QList<Variant> row;
            read += reader->Next(row);
        }
    });
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(read, 1000);
    EXPECT_TRUE(administrator.Alive());
}

// Requests the front refuses at their messages' prefixes (too large, or compressed), more on one
// connection than it may have streams: each gets one end, the refusal's headers and nothing of
// the stream after them, and its call ends in the server (it holds none of the connection's
// streams); the connection goes on.
TEST(TBookAttacks, ARefusedRequestIsAnsweredOnce) {
    THostedBooks books;
    books.Stop();
    const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const struct {
        const char* Name;
        QByteArray Prefix;
        const char* Status;
    } rows[] = {
        {"too large", QByteArray("\0\x7f\xff\xff\xff", 5), "8"},
        {"compressed", QByteArray("\x01\0\0\0\x10", 5), "12"},
    };
    const int refusals = 2 * ConnectionStreams(TCallLimits::DefaultSessionCalls) + 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TRaw raw(server.Port, "127.0.0.2");
        ASSERT_TRUE(raw.Hello());
        // A stream's ends: its answer's end, and any reset but the one that may follow that end
        // (RST_STREAM(NO_ERROR), which closes a stream answered before its request was whole).
        const auto ends = [&](uint32_t stream) {
            bool answered = false;
            int count = 0;
            for (const TRaw::TFrame& f : raw.Frames) {
                if (f.Stream != stream) continue;
                if ((f.Type == h2::Headers || f.Type == h2::Data) && (f.Flags & h2::EndStream)) {
                    answered = true;
                    ++count;
                } else if (f.Type == h2::RstStream) {
                    count += !(answered && f.Payload == QByteArray(4, '\0'));
                }
            }
            return count;
        };
        const auto readUntilEnded = [&](uint32_t stream) {
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (std::chrono::steady_clock::now() < until && ends(stream) == 0 && raw.Read(50)) {
            }
            return ends(stream) > 0;
        };
        // One after another, each once its refusal came.
        uint32_t stream = 1;
        for (int i = 0; i < refusals; ++i, stream += 2) {
            ASSERT_TRUE(raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, stream, CallHeaders("TryOpenSqlProxy", true)) +
                                 h2::Frame(h2::Data, 0, stream, row.Prefix)));
            ASSERT_TRUE(readUntilEnded(stream)) << "refusal " << i + 1;
        }
        // What else comes within three seconds, and a call after it on the same connection.
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until && raw.Read(50)) {
        }
        ASSERT_TRUE(
            raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, stream, CallHeaders("TryOpenSqlProxy", true)) + EmptyMessage(stream)));
        EXPECT_TRUE(readUntilEnded(stream)) << "the next call on the connection is answered";
        // The header blocks, decoded in the order sent (HPACK's table is the connection's).
        h2::TServerFrames decoded;
        for (const TRaw::TFrame& f : raw.Frames)
            decoded.Take(h2::Frame(f.Type, f.Flags, f.Stream, f.Payload).toStdString());
        for (uint32_t refused = 1; refused < stream; refused += 2) {
            QStringList seen;
            for (const TRaw::TFrame& f : raw.Frames)
                if (f.Stream == refused) seen << u"%1/%2"_qs.arg(f.Type).arg(f.Flags);
            ASSERT_EQ(ends(refused), 1) << refused << ": " << seen.join(u' ').toStdString();
            const auto block = std::find_if(decoded.Blocks.begin(), decoded.Blocks.end(),
                                            [&](const auto& b) { return b.first == int32_t(refused); });
            ASSERT_NE(block, decoded.Blocks.end()) << refused;
            EXPECT_EQ(h2::FieldOf(block->second, "grpc-status"), row.Status) << refused;
        }
        EXPECT_FALSE(raw.GoneAway);
    }
}

// Floods of frames that carry no request from the Administrator's own address (a shop's address
// shared with a hostile peer): the flooding connections end, and neither his new connections nor
// the reads of his program logged in on that address fail meanwhile.
TEST(TBookAttacks, AFloodFromTheAdministratorsAddressEndsTheFloodingConnectionsAlone) {
    const auto flood = [](int connections, QByteArray frame) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
            // His program, logged in before the flood, reads all along it.
            const TSession administrator(port, u"Administrator"_qs, QString());
            ASSERT_TRUE(administrator);
            std::atomic<bool> flooding = true;
            std::thread flooder([&] {
                Flood(port, stop, connections, 8s, [&](uint32_t&) { return frame; }, {}, "127.0.0.1");
                flooding = false;
            });
            int reads = 0;
            QStringList failures;
            while (flooding) {
                const QString failed = CallFailure([&] { administrator.Value(u"select count(*) from DbValue"_qs); });
                if (!failed.isEmpty()) failures << failed;
                ++reads;
                std::this_thread::sleep_for(50ms);
            }
            flooder.join();
            EXPECT_GE(reads, 20);
            EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << reads << ": "
                                            << failures.join(u"; "_qs).left(500).toStdString();
        };
    };
    const char* const cause = "the peer sent frames beyond its rate";
    std::vector<TAttack> attacks = {
        {"WINDOW_UPDATE from four connections",
         flood(4, h2::Frame(h2::WindowUpdate, 0, 0, QByteArray("\0\0\0\x01", 4))), false, false, 256 * MB, 96, cause},
        {"PING from two connections", flood(2, h2::Frame(h2::Ping, 0, 0, QByteArray(8, 'p'))), false, false, 256 * MB,
         96, cause},
    };
    RunAttacks(attacks);
}

namespace {

// A TLS 1.3 ClientHello offering the groups alone (and their key shares), recorded once to be
// sent again and again as a hostile peer does, who pays for its key share once.
QByteArray RecordedHello(const char* groups) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    SSL_CTX_set1_groups_list(context, groups);
    SSL* ssl = SSL_new(context);
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), out);
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out, &bytes);
    const QByteArray hello(bytes, int(n));
    SSL_free(ssl);
    SSL_CTX_free(context);
    return hello;
}

// How the server answered hellos: with its own hello (the handshake goes on), with an alert, or
// not at all (the connection was closed before its handshake, or nothing came within 3 s).
struct THelloAnswers {
    std::atomic<int> Answered = 0, Refused = 0, Closed = 0;
};

// Sends Hello from each of Addresses addresses (From) at Rate a second for Span, each on a
// connection of its own, reading the first byte of the answer.
void SendHellos(int port, const QByteArray& hello, int addresses, int rate, std::chrono::seconds span,
                THelloAnswers& answers) {
    // Four senders an address, each a quarter of the rate: an answer may take the server long.
    OnEachAddress(4 * addresses, [&](int i) {
        const auto start = std::chrono::steady_clock::now();
        for (int sent = 0; std::chrono::steady_clock::now() < start + span; ++sent) {
            std::this_thread::sleep_until(start + sent * 4000ms / rate + i / addresses * 1000ms / rate);
            TRaw raw(port, From(i % addresses).c_str(), nullptr, 3s);
            if (!raw.Send(hello)) {
                ++answers.Closed;
                continue;
            }
            pollfd p = {raw.Fd, POLLIN, 0};
            char first = 0;
            if (::poll(&p, 1, 3000) <= 0 || ::recv(raw.Fd, &first, 1, 0) != 1)
                ++answers.Closed;
            else
                ++(first == 0x16 ? answers.Answered : first == 0x15 ? answers.Refused : answers.Closed);
        }
    });
}

// The time of an open connection's empty SETTINGS until the server's acknowledgement; -1: none
// came within 30 s.
qint64 SettingsAcknowledged(TRaw& open) {
    QElapsedTimer clock;
    clock.start();
    const size_t seen = open.Frames.size();
    if (!open.Send(h2::Frame(h2::Settings, 0, 0, {}))) return -1;
    while (clock.elapsed() < 30000 && open.Read(10))
        for (size_t f = seen; f < open.Frames.size(); ++f)
            if (open.Frames[f].Type == h2::Settings && open.Frames[f].Flags & h2::Ack) return clock.elapsed();
    return -1;
}

// The slowest acknowledgement of an open connection's SETTINGS, one every 50 ms while Busy.
qint64 SlowestAcknowledgement(TRaw& open, const std::atomic<bool>& busy) {
    qint64 slowest = 0;
    while (busy && slowest >= 0) {
        const qint64 t = SettingsAcknowledged(open);
        slowest = t < 0 ? -1 : std::max(slowest, t);
        std::this_thread::sleep_for(50ms);
    }
    return slowest;
}

} // namespace

// Hellos that ask for ffdhe8192 alone, whose key exchange would take a loop 160 ms each, from
// two addresses each at its rate of handshakes: every one is refused, and an open connection's
// settings are acknowledged meanwhile as fast as under as many hellos of X25519 (the cheap
// flood, measured in the same run).
TEST(TBookAttacks, HellosThatAskForACostlyGroupAreRefused) {
    const auto rate = int(TFrontLimits().HandshakeRate);
    std::vector<TAttack> attacks = {
        {"hellos of ffdhe8192 from two addresses at their rate",
         [rate](int port, SSL_CTX* tls, const std::atomic<bool>&) {
             TRaw open(port, "127.0.0.1", tls);
             const int on = 1;
             ::setsockopt(open.Fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
             ASSERT_TRUE(open.Hello());
             // The slowest acknowledgement under a flood of hellos.
             const auto underHellos = [&](const char* group, THelloAnswers& answers) {
                 std::atomic<bool> busy = true;
                 std::thread hellos([&] {
                     SendHellos(port, RecordedHello(group), 2, rate, 6s, answers);
                     busy = false;
                 });
                 const qint64 slowest = SlowestAcknowledgement(open, busy);
                 busy = false;
                 hellos.join();
                 return slowest;
             };
             // A slow acknowledgement may be the machine's, not the hellos': the bound must hold in one
             // of three rounds, each measuring both groups beside each other.
             QStringList rounds;
             for (int round = 0; round < 3; ++round) {
                 THelloAnswers cheap, costly;
                 const qint64 cheapSlowest = underHellos("X25519", cheap);
                 const qint64 costlySlowest = underHellos("ffdhe8192", costly);
                 EXPECT_GT(cheap.Answered, 0) << "the program's group is taken";
                 EXPECT_EQ(costly.Answered, 0) << costly.Refused << " refused, " << costly.Closed << " closed";
                 EXPECT_GE(costly.Refused, 2 * rate * 6 / 2) << costly.Closed << " closed";
                 ASSERT_GE(cheapSlowest, 0);
                 ASSERT_GE(costlySlowest, 0) << "the open connection was not answered";
                 if (costlySlowest <= std::max<qint64>(100, 4 * cheapSlowest)) return;
                 rounds << QStringLiteral("%1 ms under ffdhe8192, %2 ms under X25519").arg(costlySlowest).arg(cheapSlowest);
             }
             ADD_FAILURE() << "the open connection waited beyond four times its wait under as many cheap hellos: "
                           << rounds.join(QStringLiteral("; ")).toStdString();
         },
         true},
    };
    RunAttacks(attacks);
}

namespace {

// A string field of a message (its number's first), as protobuf lays it; empty when none.
QByteArray StringField(const QByteArray& message, uint32_t number) {
    const auto* p = reinterpret_cast<const unsigned char*>(message.constData());
    const auto* end = p + message.size();
    const auto varint = [&](uint64_t& value) {
        value = 0;
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            value |= uint64_t(*p & 0x7f) << shift;
            if (!(*p++ & 0x80)) return true;
        }
        return false;
    };
    uint64_t key = 0, length = 0;
    while (p < end && varint(key)) {
        if ((key & 7) == 0 && varint(length)) continue;
        if ((key & 7) != 2 || !varint(length) || length > uint64_t(end - p)) break;
        if (key >> 3 == number) return QByteArray(reinterpret_cast<const char*>(p), qsizetype(length));
        p += length;
    }
    return {};
}

// Reads until the server ended the stream (its trailers), for Ms at most; whether it did.
bool ReadUntilEnded(TRaw& raw, uint32_t stream, int ms) {
    const auto ended = [&] {
        return std::any_of(raw.Frames.begin(), raw.Frames.end(), [&](const TRaw::TFrame& f) {
            return f.Stream == stream && (f.Type == h2::RstStream || (f.Type == h2::Headers && (f.Flags & h2::EndStream)));
        });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended() && std::chrono::steady_clock::now() < until && raw.Read(50)) {
    }
    return ended();
}

// The message the server answered on the stream (without its prefix); none when it sent none.
std::optional<QByteArray> AnswerOf(const TRaw& raw, uint32_t stream) {
    for (const TRaw::TFrame& f : raw.Frames)
        if (f.Stream == stream && f.Type == h2::Data && f.Payload.size() >= 5) return f.Payload.mid(5);
    return std::nullopt;
}

// The socket's close resets its connection (SO_LINGER of 0), as a peer that leaves at once does.
void ResetOnClose(int fd) {
    const linger now = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// A Noop of the session on the stream, the whole request.
QByteArray NoopCall(uint32_t stream, const QString& session) {
    return h2::Frame(h2::Headers, h2::EndHeaders, stream, CallHeaders("Noop", true)) + SqlMessage(stream, session, {});
}

// Logs the user in on the connection's first stream (its preface sent first), as the program
// does: his session's id; empty when he was refused or no answer came within 30 s.
QString RawLogin(TRaw& raw, const QString& user, const QString& password) {
    if (!raw.Hello() ||
        !raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, 1, CallHeaders("TryOpenSqlProxy", true)) +
                  SqlMessage(1, user, MD5Str(password).toUtf8())) ||
        !ReadUntilEnded(raw, 1, 30000))
        return {};
    return QString::fromUtf8(StringField(AnswerOf(raw, 1).value_or(QByteArray()), 1));
}

// From each of Addresses addresses (From) at Rate a second for Span, a connection that sends
// Hello and is reset 0.3 s later.
void ResetHellos(int port, const QByteArray& hello, int addresses, int rate, std::chrono::seconds span,
                 const std::atomic<bool>& stop) {
    OnEachAddress(addresses, [&](int a) {
        std::deque<std::pair<int, std::chrono::steady_clock::time_point>> open;
        const auto reset = [&](int fd) {
            ResetOnClose(fd);
            ::close(fd);
        };
        const auto start = std::chrono::steady_clock::now();
        for (int sent = 0; !stop && std::chrono::steady_clock::now() < start + span; ++sent) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(sent * 1000 / rate));
            for (; !open.empty() && std::chrono::steady_clock::now() - open.front().second >= 300ms; open.pop_front())
                reset(open.front().first);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in at = {};
            at.sin_family = AF_INET;
            ::inet_pton(AF_INET, From(a).c_str(), &at.sin_addr);
            ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            // A connection the listener's queue has no room for is given up at once.
            const timeval wait = {0, 50000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
                (void)!::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            open.emplace_back(fd, std::chrono::steady_clock::now());
        }
        for (const auto& [fd, when] : open)
            reset(fd);
    });
}

qint64 Median(std::vector<qint64> times) {
    if (times.empty()) return -1;
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace

// The Administrator logs in from an address of his own and his session is used once from each of
// 1,025 other addresses, then hellos come from 128 addresses, each at its rate of handshakes,
// reset 0.3 s later, on a key that takes the server milliseconds to sign with: the new
// connections are accepted all along (his rounds, logins over TLS from 127.0.0.1, keep their
// bound), the address he logged in from stays known, and its handshakes go before those of an
// address from which no login was made, measured in turns in the same run.
TEST(TBookAttacks, AFloodOfHellosDelaysNeitherAcceptingNorAKnownAddressesHandshakes) {
    const auto rate = int(TFrontLimits().HandshakeRate);
    std::vector<TAttack> attacks = {
        {"a session used from 1,025 addresses, then hellos of 128 addresses reset after 0.3 s",
         [rate](int port, SSL_CTX* tls, const std::atomic<bool>& stop) {
             // His login, and a call of his session, from his address.
             const char* const his = "127.0.0.200"; // none of the flood's
             TRaw login(port, his, tls, 30s);
             const QString session = RawLogin(login, u"Administrator"_qs, QString());
             ASSERT_FALSE(session.isEmpty());
             ASSERT_TRUE(login.Send(NoopCall(3, session)));
             ASSERT_TRUE(ReadUntilEnded(login, 3, 30000) && AnswerOf(login, 3));
             std::atomic<int> used = 0;
             OnEachAddress(8, [&](int thread) {
                 for (int i = thread; i < 1025; i += 8) {
                     const std::string from = "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
                     TRaw raw(port, from.c_str(), tls, 30s);
                     if (raw.Hello() && raw.Send(NoopCall(1, session)) && ReadUntilEnded(raw, 1, 30000) && AnswerOf(raw, 1))
                         ++used;
                 }
             });
             EXPECT_EQ(used, 1025);
             std::atomic<bool> flooding = true;
             std::thread flood([&] {
                 ResetHellos(port, RecordedHello("X25519"), 128, rate, 15s, stop);
                 flooding = false;
             });
             // Handshakes in turns from his address, from another that is none of the flood's and
             // from which no login was made, and from his address to the server at rest.
             const char* const strangerAddress = "127.0.0.201";
             const int restPort = AtRestPort;
             std::vector<qint64> known, stranger, atRest;
             while (flooding) {
                 for (int turn = 0; turn < 3; ++turn) {
                     QElapsedTimer clock;
                     clock.start();
                     const TRaw raw(turn == 2 ? restPort : port, turn == 1 ? strangerAddress : his, tls, 30s);
                     (turn == 0 ? known : turn == 1 ? stranger : atRest)
                         .push_back(raw.Ended ? 30000 : clock.elapsed());
                 }
                 std::this_thread::sleep_for(100ms);
             }
             flood.join();
             const qint64 slowestKnown = known.empty() ? -1 : *std::max_element(known.begin(), known.end());
             // His handshakes go first: the flood slows them little beside a handshake at rest, or,
             // where it slows a stranger's a great deal, far less than a stranger's. Taken in turns
             // as the others' handshakes crowd the loops, his went with the strangers' (two to
             // eight times the handshake at rest, as slow as a stranger's).
             const qint64 hisMedian = Median(known), rest = Median(atRest), other = Median(stranger);
             EXPECT_TRUE(hisMedian <= 3 * rest + 10 || 2 * hisMedian < other)
                 << "his median " << hisMedian << " ms, at rest " << rest << ", a stranger's " << other << "; his slowest "
                 << slowestKnown << " ms of " << known.size() << ", the stranger's slowest "
                 << *std::max_element(stranger.begin(), stranger.end());
         },
         true, false, 256 * MB, 96, nullptr, 0, true},
    };
    RunAttacks(attacks);
}

namespace {

// From each of four addresses (From), again and again for Span: a connection, its preface,
// SETTINGS and Frames, then a reset 2 ms later; the connections that took the preface.
int ConnectionsResetAtOnce(int port, const std::atomic<bool>& stop, std::chrono::seconds span, const QByteArray& frames) {
    std::atomic<int> made = 0;
    OnEachAddress(4, [&](int a) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!stop && std::chrono::steady_clock::now() < until) {
            TRaw raw(port, From(a).c_str());
            if (raw.Ended) continue;
            made += raw.Hello() && raw.Send(frames);
            std::this_thread::sleep_for(2ms);
            ResetOnClose(raw.Fd);
        }
    });
    return made;
}

} // namespace

// Connections from four addresses, needing no login, each reset 2 ms after its preface and
// sixteen streams' headers of an upload (the transport account, no session, no message), again
// and again for a minute, to a server within an address space of 4 GiB: the server lives, holds
// no more open files than the connections it allows beside its own, and serves the
// Administrator all along.
TEST(TBookAttacks, ConnectionsResetWithTheirStreamsLeaveTheServerWithinItsOpenFiles) {
    // The connections the server allows, those giving way beside them, and room for the
    // Administrator's calls: one descriptor each.
    const int files = TFrontLimits::Of(-1, 0).Connections + 16 + 64;
    QByteArray streams;
    for (uint32_t id = 1; id < 32; id += 2)
        streams += h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("UploadAnnex", true));
    std::vector<TAttack> attacks = {
        {.Name = "connections of sixteen streams' headers reset 2 ms later, from four addresses for 60 s",
         .Run =
             [streams](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 const int made = ConnectionsResetAtOnce(port, stop, 60s, streams);
                 EXPECT_GT(made, 0);
             },
         .FileBound = files,
         .AddressSpace = int64_t(4) << 30},
    };
    RunAttacks(attacks);
}

namespace {

// A request's header block that the server answers without a call: a GET of the book's
// service, or a POST without a path.
QByteArray NoCallHeaders(bool get) {
    QByteArray block;
    for (const auto& [name, value] : {std::pair<QByteArray, QByteArray>{":method", get ? "GET" : "POST"},
                                      {":scheme", "http"},
                                      {":path", get ? "/kv.dbx.TDbxSqlSVR/Noop" : ""},
                                      {":authority", "127.0.0.1"},
                                      {"content-type", "application/grpc"},
                                      {"te", "trailers"}}) {
        if (value.isEmpty()) continue;
        block.append(char(0));
        h2::HpackString(block, name);
        h2::HpackString(block, value);
    }
    return block;
}

} // namespace

// Streams the server answers without a call (GETs, and POSTs without a path), their
// connections held open answering pings: one from each of 64 addresses at 1,024 open files (no
// address holding more than the Administrator's and one), and sixteen on each of two connections
// from the Administrator's own address: he logs in, posts and reads.
TEST(TBookAttacks, StreamsAnsweredWithoutACallKeepNobodyOut) {
    const auto held = [](int addresses, int streams, const char* of) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
            HoldConnections(
                port, stop, addresses, 1, 30s,
                [=](TRaw& raw) {
                    raw.Hello();
                    for (uint32_t id = 1; id < uint32_t(2 * streams); id += 2)
                        raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, NoCallHeaders(id % 4 == 1)));
                },
                of);
        };
    };
    std::vector<TAttack> attacks = {
        {.Name = "a stream from each of 64 addresses at 1,024 open files", .Run = held(64, 1, nullptr), .SmallServer = true},
        {.Name = "sixteen streams on each of two connections from the Administrator's own address",
         .Run = held(2, 16, "127.0.0.1")},
    };
    RunAttacks(attacks);
}

// A user who holds nothing but "查阅" logs in once from 127.0.0.2; on 64 connections of four
// addresses at 1,024 open files, each carries his session by one Noop and then stays idle,
// answering pings: the Administrator gets in all along, and the connections that gave way for
// him were the user's beyond the eight a user may hold at least.
TEST(TBookAttacks, OneLoginsIdleConnectionsGiveWayBeyondItsUsersBound) {
    std::vector<TAttack> attacks = {
        {.Name = "one session's Noop on 16 idle connections of each of four addresses at 1,024 open files",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 QString session;
                 {
                     TRaw login(port, From(0).c_str(), nullptr, 30s);
                     session = RawLogin(login, Viewer, ViewerPassword);
                 }
                 ASSERT_FALSE(session.isEmpty());
                 std::atomic<int> carried = 0, held = 0;
                 OnEachAddress(4, [&](int a) {
                     std::vector<std::unique_ptr<TRaw>> raws;
                     for (int i = 0; i < 16; ++i) {
                         raws.push_back(std::make_unique<TRaw>(port, From(a).c_str()));
                         TRaw& raw = *raws.back();
                         carried += raw.Hello() && raw.Send(NoopCall(1, session)) && ReadUntilEnded(raw, 1, 10000) &&
                                    AnswerOf(raw, 1);
                     }
                     const auto until = std::chrono::steady_clock::now() + 30s;
                     while (!stop && std::chrono::steady_clock::now() < until) {
                         for (auto& raw : raws)
                             raw->Read(0);
                         std::this_thread::sleep_for(50ms);
                     }
                     for (auto& raw : raws)
                         held += !raw->Ended && !raw->GoneAway;
                 });
                 EXPECT_GE(held, std::min(int(carried), 8)) << carried << " carried his session";
             },
         .SmallServer = true},
    };
    RunAttacks(attacks);
}

namespace {

// How long the streams of a user's connections lived, from their headers to their end (the
// server's trailers or reset, or its end of their connection), or to the attack's end.
struct TStreamLives {
    std::atomic<int> Carried = 0, Opened = 0, Ended = 0;
    std::mutex Lock;
    qint64 LongestMs = 0;
    void Lived(std::chrono::steady_clock::duration span) {
        const std::lock_guard hold(Lock);
        LongestMs = std::max<qint64>(LongestMs, std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
    }
};

// A stream of such a connection: its id, when its headers went, when it next sends and the bytes
// of its message it sent beyond its first.
struct TUserStream {
    uint32_t Id = 0;
    std::chrono::steady_clock::time_point Opened, Next;
    int Sent = 0;
};

// Connections of the session from four addresses (From) for Span, each on a thread of its own,
// so that one that waits for its server (a connection made again) delays no other's watch of its
// streams: each carries the session first (a Noop answered on it), then sends First and keeps
// sixteen streams, each begun by Open and begun again at the next second where one ended; Tick
// goes over each stream every 100 ms, and Second goes on each connection every second. A
// connection the server ended is made again at the next second.
void HoldSessionStreams(int port, const std::atomic<bool>& stop, const QString& session, int connections,
                        std::chrono::seconds span, const QByteArray& first, const std::function<QByteArray(uint32_t)>& open,
                        const std::function<QByteArray(TUserStream&)>& tick, const QByteArray& second, TStreamLives& lives) {
    OnEachAddress(connections, [&](int i) {
        const auto until = std::chrono::steady_clock::now() + span;
        std::unique_ptr<TRaw> held;
        std::vector<TUserStream> streams;
        uint32_t nextId = 3;
        size_t seen = 0; // frames looked at for the streams' ends
        std::chrono::steady_clock::time_point nextSecond;
        while (!stop && std::chrono::steady_clock::now() < until) {
            auto now = std::chrono::steady_clock::now();
            if (!held || held->Ended) {
                for (const TUserStream& s : streams)
                    lives.Lived(now - s.Opened);
                lives.Ended += int(streams.size());
                streams.clear();
                if (now < nextSecond) {
                    std::this_thread::sleep_for(100ms);
                    continue;
                }
                nextSecond = now + 1s;
                held = std::make_unique<TRaw>(port, From(i % 4).c_str());
                nextId = 3;
                seen = 0;
                if (!held->Hello() || !held->Send(NoopCall(1, session)) || !ReadUntilEnded(*held, 1, 3000) ||
                    !AnswerOf(*held, 1) || !held->Send(first)) {
                    held->Ended = true;
                    continue;
                }
                ++lives.Carried;
                now = std::chrono::steady_clock::now();
                nextSecond = now;
            }
            TRaw& raw = *held;
            raw.Read(0);
            for (; seen < raw.Frames.size(); ++seen) {
                const TRaw::TFrame& f = raw.Frames[seen];
                if (f.Type != h2::RstStream && !(f.Type == h2::Headers && (f.Flags & h2::EndStream))) continue;
                std::erase_if(streams, [&](const TUserStream& s) {
                    if (s.Id != f.Stream) return false;
                    lives.Lived(now - s.Opened);
                    ++lives.Ended;
                    return true;
                });
            }
            if (now >= nextSecond) {
                nextSecond = now + 1s;
                for (; !raw.GoneAway && streams.size() < 16; nextId += 2, ++lives.Opened) {
                    raw.Send(open(nextId));
                    streams.push_back({nextId, now, now});
                }
                if (!second.isEmpty()) raw.Send(second);
            }
            if (tick)
                for (TUserStream& s : streams)
                    if (const QByteArray bytes = tick(s); !bytes.isEmpty()) raw.Send(bytes);
            std::this_thread::sleep_for(100ms);
        }
        const auto now = std::chrono::steady_clock::now();
        for (const TUserStream& s : streams)
            lives.Lived(now - s.Opened);
    });
}

// The attack's form of the server: at 1,024 open files, the connections of the user's session
// that fill the calls it admits; at the defaults, as many as take more than the server's calls.
struct TUserForm {
    const char* Name;
    bool Small;
    int Connections;
};
constexpr TUserForm UserForms[] = {{"at 1,024 open files", true, 6}, {"at the defaults", false, 66}};

// Whether the stream's next byte is due: one every 5 to 8 s (by its id) from its opening.
bool ByteDue(TUserStream& s) {
    const auto now = std::chrono::steady_clock::now();
    const auto next = now + 5s + std::chrono::milliseconds(s.Id * 397 % 3000);
    if (s.Next == s.Opened) s.Next = next;
    if (now < s.Next) return false;
    s.Next = next;
    return true;
}

// The user's session, logged in on a connection of its own from 127.0.0.2; empty when refused.
QString ViewerSession(int port) {
    TRaw login(port, From(0).c_str(), nullptr, 30s);
    return RawLogin(login, Viewer, ViewerPassword);
}

} // namespace

// The user who holds nothing but "查阅", on connections that carry his session, begins sixteen
// streams of a one-value read each, whose message's prefix says 1,000 bytes, and sends one byte
// of it every 5 to 8 s (a stream that ends is begun again): on a server whose statements stop
// after 10 s, no such stream lives 45 s, and the Administrator gets in all along.
TEST(TBookAttacks, RequestsSentAByteAtATimeEnd) {
    // The session's field, then a statement's (its tag and two bytes of length) that fills the
    // 1,000 bytes: the message without its frame's head and its prefix.
    const auto request = [](const QString& session) {
        const qsizetype field = SqlMessage(1, session, {}).size() - 9 - 5 - 2;
        return SqlMessage(1, session, QByteArray(1000 - field - 3, ' ')).mid(9 + 5);
    };
    std::vector<TAttack> attacks;
    for (const TUserForm& form : UserForms) {
        attacks.push_back(
            {.Name = form.Name,
             .Run =
                 [form, request](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                     const QString session = ViewerSession(port);
                     ASSERT_FALSE(session.isEmpty());
                     const QByteArray body = request(session);
                     const QByteArray prefix("\0\0\0\x03\xe8", 5); // 1,000 bytes
                     TStreamLives lives;
                     HoldSessionStreams(
                         port, stop, session, form.Connections, 50s, {},
                         [&](uint32_t id) {
                             return h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("ExecuteOneValueSql", true)) +
                                    h2::Frame(h2::Data, 0, id, prefix + body.left(1));
                         },
                         [&](TUserStream& s) {
                             return ByteDue(s) ? h2::Frame(h2::Data, 0, s.Id, body.mid(++s.Sent, 1)) : QByteArray();
                         },
                         {}, lives);
                     // His session was carried on more connections than his share of
                     // streams holds at once at 1,024 open files (two connections' worth), and
                     // than a user's programs at the defaults: how many more get in is a matter
                     // of moments, since a new connection's call finds room only where one of
                     // his streams just ended.
                     EXPECT_GT(lives.Carried, form.Small ? 2 : TStreamLimits::UserPrograms);
                     EXPECT_LE(lives.LongestMs, 45000) << lives.Opened << " streams begun, " << lives.Ended << " ended, on "
                                                       << lives.Carried << " connections";
                 },
             .SmallServer = form.Small,
             .Options = {u"--statement-seconds"_qs, u"10"_qs}});
    }
    RunAttacks(attacks);
}

// The user who holds nothing but "查阅", on connections that carry his session, begins sixteen
// streams of a one-value read each, whose message's prefix says 1 MB, sends 400 KB of it at once
// (50 s of the floor's average) and then one byte every 5 to 8 s (a stream that ends is begun
// again, a connection the server ended made again): no such stream lives 45 s, since each 10 s
// after the first must bring the floor's 80 KB, and the Administrator gets in all along.
TEST(TBookAttacks, RequestsThatStartFastAndThenTrickleEnd) {
    const QByteArray prefix("\0\0\x10\0\0", 5); // 1 MB
    // At the defaults, connections whose streams' fast starts pass what a user's requests not
    // yet whole may hold (68 MB).
    const TUserForm forms[] = {UserForms[0], {"at the defaults", false, 12}};
    std::vector<TAttack> attacks;
    for (const TUserForm& form : forms) {
        attacks.push_back(
            {.Name = form.Name,
             .Run =
                 [form, prefix](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                     const QString session = ViewerSession(port);
                     ASSERT_FALSE(session.isEmpty());
                     TStreamLives lives;
                     HoldSessionStreams(
                         port, stop, session, form.Connections, 50s, {},
                         [&](uint32_t id) {
                             return h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("ExecuteOneValueSql", true)) +
                                    h2::Frame(h2::Data, 0, id, prefix + QByteArray(16 * 1024 - 5, ' ')) +
                                    h2::Frame(h2::Data, 0, id, QByteArray(16 * 1024, ' ')).repeated(24);
                         },
                         [&](TUserStream& s) { return ByteDue(s) ? h2::Frame(h2::Data, 0, s.Id, " ") : QByteArray(); },
                         {}, lives);
                     EXPECT_GT(lives.Ended, 0);
                     EXPECT_LE(lives.LongestMs, 45000) << lives.Opened << " streams begun, " << lives.Ended << " ended, on "
                                                       << lives.Carried << " connections";
                 },
             .SmallServer = form.Small,
             .Options = {u"--statement-seconds"_qs, u"10"_qs}});
    }
    RunAttacks(attacks);
}

// The user who holds nothing but "查阅", on connections that carry his session, sets the
// initial window of his streams to nothing, then calls Noop sixteen times on each and sends an
// empty SETTINGS every second (a stream that ends is called again): on a server whose statements
// stop after 10 s, no answer lives beyond twice that (a call that waits for its turn, then its
// answer's watch) and 5 s, and the Administrator gets in all along.
TEST(TBookAttacks, AnswersThePeerNeverTakesEndAtTheStatementBound) {
    std::vector<TAttack> attacks;
    for (const TUserForm& form : UserForms) {
        attacks.push_back({.Name = form.Name,
                           .Run =
                               [form](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                                   const QString session = ViewerSession(port);
                                   ASSERT_FALSE(session.isEmpty());
                                   TStreamLives lives;
                                   HoldSessionStreams(
                                       port, stop, session, form.Connections, 40s,
                                       h2::Frame(h2::Settings, 0, 0, QByteArray("\0\x04\0\0\0\0", 6)),
                                       [&](uint32_t id) { return NoopCall(id, session); }, {},
                                       h2::Frame(h2::Settings, 0, 0, {}), lives);
                                   // His connections carry his session as far as his share of
                                   // streams lets (one beyond it is refused at its first call):
                                   // at 1,024 open files one connection's streams may be all of it.
                                   EXPECT_GE(lives.Carried, 1);
                                   EXPECT_LE(lives.LongestMs, 25000)
                                       << lives.Opened << " answers asked, " << lives.Ended << " ended, on "
                                       << lives.Carried << " connections";
                               },
                           .SmallServer = form.Small,
                           .Options = {u"--statement-seconds"_qs, u"10"_qs}});
    }
    RunAttacks(attacks);
}

// A clerk who holds nothing logs in with the program's own connection and reads a value; the
// failure's text (empty: he did).
QString ClerksRead(int port) {
    return CallFailure([&] {
        const TSession clerk(port, u"clerk"_qs, u"pw"_qs);
        if (!clerk) throw Exception(u"the clerk's login failed"_qs);
        if (clerk.Value(u"select 1"_qs).ToInt() != 1) throw Exception(u"the clerk's value is not 1"_qs);
    });
}

// The sessions of the first Count users of their own, each logged in from one of four addresses
// (From); empty where refused.
std::vector<QString> OwnSessions(int port, int count) {
    std::vector<QString> sessions;
    for (int u = 0; u < count; ++u) {
        TRaw login(port, From(u % 4).c_str(), nullptr, 30s);
        sessions.push_back(RawLogin(login, OwnUser(u), u"pw"_qs));
    }
    return sessions;
}

// The rooms the server shares keep a place for a holder who holds none: holders at their share
// of a room (the bytes of requests not yet whole, the users' streams, the connections) never
// keep another out; the Administrator, and a clerk who holds nothing, get in all along.
TEST(TBookAttacks, HoldersAtTheirShareOfARoomKeepNoOtherOut) {
    std::vector<TAttack> attacks = {
        // Five requests of the largest message, all but its last 3 bytes at once and then a
        // byte every 10 s: two connections of two from one address, one of one from another.
        {.Name = "the largest requests held all but their last bytes, from two addresses without a login",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 const int64_t largest = SessionStatementBytes + (64 << 10); // what the server receives
                 const QByteArray prefix = QByteArray(1, '\0') + char(largest >> 24) + char(largest >> 16) +
                                           char(largest >> 8) + char(largest);
                 const QByteArray body(qsizetype(largest - 3), ' ');
                 std::atomic<int> sent = 0; // requests whose bytes went, or were refused
                 std::thread peers([&] {
                     OnEachAddress(3, [&](int i) {
                         TRaw raw(port, From(i < 2 ? 0 : 1).c_str());
                         raw.Hello();
                         const uint32_t streams = i < 2 ? 2 : 1;
                         for (uint32_t id = 1; id < 2 * streams; id += 2) {
                             raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("ExecuteOneValueSql", true)));
                             raw.SendData(id, prefix + body);
                             ++sent;
                         }
                         for (int b = 0; !stop && b < 3; ++b) {
                             for (int t = 0; !stop && t < 100; ++t)
                                 raw.Read(100);
                             for (uint32_t id = 1; id < 2 * streams; id += 2)
                                 raw.Send(h2::Frame(h2::Data, 0, id, " "));
                         }
                     });
                 });
                 ASSERT_TRUE(Await([&] { return sent == 5; }, 60000)) << sent << " of 5 requests sent";
                 // Past the time their places are kept: he gets in, twice.
                 std::this_thread::sleep_for(3s);
                 for (int i = 0; i < 2; ++i)
                     EXPECT_EQ(ClerksRead(port), QString()) << "round " << i;
                 peers.join();
             }},
        // Six users of their own, each on two connections of sixteen Noop calls whose answers
        // they never take (their windows are none), renewed as they end: all the users' streams.
        {.Name = "six users at their share of streams at 1,024 open files",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 const std::vector<QString> sessions = OwnSessions(port, 6);
                 ASSERT_EQ(std::count(sessions.begin(), sessions.end(), QString()), 0);
                 std::atomic<int> carried = 0;
                 std::thread users([&] {
                     OnEachAddress(6, [&](int u) {
                         TStreamLives lives;
                         HoldSessionStreams(port, stop, sessions[size_t(u)], 2, 25s,
                                            h2::Frame(h2::Settings, 0, 0, QByteArray("\0\x04\0\0\0\0", 6)),
                                            [&](uint32_t id) { return NoopCall(id, sessions[size_t(u)]); }, {},
                                            h2::Frame(h2::Settings, 0, 0, {}), lives);
                         carried += lives.Carried;
                     });
                 });
                 std::this_thread::sleep_for(8s);
                 for (int i = 0; i < 3 && !stop; ++i) {
                     EXPECT_EQ(ClerksRead(port), QString()) << "round " << i;
                     std::this_thread::sleep_for(2s);
                 }
                 users.join();
                 EXPECT_GE(carried, 6);
             },
         .SmallServer = true},
        // Twenty-five users of their own, each carrying his session on eight connections from
        // four addresses, then idle: more than the server's connections at 1,024 open files.
        {.Name = "twenty-five users' idle connections at 1,024 open files",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 OnEachAddress(OwnUsers, [&](int u) {
                     // Once the others fill the server, his login may find every place just
                     // taken: he tries again until he is in, as a hostile peer would.
                     QString session;
                     while (session.isEmpty() && !stop) {
                         TRaw login(port, From(u % 4).c_str(), nullptr, 30s);
                         session = RawLogin(login, OwnUser(u), u"pw"_qs);
                         if (session.isEmpty()) std::this_thread::sleep_for(200ms);
                     }
                     if (session.isEmpty()) return;
                     std::vector<std::unique_ptr<TRaw>> held;
                     for (int i = 0; i < 8; ++i) {
                         held.push_back(std::make_unique<TRaw>(port, From(i % 4).c_str()));
                         TRaw& raw = *held.back();
                         if (raw.Hello() && raw.Send(NoopCall(1, session))) ReadUntilEnded(raw, 1, 3000);
                     }
                     const auto until = std::chrono::steady_clock::now() + 25s;
                     while (!stop && std::chrono::steady_clock::now() < until) {
                         for (auto& r : held)
                             r->Read(0);
                         std::this_thread::sleep_for(200ms);
                     }
                 });
             },
         .SmallServer = true},
    };
    RunAttacks(attacks);
}

// A user who holds nothing but "查阅", on connections of his session from four addresses, sets
// his streams' initial window to nothing, calls Noop sixteen times and shuts the connection down
// (its FIN) 0.3 s later, again and again for 20 s; then two new connections of his session call
// Noop sixteen times each, four at a time, and are answered. A peer that ended has a stream whose answer its
// window holds back reset at once: as the worker's answer goes, its stream closes and its call
// ends, and nothing of it may be counted after (else the user's streams are miscounted, and the
// server built with assertions ends).
TEST(TBookAttacks, AnswersWaitingForWindowOnConnectionsShutDownAgainAndAgainLeaveTheCountsWhole) {
    std::vector<TAttack> attacks = {
        {.Name = "a user's connections of sixteen answers waiting for window, shut down, again and again",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 const QString session = ViewerSession(port);
                 ASSERT_FALSE(session.isEmpty());
                 OnEachAddress(8, [&](int a) {
                     const auto until = std::chrono::steady_clock::now() + 20s;
                     for (int c = 0; !stop && std::chrono::steady_clock::now() < until; ++c) {
                         TRaw raw(port, From(a % 4).c_str());
                         if (!raw.Hello() || !raw.Send(NoopCall(1, session)) || !ReadUntilEnded(raw, 1, 3000)) continue;
                         raw.Send(h2::Frame(h2::Settings, 0, 0, QByteArray("\0\x04\0\0\0\0", 6)));
                         for (uint32_t id = 3; id < 35; id += 2)
                             raw.Send(NoopCall(id, session));
                         raw.Read(300);
                         ::shutdown(raw.Fd, SHUT_RDWR);
                     }
                 });
                 // His counts came back: two connections from the address of his login, their
                 // Noops four at a time on each (his session's calls under way), are all answered.
                 int answered = 0;
                 std::vector<std::unique_ptr<TRaw>> conns;
                 for (int k = 0; k < 2; ++k) {
                     conns.push_back(std::make_unique<TRaw>(port, From(0).c_str()));
                     conns.back()->Hello();
                 }
                 QStringList unanswered;
                 for (uint32_t first = 1; first < 33; first += 8) {
                     for (auto& r : conns)
                         for (uint32_t id = first; id < first + 8; id += 2)
                             r->Send(NoopCall(id, session));
                     for (size_t k = 0; k < conns.size(); ++k)
                         for (uint32_t id = first; id < first + 8; id += 2) {
                             TRaw& r = *conns[k];
                             if (ReadUntilEnded(r, id, 5000) && AnswerOf(r, id).has_value()) {
                                 ++answered;
                                 continue;
                             }
                             QString frames;
                             for (const TRaw::TFrame& f : r.Frames)
                                 if (f.Stream == id) frames += u" %1:%2"_qs.arg(f.Type).arg(QString::fromLatin1(f.Payload.toHex().left(80)));
                             unanswered << u"connection %1%2, stream %3:%4"_qs.arg(k).arg(r.Ended ? u" (ended)"_qs : QString()).arg(id).arg(frames);
                         }
                 }
                 EXPECT_EQ(answered, 2 * 16) << unanswered.join(u"\n"_qs).toStdString();
             }},
    };
    RunAttacks(attacks);
}

// A clerk's connection opens its windows wide, asks for 30 MB of rows and then reads nothing,
// pings and all: the server's answer fills the socket and its outbound buffer. The connection
// ends once none of its bytes was taken for the answers' clock (the statement limit), long
// before a quiet connection's ping would end it (60 s and 20 s more), its calls' places with
// it: his program's next calls are answered.
TEST(TBookAttacks, AConnectionWhosePeerTakesNothingEndsOnTheAnswersClock) {
    THostedBooks books;
    AddUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}});
    books.Stop();
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteEffect(u"insert into DbValue(IID,FdName,StrValue) values (%1,'large',hex(zeroblob(7500000)))"_qs.arg(
            G(CreateRandomGUID())));
    constexpr int StatementSeconds = 2;
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0,
                         {u"--statement-seconds"_qs, QString::number(StatementSeconds)});
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    TRaw login(server.Port, "127.0.0.2", nullptr, 30s);
    const QString session = RawLogin(login, u"clerk"_qs, u"pw"_qs);
    ASSERT_FALSE(session.isEmpty());

    TRaw stalled(server.Port, "127.0.0.2");
    ASSERT_TRUE(stalled.Hello(0x7fffffff));
    ASSERT_TRUE(stalled.Send(h2::Frame(h2::WindowUpdate, 0, 0, QByteArray("\x7f\xfe\xff\xff", 4)) +
                             h2::Frame(h2::Headers, h2::EndHeaders, 1, CallHeaders("ExecuteColArrySql", true)) +
                             SqlMessage(1, session, "select StrValue, StrValue from DbValue where FdName='large'")));
    QElapsedTimer clock;
    clock.start();
    // Its answer ends on the answers' clock, never the ping's: the connection once it took none of
    // the server's bytes for it, or first the call once none of its answer was framed for it (a
    // loop that a busy machine held back meets that clock first, and the peer's system may take
    // the bytes that wait a while later, as it packs what it holds: the connection then takes
    // bytes again, and the call's end goes). The session's own test tells the connection's clock.
    const QByteArray connectionEnded = "was ended: the peer took none of the server's bytes";
    const QByteArray callEnded = u"调用的答复%1秒内未被其程序取走任何字节"_qs.arg(StatementSeconds).toUtf8();
    const auto ended = [&] {
        const QByteArray out = server.Server.Output();
        return out.contains(connectionEnded) || out.contains(callEnded);
    };
    while (!ended() && clock.elapsed() < 60000)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(ended()) << server.Server.Output().right(2000).toStdString();
    // His places came back: a connection of his session answers as many Noops as one may carry.
    TRaw next(server.Port, "127.0.0.2");
    ASSERT_TRUE(next.Hello());
    int answered = 0;
    for (uint32_t id = 1; id < 9; id += 2)
        next.Send(NoopCall(id, session));
    for (uint32_t id = 1; id < 9; id += 2)
        answered += ReadUntilEnded(next, id, 10000) && AnswerOf(next, id).has_value();
    EXPECT_EQ(answered, 4);
}

namespace {

// What a peer of SlowAnswers saw: calls answered, calls refused before any answer, connections
// opened.
struct TSlowCounts {
    std::atomic<int> Answered{0}, Refused{0}, Opened{0};
};

// Keeps Connections connections from the address Of for Span, each with one call at a time,
// Request(its id), on an initial window of nothing: its answer taken a byte at a time, a window
// update of one byte every Every (none when 0). A call refused before its answer is sent again
// 100 ms later on its connection; one whose answer ended is followed by the next on its
// connection, or, when Renew, by a new connection (the one that gave way is closed); a
// connection the server ended is opened again.
void SlowAnswers(int port, const std::atomic<bool>& stop, const char* of, int connections,
                 std::chrono::milliseconds every, bool renew, std::chrono::seconds span,
                 const std::function<QByteArray(uint32_t id)>& request, TSlowCounts& counts) {
    using TClock = std::chrono::steady_clock;
    struct THeld {
        std::unique_ptr<TRaw> Raw;
        uint32_t Stream = 0;
        bool Answered = false;
        size_t Seen = 0;
        TClock::time_point Next{}, Taken{};
    };
    std::vector<THeld> held(static_cast<size_t>(connections));
    const auto until = TClock::now() + span;
    while (!stop && TClock::now() < until) {
        const auto now = TClock::now();
        for (THeld& h : held) {
            if (!h.Raw || h.Raw->Ended) {
                h = THeld();
                h.Raw = std::make_unique<TRaw>(port, of);
                ++counts.Opened;
                if (!h.Raw->Hello(0)) continue;
                h.Stream = 1;
                h.Raw->Send(request(h.Stream));
            }
            h.Raw->Read(0);
            bool ended = false;
            for (; h.Seen < h.Raw->Frames.size(); ++h.Seen) {
                const TRaw::TFrame& f = h.Raw->Frames[h.Seen];
                if (f.Stream != h.Stream) continue;
                const bool end = f.Type == h2::RstStream || (f.Type == h2::Headers && (f.Flags & h2::EndStream));
                if (f.Type == h2::Headers && !end && !h.Answered) {
                    h.Answered = true;
                    ++counts.Answered;
                }
                ended = ended || end;
            }
            if (ended) {
                if (!h.Answered) ++counts.Refused;
                if (h.Answered && renew) {
                    h.Raw.reset();
                    continue;
                }
                h.Stream += 2;
                h.Next = h.Answered ? now : now + 100ms;
                h.Answered = false;
            }
            if (h.Next != TClock::time_point{} && now >= h.Next) {
                h.Next = {};
                h.Raw->Send(request(h.Stream));
            } else if (every.count() && h.Answered && now - h.Taken >= every) {
                h.Taken = now;
                h.Raw->Send(h2::Frame(h2::WindowUpdate, 0, h.Stream, QByteArray("\0\0\0\x01", 4)));
            }
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace

namespace {

// Connections from his own address (127.0.0.1, where his rounds log in) each with one call of the
// users' list at a time, Every and Renew as SlowAnswers.
TAttack SlowAnswersFromHisAddress(const char* name, std::chrono::milliseconds every, bool renew) {
    return {name, [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                const QByteArray list = CallHeaders("Query_AcountBook_UserList", true);
                TSlowCounts counts;
                SlowAnswers(port, stop, "127.0.0.1", 40, every, renew, 30s,
                            [&](uint32_t id) { return h2::Frame(h2::Headers, h2::EndHeaders, id, list) + EmptyMessage(id); },
                            counts);
                std::printf("answered %d, refused %d, connections %d\n", counts.Answered.load(), counts.Refused.load(),
                            counts.Opened.load());
            }};
}

} // namespace

// Forty connections from his own address hold the address's nobody's streams and every place of
// his room before a login, each with one call of the users' list at a time whose answer its peer
// takes a byte every 0.3 s: his program's new connections take their places in his room (an
// answer handed whose stream stays open), and he is served all along.
TEST(TBookAttacks, ConnectionsOfHisAddressTakingAnswersSlowlyLeaveHisProgramHisRoom) {
    RunAttacks({SlowAnswersFromHisAddress("forty connections, each answer taken a byte every 0.3 s", 300ms, false)});
}

// The same connections, their answers never taken, each closed and made anew as soon as its place
// was taken back. Measured (30 s, 8 processors, not loaded): some 9,000 connections, 300 a
// second, and 2 of his 75 rounds failed (his program's first call, or its login, found every place
// of his room held by a call that runs or an answer newer than his own). Before a login nothing
// but his address tells his program's connections from others of that address, and a known
// address's connections have no rate.
TEST(TBookAttacks, DISABLED_ConnectionsOfHisAddressRenewedAsSoonAsTheyGiveWayKeepHisProgramOut) {
    RunAttacks({SlowAnswersFromHisAddress(
        "forty connections, answers never taken, renewed when their place was taken back", 0ms, true)});
}

namespace {

// Of a trickle whose connections start fast (TrickleOnSession): the bytes of the read each sends
// whole at once; the connections made, those whose read went whole, and those of them the
// server ended.
struct TFastStart {
    int64_t Bytes = 0;
    std::atomic<int> Made = 0, Sent = 0, Ended = 0;
};

// On Connections connections from the address Of for Span (each carrying the session first,
// when one is given), Each streams each of a one-value read whose message's prefix says 1,000
// bytes, each sending a byte every 0.3 s (never a second without one, and ended by the request's
// clock 10 s after its headers); the places of streams that ended are begun again every 100 ms,
// a connection the server ended is made again. Answers how many streams were begun. With Fast,
// each connection first begins one such stream and sends a read of Fast's bytes whole beside
// it (its statement spaces), then begins one more every 9.6 s: it holds one without a pause.
int TrickleOnSession(int port, const std::atomic<bool>& stop, const QString& session, const char* of,
                     int connections, std::chrono::seconds span, size_t each = 16, TFastStart* fast = nullptr) {
    std::atomic<int> begun = 0;
    OnEachAddress(connections, [&](int) {
        const QByteArray head = CallHeaders("ExecuteOneValueSql", true);
        const QByteArray prefix("\0\0\0\x03\xe8", 5);
        const QByteArray large = fast ? SqlMessage(0, session, QByteArray(fast->Bytes, ' ')).mid(9) : QByteArray();
        std::unique_ptr<TRaw> raw;
        std::set<uint32_t> open;
        uint32_t next = 3;
        size_t seen = 0;
        bool sent = false; // its fast start went whole
        auto nextByte = std::chrono::steady_clock::now(), nextBegin = nextByte;
        const auto until = nextByte + span;
        const auto begin = [&] {
            raw->Send(h2::Frame(h2::Headers, h2::EndHeaders, next, head) + h2::Frame(h2::Data, 0, next, prefix + " "));
            open.insert(next);
            next += 2;
            ++begun;
        };
        while (!stop && std::chrono::steady_clock::now() < until) {
            if (!raw || raw->Ended) {
                if (fast && std::exchange(sent, false)) ++fast->Ended;
                raw = std::make_unique<TRaw>(port, of);
                open.clear();
                next = 3;
                seen = 0;
                if (!raw->Hello() ||
                    (!session.isEmpty() && (!raw->Send(NoopCall(1, session)) || !ReadUntilEnded(*raw, 1, 3000)))) {
                    raw->Ended = true;
                    std::this_thread::sleep_for(100ms);
                    continue;
                }
                if (fast) {
                    ++fast->Made;
                    begin();
                    const uint32_t id = next;
                    next += 2;
                    sent = raw->Send(h2::Frame(h2::Headers, h2::EndHeaders, id, head)) && raw->SendData(id, large) &&
                           raw->Send(h2::Frame(h2::Data, h2::EndStream, id, {}));
                    fast->Sent += sent;
                    nextBegin = std::chrono::steady_clock::now() + 9600ms;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            raw->Read(0);
            for (; seen < raw->Frames.size(); ++seen) {
                const TRaw::TFrame& f = raw->Frames[seen];
                if (f.Type == h2::RstStream || (f.Type == h2::Headers && (f.Flags & h2::EndStream))) open.erase(f.Stream);
            }
            if (now >= nextBegin && fast && !raw->GoneAway) {
                nextBegin = now + 9600ms;
                begin();
            } else if (now >= nextBegin && !fast) {
                nextBegin = now + 100ms;
                while (open.size() < each && !raw->GoneAway)
                    begin();
            }
            if (now >= nextByte) {
                nextByte = now + 300ms;
                for (const uint32_t id : open)
                    raw->Send(h2::Frame(h2::Data, 0, id, " "));
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    return begun;
}

} // namespace

// Twelve users of their own, each on two connections of sixteen requests that send a byte every
// 0.3 s (never a second without one), begun again as the server ends them (at 1,024 open files:
// the users' streams are 184 beside his room): a clerk who holds nothing logs in and reads every
// 2 s, each read served, as the Administrator is: a request slower than its floor gives way.
TEST(TBookAttacks, UsersWhoseRequestsTrickleAtTheirShareLeaveAClerkHisPlace) {
    std::vector<TAttack> attacks = {
        {.Name = "twelve users' requests a byte every 0.3 s at 1,024 open files",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 constexpr int Users = 12;
                 const std::vector<QString> sessions = OwnSessions(port, Users);
                 ASSERT_EQ(std::count(sessions.begin(), sessions.end(), QString()), 0);
                 std::atomic<int> begun = 0;
                 std::thread users([&] {
                     OnEachAddress(Users, [&](int u) {
                         begun += TrickleOnSession(port, stop, sessions[size_t(u)], From(u % 4).c_str(), 2, 25s);
                     });
                 });
                 std::this_thread::sleep_for(8s);
                 QStringList refused;
                 for (int i = 0; i < 5 && !stop; ++i) {
                     if (const QString failed = ClerksRead(port); !failed.isEmpty()) refused << failed;
                     std::this_thread::sleep_for(2s);
                 }
                 users.join();
                 EXPECT_TRUE(refused.isEmpty()) << refused.size() << " of 5 reads, " << begun << " streams begun: "
                                                << refused.join(u"; "_qs).toStdString();
             },
         .SmallServer = true},
    };
    RunAttacks(attacks);
}

// Logins in his name with a wrong password from his own address (127.0.0.1, where his rounds log
// in), one at a time, 20 ms apart, for 30 s. Measured: 76 of his 77 rounds failed ("no
// connection": his login told to wait), and so did his round after the attack. (With 0.1 s
// between the logins his own, some three a second, ended the count before it reached its five
// free failures, and all 83 rounds were served.) The failures of a name from an address make his
// next login there wait, doubling up to a minute, and a login within the wait is refused
// uncounted: whoever shares his address keeps him out with one guess each time the wait passed.
TEST(TBookAttacks, DISABLED_LoginsInHisNameWithAWrongPasswordFromHisAddressKeepHimOut) {
    std::vector<TAttack> attacks = {
        {"logins in his name with a wrong password from his address, one at a time 20 ms apart",
         [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
             const auto until = std::chrono::steady_clock::now() + 30s;
             while (!stop && std::chrono::steady_clock::now() < until) {
                 TRaw raw(port, "127.0.0.1", nullptr, 5s);
                 if (raw.Hello() &&
                     raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, 1, CallHeaders("TryOpenSqlProxy", true)) +
                              SqlMessage(1, u"Administrator"_qs, MD5Str(u"wrong"_qs).toUtf8())))
                     ReadUntilEnded(raw, 1, 5000);
                 std::this_thread::sleep_for(20ms);
             }
         }},
    };
    RunAttacks(attacks);
}

// The user who holds nothing but "查阅", on eight connections of his session from four addresses,
// each asking eight times at once for the rows of the 15 MB text (his session's calls), again
// and again for 20 s: each connection takes its answers whole, or resets its connection once
// their first bytes came. Measured (the server's resident memory beyond that before the attack,
// against the attack's bound of 256 MB, his share's size): answers taken whole, 347 and 348 MB in
// two runs; reset, 276 and 285 MB (and 274 MB with a FIN in place of the reset); his rounds all
// served, and his counts came back (sixteen Noops answered). What a user's calls
// hold is bounded by his share of 256 MB, counted from SQLite's memory and the answers' values
// and bytes (Bookd.Replies.cpp); what the process holds beyond it (an answer's frames waiting
// for its peer, blocks malloc keeps for the workers' threads) is not: eight such reads hold more
// than his share.
TEST(TBookAttacks, DISABLED_AUsersReadsOfALargeTextEightAtATimePassTheServersMemoryBound) {
    const auto reads = [](bool whole) {
        return [=](int port, SSL_CTX*, const std::atomic<bool>& stop) {
            const QString session = ViewerSession(port);
            ASSERT_FALSE(session.isEmpty());
            OnEachAddress(8, [&](int a) {
                const auto until = std::chrono::steady_clock::now() + 20s;
                while (!stop && std::chrono::steady_clock::now() < until) {
                    TRaw raw(port, From(a % 4).c_str());
                    if (!raw.Hello(0x7fffffff) || !raw.Send(NoopCall(1, session)) || !ReadUntilEnded(raw, 1, 3000))
                        continue;
                    raw.Send(h2::Frame(h2::WindowUpdate, 0, 0, QByteArray("\x7f\xfe\xff\xff", 4)));
                    for (uint32_t id = 3; id < 19; id += 2)
                        raw.Send(h2::Frame(h2::Headers, h2::EndHeaders, id, CallHeaders("ExecuteQuerySql", true)) +
                                 SqlMessage(id, session, "select StrValue from DbValue where FdName='large'"));
                    if (whole) {
                        for (uint32_t id = 3; id < 19; id += 2)
                            ReadUntilEnded(raw, id, 20000);
                        continue;
                    }
                    const auto data = [&] {
                        return std::any_of(raw.Frames.begin(), raw.Frames.end(),
                                           [](const TRaw::TFrame& f) { return f.Type == h2::Data && f.Stream > 1; });
                    };
                    const auto start = std::chrono::steady_clock::now();
                    while (!data() && std::chrono::steady_clock::now() - start < 2s && raw.Read(20)) {
                    }
                    ResetOnClose(raw.Fd);
                }
            });
            // His counts came back: two connections of his session answer sixteen Noops, four at
            // a time on each.
            int answered = 0;
            std::vector<std::unique_ptr<TRaw>> conns;
            for (int k = 0; k < 2; ++k) {
                conns.push_back(std::make_unique<TRaw>(port, From(0).c_str()));
                conns.back()->Hello();
            }
            for (uint32_t first = 1; first < 33; first += 8) {
                for (auto& r : conns)
                    for (uint32_t id = first; id < first + 8; id += 2)
                        r->Send(NoopCall(id, session));
                for (auto& r : conns)
                    for (uint32_t id = first; id < first + 8; id += 2)
                        answered += ReadUntilEnded(*r, id, 5000) && AnswerOf(*r, id).has_value();
            }
            EXPECT_EQ(answered, 32);
        };
    };
    std::vector<TAttack> attacks = {
        {"answers taken whole", reads(true)},
        {"connections reset once the answers' first bytes came", reads(false)},
    };
    RunAttacks(attacks);
}

// At 1,024 open files (192 connections, 48 of an address), connections that each hold one request
// sending a byte every 0.3 s, none of them idle: twelve users of their own on eight connections
// each from four addresses (96 of the users' streams) and, from six more addresses, twenty
// connections each without a login (120 of nobody's streams). When a full front gave way only
// its idle connections, 6 of his 59 rounds failed in one run, 11 of 40 in another ("no
// connection": his program's new connection closed as it came). A connection whose streams
// together came slower than their floor since it began to hold them gives way now, and his
// program's connections, from an address his password held from, have a room of their own for
// the first 2 s of the attack, when every other place was taken within KeptWhole.
TEST(TBookAttacks, ConnectionsEachHoldingOneTricklingRequestLeaveHisNewConnectionsTheirPlace) {
    std::vector<TAttack> attacks = {
        {.Name = "twelve users' 96 connections and six addresses' 120, each of one request a byte every 0.3 s",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 constexpr int Users = 12;
                 const std::vector<QString> sessions = OwnSessions(port, Users);
                 ASSERT_EQ(std::count(sessions.begin(), sessions.end(), QString()), 0);
                 OnEachAddress(Users + 6, [&](int k) {
                     if (k < Users)
                         TrickleOnSession(port, stop, sessions[size_t(k)], From(k % 4).c_str(), 8, 30s, 1);
                     else
                         TrickleOnSession(port, stop, {}, From(k - Users + 4).c_str(), 20, 30s, 1);
                 });
             },
         .SmallServer = true},
    };
    RunAttacks(attacks);
}

namespace {

// The two texts of 15 MB of the attacks' book, read as a list and as one row's columns.
const char* const LargeTexts = "select StrValue from DbValue where FdName in ('large','large2')";

QByteArray ReadCall(uint32_t stream, const char* method, const QString& session) {
    return h2::Frame(h2::Headers, h2::EndHeaders, stream, CallHeaders(method, true)) +
           SqlMessage(stream, session, LargeTexts);
}

// A connection whose streams and itself take all the server sends: its settings and a window
// update of the connection, after the preface.
bool OpenWide(TRaw& raw) {
    return raw.Hello(0x7fffffff) &&
           raw.Send(h2::Frame(h2::WindowUpdate, 0, 0, QByteArray("\x7f\xfe\xff\xff", 4)));
}

// The most the server's resident memory rose over what it held while one read of the method,
// its answer taken whole, ran alone on it: the high-water mark of its resident memory, set back
// to what it holds first. -1 when it cannot be set back or the read was not answered.
int64_t OneReadsPeak(int port, pid_t pid, const QString& session, const char* method) {
    QFile marks(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (!marks.open(QIODevice::WriteOnly) || marks.write("5") != 1) return -1;
    marks.close();
    const int64_t before = ProcessStatusBytes(pid, "VmRSS:");
    TRaw raw(port, From(0).c_str(), nullptr, 30s);
    if (!OpenWide(raw) || !raw.Send(ReadCall(1, method, session)) || !ReadUntilEnded(raw, 1, 60000) ||
        !AnswerOf(raw, 1))
        return -1;
    return ProcessStatusBytes(pid, "VmHWM:") - before;
}

} // namespace

// The user who holds nothing but "查阅", on eight connections of his session from four addresses,
// reads the book's two texts of 15 MB sixteen times at once on each, eight times as a list and
// eight as one row's columns, takes what comes for 0.2 to 1 s and resets the connection (or shuts
// it down), again and again for 25 s. The server's resident memory rises by no more than his share
// (what all his calls together may hold of what is counted) and the most that one read of either
// kind, alone on the server before the attack, rose it by: what the allocator and the wire may
// keep of a read beside what is counted, and its counted memory too.
TEST(TBookAttacks, AUsersReadsResetWithTheirConnectionsStayWithinHisMemory) {
    std::vector<TAttack> attacks = {
        {.Name = "a user's reads of two 15 MB texts, sixteen at a time on each of eight connections reset",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 const QString session = ViewerSession(port);
                 ASSERT_FALSE(session.isEmpty());
                 std::atomic<int> made = 0;
                 OnEachAddress(8, [&](int a) {
                     const auto until = std::chrono::steady_clock::now() + 25s;
                     for (int c = 0; !stop && std::chrono::steady_clock::now() < until; ++c) {
                         TRaw raw(port, From(a % 4).c_str());
                         QByteArray calls;
                         for (uint32_t id = 1; id < 32; id += 4)
                             calls += ReadCall(id, "ExecuteQuerySql", session) +
                                      ReadCall(id + 2, "ExecuteColArrySql", session);
                         if (!OpenWide(raw) || !raw.Send(calls)) continue;
                         ++made;
                         const auto reset = std::chrono::steady_clock::now() + 200ms +
                                            std::chrono::milliseconds((a * 7919 + c * 104729) % 800);
                         while (std::chrono::steady_clock::now() < reset && raw.Read(20)) {
                         }
                         if ((a + c) % 2)
                             ResetOnClose(raw.Fd);
                         else
                             ::shutdown(raw.Fd, SHUT_RDWR);
                     }
                 });
                 EXPECT_GT(made, 8 * 5);
             },
         .MeasuredMemoryBound =
             [](int port, pid_t pid) {
                 const QString session = ViewerSession(port);
                 int64_t most = 0;
                 for (const char* method : {"ExecuteQuerySql", "ExecuteColArrySql"}) {
                     const int64_t peak = OneReadsPeak(port, pid, session, method);
                     EXPECT_GT(peak, 0) << method;
                     most = std::max(most, peak);
                 }
                 return TSqliteMemory::UserShare + most;
             }},
    };
    RunAttacks(attacks);
}

// At 1,024 open files (192 connections, 8 of them his room), twelve users of their own on eight
// connections each from four addresses and four more addresses' 22 connections each without a
// login, each connection sending a read of 512 KB whole at once (64 s of the floor's average)
// and then holding a request that sends a byte every 0.3 s, begun again before the last ends;
// from the 8th second, strangers from addresses that hold nothing, a new connection every 20 ms
// held 3 s each. A clerk logs in from an address of his own on one connection and calls Noop on
// it every second, his share one connection of some twenty holders'. Measured (8 processors,
// not loaded): his connection was ended after his 2nd Noop and 18 of his 20 failed, his rounds
// all served; in another run 17 of 20; with no burst the same (15 of 20 failed, after the 4th).
// Without the strangers his 20 were served. Since a connection's pace is counted in steps of
// 10 s too, 214 of the connections that sent their burst gave way in a run, and still 17 of his
// 20 failed (after his 2nd). A newcomer that holds nothing takes a place of any holder who
// holds some, the most-holding first (TRoom::MakeRoom, Bookd.Rooms.cpp:79); when none of the
// most-holding's may give way
// (busy, behind no pace), it goes on to holders within their share, and a connection with no
// stream is idle, however briefly (Idlest, Bookd.Front.cpp:993): the clerk's, between his calls.
TEST(TBookAttacks, DISABLED_StrangersWhoHoldNothingTakeTheConnectionOfAClerkWithinHisShareBetweenHisCalls) {
    std::vector<TAttack> attacks = {
        {.Name = "trickling connections after a 512 KB read, strangers from new addresses, a clerk's Noop every second",
         .Run =
             [](int port, SSL_CTX*, const std::atomic<bool>& stop) {
                 constexpr int Users = 12;
                 const std::vector<QString> sessions = OwnSessions(port, Users);
                 ASSERT_EQ(std::count(sessions.begin(), sessions.end(), QString()), 0);
                 TFastStart fast{.Bytes = 512 << 10};
                 std::thread attackers([&] {
                     OnEachAddress(Users + 4, [&](int k) {
                         if (k < Users)
                             TrickleOnSession(port, stop, sessions[size_t(k)], From(k % 4).c_str(), 8, 30s, 1, &fast);
                         else
                             TrickleOnSession(port, stop, {}, From(k - Users + 4).c_str(), 22, 30s, 1, &fast);
                     });
                 });
                 std::atomic<int> strangers = 0;
                 std::thread newcomers([&] {
                     std::this_thread::sleep_for(8s);
                     std::deque<std::pair<std::unique_ptr<TRaw>, std::chrono::steady_clock::time_point>> held;
                     const auto until = std::chrono::steady_clock::now() + 20s;
                     for (int i = 0; !stop && std::chrono::steady_clock::now() < until; ++i) {
                         const auto now = std::chrono::steady_clock::now();
                         while (!held.empty() && now - held.front().second >= 3s)
                             held.pop_front();
                         held.emplace_back(std::make_unique<TRaw>(port, From(40 + i % 150).c_str()), now);
                         strangers += held.back().first->Hello();
                         for (auto& [r, at] : held)
                             r->Read(0);
                         std::this_thread::sleep_for(20ms);
                     }
                 });
                 std::this_thread::sleep_for(6s);
                 QStringList failed;
                 int called = 0;
                 TRaw clerk(port, "127.0.0.30", nullptr, 2s);
                 const QString session = RawLogin(clerk, u"clerk"_qs, u"pw"_qs);
                 EXPECT_FALSE(session.isEmpty());
                 for (uint32_t id = 3; !session.isEmpty() && called < 20 && !stop; id += 2, ++called) {
                     if (!clerk.Send(NoopCall(id, session)) || !ReadUntilEnded(clerk, id, 5000) || !AnswerOf(clerk, id))
                         failed << u"Noop %1%2"_qs.arg(called).arg(clerk.Ended ? u" (his connection ended)"_qs : QString());
                     for (const auto until = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < until;)
                         clerk.Read(50);
                 }
                 newcomers.join();
                 attackers.join();
                 std::printf("strangers' connections %d, connections made %d, bursts sent %d, ended after their burst %d\n",
                             strangers.load(), fast.Made.load(), fast.Sent.load(), fast.Ended.load());
                 EXPECT_TRUE(failed.isEmpty()) << failed.size() << " of " << called << " failed: "
                                               << failed.join(u", "_qs).toStdString();
             },
         .SmallServer = true},
    };
    RunAttacks(attacks);
}
