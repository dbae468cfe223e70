// zezer-bookd's front: its listening sockets and the thread that accepts, its event loops (epoll, a
// few threads for all connections), TLS by OpenSSL, and the bytes of each connection both ways to
// and from what the server made of it (IServedConnection).
#include "bookserver/Bookd.Front.h"

#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.Rooms.h"

#include "core/Exception.h"

#include <QScopeGuard>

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
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

// The client's preface: its first bytes end the connection's bound of time before it.
constexpr int PrefaceBytes = 24;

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

// The addresses from which a login was made lately: known to the front's accepting thread and
// told by the calls' workers, which may outlive the front.
class TKnownAddresses {
public:
    bool Known(const QString& group) const {
        std::lock_guard lock(FLock);
        const auto at = FKnown.find(group);
        return at != FKnown.end() && TClock::now() - at->second < std::chrono::hours(24);
    }
    void LoggedIn(const QString& group) {
        std::lock_guard lock(FLock);
        if (FKnown.size() >= Most && !FKnown.contains(group))
            FKnown.erase(std::min_element(FKnown.begin(), FKnown.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; }));
        FKnown[group] = TClock::now();
    }

private:
    static constexpr size_t Most = 1024;
    mutable std::mutex FLock;
    std::map<QString, TClock::time_point> FKnown;
};

// The work posted for a loop's connections, from any thread; it outlives the loop (a worker
// may post after the front stopped: its work is dropped).
struct TPosts {
    std::mutex Lock;
    std::vector<std::pair<uint64_t, std::function<void(IServedConnection&)>>> Work; // under Lock
    int Wake = -1;       // the loop's event file; under Lock
    bool Closed = false; // under Lock: the loop has ended

    void Post(uint64_t connection, std::function<void(IServedConnection&)> work) {
        std::lock_guard lock(Lock);
        if (Closed) return;
        const bool first = Work.empty();
        Work.emplace_back(connection, std::move(work));
        if (first) {
            const uint64_t one = 1;
            (void)!::write(Wake, &one, sizeof one);
        }
    }
};

struct TLoop;

struct TConnection {
    TConnection(const TFrontLimits& limits, TLoop* loop)
        : Loop(loop), KeyUpdates(limits.KeyUpdateBurst, limits.KeyUpdateRate),
          Control(limits.ControlBurst, limits.ControlRate), Resets(limits.ResetBurst, limits.ResetRate) {}
    TLoop* Loop;
    uint64_t Id = 0; // never another connection's: posted work names it
    int Peer = -1;
    SSL* Ssl = nullptr;
    bool Handshaking = false;
    bool StepWaits = false; // its handshake's next step waits for its turn in its loop's Handshakes
    bool ReadsAgain = false; // its pump read its share of a round: it is in its loop's Again
    bool Known = false;     // a login was made from its address lately: its steps go before strangers'
    std::string Text;       // the peer, as a call names it
    QString Group;          // its address, as the counts keep it
    TClock::time_point Due = TClock::time_point::max(); // of its preface, or of its last bytes once it ends
    std::atomic<TClock::time_point> Active{};            // bytes last moved either way (read by GiveWay)
    std::unique_ptr<IServedConnection> Served;           // once its handshake ended
    int64_t Fed = 0;
    bool PeerEnded = false;  // the peer's socket failed
    bool PeerClosed = false; // the peer sent its end: it sends no more
    bool Watched = false;
    std::string Ending; // why it ends once its last bytes went (empty: it does not)
    bool Ends = false;
    TConnectionStanding Standing;       // under the front's lock: as its loop last saw it
    // Under the front's lock: the holder it counts to in the rooms of connections (its user, or
    // its address while it has none; none once it gives way), and when it was accepted.
    QString Holder;
    bool HolderAdministrator = false;
    bool InHisRoom = false; // in the Administrator's room by its address, until it shows whose it is
    TClock::time_point Accepted;
    std::atomic<bool> GivesWay{false}; // a new connection takes its place
    bool Dead = false;
    TRate KeyUpdates; // the peer's TLS key updates
    // Its own bursts of the rates its address's connections share, and what it spent of each
    // lately (under the front's lock).
    TRate Control, Resets;
    TSpent ControlSpent, ResetsSpent;
    bool KeyUpdatesPassed = false;
    bool TlsMessageRead = false; // a message of TLS's own came since the last read
    // The peer may have sent bytes not yet read: its socket's events come at edges, so it is
    // read until a read finds nothing (a plain socket's short read: it held no more then) and
    // then only after its next event. EndSeen: an event said the peer sent its end, which a
    // short read leaves unread.
    bool Readable = true;
    bool EndSeen = false;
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
    std::unordered_map<uint64_t, TConnection*> ById; // its live connections
    std::atomic<bool> Ends{false}; // a connection of its was told to end (to give way)
    std::atomic<bool> Draining{false}; // the front stops: its connections' last bytes go
    std::shared_ptr<TPosts> Posts = std::make_shared<TPosts>();
    // The connections the accepting thread gave it, not yet taken.
    std::mutex NewLock;
    std::vector<std::unique_ptr<TConnection>> New;
    // The connections whose handshake's next step waits for its turn, and when each address's
    // last step ran on this loop.
    std::vector<TConnection*> Handshakes;
    std::map<QString, TClock::time_point> HandshakeTurns;
    // The connections whose pump stopped at its share of a round with bytes maybe left to read:
    // pumped again next round, with no event (the events come at edges).
    std::vector<TConnection*> Again;
    // RunPosted's, kept between its rounds with their room: the work taken from Posts (which
    // gets this one's room in its place) and the connections it touched.
    std::vector<std::pair<uint64_t, std::function<void(IServedConnection&)>>> Posted;
    std::vector<TConnection*> Touched;
};

} // namespace

