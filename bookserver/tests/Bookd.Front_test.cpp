// The front's choice of the connection that gives way when the server is full, seen through
// connections of its own making whose standing the test sets: the most-holding holder's idlest
// connection (a user's at once, a stranger's once it was taken KeptMs ago), never an
// Administrator's, nor a busy one before its streams are behind their pace.
// And every byte a peer sends reaches its connection, whatever its pieces and its end.
#include "bookserver/Bookd.Front.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

// A standing that the test changes while the connection's loop reads it.
struct TSharedStanding {
    std::mutex Lock;
    TConnectionStanding Standing;
};

// A connection that takes every byte and stands as it was told (or as Shared says now): it sends
// nothing, or each byte back (Echoes).
class TStandingConnection final : public IServedConnection {
public:
    explicit TStandingConnection(const TConnectionStanding& Standing, bool Echoes = false,
                                 std::shared_ptr<TSharedStanding> Shared = {})
        : FStanding(Standing), FEchoes(Echoes), FShared(std::move(Shared)) {}
    bool Feed(const uint8_t* Bytes, size_t Length, TTime) override {
        if (FEchoes) FOut.append(reinterpret_cast<const char*>(Bytes), Length);
        return true;
    }
    std::string_view Outbound() const override { return FOut; }
    void Written(size_t Bytes) override { FOut.erase(0, Bytes); }
    bool OutboundFull() const override { return FOut.size() >= (1u << 20); }
    bool IsDone() const override { return false; }
    const std::string& Failure() const override { return FFailure; }
    bool Tick(TTime) override { return true; }
    TTime NextTick() const override { return TTime::max(); }
    void Shutdown(TTime) override {}
    void PeerEnded() override {}
    void Close() override {}
    TConnectionStanding Standing() const override {
        if (!FShared) return FStanding;
        std::lock_guard lock(FShared->Lock);
        return FShared->Standing;
    }

private:
    const TConnectionStanding FStanding;
    const bool FEchoes;
    const std::shared_ptr<TSharedStanding> FShared;
    std::string FOut;
    const std::string FFailure;
};

// A connection to the port, from the loopback address From.
int Connect(int port, const char* from = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &at.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return fd;
}

// Whether the server closed the connection within the wait.
bool Closed(int fd, int waitMs) {
    pollfd p = {fd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, waitMs) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// A byte there and back on an echoing connection: its loop has taken its standing.
bool RoundTrip(int fd) {
    const char byte = 'x';
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return false;
    pollfd p = {fd, POLLIN, 0};
    char back;
    return ::poll(&p, 1, 10000) == 1 && ::recv(fd, &back, 1, 0) == 1;
}

// Starts the front and opens Count connections to it, each made and its standing taken.
std::vector<int> StartWith(TConnectionFront& front, const std::atomic<int>& made, int count) {
    front.Listen(u"127.0.0.1"_qs, 0);
    front.Start();
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        fds.push_back(Connect(front.Port()));
        EXPECT_TRUE(Await([&] { return made == i + 1; }, 10000) && RoundTrip(fds.back()));
    }
    return fds;
}

} // namespace

// The order in which connections give way when the server is full: a new connection (its
// address's, which holds none) takes the place of the most-holding holder's idlest connection,
// a user's though it was taken a moment ago (a user who opens connections as fast as they are
// taken back keeps nobody out); never an Administrator's nor a busy one; beyond its share, a
// new one is closed at once, unmade.
TEST(TFront, WhenFullTheMostHoldingHoldersIdlestConnectionGivesWayNeverAnAdministratorsNorABusyOne) {
    TConnectionStanding administrator, user, busy, stranger;
    administrator.HasUser = administrator.Administrator = true;
    administrator.User = u"admin"_qs;
    user.HasUser = true;
    user.User = u"clerk"_qs;
    busy.HasUser = true;
    busy.User = u"buyer"_qs;
    busy.Streams = 1;
    // In the order the connections are made.
    const std::vector<TConnectionStanding> standings = {administrator, user, user, busy, stranger};
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = 4;
    limits.AddressConnections = limits.ConnectionBurst = 64;
    limits.KeptMs = 600 * 1000; // every connection here is young
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(standings.at(size_t(made++)), true);
    });
    front.Listen(u"127.0.0.1"_qs, 0);
    front.Start();
    std::vector<int> fds;
    const auto open = [&] {
        const int n = made + 1;
        fds.push_back(Connect(front.Port()));
        return Await([&] { return made == n; }, 10000) && RoundTrip(fds.back()) && RoundTrip(fds.back());
    };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(open());
    ASSERT_TRUE(RoundTrip(fds[1])); // the clerk's second is his idlest
    // Full: the clerk, who holds the most, gives way his idlest, young as it is.
    ASSERT_TRUE(open());
    EXPECT_TRUE(Closed(fds[2], 5000));
    // Its address holds its share now: the next is closed, unmade.
    fds.push_back(Connect(front.Port()));
    EXPECT_TRUE(Closed(fds.back(), 5000));
    EXPECT_EQ(made, 5);
    for (const size_t kept : {0u, 1u, 3u, 4u})
        EXPECT_FALSE(Closed(fds[kept], 200)) << kept;
    EXPECT_EQ(front.ConnectionCount(), 4);
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}

