// zezer-bookd's front: its listening sockets and the thread that accepts, its event loops (epoll, a
// few threads for all connections), TLS by OpenSSL, and the HTTP/2 frames both ways, read by
// Bookd.Frames as they pass.
#include "bookserver/Bookd.Front.h"

#include "bookserver/Bookd.ConnectionCalls.h"
#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.Frames.h"
#include "bookserver/Bookd.LoginLimit.h"

#include "core/Exception.h"

#include <QScopeGuard>

#include <grpcpp/grpcpp.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

using namespace frames;

// A frame's header, before its payload.
void AppendFrameHead(std::string& out, size_t length, uint8_t type, uint8_t flags, uint32_t stream) {
    const uint8_t head[9] = {uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), type, flags,
                             uint8_t(stream >> 24 & 0x7f), uint8_t(stream >> 16), uint8_t(stream >> 8),
                             uint8_t(stream)};
    out.append(reinterpret_cast<const char*>(head), 9);
}

// What gRPC is told of a stream whose message the front refused: the peer cancelled it.
constexpr size_t CancelBytes = 13;
std::string Cancel(uint32_t stream) {
    std::string frame;
    AppendFrameHead(frame, 4, RstStream, 0, stream);
    frame.append("\0\0\0\x08", 4); // CANCEL
    return frame;
}

// What the peer is told: the call's end, as gRPC ends one that sent too large a message
// (RESOURCE_EXHAUSTED) or one compressed in a way it does not take (UNIMPLEMENTED), its headers
// as literals that leave the peer's table of headers as it was.
std::string Refusal(uint32_t stream, const char* why, int64_t limit) {
    const bool compressed = why == RefusedCompressed;
    std::string block = "\x88"; // :status 200
    const auto literal = [&](const std::string& name, const std::string& value) {
        block += '\0';
        block += char(name.size());
        block += name;
        block += char(value.size());
        block += value;
    };
    literal("content-type", "application/grpc");
    literal("grpc-status", compressed ? "12" : "8");
    literal("grpc-message", compressed ? std::string("compressed request messages are not taken")
                                       : "request message larger than " + std::to_string(limit) + " bytes");
    std::string frame;
    AppendFrameHead(frame, block.size(), Headers, EndHeaders | EndStream, stream);
    return frame + block;
}

// The connection's end for a peer beyond a rate: its streams up to the last it opened may be
// answered no more (ENHANCE_YOUR_CALM).
std::string GoAwayFrame(uint32_t lastStream) {
    std::string frame;
    AppendFrameHead(frame, 8, GoAway, 0, 0);
    const uint32_t code = EnhanceYourCalm;
    const uint8_t payload[8] = {uint8_t(lastStream >> 24 & 0x7f), uint8_t(lastStream >> 16), uint8_t(lastStream >> 8),
                                uint8_t(lastStream), uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                                uint8_t(code)};
    frame.append(reinterpret_cast<const char*>(payload), 8);
    return frame;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The peer's text as gRPC writes it; an IPv4 address that came as IPv6 as IPv4.
std::string PeerText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        return std::string("ipv4:") + host + ":" + std::to_string(ntohs(a.sin_port));
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
        ::inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], host, sizeof host);
        return std::string("ipv4:") + host + ":" + std::to_string(ntohs(a.sin6_port));
    }
    ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    return std::string("ipv6:[") + host + "]:" + std::to_string(ntohs(a.sin6_port));
}

// A bucket of a rate: Burst at most, Rate more a second.
class TRate {
public:
    TRate(double burst, double rate) : FBurst(burst), FRate(rate), FTokens(burst) {}
    // Whether one more fits now.
    bool Take(TClock::time_point now) {
        if (FAt != TClock::time_point()) FTokens = std::min(FBurst, FTokens + FRate * Seconds(now - FAt));
        FAt = now;
        if (FTokens < 1) return false;
        FTokens -= 1;
        return true;
    }

private:
    const double FBurst, FRate;
    double FTokens;
    TClock::time_point FAt;
};

// What a connection spent of a rate lately: its frames, each weighing a share that falls by e
// each second.
class TSpent {
public:
    double At(TClock::time_point now) const {
        return FAt == TClock::time_point() ? 0 : FFrames * std::exp(-Seconds(now - FAt));
    }
    void Add(TClock::time_point now) {
        FFrames = At(now) + 1;
        FAt = now;
    }

private:
    double FFrames = 0;
    TClock::time_point FAt;
};

struct TLoop;

// A buffer of one way: bytes read and not yet written; of the peer's way, those up to Parsed have
// been read as frames and may pass.
struct TBuffer {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Begin = 0, End = 0, Parsed = 0;
    size_t Scanned = 0; // of the peer's: read for pings up to here while a frame waits
    size_t Room() const { return Bytes ? size_t(TFrontLimits::BufferBytes) - End : 0; }
    bool Empty() const { return Begin == End; }
    void Took(size_t n) {
        Begin += n;
        if (Begin == End) Begin = End = Parsed = Scanned = 0;
    }
    void Compact() {
        if (Begin == 0 || Room() > size_t(TFrontLimits::BufferBytes) / 2) return;
        std::memmove(Bytes.get(), Bytes.get() + Begin, End - Begin);
        End -= Begin;
        Parsed -= Begin;
        Scanned -= std::min(Scanned, Begin);
        Begin = 0;
    }
};

// While the frame at Up.Parsed waits for room, the peer's pings read after it pass ahead of it
// (gRPC answers them, and gRPC's own keepalive pings get their answers); each whole frame after
// it is read once. Why the connection ends (a ping beyond the rate of frames that carry no
// request); empty: it goes on.
std::string PassPings(TBuffer& up, TRequests& requests, TClock::time_point now) {
    uint8_t* bytes = up.Bytes.get();
    up.Scanned = std::max(up.Scanned, up.Parsed);
    while (up.Scanned + 9 <= up.End) {
        const uint8_t* head = bytes + up.Scanned;
        const size_t length = size_t(FrameLength(head));
        if (length > up.End - up.Scanned - 9) break;
        if (up.Scanned > up.Parsed && head[3] == Ping && length == 8 && (Int32(head + 5) & 0x7fffffff) == 0) {
            if (std::string why = requests.TakeControlFrame(now); !why.empty()) return why;
            uint8_t ping[9 + 8];
            std::memcpy(ping, head, sizeof ping);
            std::memmove(bytes + up.Parsed + sizeof ping, bytes + up.Parsed, up.Scanned - up.Parsed);
            std::memcpy(bytes + up.Parsed, ping, sizeof ping);
            up.Parsed += sizeof ping;
        }
        up.Scanned += 9 + length;
    }
    return {};
}