struct TConnectionFront::TImpl {
    TFrontLimits Limits;
    TConnectionMaker Maker;
    std::shared_ptr<TKnownAddresses> KnownAddresses = std::make_shared<TKnownAddresses>();
    std::function<bool(const QString&)> HisAddress;
    SSL_CTX* Tls = nullptr;
    std::vector<int> Listeners;
    int Port = 0;
    std::vector<std::unique_ptr<TLoop>> Loops;
    std::atomic<bool> Stopping{false};
    // Accepting is a thread's of its own, which signs nothing: no handshake delays it.
    std::thread Accepting;
    int AcceptWake = -1; // wakes it to stop
    size_t NextLoop = 0;
    uint64_t LastId = 0; // the accepting thread's
    int StopWithinMs = 0; // set before the loops are told to stop

    // The counts shared by the loops.
    mutable std::mutex Lock;
    struct TAddress {
        int Connections = 0;
        std::optional<TRoom> Room; // its connections by holder (a room of the rule)
    };
    std::map<QString, TAddress> Addresses;
    // The server's connections by holder (a room of the rule), and each holder's connections.
    TRoom ServerRoom;
    std::map<QString, std::set<TConnection*>> ByHolder;
    // The rates of each address's frames that carry no request and resets, kept a while after
    // its last connection went.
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
    // Beyond these at once, no connection is taken: each holds its descriptor beyond the count.
    static constexpr int YieldingAtOnce = 16;
    std::set<TConnection*> All;

    // The log's lines of ended and refused peers: a few a second, the rest counted.
    std::mutex LogLock;
    TRate LogLines{50, 5};
    int LeftOut = 0;

    TImpl(const TFrontLimits& limits, TConnectionMaker maker)
        : Limits(limits), Maker(std::move(maker)), ServerRoom(limits.Connections, limits.AdministratorConnections, 1) {}

