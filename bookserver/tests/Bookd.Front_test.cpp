// The front's choice of the connection that gives way when the server is full, seen through
// connections of its own making whose standing the test sets: a stranger's idle connection
// first, then a user's connection beyond his bound, never an Administrator's nor a busy one.
#include "bookserver/Bookd.Front.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

// A connection that takes every byte, sends nothing and stands as it was told.
class TStandingConnection final : public IServedConnection {
public:
    explicit TStandingConnection(const TConnectionStanding& Standing) : FStanding(Standing) {}
    bool Feed(const uint8_t*, size_t, TTime) override { return true; }
    std::string_view Outbound() const override { return {}; }
    void Written(size_t) override {}
    bool OutboundFull() const override { return false; }
    bool IsDone() const override { return false; }
    const std::string& Failure() const override { return FFailure; }
    bool Tick(TTime) override { return true; }
    TTime NextTick() const override { return TTime::max(); }
    void Shutdown(TTime) override {}
    void Close() override {}
    TConnectionStanding Standing() const override { return FStanding; }

private:
    const TConnectionStanding FStanding;
    const std::string FFailure;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

} // namespace

TEST(TFront, WhenFullAStrangersIdleConnectionGivesWayThenAUsersBeyondHisBoundNeverAnAdministrators) {
    TConnectionStanding administrator, beyond, busy, idle;
    administrator.HasUser = administrator.Administrator = true;
    administrator.User = u"admin"_qs;
    beyond.HasUser = beyond.BeyondUserBound = true;
    beyond.User = u"clerk"_qs;
    beyond.UserConnections = 17;
    busy.Streams = 1;
    // In the order the connections are made.
    const std::vector<TConnectionStanding> standings = {administrator, beyond, busy, idle, administrator};
    std::atomic<int> made{0};
    TFrontLimits limits;
    limits.Connections = 3;
    limits.AddressConnections = limits.ConnectionBurst = 64;
    TConnectionFront front(limits, [&](const TConnectionHooks&) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TStandingConnection>(standings.at(size_t(made++)));
    });
    front.Listen(u"127.0.0.1"_qs, 0);
    front.Start();
    std::vector<int> fds;
    const auto open = [&] {
        fds.push_back(Connect(front.Port()));
        const int n = int(fds.size());
        return Await([&] { return made == n; }, 10000);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(open());
    // Full: the user's connection beyond his bound gives way (the stranger's is busy).
    ASSERT_TRUE(open());
    EXPECT_TRUE(Closed(fds[1], 5000));
    // Full again: the stranger's idle connection goes before any other.
    ASSERT_TRUE(open());
    EXPECT_TRUE(Closed(fds[3], 5000));
    // Full with the Administrator's two and a busy one: a new one is closed at once, unmade.
    fds.push_back(Connect(front.Port()));
    EXPECT_TRUE(Closed(fds.back(), 5000));
    EXPECT_EQ(made, 5);
    for (const size_t kept : {0u, 2u, 4u})
        EXPECT_FALSE(Closed(fds[kept], 200)) << kept;
    EXPECT_EQ(front.ConnectionCount(), 3);
    front.Stop();
    for (const int fd : fds)
        ::close(fd);
}