struct TConnection;

// What an epoll event names: a connection's socket of the peer or its end of the pair.
struct TEnd {
    TConnection* Connection;
    bool IsPeer;
};

struct TConnection : TAnswers::TSeen {
    TConnection(const TFrontLimits& limits, TLoop* loop)
        : Loop(loop), Requests(limits), KeyUpdates(limits.KeyUpdateBurst, limits.KeyUpdateRate),
          Control(limits.ControlBurst, limits.ControlRate), Resets(limits.ResetBurst, limits.ResetRate) {}
    TLoop* Loop;
    int Peer = -1, Pair = -1;
    SSL* Ssl = nullptr;
    bool Handshaking = false;
    bool StepWaits = false; // its handshake's next step waits for its turn in its loop's Handshakes
    bool Known = false;     // a login was made from its address lately: its steps go before strangers'
    std::string Text;  // the peer, as gRPC writes it
    QString Group;     // its address, as the counts keep it
    TClock::time_point Due = TClock::time_point::max(); // of its preface (or of its flush once gRPC closed)
    std::atomic<TClock::time_point> Active{};            // bytes last moved either way (read by GiveWay)
    uint8_t PrefaceBytesRead[PrefaceBytes] = {};
    int PrefaceRead = 0;
    TBuffer Up, Down;
    bool Opened = false;      // its preface came and gRPC has its pair's end
    bool PeerEnded = false;   // the peer's socket failed, or it closed and nothing is left to send it
    bool PeerClosed = false;  // the peer sent its end: it sends no more, what it sent still passes
    bool PairEnded = false;
    bool PairShut = false;    // gRPC was told the peer sends no more
    bool PeerWatched = false, PairWatched = false;
    TEnd PeerEnd{this, true}, PairEnd{this, false};
    TRequests Requests;
    TAnswers Answers;
    std::shared_ptr<TConnectionStreams> Streams; // from its pair on (set under the front's lock)
    std::vector<std::pair<uint32_t, const char*>> Refusals; // refusals the peer is yet to be sent
    std::string Ending; // why it ends once its GOAWAY went (empty: it does not)
    bool GoAwayQueued = false;
    int64_t Held = 0; // unfinished bytes counted (under the front's lock)
    std::atomic<bool> Doomed{false};
    std::atomic<bool> GivesWay{false}; // a new connection takes its place
    bool Dead = false;
    TClock::time_point Now; // of the pump under way
    TRate KeyUpdates;           // the peer's TLS key updates
    // Its own bursts of the rates its address's connections share, and what it spent of each
    // lately (under the front's lock).
    TRate Control, Resets;
    TSpent ControlSpent, ResetsSpent;
    bool KeyUpdatesPassed = false;
    bool TlsMessageRead = false; // a message of TLS's own came since the last read

    // What the server sends, as the pump reads it.
    int64_t Delta = 0;
    void Ended(uint32_t id) override { Requests.Ended(id, Delta); }
    void Answered(uint32_t id) override { Requests.Answered(id); }
    void DataSent() override { Requests.DataSent(); }
    void RefusedStream(uint32_t) override {
        if (Streams) Streams->ServerRefused();
    }
    void WindowGrew(uint32_t id, int64_t by) override { Requests.WindowGrew(id, by, Now); }
    void InitialWindow(int64_t window) override { Requests.InitialWindow(window, Now); }
};

// OpenSSL's word of a TLS message: one of TLS's own that the peer sent was read (a read then
// answers no bytes, and is tried again), and a key update is taken from its connection's rate.
void SeenTlsMessage(int written, int, int type, const void* bytes, size_t length, SSL*, void* connection) {
    if (written || type != SSL3_RT_HANDSHAKE || length < 1) return;
    auto* c = static_cast<TConnection*>(connection);
    c->TlsMessageRead = true;
    if (*static_cast<const uint8_t*>(bytes) == SSL3_MT_KEY_UPDATE && !c->KeyUpdates.Take(TClock::now()))
        c->KeyUpdatesPassed = true;
}

struct TLoop {
    int Epoll = -1;
    int Wake = -1;
    std::thread Thread;
    std::vector<std::unique_ptr<TConnection>> Connections;
    std::atomic<bool> Ends{false}; // a connection of its was told to end (to give way, doomed)
    // The connections the accepting thread gave it, not yet taken.
    std::mutex NewLock;
    std::vector<std::unique_ptr<TConnection>> New;
    // The connections whose handshake's next step waits for its turn, and when each address's
    // last step ran on this loop.
    std::vector<TConnection*> Handshakes;
    std::map<QString, TClock::time_point> HandshakeTurns;
};

} // namespace

struct TConnectionFront::TImpl {
    TFrontLimits Limits;
    std::function<void(int)> Handover;
    std::shared_ptr<TStreamCounts> StreamCounts;
    SSL_CTX* Tls = nullptr;
    std::vector<int> Listeners;
    int Port = 0;
    std::vector<std::unique_ptr<TLoop>> Loops;
    std::atomic<bool> Stopping{false};
    // Accepting is a thread's of its own, which signs nothing: no handshake delays it.
    std::thread Accepting;
    int AcceptWake = -1; // wakes it to stop
    size_t NextLoop = 0;

    // The counts shared by the loops.
    mutable std::mutex Lock;
    struct TAddress {
        int Connections = 0;
        int64_t Bytes = 0;
    };
    std::map<QString, TAddress> Addresses;
    // The rates of each address's frames that carry no request and premature resets, kept a
    // while after its last connection went.
    struct TRates {
        TRate Control, Resets, Handshakes, Connections;
        TClock::time_point Used;
    };
    std::map<QString, TRates> Rates;
    enum class TRateOf { Control, Resets };
    TRates& RatesOf(const QString& group, TClock::time_point now); // under Lock
    // Takes one new connection (over TLS, its handshake) from the address's rate; false beyond it.
    bool TakeConnection(const QString& group, TClock::time_point now);
    // Takes one of a connection's frames (Control) or premature resets (Resets): from its own
    // burst and rate, and from its address's; false when the connection ends for it.
    bool TakeFrame(TConnection& c, TRateOf of, TClock::time_point now);
    int Connections = 0;
    int Yielding = 0; // connections that give way to new ones and have not ended yet
    // Beyond these at once, no connection is taken: each holds three descriptors beyond the count.
    static constexpr int YieldingAtOnce = 16;
    int64_t Bytes = 0;
    std::set<TConnection*> All;

