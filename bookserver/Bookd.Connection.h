// What one connection of the front carries once its bytes are plain: the HTTP/2 session and the
// calls over it, made by the server for each connection the front accepted. The front owns the
// socket, TLS, the rates and the loop; the connection owns its streams. It is called only on its
// loop's thread; a worker reaches it only through its loop (TConnectionHooks::Post).
#pragma once

#include "bookserver/Bookd.Http2.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

class IServedConnection;

// What the front gives a connection it made.
struct TConnectionHooks {
    QString Peer;  // as a call names its peer ("ipv4:10.0.0.2:51234"), unique among live connections
    QString Group; // its address (an IPv6 address's /64 network): the holder of its address's counts
    bool Tls = false;
    // Runs Work on the connection's loop thread, from any thread, then writes what the connection
    // has to send; dropped (never run) once the connection has ended. Never blocks on a peer.
    std::function<void(std::function<void(IServedConnection&)> Work)> Post;
    // The connection's rate of frames that carry no request and of resets (THttp2Session's
    // charges); false: beyond it, the connection ends. Only on the loop's thread.
    std::function<bool(THttp2Charge What)> Charge;
    // A login was made on the connection: its address is known from now on. From any thread.
    std::function<void()> LoggedIn;
};

// Where a connection stands when the server is full and one must give way to a new one.
struct TConnectionStanding {
    int Streams = 0;            // open streams, whatever their state
    bool HasUser = false;       // a call of a live session was made on it: it is its user's
    bool Administrator = false; // its user is a book's Administrator: it never gives way
    QString User;               // the holder it counts to, when HasUser
    bool Left = false; // its user's session ended, and none was named on it since: it gives way first
    // From when it may give way though it holds streams, if nothing of them moves meanwhile:
    // their requests' and answers' bytes together behind their pace since it began to hold
    // them; max: it never may as it stands (a call of it runs, a stream in the Administrator's
    // room). A busy connection gives way, after the idle ones, from then on.
    std::chrono::steady_clock::time_point GivesWayFrom = std::chrono::steady_clock::time_point::max();
};

// Invariants (the implementation's):
//  1. Feed, Outbound, Written, Tick, Shutdown, PeerEnded and Close are called on the loop's thread alone,
//     never from inside one another; Close once, before the object is destroyed.
//  2. After Close every stream it counted is released, exactly once, and nothing a worker posts
//     for it runs.
class IServedConnection {
public:
    using TTime = std::chrono::steady_clock::time_point;
    virtual ~IServedConnection() = default;

    // Bytes the peer sent (plain); false: the connection ends (Failure says why; Outbound may
    // still hold bytes to write first, a GOAWAY among them).
    virtual bool Feed(const uint8_t* Bytes, size_t Length, TTime Now) = 0;
    // The bytes to write, and how many were written.
    virtual std::string_view Outbound() const = 0;
    virtual void Written(size_t Bytes) = 0;
    // The loop reads the peer no further until the connection has room to answer.
    virtual bool OutboundFull() const = 0;
    // Neither side has more to say: the front closes once Outbound is written.
    virtual bool IsDone() const = 0;
    virtual const std::string& Failure() const = 0;
    // The connection's clocks (its pings, its streams' bounds in time); false: it ends. NextTick:
    // when the loop calls Tick next.
    virtual bool Tick(TTime Now) = 0;
    virtual TTime NextTick() const = 0;
    // The server stops: the shutdown notice, then GOAWAY.
    virtual void Shutdown(TTime Now) = 0;
    // The peer sent its end (it sends no more): what waits for its bytes or its window ends.
    virtual void PeerEnded() = 0;
    // The connection ends: every stream still open is released.
    virtual void Close() = 0;
    virtual TConnectionStanding Standing() const = 0;
};

// Made by the server for each connection the front accepted, once its handshake (if TLS) ended.
using TConnectionMaker = std::function<std::unique_ptr<IServedConnection>(const TConnectionHooks& Hooks)>;

} // namespace kv
