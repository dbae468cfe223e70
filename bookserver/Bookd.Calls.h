// The calls of one connection: gRPC's wire (TGrpcConnection) over its HTTP/2 session, each call
// parsed, queued on the server's pool of threads in its holder's line and run there by the
// book's services through a TServedCall of this layer; what a worker answers is posted back to
// the connection's loop. Also what the calls of all connections hold together: the bytes of
// requests not yet whole and the connections of each user.
#pragma once

#include "bookserver/Bookd.Connection.h"
#include "bookserver/Bookd.GrpcWire.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.WorkPool.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kv {

class TBookService;
class TFileService;

// The bounds of the calls layer, one owner each.
struct TCallBounds {
    // Bytes of request messages not yet whole: of a connection, of an address's connections
    // together, of the server; the stream whose bytes pass one is refused.
    int64_t ConnectionBytes = 0, AddressBytes = 0, ServerBytes = 0;
    // A user's connections (a program holds one): beyond, his later ones give way first when
    // the server is full.
    int UserConnections = 2 * TCallLimits::ShopPrograms;
    // A request not yet whole that sends nothing for this long (headers alone, or a message's
    // bytes that stop) is refused.
    std::chrono::milliseconds RequestStallMs{15 * 1000};
    // A request not yet whole this long after its headers is refused unless its bytes came at
    // RequestFloorBytes a second since them (and go on so): a request sent a byte at a time
    // ends, a long statement over a slow line (at 1 Mbit/s, 120 KB a second) does not.
    static constexpr std::chrono::milliseconds RequestWholeMs{10 * 1000};
    static constexpr int64_t RequestFloorBytes = 8 * 1024;
    // A worker's wait on the peer (an answer's bytes not taken, an upload's next message).
    std::chrono::milliseconds StallMs{15 * 1000};
    // An answer that its peer takes nothing of for this long after its handler ended is reset.
    std::chrono::milliseconds AnswerMs{60 * 1000};
    // Bytes of an answer posted and not yet framed beyond which a worker's write waits.
    static constexpr size_t WriteAheadBytes = 1 << 20;
    // Whole messages of an upload not yet read by its handler.
    static constexpr int64_t InboxBytes = 8 << 20;

    // A program's connection sends one large statement at a time; two for room. A shop's
    // programs behind one address rarely send one together; four for room. The server takes six.
    static TCallBounds Of(int64_t MessageBytes, std::chrono::milliseconds Stall, std::chrono::milliseconds Answer);
};

// What the calls of all connections hold together (from any thread).
// Invariants:
//  1. A connection's, its address's and the server's bytes of requests not yet whole never pass
//     their bounds: bytes that would are refused, not counted.
//  2. A connection counts to its user from the call that made it his until it ends.
class TCallCounts {
public:
    explicit TCallCounts(const TCallBounds& Bounds) : FBounds(Bounds) {}
    const TCallBounds& Bounds() const { return FBounds; }

    // Moves the bytes a connection of Group holds (Held, its own count) by Bytes; a positive
    // move beyond a bound is not made: its cause, in Chinese (empty: made).
    QString Hold(const QString& Group, int64_t& Held, int64_t Bytes);
    int64_t Unfinished() const;
    // A line of the server's log of a refusal: a few a second, the rest counted.
    void Said(const QString& Line);

    // A connection becomes User's: its place among his connections; Leave when it ends.
    uint64_t Join(const QString& User);
    void Leave(const QString& User, uint64_t Place);
    // The user's connections, and how many of them came before the one at Place.
    std::pair<int, int> Rank(const QString& User, uint64_t Place) const;

private:
    const TCallBounds FBounds;
    mutable std::mutex FLock;
    std::map<QString, int64_t> FAddressBytes;
    int64_t FBytes = 0;
    std::map<QString, std::set<uint64_t>> FUsers;
    uint64_t FLastPlace = 0;
    static constexpr double LogBurst = 50, LogRate = 5;
    double FLogTokens = LogBurst;
    std::chrono::steady_clock::time_point FLogAt;
    int FLeftOut = 0;
};

// What the calls of every connection run on: the server's services and pool of threads.
struct TCallServices {
    TBookServer::TImpl& Server;
    TBookService& Book;
    TFileService* File = nullptr; // null: the file service is not served
    TWorkPool& Pool;
    std::shared_ptr<TCallCounts> Counts;
    TGrpcLimits Grpc;
    THttp2Limits Http2;
};

// The maker of a connection's calls, for the front.
// Invariants of the connections it makes:
//  1. A call is parsed on the connection's loop and queued in the line of the user of the
//     session its request names (the Administrator's for a book's Administrator), nobody's
//     otherwise; a refusal of the pool, or a message that does not parse, is its answer at once.
//     Once a call names a live session, the connection is that user's.
//  2. A call whose stream ends before its turn is withdrawn and never runs; one that runs is
//     told the end (IsCancelled, and its waits end), and what it kept goes then.
//  3. A worker never calls nghttp2: its answer's messages and its status are posted to the
//     loop, and a write waits while more than WriteAheadBytes of its answer are posted and not
//     yet framed, each wait bounded by StallMs; a read of an upload waits as long at most.
//  4. A call the server gives up (TryCancel, a stalled write or read) has its status sent ahead
//     of what of its answer is left, and its stream reset when even that cannot go.
//  5. An answer whose status was given and that its peer takes nothing of for AnswerMs, and a
//     request not yet whole that sends nothing for RequestStallMs, end with their streams.
TConnectionMaker CallsMaker(std::shared_ptr<TCallServices> Services);

} // namespace kv