// A connection whose user's session ended is no one's: of its holder's connections it gives way
// first, though its streams are still open and another is idle longer.
TEST(TFront, AConnectionWhoseSessionEndedGivesWayFirst) {
    TConnectionStanding left, idle;
    left.Left = true;
    left.Streams = 2;
    const std::vector<TConnectionStanding> standings = {idle, left, idle};
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = limits.ConnectionBurst = 64;
    limits.AddressConnections = 2;
    limits.KeptMs = 200;
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(standings.at(size_t(made++)), true);
    });
    std::vector<int> fds = StartWith(front, made, 2);
    ASSERT_EQ(made, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * limits.KeptMs));
    ASSERT_TRUE(RoundTrip(fds[1])); // the other is idle longest
    fds.push_back(Connect(front.Port()));
    ASSERT_TRUE(Await([&] { return made == 3; }, 10000));
    EXPECT_TRUE(Closed(fds[1], 5000)) << "the one whose session ended";
    EXPECT_FALSE(Closed(fds[0], 200));
    EXPECT_FALSE(Closed(fds[2], 200));
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}

// A busy connection gives way once the table tells its streams behind their pace, after the
// holder's idle ones; one whose streams are not yet, or may never be, stays, and then a newcomer
// beyond the room is closed at once.
TEST(TFront, ABusyConnectionGivesWayOnceItsStreamsAreBehindTheirPaceAfterTheIdleOnes) {
    TConnectionStanding idle, due, later, never;
    for (TConnectionStanding* s : {&idle, &due, &later, &never}) {
        s->HasUser = true;
        s->User = u"clerk"_qs;
        s->Streams = s == &idle ? 0 : 1;
    }
    due.GivesWayFrom = std::chrono::steady_clock::time_point{};
    later.GivesWayFrom = std::chrono::steady_clock::now() + 1h;
    // In the order the connections are made: the clerk's four, then strangers' from three addresses.
    const std::vector<TConnectionStanding> standings = {due, idle, later, never, {}, {}, {}};
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = 4;
    limits.AddressConnections = limits.ConnectionBurst = 64;
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(standings.at(size_t(made++)), true);
    });
    std::vector<int> fds = StartWith(front, made, 4);
    ASSERT_TRUE(RoundTrip(fds[0])); // the busy one is idle less long than the idle one
    const auto newcomer = [&](const char* from, int n) {
        fds.push_back(Connect(front.Port(), from));
        return Await([&] { return made == n; }, 10000);
    };
    ASSERT_TRUE(newcomer("127.0.0.2", 5));
    EXPECT_TRUE(Closed(fds[1], 5000)) << "the idle one first";
    ASSERT_TRUE(newcomer("127.0.0.3", 6));
    EXPECT_TRUE(Closed(fds[0], 5000)) << "then the busy one behind its pace";
    // The clerk holds two busy ones that may not give way: the next newcomer is closed, unmade.
    fds.push_back(Connect(front.Port(), "127.0.0.4"));
    EXPECT_TRUE(Closed(fds.back(), 5000));
    EXPECT_EQ(made, 6);
    for (const size_t kept : {2u, 3u, 4u, 5u})
        EXPECT_FALSE(Closed(fds[kept], 200)) << kept;
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}

// When others hold all their room and none may give way, a new connection from an address of the
// Administrator's takes a place in his room; a stranger's is closed, unmade. His room's place is
// kept KeptMs for the connection to show whose it is; one that shows no one's by then gives way to
// the next newcomer of his address; one that shows a clerk's moves to the clerk's share and leaves
// his room to the next.
TEST(TFront, AConnectionOfHisAddressTakesHisRoomUntilItShowsWhoseItIs) {
    TConnectionStanding busy;
    busy.HasUser = true;
    busy.User = u"buyer"_qs;
    busy.Streams = 1;
    auto clerk = std::make_shared<TSharedStanding>();
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = 3;
    limits.AdministratorConnections = 1;
    limits.AddressConnections = limits.ConnectionBurst = 64;
    limits.KeptMs = 5000; // the second newcomer comes well within it, on a busy machine too
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        const int n = made++;
        return std::make_unique<TStandingConnection>(n < 2 ? busy : TConnectionStanding{}, true,
                                                     n == 3 ? clerk : nullptr);
    });
    front.KnowHisAddresses([](const QString& group) { return group.endsWith(u"127.0.0.5"_qs); });
    std::vector<int> fds = StartWith(front, made, 2); // the others' room: the buyer's two, busy
    // A newcomer made (true), or closed unmade.
    const auto newcomer = [&](const char* from) {
        const int n = made;
        fds.push_back(Connect(front.Port(), from));
        if (Closed(fds.back(), 200)) return made != n;
        return Await([&] { return made == n + 1; }, 10000);
    };
    EXPECT_FALSE(newcomer("127.0.0.3")) << "a stranger's";
    ASSERT_TRUE(newcomer("127.0.0.5")); // his room: fds[3]
    const size_t first = fds.size() - 1;
    EXPECT_FALSE(newcomer("127.0.0.5")) << "his room is taken, within KeptMs";
    std::this_thread::sleep_for(std::chrono::milliseconds(limits.KeptMs + 1000));
    ASSERT_TRUE(newcomer("127.0.0.5")) << "in place of the one that showed no one's";
    EXPECT_TRUE(Closed(fds[first], 5000));
    const size_t second = fds.size() - 1;
    {
        std::lock_guard lock(clerk->Lock);
        clerk->Standing.HasUser = true;
        clerk->Standing.User = u"clerk"_qs;
    }
    ASSERT_TRUE(RoundTrip(fds[second])); // its loop saw it: a clerk's, beyond the others' room
    ASSERT_TRUE(newcomer("127.0.0.5")) << "his room is free again";
    for (const size_t kept : {size_t(0), size_t(1), second, fds.size() - 1})
        EXPECT_FALSE(Closed(fds[kept], 200)) << kept;
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}

