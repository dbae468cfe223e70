// The calls of the connections that zezer-bookd's front hands to gRPC, counted from a stream's
// first frame until the server has ended its call: gRPC makes a call (and, serving
// synchronously, a thread) of every stream, and a stream the peer resets gets no further frame
// while its call lives on, so the end is learnt from the call itself (an interceptor of each
// call), not from the wire. Counted to the connection, its address and the server, the
// connections with a session apart from those without; and an answer that its peer takes
// nothing of is ended after a bound.
#pragma once

#include <QString>

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/server_interceptor.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kv {

// How many streams (from their first frame to their call's end) may be under way at once.
struct TStreamBounds {
    int Connection = 0;     // of one connection
    int NobodyAddress = 0;  // of the connections of one address that carry no session yet
    int NobodyServer = 0;   // of all connections that carry no session yet
    int SessionAddress = 0; // of the connections of one address that carry a session
    int SessionServer = 0;  // of all connections that carry a session

    // The bounds of a server of ServerCalls calls with Connection streams a connection: those of
    // a session the server's calls (from one address too), those of nobody half the calls (at
    // least 128) and ShopStreams from one address.
    static TStreamBounds Of(int ServerCalls, int Connection);
    // Streams of nobody from one address: eight programs logging in at once, each with a call
    // of its login beside another.
    static constexpr int ShopStreams = 32;
};

// gRPC's threads: the streams Bounds let be under way, each a call's, with Others beside them
// (the server's own) and two a processor (gRPC's pollers).
int GrpcThreads(const TStreamBounds& Bounds, int Others);
// Sets them on Builder, the last line behind the counts: gRPC makes no more threads, and a call
// beyond them is refused ("Server Threadpool Exhausted").
void LimitGrpcThreads(grpc::ServerBuilder& Builder, const TStreamBounds& Bounds, int Others);

class TConnectionStreams;

// The counts of all connections, shared by the front and the calls, which may outlive it.
class TStreamCounts {
public:
    explicit TStreamCounts(const TStreamBounds& Bounds) : FBounds(Bounds) {}
    const TStreamBounds& Bounds() const { return FBounds; }
    // No loop is woken after this (the front stops).
    void DetachWakes();
    // A login was made from the address of Group within a day (of the last 1,024 addresses
    // that made one): its TLS handshakes go before strangers'. A session merely used from an
    // address makes it known to no one.
    bool KnownAddress(const QString& Group) const;

private:
    friend class TConnectionStreams;
    struct TPool {
        std::map<QString, int> ByAddress;
        int Server = 0;
    };
    // Moves Counted of a connection by Delta in its pool; wakes the held when it fell.
    void Move(TConnectionStreams& c, int delta);
    // Nobody's pool is full and the address of Group holds Holds of it: a connection of the
    // address that holds the most, more than Holds + 1, gives way (one at a time).
    void MakeRoom(const QString& group, int holds);

    const TStreamBounds FBounds;
    mutable std::mutex FLock;
    TPool FNobody, FSessions;
    std::set<int> FWaiting; // the event files of loops that hold a stream back for room
    bool FDetached = false;
    std::map<QString, std::set<TConnectionStreams*>> FNobodyOf; // connections counted in nobody's pool
    int FGivingWay = 0; // connections told to give way that have not closed yet
    std::map<QString, int64_t> FKnown; // addresses by when a login was last made from one
    static constexpr size_t KnownAddresses = 1024;
};

// The streams of one connection: what the front opened and gRPC refused, what the calls began
// and ended. Counted = the streams forwarded whose calls have not ended (while the connection
// lives), or the calls not yet ended (once it has gone: a stream that never became a call went
// with it).
class TConnectionStreams {
public:
    TConnectionStreams(std::shared_ptr<TStreamCounts> Counts, const QString& Group, int WakeFd);
    ~TConnectionStreams();

    // The front, before it passes a frame that opens a stream: counts it and answers true
    // when every bound has room, else false (and the front's loop is woken once room comes).
    bool TryOpen();
    // gRPC refused a stream it made no call of (REFUSED_STREAM).
    void ServerRefused();
    // The connection ended.
    void Close();
    // The peer took bytes of the answers.
    void Took();
    int64_t LastTakenMs() const { return FLastTakenMs; }

    // The calls.
    void CallStarted();
    void CallEnded();
    // A call of a session sent a message or ended well on this connection: it carries a session.
    void SessionSeen();
    // A login on this connection opened a session: its address is known.
    void LoggedIn();

    bool HasSession() const;
    bool IsIdle() const; // no stream counted and no session
    // Its streams of nobody were the most of the addresses when nobody's pool was full: the front
    // ends it.
    bool GivesWay() const { return FGivesWay; }

private:
    friend class TStreamCounts;
    int Held() const; // under the counts' lock
    void Recount();   // under the counts' lock

    const std::shared_ptr<TStreamCounts> FCounts;
    const QString FGroup;
    int FWakeFd;
    int FOpened = 0, FRefused = 0, FStarted = 0, FEnded = 0;
    bool FClosed = false;
    bool FSession = false;
    bool FCountedAsSession = false;
    int FCounted = 0;
    std::atomic<bool> FGivesWay{false};
    std::atomic<int64_t> FLastTakenMs{0};
};

// The connections handed to gRPC, by the number of gRPC's end: a number is taken again only once
// gRPC has closed it, so an entry holds while any call of its connection lives.
void HandOverConnection(int GrpcFd, const std::string& Peer, std::shared_ptr<TConnectionStreams> Streams);
// The peer the front accepted for a connection of gRPC's ("fd:12"); empty when none.
std::string PeerOfFd(const std::string& GrpcPeer);
std::shared_ptr<TConnectionStreams> StreamsOfFd(const std::string& GrpcPeer);

// Keeps Kept until the server has ended the call of Context (an answer that waits for its peer
// keeps what its handler was admitted for); released at once when no counted call has the
// context.
void KeepUntilCallEnds(const grpc::ServerContextBase* Context, std::shared_ptr<void> Kept);

// The interceptor that counts every call of the server to its connection, marks a connection
// that carries a session, and ends a call whose answer waits for a peer that has taken nothing
// for AnswerMs (NobodyAnswerMs for a call of no session: a login's answer is a few bytes)
// (grpc_call_cancel from a watch thread of its own).
class TCallCounting : public grpc::experimental::ServerInterceptorFactoryInterface {
public:
    TCallCounting(int AnswerMs, int NobodyAnswerMs);
    ~TCallCounting() override;
    grpc::experimental::Interceptor* CreateServerInterceptor(grpc::experimental::ServerRpcInfo* Info) override;

    struct TImpl;

private:
    std::shared_ptr<TImpl> F;
};

} // namespace kv