    void Run(TLoop& loop);
    // The accepting thread: accepts from the listeners and gives each connection to a loop;
    // rests a moment when out of descriptors, or while many connections give way.
    void AcceptAll();
    // Accepts what the listener holds (a few dozen at most) and gives each to a loop, doing no
    // more than its counts need; the milliseconds to rest (0: none).
    int Accept(int listener);
    // A loop takes a connection accepted for it: its TLS, and its first step.
    void Begin(TLoop& loop, TConnection& c);
    // What the connection carries is made, with its hooks; false when it cannot be.
    bool Open(TConnection& c);
    // Under Lock: the connection counted to its holder (One: 1) or no more (-1) in the rooms.
    void Count(TConnection& c, int one);
    // Under Lock: a place in the Administrator's room for a new connection of an address of
    // his, a free one, or (TakeBack) that of one there that showed no one's within KeptMs;
    // false: none.
    bool TakeHisRoom(TConnection& c, TClock::time_point now, bool takeBack);
    // Under Lock: the connection's holder is now its standing's.
    void Stand(TConnection& c, const TConnectionStanding& standing);
    // Under Lock: whether the room has a place for a new connection of the address, once
    // connections of its givers (of the address, when Group is not empty) gave way; Known: a
    // login was made from its address lately.
    bool MakeRoom(TRoom& room, const QString& holder, const QString& group, TClock::time_point now, bool known);
    // Under Lock: the holder's connection idle longest that may give way (none: null).
    TConnection* Idlest(const QString& holder, const QString& group, TClock::time_point now, bool known);
    void GiveWay(TConnection& way); // under Lock
    void Pump(TConnection& c);
    // A connection has work: its handshake's step waits for its turn, anything else is done now.
    void Step(TLoop& loop, TConnection& c);
    // The handshakes' steps that wait, by turns, for HandshakeRoundMs at most.
    void Handshake(TLoop& loop);
    // The work posted for the loop's connections runs.
    // Runs the work posted for the loop's connections and writes what it answered; NextScan
    // comes no later than the clocks of the connections it touched.
    void RunPosted(TLoop& loop, TClock::time_point& NextScan);
    void Watch(TConnection& c);
    void End(TConnection& c, const std::string& why);
    bool ReadPeer(TConnection& c, uint8_t* to, size_t room, size_t& got);
    bool WritePeer(TConnection& c, std::string_view bytes, size_t& wrote);
    // The loop's next look at its connections' clocks, at most 250 ms ahead.
    int Scan(TLoop& loop, TClock::time_point now);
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

TFrontLimits TFrontLimits::Of(int64_t Descriptors, int64_t DescriptorsOfCalls) {
    TFrontLimits l;
    // A descriptor a connection, from what the calls leave beside 64 of the server's own.
    constexpr int Most = 1024, Fewest = 64;
    const int64_t spare = Descriptors < 0 ? int64_t(Most) : (Descriptors - DescriptorsOfCalls - 64);
    l.Connections = int(std::clamp<int64_t>(spare, Fewest, Most));
    l.AddressConnections = l.Connections / 4;
    l.AdministratorConnections = 8;
    l.ConnectionBurst = l.AddressConnections;
    return l;
}

TConnectionFront::TConnectionFront(const TFrontLimits& Limits, TConnectionMaker Maker)
    : F(std::make_unique<TImpl>(Limits, std::move(Maker))) {}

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
    // A read takes what the socket holds, not one record's head and then its body: a read that
    // answers WANT_READ has emptied both OpenSSL's buffer and the socket.
    SSL_CTX_set_read_ahead(tls, 1);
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
        loop->Posts->Wake = loop->Wake;
        // Watched by its edges: each write wakes the loop once, and the loop need not read it
        // (its count, one a wake, cannot reach its bound of 2^64 - 2).
        epoll_event wake = {};
        wake.events = EPOLLIN | EPOLLET;
        wake.data.ptr = nullptr;
        ::epoll_ctl(loop->Epoll, EPOLL_CTL_ADD, loop->Wake, &wake);
        F->Loops.push_back(std::move(loop));
    }
    for (auto& loop : F->Loops)
        loop->Thread = std::thread([this, l = loop.get()] { F->Run(*l); });
    F->AcceptWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    F->Accepting = std::thread([this] { F->AcceptAll(); });
}

void TConnectionFront::Stop(int WithinMs) {
    if (F->Loops.empty()) return;
    F->StopWithinMs = WithinMs < 0 ? F->Limits.StopMs : std::min(WithinMs, F->Limits.StopMs);
    const uint64_t one = 1;
    // No connection comes; those open are told the server stops, and their loops end them once
    // their last bytes went, or at StopMs.
    F->Stopping = true;
    (void)!::write(F->AcceptWake, &one, sizeof one);
    F->Accepting.join();
    ::close(F->AcceptWake);
    F->AcceptWake = -1;
    for (auto& loop : F->Loops) {
        loop->Draining = true;
        (void)!::write(loop->Wake, &one, sizeof one);
    }
    for (auto& loop : F->Loops) {
        loop->Thread.join();
        ::close(loop->Epoll);
        std::lock_guard lock(loop->Posts->Lock);
        loop->Posts->Closed = true;
        loop->Posts->Work.clear();
        ::close(loop->Wake);
    }
    F->Loops.clear();
    for (const int fd : F->Listeners)
        ::close(fd);
    F->Listeners.clear();
}