    // The log's lines of ended and refused peers: a few a second, the rest counted.
    std::mutex LogLock;
    TRate LogLines{50, 5};
    int LeftOut = 0;

    explicit TImpl(const TFrontLimits& limits, std::function<void(int)> handover, std::shared_ptr<TStreamCounts> counts)
        : Limits(limits), Handover(std::move(handover)), StreamCounts(std::move(counts)) {}

    void Run(TLoop& loop);
    // The accepting thread: accepts from the listeners and gives each connection to a loop;
    // rests a moment when out of descriptors, or while many connections give way.
    void AcceptAll();
    // Accepts what the listener holds (a few dozen at most) and gives each to a loop, doing no
    // more than its counts need; the milliseconds to rest (0: none).
    int Accept(int listener);
    // A loop takes a connection accepted for it: its TLS, and its first step.
    void Begin(TLoop& loop, TConnection& c);
    TConnection* GiveWay(const QString& group, bool ofItsAddress); // under Lock
    void Pump(TConnection& c);
    // A connection has work: its handshake's step waits for its turn, anything else is done now.
    void Step(TLoop& loop, TConnection& c);
    // The handshakes' steps that wait, by turns, for HandshakeRoundMs at most.
    void Handshake(TLoop& loop);
    void Watch(TConnection& c);
    void End(TConnection& c, const std::string& why);
    bool OpenPair(TConnection& c);
    bool ReadPeer(TConnection& c, uint8_t* to, size_t room, size_t& got);
    bool WritePeer(TConnection& c, size_t& wrote);
    void Count(TConnection& c, int64_t delta);
    void Scan(TLoop& loop, TClock::time_point now);
    void Said(const QString& line);
};

namespace {

int Alpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in, unsigned int inLength,
         void*) {
    static const unsigned char h2[] = {2, 'h', '2'};
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, outLength, h2, sizeof h2, in, inLength) != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

QString SslError() {
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(e, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

} // namespace

TFrontLimits TFrontLimits::Of(int64_t MessageBytes, int Streams, int64_t Descriptors, int64_t DescriptorsOfCalls) {
    TFrontLimits l;
    l.MessageBytes = MessageBytes;
    // A program's connection sends one large statement at a time; two for room. A shop's programs
    // behind one address rarely send one together; four for room. The server takes six.
    l.ConnectionBytes = 2 * MessageBytes;
    l.AddressBytes = 4 * MessageBytes;
    l.ServerBytes = 6 * MessageBytes;
    l.Streams = Streams;
    // Three descriptors a connection, from what the calls leave beside 64 of the server's own.
    constexpr int Most = 1024, Fewest = 64;
    const int64_t spare = Descriptors < 0 ? int64_t(3) * Most : (Descriptors - DescriptorsOfCalls - 64);
    l.Connections = int(std::clamp<int64_t>(spare / 3, Fewest, Most));
    l.AddressConnections = l.Connections / 4;
    l.ConnectionBurst = l.AddressConnections;
    return l;
}

TConnectionFront::TConnectionFront(const TFrontLimits& Limits, std::function<void(int)> Handover,
                                   std::shared_ptr<TStreamCounts> Streams)
    : F(std::make_unique<TImpl>(Limits, std::move(Handover), std::move(Streams))) {}

TConnectionFront::~TConnectionFront() {
    Stop();
    for (const int fd : F->Listeners)
        ::close(fd);
    if (F->Tls) SSL_CTX_free(F->Tls);
}

void TConnectionFront::UseTls(const QByteArray& CertPem, const QByteArray& KeyPem) {
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    const auto fail = [&](const QString& what) {
        const QString cause = SslError();
        SSL_CTX_free(tls);
        throw Exception(QStringLiteral("zezer-bookd: %1: %2").arg(what, cause));
    };
    if (!tls) fail(QStringLiteral("cannot make a TLS context"));
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    // TLS 1.2 offers only suites of forward secrecy and authenticated encryption, as 1.3 does.
    if (SSL_CTX_set_cipher_list(tls, "ECDHE+AESGCM:ECDHE+CHACHA20") != 1) fail(QStringLiteral("cannot set its suites"));
    // The key exchange of either offers only the groups the program's client uses, whose cost is
    // a fraction of a millisecond: a hello that asks for a finite-field group (ffdhe8192 takes a
    // loop 160 ms) finds no group in common and is refused.
    if (SSL_CTX_set1_groups_list(tls, "X25519:P-256") != 1) fail(QStringLiteral("cannot set its groups"));
    SSL_CTX_set_options(tls, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_clear_mode(tls, SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_alpn_select_cb(tls, Alpn, nullptr);
    BIO* certs = BIO_new_mem_buf(CertPem.constData(), int(CertPem.size()));
    X509* cert = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    bool ok = cert && SSL_CTX_use_certificate(tls, cert) == 1;
    X509_free(cert);
    while (ok) {
        X509* chained = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
        if (!chained) break;
        if (SSL_CTX_add0_chain_cert(tls, chained) != 1) {
            X509_free(chained);
            ok = false;
        }
    }
    ERR_clear_error(); // the end of the chain's certificates
    BIO_free(certs);
    if (!ok) fail(QStringLiteral("the certificate cannot be used"));
    BIO* keys = BIO_new_mem_buf(KeyPem.constData(), int(KeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keys, nullptr, nullptr, nullptr);
    BIO_free(keys);
    ok = key && SSL_CTX_use_PrivateKey(tls, key) == 1 && SSL_CTX_check_private_key(tls) == 1;
    EVP_PKEY_free(key);
    if (!ok) fail(QStringLiteral("the key is not the certificate's"));
    F->Tls = tls;
}

void TConnectionFront::Listen(const QString& Address, int Port) {
    const QString named = Address + QLatin1Char(':') + QString::number(Port);
    QByteArray host = Address.toUtf8();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int e = ::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), std::to_string(Port).c_str(),
                                    &hints, &found);
        e != 0)
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: %2")
                            .arg(named, QString::fromLocal8Bit(::gai_strerror(e))));
    int port = Port;
    int error = 0;
    // "::" alone takes IPv4 peers too (as mapped addresses); beside an IPv4 address of its own
    // an IPv6 socket takes IPv6 alone.
    bool withIpv4 = false;
    for (const addrinfo* a = found; a; a = a->ai_next)
        withIpv4 = withIpv4 || a->ai_family == AF_INET;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6 && withIpv4) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_storage at = {};
        std::memcpy(&at, a->ai_addr, a->ai_addrlen);
        if (a->ai_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(at).sin6_port = htons(uint16_t(port));
        else
            reinterpret_cast<sockaddr_in&>(at).sin_port = htons(uint16_t(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), a->ai_addrlen) != 0 ||
            ::listen(fd, TFrontLimits::ListenQueue) != 0) {
            error = errno;
            ::close(fd);
            if (error == EADDRINUSE) break;
            continue;
        }
        socklen_t length = sizeof at;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(at).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(at).sin_port);
        F->Listeners.push_back(fd);
    }
    ::freeaddrinfo(found);
    if (error == EADDRINUSE || F->Listeners.empty()) {
        for (const int fd : F->Listeners)
            ::close(fd);
        F->Listeners.clear();
        if (error == EADDRINUSE)
            throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: the port is in use (by another "
                                           "zezer-bookd or another program)")
                                .arg(named));
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: %2")
                            .arg(named, QString::fromLocal8Bit(std::strerror(error))));
    }
    F->Port = port;
}

