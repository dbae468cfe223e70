// A relay on a loopback port of its own in front of a server's port, as a line to a server that
// may accept and never answer: it passes each connection's bytes both ways, and the test has it
// hold the connections it takes from a moment on (accepted, nothing of them passed on: a server
// that accepts and answers slowly) or close them at once (a server that is gone), and cut those
// it passes (a line that breaks).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kv::test {

// Invariants:
//  1. One thread owns every socket; the test's thread asks for a cut through the wake pipe and
//     waits for it (at most 10 s).
//  2. A held connection is never read: the peer's bytes wait in the kernel, unanswered, until
//     the peer closes it or the relay goes.
class TSlowRelay {
public:
    explicit TSlowRelay(int TargetPort) : FTarget(TargetPort) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListen, 64) != 0 || ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        socklen_t size = sizeof address;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Run(); });
    }
    ~TSlowRelay() {
        FEnd = true;
        Wake();
        if (FThread.joinable()) FThread.join();
        for (int fd : {FListen, FWake[0], FWake[1]})
            if (fd >= 0) ::close(fd);
    }
    TSlowRelay(const TSlowRelay&) = delete;
    TSlowRelay& operator=(const TSlowRelay&) = delete;

    // The relay's port; 0 when it could not listen.
    int Port() const { return FPort; }
    enum class TMode { Pass, Hold, Close };
    // What it does from now on with the connections it takes.
    void Take(TMode Mode) { FMode = Mode; }
    // Closes every connection it passes, both ways; answers once they are closed.
    bool CutPassed() {
        const int asked = ++FCutsAsked;
        Wake();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (FCutsDone < asked)
            if (std::chrono::steady_clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    // The held connections their peers have not closed.
    int Held() const { return FHeld; }
    // The connections taken so far, held or passed.
    int Taken() const { return FTaken; }

private:
    struct TPair {
        int Peer;
        int Server;
    };

    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    void Wake() const {
        if (FWake[1] < 0) return;
        const ssize_t written = ::write(FWake[1], "x", 1);
        (void)written; // a full pipe wakes the thread as well
    }
    // Writes all of Bytes; false when the socket failed.
    static bool WriteAll(int fd, const char* Bytes, ssize_t Size) {
        while (Size > 0) {
            const ssize_t written = ::send(fd, Bytes, size_t(Size), MSG_NOSIGNAL);
            if (written <= 0) return false;
            Bytes += written;
            Size -= written;
        }
        return true;
    }
    static void Close(const TPair& pair) {
        ::close(pair.Peer);
        ::close(pair.Server);
    }

    void Accept() {
        const int peer = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        ++FTaken;
        if (FMode == TMode::Hold) {
            FHeldFds.push_back(peer);
            return;
        }
        if (FMode == TMode::Close) {
            ::close(peer);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(FTarget);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(peer);
            if (server >= 0) ::close(server);
            return;
        }
        FPairs.push_back({peer, server});
    }

    void Run() {
        char buffer[65536];
        while (!FEnd) {
            if (FCutsDone < FCutsAsked) {
                const int asked = FCutsAsked;
                for (const TPair& pair : FPairs)
                    Close(pair);
                FPairs.clear();
                FCutsDone = asked;
            }
            std::vector<pollfd> polls{{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
            for (const TPair& pair : FPairs) {
                polls.push_back({pair.Peer, POLLIN, 0});
                polls.push_back({pair.Server, POLLIN, 0});
            }
            // A held connection is watched only for its peer's close.
            for (int fd : FHeldFds)
                polls.push_back({fd, POLLRDHUP, 0});
            if (::poll(polls.data(), polls.size(), 1000) <= 0) continue;
            if (polls[1].revents) {
                while (::read(FWake[0], buffer, sizeof buffer) > 0) {
                }
            }
            std::size_t at = 2;
            std::vector<TPair> kept;
            for (const TPair& pair : FPairs) {
                bool open = true;
                for (const auto& [from, to] : {std::pair{pair.Peer, pair.Server}, std::pair{pair.Server, pair.Peer}}) {
                    const short events = polls[at++].revents;
                    if (!open || !events) continue;
                    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
                    open = got > 0 && WriteAll(to, buffer, got);
                }
                if (open)
                    kept.push_back(pair);
                else
                    Close(pair);
            }
            FPairs = std::move(kept);
            std::vector<int> held;
            for (int fd : FHeldFds)
                if (polls[at++].revents)
                    ::close(fd);
                else
                    held.push_back(fd);
            FHeldFds = std::move(held);
            FHeld = int(FHeldFds.size());
            if (polls[0].revents & POLLIN) Accept();
            FHeld = int(FHeldFds.size());
        }
        for (const TPair& pair : FPairs)
            Close(pair);
        for (int fd : FHeldFds)
            ::close(fd);
    }

    const int FTarget;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::thread FThread;
    std::atomic<bool> FEnd{false};
    std::atomic<TMode> FMode{TMode::Pass};
    std::atomic<int> FCutsAsked{0}, FCutsDone{0}, FHeld{0}, FTaken{0};
    // The relay thread's own.
    std::vector<TPair> FPairs;
    std::vector<int> FHeldFds;
};

} // namespace kv::test