int TConnectionFront::ConnectionCount() const {
    std::lock_guard lock(F->Lock);
    return F->Connections;
}

bool TConnectionFront::KnownAddress(const QString& Group) const {
    return F->KnownAddresses->Known(Group);
}

void TConnectionFront::KnowHisAddresses(std::function<bool(const QString& Group)> HisAddress) {
    Q_ASSERT(F->Loops.empty());
    F->HisAddress = std::move(HisAddress);
}

void TConnectionFront::TImpl::Run(TLoop& loop) {
    constexpr int Events = 64;
    epoll_event events[Events];
    // The connections' clocks are looked at then (Scan), or at once when a connection comes or
    // is to end.
    auto nextScan = TClock::now() + std::chrono::milliseconds(250);
    TClock::time_point drainedBy = TClock::time_point::max();
    while (true) {
        if (loop.Draining && drainedBy == TClock::time_point::max()) {
            // The server stops: every connection is told so, once.
            const auto now = TClock::now();
            drainedBy = now + std::chrono::milliseconds(StopWithinMs);
            nextScan = now;
            for (auto& c : loop.Connections) {
                if (c->Dead) continue;
                if (!c->Served) {
                    End(*c, {});
                    continue;
                }
                try {
                    c->Served->Shutdown(now);
                } catch (const std::exception& e) {
                    End(*c, std::string("its shutdown failed: ") + e.what());
                    continue;
                }
                Pump(*c);
            }
        }
        if (loop.Draining &&
            (TClock::now() >= drainedBy ||
             std::all_of(loop.Connections.begin(), loop.Connections.end(), [](const auto& c) { return c->Dead; })))
            break;
        // Every event that is ready is taken before the handshakes' round (a handshake's is only
        // put in its line): the step of a known address's handshake waits for one round at most,
        // however many strangers' events came before it.
        const int waitMs = int(std::clamp<int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(nextScan - TClock::now()).count(), 0, 250));
        int n = ::epoll_wait(loop.Epoll, events, Events, loop.Handshakes.empty() && loop.Again.empty() ? waitMs : 0);
        bool came = false;
        for (int i = 0;; ++i) {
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
                // The connections accepted for it begin.
                std::vector<std::unique_ptr<TConnection>> accepted;
                {
                    std::lock_guard lock(loop.NewLock);
                    accepted.swap(loop.New);
                }
                came = came || !accepted.empty();
                for (auto& c : accepted) {
                    TConnection& connection = *c;
                    loop.Connections.push_back(std::move(c));
                    loop.ById[connection.Id] = &connection;
                    if (loop.Draining)
                        End(connection, {});
                    else
                        Begin(loop, connection);
                }
                RunPosted(loop, nextScan);
                continue;
            }
            TConnection& c = *static_cast<TConnection*>(e.data.ptr);
            if (c.Dead) continue;
            // A peer that hung up sends and takes nothing more.
            if (e.events & (EPOLLHUP | EPOLLERR) && !(e.events & EPOLLIN)) {
                End(c, {});
                continue;
            }
            // A handshake whose peer reset its connection, or sends no more, cannot end well: it
            // ends now, not at its turn, and holds no count while strangers' wait.
            if (c.Handshaking && e.events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) {
                End(c, {});
                continue;
            }
            if (e.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) c.Readable = true;
            if (e.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) c.EndSeen = true;
            Step(loop, c);
        }
        // The connections that read their share last round read on, each after the others' events.
        std::vector<TConnection*> again;
        again.swap(loop.Again);
        for (TConnection* c : again) {
            c->ReadsAgain = false;
            if (!c->Dead) Pump(*c);
        }
        // Connections to end (that give way to new ones) end before the handshakes' round, which
        // ends early for them: the accepting thread waits a step for them at most.
        const auto now = TClock::now();
        const bool ends = loop.Ends.exchange(false);
        if (came || ends || now >= nextScan) nextScan = now + std::chrono::milliseconds(Scan(loop, now));
        if (!loop.Draining) Handshake(loop);
        // The ended go once no event of this round can name them.
        std::erase_if(loop.Handshakes, [](const TConnection* c) { return c->Dead; });
        std::erase_if(loop.Again, [](const TConnection* c) { return c->Dead; });
        std::erase_if(loop.Connections, [](const auto& c) { return c->Dead; });
    }
    // What is left ends on its loop's thread, where its sessions were made.
    {
        std::lock_guard lock(loop.NewLock);
        for (auto& c : loop.New)
            loop.Connections.push_back(std::move(c));
        loop.New.clear();
    }
    for (auto& c : loop.Connections)
        if (!c->Dead) End(*c, {});
    loop.Connections.clear();
    loop.ById.clear();
}