int TConnectionFront::Port() const {
    return F->Port;
}

void TConnectionFront::Start() {
    Q_ASSERT(F->Loops.empty() && !F->Listeners.empty());
    F->Stopping = false;
    const int loops = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<TLoop>();
        loop->Epoll = ::epoll_create1(EPOLL_CLOEXEC);
        loop->Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wake = {};
        wake.events = EPOLLIN;
        wake.data.ptr = nullptr;
        ::epoll_ctl(loop->Epoll, EPOLL_CTL_ADD, loop->Wake, &wake);
        F->Loops.push_back(std::move(loop));
    }
    for (auto& loop : F->Loops)
        loop->Thread = std::thread([this, l = loop.get()] { F->Run(*l); });
    F->AcceptWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    F->Accepting = std::thread([this] { F->AcceptAll(); });
}

void TConnectionFront::Stop() {
    if (F->Loops.empty()) return;
    F->Stopping = true;
    // No call that ends wakes a loop that is gone.
    F->StreamCounts->DetachWakes();
    const uint64_t one = 1;
    (void)!::write(F->AcceptWake, &one, sizeof one);
    F->Accepting.join();
    ::close(F->AcceptWake);
    F->AcceptWake = -1;
    for (auto& loop : F->Loops)
        (void)!::write(loop->Wake, &one, sizeof one);
    for (auto& loop : F->Loops) {
        loop->Thread.join();
        for (auto& c : loop->New)
            loop->Connections.push_back(std::move(c));
        for (auto& c : loop->Connections)
            if (!c->Dead) F->End(*c, {});
        loop->Connections.clear();
        ::close(loop->Epoll);
        ::close(loop->Wake);
    }
    F->Loops.clear();
    for (const int fd : F->Listeners)
        ::close(fd);
    F->Listeners.clear();
}

int64_t TConnectionFront::UnfinishedBytes() const {
    std::lock_guard lock(F->Lock);
    return F->Bytes;
}

int TConnectionFront::ConnectionCount() const {
    std::lock_guard lock(F->Lock);
    return F->Connections;
}

void TConnectionFront::TImpl::Run(TLoop& loop) {
    constexpr int Events = 64;
    epoll_event events[Events];
    auto scanned = TClock::now();
    while (!Stopping) {
        // Every event that is ready is taken before the handshakes' round (a handshake's is only
        // put in its line): the step of a known address's handshake waits for one round at most,
        // however many strangers' events came before it.
        int n = ::epoll_wait(loop.Epoll, events, Events, loop.Handshakes.empty() ? 250 : 0);
        bool woken = false;
        for (int i = 0; !Stopping; ++i) {
            // The events read are done (none when the wait failed, EINTR): more, while a wait
            // returned as many as it could.
            if (i >= n) {
                if (n < Events) break;
                n = ::epoll_wait(loop.Epoll, events, Events, 0);
                i = 0;
                if (n <= 0) break;
            }
            const epoll_event& e = events[i];
            if (e.data.ptr == nullptr) {
                uint64_t count;
                (void)!::read(loop.Wake, &count, sizeof count);
                woken = true;
                // The connections accepted for it begin.
                std::vector<std::unique_ptr<TConnection>> accepted;
                {
                    std::lock_guard lock(loop.NewLock);
                    accepted.swap(loop.New);
                }
                for (auto& c : accepted) {
                    TConnection& connection = *c;
                    loop.Connections.push_back(std::move(c));
                    Begin(loop, connection);
                }
                continue;
            }
            const TEnd& end = *static_cast<const TEnd*>(e.data.ptr);
            TConnection& c = *end.Connection;
            if (c.Dead) continue;
            // A peer that hung up sends and takes nothing more; gRPC's end hung up: what it
            // wrote still goes to the peer.
            if (e.events & (EPOLLHUP | EPOLLERR) && !(e.events & EPOLLIN)) {
                if (end.IsPeer) {
                    End(c, {});
                    continue;
                }
                c.PairEnded = true;
            }
            // A handshake whose peer reset its connection, or sends no more, cannot end well: it
            // ends now, not at its turn, and holds no count while strangers' wait.
            if (c.Handshaking && end.IsPeer && e.events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
                End(c, {});
                continue;
            }
            Step(loop, c);
        }
        // Connections to end (that give way to new ones) end before the handshakes' round, which
        // ends early for them: the accepting thread waits a step for them at most.
        const auto now = TClock::now();
        const bool ends = loop.Ends.exchange(false);
        if (woken || ends || now - scanned >= std::chrono::milliseconds(250)) {
            Scan(loop, now);
            scanned = now;
        }
        if (!Stopping) Handshake(loop);
        // The ended go once no event of this round can name them.
        std::erase_if(loop.Handshakes, [](const TConnection* c) { return c->Dead; });
        std::erase_if(loop.Connections, [](const auto& c) { return c->Dead; });
    }
}

void TConnectionFront::TImpl::Scan(TLoop& loop, TClock::time_point now) {
    for (auto& c : loop.Connections) {
        if (c->Dead) continue;
        if (c->Doomed) {
            End(*c, "the server's bound of bytes of requests not yet whole was reached and it held the most");
            continue;
        }
        if (c->GivesWay) {
            End(*c, "it gave way to a new connection: it carried no session");
            continue;
        }
        if (c->Streams && c->Streams->GivesWay()) {
            End(*c, "it gave way to a peer of an address that held fewer streams: it carried no session, and its "
                    "address held the most streams of peers without one");
            continue;
        }
        if (now > c->Due) {
            End(*c, !c->Ending.empty() ? c->Ending
                    : c->PairEnded || c->PeerClosed
                        ? std::string()
                        : "its TLS handshake or its HTTP/2 preface did not come in time");
            continue;
        }
        if (std::string why = c->Requests.Stalled(now); !why.empty()) {
            End(*c, why);
            continue;
        }
        // A stream held back for room tries again.
        if (c->Requests.Holding) Pump(*c);
    }
}