// The Administrator's connection stays his once his session ended, until it ends: a stranger's
// new connection takes another's place, not his, while his program closes it.
TEST(TFront, TheAdministratorsConnectionStaysHisOnceHisSessionEnded) {
    auto his = std::make_shared<TSharedStanding>();
    his->Standing.HasUser = his->Standing.Administrator = true;
    his->Standing.User = u"admin"_qs;
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = 2;
    limits.AddressConnections = limits.ConnectionBurst = 64;
    limits.KeptMs = 200;
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(TConnectionStanding{}, true, made++ == 0 ? his : nullptr);
    });
    std::vector<int> fds = StartWith(front, made, 2);
    ASSERT_EQ(made, 2);
    {
        std::lock_guard lock(his->Lock);
        his->Standing = TConnectionStanding{};
        his->Standing.Left = true;
    }
    ASSERT_TRUE(RoundTrip(fds[0])); // its loop saw it
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * limits.KeptMs));
    ASSERT_TRUE(RoundTrip(fds[1])); // his is idle longest
    fds.push_back(Connect(front.Port(), "127.0.0.2"));
    ASSERT_TRUE(Await([&] { return made == 3; }, 10000));
    EXPECT_TRUE(Closed(fds[1], 5000));
    EXPECT_FALSE(Closed(fds[0], 200)) << "his";
    EXPECT_FALSE(Closed(fds[2], 200));
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}

TEST(TFront, EveryBytePeersSendReachesTheirConnectionWhateverThePiecesAndTheEnd) {
    TFrontLimits limits;
    limits.Connections = limits.AddressConnections = limits.ConnectionBurst = 64;
    TConnectionFront front(limits, [](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(TConnectionStanding{}, true);
    });
    front.Listen(u"127.0.0.1"_qs, 0);
    front.Start();
    struct TCase {
        const char* Name;
        size_t Piece;
        int Pieces;
        bool EchoedEach; // each piece sent once the one before came back (each read alone)
        // Nothing taken back before the end: the server stops reading with its answer at its
        // bound and finds the peer's end among the bytes it reads once the peer takes it.
        bool TakenAtTheEnd = false;
    };
    const TCase cases[] = {
        {"small pieces, each read alone", 100, 300, true},
        {"a piece and the end at once", 100, 1, false},
        {"pieces beyond a read, and the end at once", 40000, 100, false},
        {"a piece of a read's size exactly, each read alone", TFrontLimits::ReadBytes, 20, true},
        {"pieces until the buffers are full, and the end", 40000, 1000, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int fd = Connect(front.Port());
        std::string sent, echoed;
        // Reads what comes back for up to a few seconds: false once the peer's end came.
        const auto take = [&](size_t until) {
            char bytes[65536];
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (echoed.size() < until && std::chrono::steady_clock::now() < end) {
                pollfd p = {fd, POLLIN, 0};
                if (::poll(&p, 1, 100) != 1) continue;
                const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
                if (n <= 0) return false;
                echoed.append(bytes, size_t(n));
            }
            return true;
        };
        bool full = false;
        for (int i = 0; i < c.Pieces && !full; ++i) {
            std::string piece(c.Piece, char('a' + i % 26));
            for (size_t at = 0; at < piece.size();) {
                const ssize_t n = ::send(fd, piece.data() + at, piece.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    at += size_t(n);
                    continue;
                }
                ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
                if (c.TakenAtTheEnd) {
                    piece.resize(at);
                    full = true;
                    break;
                }
                // Its buffers are full: what came back is taken meanwhile.
                ASSERT_TRUE(take(echoed.size() + 1));
            }
            sent += piece;
            if (c.EchoedEach) {
                ASSERT_TRUE(take(sent.size())) << i;
            }
        }
        ::shutdown(fd, SHUT_WR);
        // Everything comes back, then the server's end.
        EXPECT_FALSE(take(SIZE_MAX)) << "the connection did not end after its peer's end";
        EXPECT_EQ(echoed.size(), sent.size());
        EXPECT_TRUE(echoed == sent);
        ::close(fd);
    }
    EXPECT_TRUE(Await([&] { return front.ConnectionCount() == 0; }, 5000));
    front.Stop();
}