void TConnectionFront::TImpl::RunPosted(TLoop& loop, TClock::time_point& NextScan) {
    auto& work = loop.Posted;
    auto& touched = loop.Touched;
    {
        std::lock_guard lock(loop.Posts->Lock);
        work.swap(loop.Posts->Work);
    }
    const auto done = qScopeGuard([&] {
        work.clear();
        touched.clear();
    });
    for (auto& [id, run] : work) {
        const auto found = loop.ById.find(id);
        if (found == loop.ById.end()) continue; // it has ended
        TConnection& c = *found->second;
        if (c.Dead || !c.Served) continue;
        try {
            run(*c.Served);
        } catch (const std::exception& e) {
            End(c, std::string("the server's work for it failed: ") + e.what());
            continue;
        }
        if (std::find(touched.begin(), touched.end(), &c) == touched.end()) touched.push_back(&c);
    }
    for (TConnection* c : touched) {
        if (!c->Dead) Pump(*c);
        // What the work did may bring its clocks nearer (a call given up is reset soon).
        if (!c->Dead && c->Served) NextScan = std::min(NextScan, c->Served->NextTick());
    }
}

int TConnectionFront::TImpl::Scan(TLoop& loop, TClock::time_point now) {
    auto next = now + std::chrono::milliseconds(250);
    for (auto& c : loop.Connections) {
        if (c->Dead) continue;
        if (c->GivesWay) {
            End(*c, "it gave way to a new connection");
            continue;
        }
        if (now > c->Due) {
            End(*c, !c->Ending.empty() ? c->Ending
                    : c->PeerClosed    ? std::string()
                                       : "its TLS handshake or its HTTP/2 preface did not come in time");
            continue;
        }
        if (!c->Served) continue;
        if (c->Ending.empty() && now >= c->Served->NextTick()) {
            try {
                if (!c->Served->Tick(now)) {
                    c->Ending = c->Served->Failure().empty() ? "its clocks ended it" : c->Served->Failure();
                    c->Due = std::min(c->Due, now + std::chrono::milliseconds(2000));
                }
            } catch (const std::exception& e) {
                End(*c, std::string("its clocks failed: ") + e.what());
                continue;
            }
            Pump(*c);
            if (c->Dead) continue;
        }
        next = std::min(next, c->Served->NextTick());
    }
    return int(std::clamp<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 1, 250));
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
        c->Id = ++LastId;
        // A handshake takes a loop's processor, a plain connection gRPC's transport: an
        // address's beyond their rate are not begun (but a known address's plain ones).
        const bool known = KnownAddresses->Known(c->Group);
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
            if (!a.Room) a.Room.emplace(Limits.AddressConnections, 0, 1);
            // Its address is all the accept knows of it: it holds as its address, in its
            // address's room and the server's, and when full takes the place of another's (the
            // rule's).
            c->Holder = QLatin1Char('@') + c->Group;
            c->Accepted = c->Active;
            // (None of its address's gives way for it when the server's room would refuse it.)
            // Of an address of the Administrator's, his room's free place before any other's
            // is taken back for it, and his room's last resort.
            const bool his =
                Limits.AdministratorConnections > 0 && HisAddress && HisAddress(c->Group);
            const bool fits = ServerRoom.Ask(c->Holder, 1) == TRoom::TAnswer::Fits &&
                              a.Room->Ask(c->Holder, 1) == TRoom::TAnswer::Fits;
            if (!(his && !fits && TakeHisRoom(*c, c->Accepted, false)) &&
                (ServerRoom.Ask(c->Holder, 1) == TRoom::TAnswer::Full ||
                 !MakeRoom(*a.Room, c->Holder, c->Group, c->Accepted, known) ||
                 !MakeRoom(ServerRoom, c->Holder, {}, c->Accepted, known)) &&
                !(his && TakeHisRoom(*c, c->Accepted, true))) {
                if (a.Connections == 0) Addresses.erase(c->Group);
                ::close(fd);
                continue;
            }
            ++a.Connections;
            ++Connections;
            All.insert(c.get());
            Count(*c, 1);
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
    } else if (!Open(c)) {
        return;
    }
    // Watched from now on: a peer that resets a connection whose handshake waits for its turn
    // ends it at once.
    Watch(c);
    Step(loop, c);
}