void TConnectionFront::TImpl::AcceptAll() {
    std::vector<pollfd> watched;
    for (const int fd : Listeners)
        watched.push_back({fd, POLLIN, 0});
    watched.push_back({AcceptWake, POLLIN, 0});
    int restMs = 0;
    while (!Stopping) {
        // Resting: only the wake is watched, for the span.
        const bool resting = restMs > 0;
        const int n = resting ? ::poll(&watched.back(), 1, restMs) : ::poll(watched.data(), watched.size(), 250);
        restMs = 0;
        if (n <= 0 || resting) continue;
        for (size_t i = 0; i + 1 < watched.size() && !Stopping && restMs == 0; ++i)
            if (watched[i].revents & POLLIN) restMs = Accept(watched[i].fd);
    }
}

int TConnectionFront::TImpl::Accept(int listener) {
    // The loops given connections are woken once they may take them.
    std::vector<TLoop*> wake;
    const auto woken = qScopeGuard([&] {
        const uint64_t one = 1;
        for (TLoop* l : wake)
            (void)!::write(l->Wake, &one, sizeof one);
    });
    for (int i = 0; i < 64; ++i) {
        // Connections that give way hold their descriptors until their loops end them: while
        // many do, new ones wait in the listener's queue.
        bool yielding;
        {
            std::lock_guard lock(Lock);
            yielding = Yielding >= YieldingAtOnce;
        }
        if (yielding) return 5;
        sockaddr_storage address = {};
        socklen_t length = sizeof address;
        const int fd =
            ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the listeners rest a moment, the connections go on.
            return errno == EMFILE || errno == ENFILE ? 100 : 0;
        }
        TLoop& loop = *Loops[NextLoop++ % Loops.size()];
        auto c = std::make_unique<TConnection>(Limits, &loop);
        c->Peer = fd;
        c->Text = PeerText(address);
        c->Group = AddressGroup(QString::fromStdString(c->Text));
        c->Active = TClock::now();
        // A handshake takes a loop's processor, a plain connection gRPC's transport: an
        // address's beyond their rate are not begun (but a known address's plain ones).
        const bool known = StreamCounts->KnownAddress(c->Group);
        if ((Tls || !known) && !TakeConnection(c->Group, c->Active)) {
            Said(QStringLiteral("a connection from %1 was closed: its address began %2 beyond %3 a second")
                     .arg(PeerAddress(QString::fromStdString(c->Text)),
                          Tls ? QStringLiteral("TLS handshakes") : QStringLiteral("connections"))
                     .arg(Tls ? Limits.HandshakeRate : Limits.ConnectionRate));
            ::close(fd);
            continue;
        }
        c->Known = Tls && known;
        {
            std::lock_guard lock(Lock);
            TAddress& a = Addresses[c->Group];
            const bool addressFull = a.Connections >= Limits.AddressConnections;
            const bool serverFull = Connections - Yielding >= Limits.Connections;
            if (addressFull || serverFull) {
                // One that carries no session and no call gives way: of its own address when that
                // is full, else of the address that holds the most, the idlest; else a stranger's
                // of an address that holds more connections than this one's.
                TConnection* way = GiveWay(c->Group, addressFull);
                if (!way) {
                    if (a.Connections == 0) Addresses.erase(c->Group);
                    ::close(fd);
                    continue;
                }
                way->GivesWay = true;
                way->Loop->Ends = true;
                ++Yielding;
                const uint64_t one = 1;
                (void)!::write(way->Loop->Wake, &one, sizeof one);
            }
            ++a.Connections;
            ++Connections;
            All.insert(c.get());
        }
        c->Due = TClock::now() + std::chrono::milliseconds(Limits.PrefaceMs);
        std::lock_guard lock(loop.NewLock);
        // Its loop is woken once for those it is given at once.
        if (loop.New.empty()) wake.push_back(&loop);
        loop.New.push_back(std::move(c));
    }
    return 0;
}

