// The calls of one connection: gRPC's wire (TGrpcConnection) over its HTTP/2 session, each
// stream counted in the server's table of streams (TStreamTable) from its first frame to its
// end, each call parsed, queued on the server's pool of threads in its holder's line and run
// there by the book's services through a TServedCall of this layer; what a worker answers is
// posted back to the connection's loop.
#pragma once

#include "bookserver/Bookd.Connection.h"
#include "bookserver/Bookd.GrpcWire.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.StreamTable.h"
#include "bookserver/Bookd.WorkPool.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kv {

class TBookService;
class TFileService;

// The bounds of a call's worker.
struct TCallBounds {
    // Bytes of an answer posted and not yet framed beyond which the rest of a streamed answer
    // stops for this turn (TServedCall::Full), and within which its next turn is queued.
    static constexpr size_t WriteAheadBytes = 1 << 20;
    static constexpr size_t ResumeBytes = WriteAheadBytes / 2;
    // Whole messages of an upload not yet read by its handler.
    static constexpr int64_t InboxBytes = 8 << 20;
};

// The server's log of the calls' refusals: a few lines a second, the rest counted (from any thread).
class TCallLog {
public:
    void Said(const QString& Line);

private:
    std::mutex FLock;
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
    std::shared_ptr<TStreamTable> Streams;
    TCallBounds Bounds;
    TGrpcLimits Grpc;
    THttp2Limits Http2;
    std::shared_ptr<TCallLog> Log = std::make_shared<TCallLog>();
};

// The maker of a connection's calls, for the front.
// Invariants of the connections it makes:
//  0. Each stream is counted in Streams from its first frame (Begin, or refused there with its
//     cause, trailers-only) until it has closed and its call's work has ended (End, exactly once:
//     by the loop, or by the worker when its task ends last); a connection whose call names a
//     live session is that user's (Adopt) and each request is Named before its call is queued;
//     the bytes of requests not yet whole are held in Streams, the stream that passes a bound
//     refused; a stream the table finds Due is refused or reset with its cause.
//  1. A call is parsed on the connection's loop and queued in the line of the user of the
//     session its request names (the Administrator's for a book's Administrator), nobody's
//     otherwise; a refusal of the pool, or a message that does not parse, is its answer at once.
//     A connection is the user's of the live session its latest session call named, or that a
//     login made on it (before the login's answer goes), until that session ends.
//  2. A call whose stream ends before its turn is withdrawn and never runs; one that runs is
//     told the end (IsCancelled, and its waits end), and what it kept goes then.
//  3. A worker never calls nghttp2: its answer's messages and its status are posted to the
//     loop, and a write never waits. The rest of a streamed answer (TAnswerRest) is made a turn
//     at a time on a worker, each turn until more than WriteAheadBytes of the answer are posted
//     and not yet framed; it then waits on no thread, and its next turn is queued in its user's
//     line (TWorkPool::Resume) once the peer's window took it to ResumeBytes, or at once when
//     its call ends, so that it is destroyed on a worker. An upload's rest takes its request's
//     messages as they come (TServedCall::TryRead): while it waits for one it is parked so too,
//     and its next turn is queued once one came, the request ended or the call ended.
//  4. A call the server gives up (TryCancel, a step the stream watch cut) has its status sent ahead
//     of what of its answer is left, and its stream reset when even that cannot go.
TConnectionMaker CallsMaker(std::shared_ptr<TCallServices> Services);

} // namespace kv