bool TConnectionFront::TImpl::Open(TConnection& c) {
    TConnectionHooks hooks;
    hooks.Peer = QString::fromStdString(c.Text);
    hooks.Group = c.Group;
    hooks.Tls = c.Ssl != nullptr;
    hooks.Post = [posts = c.Loop->Posts, id = c.Id](std::function<void(IServedConnection&)> work) {
        posts->Post(id, std::move(work));
    };
    hooks.Charge = [this, &c](THttp2Charge what) {
        return TakeFrame(c, what == THttp2Charge::Control ? TRateOf::Control : TRateOf::Resets, TClock::now());
    };
    hooks.LoggedIn = [known = KnownAddresses, group = c.Group] { known->LoggedIn(group); };
    try {
        c.Served = Maker(hooks);
    } catch (const std::exception& e) {
        End(c, std::string("nothing could be made of it: ") + e.what());
        return false;
    }
    return true;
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

void TConnectionFront::TImpl::Count(TConnection& c, int one) {
    ServerRoom.Add(c.Holder, one, c.HolderAdministrator);
    // His room is the server's, apart from its address's.
    if (!c.InHisRoom) Addresses[c.Group].Room->Add(c.Holder, one, c.HolderAdministrator);
    auto& mine = ByHolder[c.Holder];
    if (one > 0) {
        mine.insert(&c);
    } else if (mine.erase(&c) && mine.empty()) {
        ByHolder.erase(c.Holder);
    }
}

bool TConnectionFront::TImpl::TakeHisRoom(TConnection& c, TClock::time_point now, bool takeBack) {
    // His room whole, though others' connections that left it for their users' shares hold
    // more than their room for a while.
    if (ServerRoom.Administrator() >= ServerRoom.Kept()) {
        if (!takeBack) return false;
        // The one there longest that has shown no one's since KeptMs gives way to it.
        TConnection* way = nullptr;
        for (TConnection* d : All)
            if (d->InHisRoom && !d->GivesWay && !d->Dead &&
                now - d->Accepted >= std::chrono::milliseconds(Limits.KeptMs) && (!way || d->Accepted < way->Accepted))
                way = d;
        if (!way) return false;
        GiveWay(*way);
        if (ServerRoom.Administrator() >= ServerRoom.Kept()) return false;
    }
    c.HolderAdministrator = c.InHisRoom = true;
    return true;
}

void TConnectionFront::TImpl::Stand(TConnection& c, const TConnectionStanding& standing) {
    c.Standing = standing;
    const QString holder = standing.HasUser ? standing.User : QLatin1Char('@') + c.Group;
    if (c.GivesWay) return;
    if (c.InHisRoom) {
        // In his room until it shows whose it is: a user's session on it (his, or another's
        // whose share it moves to), or one that ended.
        if (!standing.HasUser && !standing.Left) return;
    } else {
        if (holder == c.Holder && standing.Administrator == c.HolderAdministrator) return;
        // The Administrator's connection stays his once his session ended, until it ends or
        // carries another's session: no one else takes his program's place while it closes.
        if (c.HolderAdministrator && standing.Left) return;
    }
    Count(c, -1);
    c.InHisRoom = false;
    c.Holder = holder;
    c.HolderAdministrator = standing.Administrator;
    Count(c, 1);
}

bool TConnectionFront::TImpl::MakeRoom(TRoom& room, const QString& holder, const QString& group,
                                       TClock::time_point now, bool known) {
    const auto giveWay = [&](const QString& giver) {
        TConnection* way = Idlest(giver, group, now, known);
        if (way) GiveWay(*way);
        return way != nullptr;
    };
    if (room.MakeRoom(holder, 1, false, giveWay)) return true;
    // Else its holder's own idlest gives way to it, which takes nothing of others'.
    return giveWay(holder) && room.Ask(holder, 1) == TRoom::TAnswer::Fits;
}

TConnection* TConnectionFront::TImpl::Idlest(const QString& holder, const QString& group, TClock::time_point now,
                                             bool known) {
    // Never an Administrator's: one whose user's session ended first, whatever it has open (its
    // streams end), else an idle one (no stream), else one whose streams the table tells behind
    // their pace (GivesWayFrom); the idlest. A stranger's taken within KeptMs is kept for its
    // login (but for an address from which a login was made lately: a flood of strangers'
    // connections keeps no program out of its shop's address); one that passed its login is
    // kept no longer than any (else a user who opens connections as fast as they are taken back
    // keeps every newcomer out).
    const auto mine = ByHolder.find(holder);
    if (mine == ByHolder.end()) return nullptr;
    TConnection* way = nullptr;
    for (TConnection* d : mine->second) {
        if (d->GivesWay || d->Dead || d->HolderAdministrator || (!group.isEmpty() && d->Group != group) ||
            (d->Standing.Streams > 0 && !d->Standing.Left && now < d->Standing.GivesWayFrom) ||
            (now - d->Accepted < std::chrono::milliseconds(Limits.KeptMs) && !d->Standing.HasUser &&
             !d->Standing.Left && !known))
            continue;
        const auto order = [](const TConnection* e) {
            return std::tuple(!e->Standing.Left, e->Standing.Streams > 0, e->Active.load());
        };
        if (!way || order(d) < order(way)) way = d;
    }
    return way;
}

void TConnectionFront::TImpl::GiveWay(TConnection& way) {
    // It counts no more from now; its loop ends it.
    Count(way, -1);
    way.GivesWay = true;
    way.Loop->Ends = true;
    ++Yielding;
    const uint64_t one = 1;
    (void)!::write(way.Loop->Wake, &one, sizeof one);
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
        if (e == SSL_ERROR_WANT_READ) c.Readable = false;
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
        // A stream socket answers all it holds up to room: bytes that come later bring an event.
        if (got < room && !c.EndSeen) c.Readable = false;
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        c.Readable = false;
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    if (n == 0) {
        c.PeerClosed = true;
        return true;
    }
    c.PeerEnded = true;
    return false;
}

bool TConnectionFront::TImpl::WritePeer(TConnection& c, std::string_view bytes, size_t& wrote) {
    wrote = 0;
    if (c.Ssl) {
        const int n = SSL_write(c.Ssl, bytes.data(), int(std::min<size_t>(bytes.size(), 1 << 30)));
        if (n > 0) {
            wrote = size_t(n);
            return true;
        }
        const int e = SSL_get_error(c.Ssl, n);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return true;
        ERR_clear_error();
        return false;
    }
    const ssize_t n = ::send(c.Peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
        wrote = size_t(n);
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

void TConnectionFront::TImpl::Pump(TConnection& c) {
    std::string why;
    const auto now = TClock::now();
    // A pump reads at most this much: a peer that sends fast delays no other connection of the
    // loop, nor its handshakes, by more than this much of work.
    constexpr size_t PumpReadBytes = 256 << 10;
    size_t read = 0;
    try {
        for (bool moved = true; moved && why.empty() && !c.KeyUpdatesPassed && !c.Dead;) {
            moved = false;
            if (c.Handshaking) {
                const int r = SSL_do_handshake(c.Ssl);
                if (r == 1) {
                    c.Handshaking = false;
                    const unsigned char* alpn = nullptr;
                    unsigned int alpnLength = 0;
                    SSL_get0_alpn_selected(c.Ssl, &alpn, &alpnLength);
                    if (alpnLength != 2 || std::memcmp(alpn, "h2", 2) != 0) {
                        why = "its TLS handshake chose no HTTP/2 (ALPN h2)";
                        break;
                    }
                    if (!Open(c)) return;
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
            if (!c.Served) break;
            // The peer's bytes, while what it is answered has room.
            if (read >= PumpReadBytes) {
                // Its share of the round is read: the loop's other connections and handshakes go
                // first, and it reads on next round.
                if (!c.ReadsAgain) {
                    c.ReadsAgain = true;
                    c.Loop->Again.push_back(&c);
                }
            } else if (c.Readable && !c.PeerClosed && !c.PeerEnded && c.Ending.empty() && !c.Served->OutboundFull()) {
                uint8_t bytes[TFrontLimits::ReadBytes];
                size_t got = 0;
                if (!ReadPeer(c, bytes, sizeof bytes, got)) break; // failed: End below
                if (got > 0) {
                    c.Active = now;
                    moved = true;
                    read += got;
                    if (!c.Served->Feed(bytes, got, now)) {
                        c.Ending = c.Served->Failure().empty() ? "its HTTP/2 failed" : c.Served->Failure();
                        // Its last bytes (a GOAWAY) go, for a while.
                        c.Due = std::min(c.Due, now + std::chrono::milliseconds(2000));
                    } else if ((c.Fed += int64_t(got)) >= PrefaceBytes && c.Due != TClock::time_point::max() &&
                               !c.PeerClosed) {
                        c.Due = TClock::time_point::max();
                    }
                }
                if (c.PeerClosed) {
                    // It sends no more: its streams that wait for its bytes or its window end at
                    // once; what it is answered within the window it gave goes, for a while.
                    c.Served->PeerEnded();
                    c.Due = std::min(c.Due, now + std::chrono::milliseconds(15 * 1000));
                    moved = true;
                }
            }
            // What it is answered.
            for (std::string_view out = c.Served->Outbound(); !out.empty(); out = c.Served->Outbound()) {
                size_t wrote = 0;
                if (!WritePeer(c, out, wrote)) {
                    c.PeerEnded = true;
                    break;
                }
                if (wrote == 0) break;
                c.Served->Written(wrote);
                c.Active = now;
                moved = true;
            }
            if (c.PeerEnded) break;
        }
    } catch (const std::exception& e) {
        why = std::string("the server failed on its bytes: ") + e.what();
    }
    if (c.KeyUpdatesPassed && why.empty())
        why = "it sent TLS key updates beyond " + std::to_string(int(Limits.KeyUpdateRate)) + " a second";
    if (c.Dead) return;
    if (!why.empty() || c.PeerEnded) {
        End(c, why);
        return;
    }
    if (c.Served) {
        const TConnectionStanding standing = c.Served->Standing();
        const bool written = c.Served->Outbound().empty();
        if (written && (c.Served->IsDone() || !c.Ending.empty() || (c.PeerClosed && standing.Streams == 0))) {
            End(c, c.Ending);
            return;
        }
        std::lock_guard lock(Lock);
        Stand(c, standing);
    } else if (c.PeerClosed) {
        End(c, {});
        return;
    }
    Watch(c);
}

// Each socket is watched once for both ways, by its edges: every event pumps both ways until
// neither moves.
void TConnectionFront::TImpl::Watch(TConnection& c) {
    if (c.Peer < 0 || c.Watched) return;
    epoll_event e = {};
    e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    e.data.ptr = &c;
    ::epoll_ctl(c.Loop->Epoll, EPOLL_CTL_ADD, c.Peer, &e);
    c.Watched = true;
}

void TConnectionFront::TImpl::End(TConnection& c, const std::string& why) {
    if (c.Dead) return;
    c.Dead = true;
    if (!why.empty())
        Said(QStringLiteral("a connection from %1 was ended: %2")
                 .arg(PeerAddress(QString::fromStdString(c.Text)), QString::fromStdString(why)));
    // Its streams are released before its socket goes: nothing posted for it runs after this.
    if (c.Served) {
        c.Served->Close();
        c.Served.reset();
    }
    c.Loop->ById.erase(c.Id);
    if (c.Ssl) SSL_free(c.Ssl);
    c.Ssl = nullptr;
    // What the peer sent and no one read is taken first: a close over it would be a reset, which
    // a program takes for a fault of the network rather than the server's end.
    uint8_t sink[16384];
    for (int i = 0; i < 16 && ::recv(c.Peer, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(c.Peer);
    c.Peer = -1;
    std::lock_guard lock(Lock);
    if (!c.GivesWay) Count(c, -1);
    auto a = Addresses.find(c.Group);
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

} // namespace kv