void TConnectionFront::TImpl::Begin(TLoop& loop, TConnection& c) {
    const int on = 1;
    ::setsockopt(c.Peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (Tls) {
        c.Ssl = SSL_new(Tls);
        SSL_set_fd(c.Ssl, c.Peer);
        SSL_set_accept_state(c.Ssl);
        SSL_set_msg_callback(c.Ssl, SeenTlsMessage);
        SSL_set_msg_callback_arg(c.Ssl, &c);
        c.Handshaking = true;
    }
    // Watched from now on: a peer that resets a connection whose handshake waits for its turn
    // ends it at once.
    Watch(c);
    Step(loop, c);
}

void TConnectionFront::TImpl::Step(TLoop& loop, TConnection& c) {
    if (!c.Handshaking) {
        Pump(c);
    } else if (!c.StepWaits) {
        c.StepWaits = true;
        loop.Handshakes.push_back(&c);
    }
}

void TConnectionFront::TImpl::Handshake(TLoop& loop) {
    const auto start = TClock::now();
    auto now = start;
    // One step at least; more while the round lasts and no connection of the loop is to end.
    for (bool first = true; !loop.Handshakes.empty() &&
                            (first || (!loop.Ends && now - start < std::chrono::milliseconds(TFrontLimits::HandshakeRoundMs)));
         first = false) {
        // A known address's step first; among these, and among strangers', the address whose
        // last step ran longest ago (or never).
        const auto turn = [&](const TConnection* c) {
            const auto t = loop.HandshakeTurns.find(c->Group);
            return std::pair(!c->Known, t == loop.HandshakeTurns.end() ? TClock::time_point::min() : t->second);
        };
        auto next = loop.Handshakes.begin();
        for (auto h = next + 1; h != loop.Handshakes.end(); ++h)
            if (turn(*h) < turn(*next)) next = h;
        TConnection& c = **next;
        *next = loop.Handshakes.back();
        loop.Handshakes.pop_back();
        c.StepWaits = false;
        if (c.Dead) continue;
        // The turns of addresses whose last step is long past are forgotten (they would go first anyway).
        if (loop.HandshakeTurns.size() >= 1024)
            std::erase_if(loop.HandshakeTurns, [&](const auto& t) { return now - t.second > std::chrono::seconds(10); });
        loop.HandshakeTurns[c.Group] = now;
        Pump(c);
        now = TClock::now();
    }
}

TConnection* TConnectionFront::TImpl::GiveWay(const QString& group, bool ofItsAddress) {
    // First one with no session and no call: of the address that holds the most, the idlest.
    TConnection* way = nullptr;
    int wayAddress = 0;
    for (TConnection* d : All) {
        if (d->GivesWay || d->Doomed || (ofItsAddress && d->Group != group)) continue;
        if (d->Streams && !d->Streams->IsIdle()) continue;
        const int address = Addresses[d->Group].Connections;
        if (!way || address > wayAddress || (address == wayAddress && d->Active.load() < way->Active.load())) {
            way = d;
            wayAddress = address;
        }
    }
    if (way || ofItsAddress) return way;
    // Else a stranger's (no session) with calls under way, of the address that holds the most
    // connections, more than the new one's would: peers of few addresses keep no other out.
    const auto at = Addresses.find(group);
    wayAddress = (at == Addresses.end() ? 0 : at->second.Connections) + 1;
    for (TConnection* d : All) {
        if (d->GivesWay || d->Doomed || !d->Streams || d->Streams->HasSession()) continue;
        const int address = Addresses[d->Group].Connections;
        if (address > wayAddress || (way && address == wayAddress && d->Active.load() < way->Active.load())) {
            way = d;
            wayAddress = address;
        }
    }
    return way;
}

bool TConnectionFront::TImpl::OpenPair(TConnection& c) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    SetNonBlocking(pair[0]);
    SetNonBlocking(pair[1]);
    // gRPC's end has the room of a network socket for its answers: it writes a block of rows
    // without waiting for the front to take its parts. The front's end writes no more than
    // its buffer at a time, and keeps the system's room.
    const int bytes = int(TFrontLimits::PairBytes);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    c.Pair = pair[0];
    c.Opened = true;
    {
        // Another loop's GiveWay reads it.
        auto streams = std::make_shared<TConnectionStreams>(StreamCounts, c.Group, c.Loop->Wake);
        std::lock_guard lock(Lock);
        c.Streams = std::move(streams);
    }
    c.Requests.Admit = [streams = c.Streams.get()] { return streams->TryOpen(); };
    c.Requests.TakeControl = [this, &c](TClock::time_point now) { return TakeFrame(c, TRateOf::Control, now); };
    c.Requests.TakeReset = [this, &c](TClock::time_point now) { return TakeFrame(c, TRateOf::Resets, now); };
    HandOverConnection(pair[1], c.Text, c.Streams);
    c.Up.Bytes = std::make_unique<uint8_t[]>(size_t(TFrontLimits::BufferBytes));
    c.Down.Bytes = std::make_unique<uint8_t[]>(size_t(TFrontLimits::BufferBytes));
    std::memcpy(c.Up.Bytes.get(), c.PrefaceBytesRead, PrefaceBytes);
    c.Up.End = c.Up.Parsed = PrefaceBytes;
    c.Due = TClock::time_point::max();
    Handover(pair[1]);
    return true;
}

bool TConnectionFront::TImpl::ReadPeer(TConnection& c, uint8_t* to, size_t room, size_t& got) {
    got = 0;
    while (c.Ssl) {
        // OpenSSL reads one record a call (no automatic retry): a flood of TLS's own messages
        // is read within their rate, one at a time, and ends the connection beyond it.
        const int n = SSL_read(c.Ssl, to, int(room));
        if (n > 0) {
            got = size_t(n);
            return true;
        }
        const int e = SSL_get_error(c.Ssl, n);
        if (e == SSL_ERROR_WANT_READ && std::exchange(c.TlsMessageRead, false) && !c.KeyUpdatesPassed) continue;
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
        ERR_clear_error();
        if (e == SSL_ERROR_ZERO_RETURN) {
            c.PeerClosed = true;
            return true;
        }
        c.PeerEnded = true;
        return false;
    }
    const ssize_t n = ::recv(c.Peer, to, room, 0);
    if (n > 0) {
        got = size_t(n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (n == 0) {
        c.PeerClosed = true;
        return true;
    }
    c.PeerEnded = true;
    return false;
}

bool TConnectionFront::TImpl::WritePeer(TConnection& c, size_t& wrote) {
    wrote = 0;
    const uint8_t* from = c.Down.Bytes.get() + c.Down.Begin;
    const size_t size = c.Down.End - c.Down.Begin;
    if (c.Ssl) {
        const int n = SSL_write(c.Ssl, from, int(size));
        if (n > 0) {
            wrote = size_t(n);
            return true;
        }
        const int e = SSL_get_error(c.Ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return true;
        ERR_clear_error();
        return false;
    }
    const ssize_t n = ::send(c.Peer, from, size, MSG_NOSIGNAL);
    if (n > 0) {
        wrote = size_t(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

void TConnectionFront::TImpl::Pump(TConnection& c) {
    std::string why;
    const auto now = TClock::now();
    c.Now = now;
    c.Delta = 0;
    for (bool moved = true; moved && why.empty() && !c.KeyUpdatesPassed;) {
        moved = false;
        if (c.Handshaking) {
            const int r = SSL_do_handshake(c.Ssl);
            if (r == 1) {
                c.Handshaking = false;
                moved = true;
            } else {
                const int e = SSL_get_error(c.Ssl, r);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                    ERR_clear_error();
                    why = "its TLS handshake failed";
                }
                break;
            }
        }
        // The peer's preface alone, until it is whole.
        if (!c.Opened) {
            if (c.PeerEnded || c.PeerClosed) break;
            size_t got = 0;
            if (!ReadPeer(c, c.PrefaceBytesRead + c.PrefaceRead, size_t(PrefaceBytes - c.PrefaceRead), got)) break;
            if (got == 0) break;
            moved = true;
            size_t used = 0;
            why = c.Requests.Take(c.PrefaceBytesRead + c.PrefaceRead, got, now, c.Delta, used);
            if (!why.empty()) break;
            c.PrefaceRead += int(got);
            if (c.Requests.HasPreface() && !OpenPair(c)) why = "no socket pair could be made for it";
            continue;
        }
        // The peer's frames: read while it has not ended (while a stream waits for room too, for
        // its pings, as the buffer has room).
        if (!c.PeerClosed && !c.PeerEnded && c.Ending.empty()) {
            // Room is kept for the cancels the front puts between the frames it read.
            constexpr size_t Kept = 64 * CancelBytes;
            const size_t room = c.Up.Room() > Kept ? c.Up.Room() - Kept : 0;
            if (room > 0) {
                size_t got = 0;
                if (!ReadPeer(c, c.Up.Bytes.get() + c.Up.End, room, got)) break; // failed: End below
                if (got > 0) {
                    c.Up.End += got;
                    c.Active = now;
                    moved = true;
                }
                if (c.PeerClosed) {
                    // It sends no more: what it sent passes, and what gRPC answers, for a while.
                    c.Due = std::min(c.Due, now + std::chrono::milliseconds(Limits.StallMs));
                    moved = true;
                }
            }
        }
        // The frames read; what passes is what they let pass.
        while (c.Up.Parsed < c.Up.End && why.empty() && c.Ending.empty()) {
            size_t used = 0;
            uint8_t* at = c.Up.Bytes.get() + c.Up.Parsed;
            const size_t size = c.Up.End - c.Up.Parsed;
            const bool held = c.Requests.Holding;
            why = c.Requests.Take(at, size, now, c.Delta, used);
            c.Up.Parsed += used;
            if (!why.empty()) break;
            if (held && !c.Requests.Holding) moved = true;
            if (c.Requests.Holding) {
                // The frames after the one that waits are read for pings from it on.
                if (!held) c.Up.Scanned = c.Up.Parsed;
                const size_t passed = c.Up.Parsed;
                why = PassPings(c.Up, c.Requests, now);
                if (c.Up.Parsed > passed) moved = true;
                break;
            }
            if (const uint32_t refused = std::exchange(c.Requests.Refused, 0)) {
                if (CancelBytes > c.Up.Room()) {
                    why = "it sent too many messages beyond what a request may have at once";
                    break;
                }
                if (int(c.Refusals.size()) >= Limits.Streams) {
                    why = "it took none of the refusals of its last " + std::to_string(Limits.Streams) + " requests";
                    break;
                }
                std::memmove(at + used + CancelBytes, at + used, size - used);
                std::memcpy(at + used, Cancel(refused).data(), CancelBytes);
                c.Up.Parsed += CancelBytes;
                c.Up.End += CancelBytes;
                c.Refusals.emplace_back(refused, c.Requests.RefusedWhy);
                c.Answers.AnsweredByFront(refused);
                Said(QStringLiteral("a request from %1 was refused: %2")
                         .arg(PeerAddress(QString::fromStdString(c.Text)), QLatin1String(c.Requests.RefusedWhy)));
                moved = true;
                continue;
            }
            if (c.Requests.Holding || used == 0) break;
        }
        if (!why.empty()) {
            if (!c.Requests.Calm) break;
            // Beyond a rate: the peer is told so (GOAWAY) and nothing more of it passes.
            c.Ending = std::exchange(why, {});
            c.Due = std::min(c.Due, now + std::chrono::milliseconds(2000));
            moved = true;
        }
        if (c.Up.Parsed > c.Up.Begin && !c.PairEnded && c.Ending.empty()) {
            const ssize_t n = ::send(c.Pair, c.Up.Bytes.get() + c.Up.Begin, c.Up.Parsed - c.Up.Begin, MSG_NOSIGNAL);
            if (n > 0) {
                c.Up.Took(size_t(n));
                c.Up.Compact();
                moved = true;
            } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                c.PairEnded = true;
            }
        }
        // Once all it sent has passed, gRPC learns that the peer sends no more.
        if (c.PeerClosed && c.Up.Empty() && !c.PairShut && !c.PairEnded) {
            ::shutdown(c.Pair, SHUT_WR);
            c.PairShut = true;
        }
        // The front's own frames go to the peer between two of gRPC's, outside its header blocks.
        size_t downRoom = c.Down.Room();
        const bool goAway = !c.Ending.empty() && !c.GoAwayQueued;
        if (!c.Refusals.empty() || goAway) {
            if (c.Answers.AtBoundary()) {
                std::string frames;
                for (const auto& [id, refused] : c.Refusals)
                    frames += Refusal(id, refused, Limits.MessageBytes);
                if (goAway) frames += GoAwayFrame(c.Requests.LastId());
                if (frames.size() <= c.Down.Room()) {
                    std::memcpy(c.Down.Bytes.get() + c.Down.End, frames.data(), frames.size());
                    c.Down.End += frames.size();
                    c.Refusals.clear();
                    c.GoAwayQueued = c.GoAwayQueued || goAway;
                    moved = true;
                }
                downRoom = c.Refusals.empty() ? c.Down.Room() : 0;
            } else {
                downRoom = std::min(downRoom, c.Answers.ToBoundary());
            }
        }
        // Nothing of gRPC's follows a GOAWAY.
        if (c.GoAwayQueued) downRoom = 0;
        // What the answers' reader holds may be written before what it reads.
        const size_t held = c.Answers.Held();
        downRoom = std::min(downRoom, c.Down.Room() > held ? c.Down.Room() - held : 0);
        if (!c.PairEnded && downRoom > 0) {
            const ssize_t n = ::recv(c.Pair, c.Down.Bytes.get() + c.Down.End + held, downRoom, 0);
            if (n > 0) {
                c.Down.End += c.Answers.Take(c.Down.Bytes.get() + c.Down.End, size_t(n), c);
                moved = true;
            } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
                c.PairEnded = true;
            }
        }
        if (!c.Down.Empty()) {
            size_t wrote = 0;
            if (!WritePeer(c, wrote)) {
                c.PeerEnded = true;
                break;
            }
            if (wrote > 0) {
                c.Down.Took(wrote);
                c.Down.Compact();
                c.Active = now;
                c.Streams->Took();
                moved = true;
            }
        }
    }
    if (c.KeyUpdatesPassed && why.empty())
        why = "it sent TLS key updates beyond " + std::to_string(int(Limits.KeyUpdateRate)) + " a second";
    if (c.Delta != 0) Count(c, c.Delta);
    if (c.Dead) return;
    if (!why.empty()) {
        if (!c.Opened && !c.Ssl) {
            // A peer that sent no preface is answered as HTTP/2 answers one: the server's settings
            // and its end (PROTOCOL_ERROR); a program that spoke TLS to it learns so from them.
            std::string bye;
            AppendFrameHead(bye, 0, Settings, 0, 0);
            AppendFrameHead(bye, 8, GoAway, 0, 0);
            bye.append("\0\0\0\0\0\0\0\x01", 8);
            (void)!::send(c.Peer, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        End(c, why);
        return;
    }
    if (c.GoAwayQueued && c.Pair >= 0) {
        // gRPC's transport ends with its end of the pair, and with it the connection's calls.
        ::close(c.Pair);
        c.Pair = -1;
        c.PairEnded = true;
    }
    // Either side gone: the other learns it by its socket's end, once what it was sent went.
    if (c.PeerEnded || (c.PeerClosed && !c.Opened) || (c.PairEnded && c.Down.Empty())) {
        End(c, c.Ending);
        return;
    }
    if (c.PairEnded && c.Pair >= 0) {
        // gRPC ended the connection: what it wrote goes to the peer, within the stall bound.
        ::close(c.Pair);
        c.Pair = -1;
        c.Due = std::min(c.Due, now + std::chrono::milliseconds(Limits.StallMs));
    }
    Watch(c);
}

// Each socket is watched once for both ways, by their edges: every event pumps all four ways
// until none moves, so a buffer that a write emptied is filled again in the same pump.
void TConnectionFront::TImpl::Watch(TConnection& c) {
    const auto watch = [&](int fd, bool& watched, TEnd& end) {
        if (fd < 0 || watched) return;
        epoll_event e = {};
        e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        e.data.ptr = &end;
        ::epoll_ctl(c.Loop->Epoll, EPOLL_CTL_ADD, fd, &e);
        watched = true;
    };
    watch(c.Peer, c.PeerWatched, c.PeerEnd);
    watch(c.Pair, c.PairWatched, c.PairEnd);
}

void TConnectionFront::TImpl::Count(TConnection& c, int64_t delta) {
    std::string why;
    {
        std::lock_guard lock(Lock);
        TAddress& a = Addresses[c.Group];
        c.Held += delta;
        a.Bytes += delta;
        Bytes += delta;
        if (delta <= 0) return;
        if (c.Held > Limits.ConnectionBytes) {
            why = "its requests not yet whole passed " + std::to_string(Limits.ConnectionBytes) + " bytes";
        } else if (a.Bytes > Limits.AddressBytes) {
            why = "the requests not yet whole of its address passed " + std::to_string(Limits.AddressBytes) +
                  " bytes";
        } else if (Bytes > Limits.ServerBytes) {
            // Beyond the server's bound, the connections holding the most end until it holds.
            int64_t left = Bytes;
            for (const TConnection* d : All)
                if (d->Doomed) left -= d->Held;
            while (left > Limits.ServerBytes) {
                TConnection* most = nullptr;
                for (TConnection* d : All)
                    if (!d->Doomed && (!most || d->Held > most->Held)) most = d;
                if (!most || most->Held <= 0) break;
                left -= most->Held;
                most->Doomed = true;
                most->Loop->Ends = true;
                const uint64_t one = 1;
                (void)!::write(most->Loop->Wake, &one, sizeof one);
            }
        }
    }
    if (!why.empty()) End(c, why);
}

void TConnectionFront::TImpl::End(TConnection& c, const std::string& why) {
    if (c.Dead) return;
    c.Dead = true;
    if (!why.empty())
        Said(QStringLiteral("a connection from %1 was ended: %2")
                 .arg(PeerAddress(QString::fromStdString(c.Text)), QString::fromStdString(why)));
    if (c.Ssl) SSL_free(c.Ssl);
    c.Ssl = nullptr;
    // What the peer sent and no one read is taken first: a close over it would be a reset, which
    // a program takes for a fault of the network rather than the server's end.
    uint8_t sink[16384];
    for (int i = 0; i < 16 && ::recv(c.Peer, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(c.Peer);
    if (c.Pair >= 0) ::close(c.Pair);
    c.Peer = c.Pair = -1;
    c.Up.Bytes.reset();
    c.Down.Bytes.reset();
    // Its streams that became no call count no more; its calls count until they end.
    if (c.Streams) c.Streams->Close();
    std::lock_guard lock(Lock);
    auto a = Addresses.find(c.Group);
    a->second.Bytes -= c.Held;
    Bytes -= c.Held;
    c.Held = 0;
    if (--a->second.Connections == 0) Addresses.erase(a);
    --Connections;
    if (c.GivesWay) --Yielding;
    All.erase(&c);
}

TConnectionFront::TImpl::TRates& TConnectionFront::TImpl::RatesOf(const QString& group, TClock::time_point now) {
    auto at = Rates.find(group);
    if (at == Rates.end()) {
        // The rates of addresses quiet for a minute go (they would be full again).
        if (Rates.size() >= 1024)
            std::erase_if(Rates, [&](const auto& r) { return now - r.second.Used > std::chrono::minutes(1); });
        at = Rates.emplace(group, TRates{TRate(Limits.ControlBurst, Limits.ControlRate),
                                         TRate(Limits.ResetBurst, Limits.ResetRate),
                                         TRate(Limits.HandshakeBurst, Limits.HandshakeRate),
                                         TRate(Limits.ConnectionBurst, Limits.ConnectionRate), now})
                 .first;
    }
    at->second.Used = now;
    return at->second;
}

bool TConnectionFront::TImpl::TakeConnection(const QString& group, TClock::time_point now) {
    std::lock_guard lock(Lock);
    TRates& r = RatesOf(group, now);
    return (Tls ? r.Handshakes : r.Connections).Take(now);
}

bool TConnectionFront::TImpl::TakeFrame(TConnection& c, TRateOf of, TClock::time_point now) {
    const bool control = of == TRateOf::Control;
    std::lock_guard lock(Lock);
    TSpent& spent = control ? c.ControlSpent : c.ResetsSpent;
    spent.Add(now);
    // Beyond its own burst and rate, whatever its address's others send, it ends.
    if (!(control ? c.Control : c.Resets).Take(now)) return false;
    TRates& r = RatesOf(c.Group, now);
    if ((control ? r.Control : r.Resets).Take(now)) return true;
    // The address's bucket, which bounds its connections' sum, is empty: a connection that
    // spent more lately than a program's connection sends (a sixty-fourth of the rate, of a
    // second) ends; one that spent less goes on.
    return spent.At(now) < (control ? Limits.ControlRate : Limits.ResetRate) / 64;
}

void TConnectionFront::TImpl::Said(const QString& line) {
    int leftOut = 0;
    {
        std::lock_guard lock(LogLock);
        if (!LogLines.Take(TClock::now())) {
            ++LeftOut;
            return;
        }
        leftOut = std::exchange(LeftOut, 0);
    }
    Log(leftOut == 0 ? line
                     : line + QStringLiteral(" (%1 lines of the same kind before it were left out)").arg(leftOut));
}

QString PeerOf(const grpc::ServerContext* Context) {
    const std::string peer = Context->peer();
    if (const std::string accepted = PeerOfFd(peer); !accepted.empty()) return QString::fromStdString(accepted);
    return QString::fromStdString(peer);
}

} // namespace kv
