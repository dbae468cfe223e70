// The server's one table of streams: every stream of every connection, counted from its first
// frame until it has closed and its work has ended, to its connection, to its address while the
// connection has no user or to its user once it has, and to the server; the bytes of requests
// not yet whole; each stream's clocks; and where each connection stands when the front must
// make room. One object for the server, called from every loop and worker; it reads no clock
// (time is passed in) and knows nothing of HTTP/2 or of the calls. The front alone admits
// connections.
#pragma once

#include "bookserver/Bookd.Connection.h"
#include "bookserver/Bookd.Rooms.h"
#include "bookserver/Bookd.UserHoldings.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace kv {

// What the streams may hold. The Administrator's room (AdministratorStreams) is kept at each
// level where others' streams count: an address's, nobody's and the users' streams of others
// stop that many short of their bounds.
struct TStreamLimits {
    int ConnectionStreams = 0;    // of one connection (what it advertises as its streams)
    int AddressStreams = 0;       // of one address's connections that have no user yet
    int NobodyStreams = 0;        // of all connections that have no user yet
    int UserStreams = 0;          // of one user's connections: his share
    int UsersStreams = 0;         // of all users' connections
    int AdministratorStreams = 0; // the room kept at the address's, nobody's and users' levels
    int64_t ConnectionBytes = 0;    // of requests not yet whole, of one connection
    int64_t HolderBytes = 0;        // of one address's connections without a user, or of one user's
    int64_t ServerBytes = 0;        // of all connections
    int64_t AdministratorBytes = 0; // of ServerBytes, the last: the Administrators' connections' alone
    // A request not yet whole this long after its headers ends unless its bytes came at
    // RequestFloorBytes a second from its headers on (and go on so), and, from then on, each
    // RequestWhole brought RequestWhole's worth at that rate (a fast start buys no time). The
    // server consumes every byte as it copies it, so it never holds a peer back: the clock is
    // the peer's alone.
    std::chrono::milliseconds RequestWhole{0};
    int64_t RequestFloorBytes = 0;
    // A request not yet whole that sends no byte for this long after its headers or its last
    // byte ends, whatever its pace before (0: none): bytes kept are not held long by a peer that
    // stopped.
    std::chrono::milliseconds RequestSilence{0};
    // A stream that took the Administrator's room while its connection had no user: its request
    // shows whose it is (its whole request, a streamed request's first message) within this, or
    // it ends.
    std::chrono::milliseconds KeptWhole{0};
    // An answer whose peer takes none of its bytes for this long ends.
    std::chrono::milliseconds AnswerProgress{0};

    // Nobody's streams of one address: eight programs of a shop logging in at once, each with
    // its login and a call beside it, twice for room.
    static constexpr int ShopStreams = 4 * TCallLimits::ShopPrograms;
    // The programs a user may run at once, each of one connection (a channel): a shop's eight.
    static constexpr int UserPrograms = TCallLimits::ShopPrograms;
    // A request sent a byte at a time ends; a long statement over a slow line (at 1 Mbit/s, some
    // 120 KB a second) does not.
    static constexpr std::chrono::milliseconds RequestWholeWithin{10 * 1000};
    static constexpr int64_t RequestFloor = 8 * 1024;
    static constexpr std::chrono::milliseconds RequestSilentWithin{15 * 1000};
    static constexpr std::chrono::milliseconds KeptWholeWithin{2 * 1000};
    // A request not yet whole that sent no byte for this long, or whose bytes came slower than
    // RequestFloorBytes a second since its headers, is behind its pace: its place may be taken
    // back for a holder who holds none (so is an answer handed whole whose peer takes it slower).
    static constexpr std::chrono::milliseconds BehindPaceAfter{1000};

    // The limits of a server of Calls and ConnectionStreams streams a connection, whose largest
    // request message is MessageBytes, whose statement bound is Statement and whose requests'
    // floor is FloorBytes a second.
    static TStreamLimits Of(const TCallLimits& Calls, int ConnectionStreams, int64_t MessageBytes,
                            std::chrono::milliseconds Statement, int64_t FloorBytes);
};

// Whether a connection without a user may take the Administrator's room: the calls before its
// first that names a session, one at a time, when its address is one his password held from
// lately (HisAddress); a login in his name alone, until its password is checked, while the
// server knows none of his addresses (HisLogin); never (None).
enum class TBeforeLogin { None, HisAddress, HisLogin };

// What a request shows of whose it is (Named): nothing, a session that is not the
// Administrator's (or none that lives), his session, or a login in his name.
enum class TClaim { Nobody, Session, His, HisLogin };

// A connection of the table (0: none), and a stream by its connection and its HTTP/2 id.
using TConnectionId = uint64_t;
struct TStreamId {
    TConnectionId Connection = 0;
    int32_t Stream = 0;
    friend bool operator==(const TStreamId&, const TStreamId&) = default;
};

// Invariants:
//  1. A stream is counted from Begin to End, exactly once each (a second End, an End of a
//     stream never begun, or a stream the table still counts when it is destroyed, is an
//     assertion), to its connection, to the server, and to its connection's user when it has
//     one, else to its address and nobody's streams; an ended connection's streams stay
//     counted until each ends.
//  2. Begin refuses a stream, with its cause, when its connection, its holder (address or user),
//     nobody's or the users' streams have no room. Nobody's streams (by address) and the users'
//     (by user) are rooms of the rule (TRoom): a holder within his fair share takes, when the
//     room is full, the place of the most-holding holder's stream that may be taken back (7.
//     below). Others than the Administrator stop
//     AdministratorStreams short of the address's, nobody's and the users' bounds; a stream of
//     a connection without a user takes that room only as its TBeforeLogin lets it: of a
//     connection of his address, one at a time, until a request of it names a session; Named
//     refuses it unless it is his (of his address: a call that names no session, his login or
//     his session; else his login alone). One not named within KeptWhole (its headers' time,
//     whatever the server holds) is due, and so is a login of HisLogin still in the room then,
//     its answer included. A place given up (LeaveRoom, or a refusal of Named) is a place
//     taken back (7.), due once its answer was handed; one Adopt takes is its user's. When the
//     room is full, a connection that holds none there takes the place of another connection's
//     stream there (of its address first) that runs no call: a request not yet whole first,
//     then an answer handed whose stream is still open (his program takes the short answers of
//     its first calls at once); of the connection that holds the most streams, then the one
//     waiting longest; a connection that gave way there takes no place there again. Many
//     connections of his address hold his room only while they act as his program does.
//  3. A connection is the user's of the live session its latest session call named (Adopt):
//     its open streams and their bytes leave its holder's counts (its address's and nobody's,
//     or another user's) for his at once, his room made by the rule (MakeRoom), or, when it
//     cannot take them, nothing moves and the adoption is refused. Every later stream of it
//     counts to him from Begin. When that session ends (SessionEnded), the connection leaves
//     him: its open streams' places are taken back (7.), due at once or, a call under way, once
//     its answer was handed; and it gives way first (Standing's Left).
//  4. The bytes of requests not yet whole are counted to their stream, its connection, its
//     holder and the server from Hold to LetGo or End; Admit refuses a message whose announced
//     length would pass a bound as its holder stands, Hold what would pass one, and
//     others' bytes stop AdministratorBytes short of ServerBytes. The server's bytes are a room
//     of the rule, of holders (an address before its login, a user after it) whose fair share
//     is never below AdministratorBytes (a program's largest request): a holder within his share
//     takes, when it is full, the bytes of the most-holding holder's request behind its pace.
//  5. Due answers each stream at most once, with its cause: a request not whole RequestWhole
//     after its headers whose bytes came slower than RequestFloorBytes a second since them, or
//     in the last RequestWhole (within RecentStep, in the peer's favour), or that sent no byte
//     for RequestSilence; a
//     stream in the Administrator's room not named within KeptWhole; a place taken back (7.);
//     an answer with bytes or its
//     status waiting whose peer took no byte of that stream for AnswerProgress. Only the stream's own received bytes, and bytes of its
//     own answer sent, move its clocks. A closed stream is due no more.
//  6. Standing tells the front a connection's streams and user as the table counts them,
//     whether its user's session ended with none named on it since (Left), and from when it may
//     give way though it holds streams (GivesWayFrom): its streams' bytes together behind their
//     pace since it began to hold them (slower than RequestFloorBytes a second on average, or in
//     the last whole RequestWhole, or none for BehindPaceAfter), none running a call nor in the
//     Administrator's room.
//  7. A place taken back counts no more from the step that admits the newcomer (its later
//     LetGo and End count nothing, Hold refuses it), and its stream is due at once with its
//     cause (a call under way once its answer was handed; that of a session that ended once
//     its peer took none of its answer for a second, so that the status its call ends with
//     reaches a program that reads),
//     for its loop to refuse or reset. Only these are taken back, the one idle longest first: a request not
//     yet whole that sent nothing for BehindPaceAfter or came slower than RequestFloorBytes a
//     second since its headers, or a whole answer whose peer took nothing of it for KeptWhole
//     or took it slower than that since it was handed whole (KeptWhole after); never a stream
//     begun within KeptWhole, a call that runs, nor the Administrator's.
class TStreamTable {
public:
    using TTime = std::chrono::steady_clock::time_point;

    explicit TStreamTable(const TStreamLimits& Limits);
    ~TStreamTable();
    TStreamTable(const TStreamTable&) = delete;
    TStreamTable& operator=(const TStreamTable&) = delete;

    const TStreamLimits& Limits() const { return FLimits; }

    // A new connection of the address (Group) that the front admitted, what it may take of the
    // Administrator's room before a login, and what wakes its loop when its standing or its
    // streams change from another thread (SessionEnded).
    TConnectionId Open(const QString& Group, TBeforeLogin Before = TBeforeLogin::None,
                       std::function<void()> Wake = {});
    // The connection ended; its streams are closed and stay counted until each End.
    void Close(TConnectionId Connection);
    // A request of the connection named the live session Session of User (the key he counts
    // as), or a login made it: the connection is his from now (3. above); false, with Refusal,
    // when his room cannot take its open streams.
    bool Adopt(TConnectionId Connection, const QString& User, bool Administrator, const QString& Session,
               QString& Refusal);
    // The session ended (logged out, idle, its user disabled, deleted or given another password):
    // the connections that carry it leave their user (3. above). From any thread; the loops of
    // the connections it touched are woken after the table's lock is let go.
    void SessionEnded(const QString& Session);

    // A stream's first frame (its HEADERS); false, with Refusal, when a level has no room: the
    // stream is then not counted (no End).
    bool Begin(TStreamId Id, TTime Now, QString& Refusal);
    // The request shows whose it is (a unary request once whole, a streamed one at its first
    // message), after Adopt when it names a live session. False, with Refusal, for a stream in
    // the Administrator's room that is not his (2. above): it is to be refused, its place given up.
    bool Named(TStreamId Id, TClaim Claim, QString& Refusal);
    // The stream gives up its place in the Administrator's room (a login that failed or was
    // told to wait): it counts no more, and is due once its answer was handed (AnswerFinished),
    // whether or not its peer takes it.
    void LeaveRoom(TStreamId Id);
    // The request is whole (its END_STREAM came): its clock stops.
    void Whole(TStreamId Id);
    // Bytes of the request's DATA came: its pace.
    void Received(TStreamId Id, int64_t Bytes, TTime Now);
    // A message of the request announces Announced bytes (its prefix): false, with Refusal, when
    // they would pass a bound as the request's holder stands now (4. above; nothing is counted:
    // only the bytes that come are, by Hold).
    bool Admit(TStreamId Id, int64_t Announced, QString& Refusal);
    // Bytes of the request kept by the server until its message is whole; false, with Refusal,
    // when they would pass a bound (nothing is counted then).
    bool Hold(TStreamId Id, int64_t Bytes, QString& Refusal);
    void LetGo(TStreamId Id, int64_t Bytes);
    // The answer: bytes handed to the session, bytes of that stream framed to the peer, its
    // status handed (it waits until the stream closes).
    void AnswerQueued(TStreamId Id, int64_t Bytes, TTime Now);
    void AnswerSent(TStreamId Id, int64_t Bytes, TTime Now);
    void AnswerFinished(TStreamId Id, TTime Now);
    // The stream closed on the wire: its clocks stop; it stays counted until End.
    void Closed(TStreamId Id);
    // Its work has ended too: it is counted no more.
    void End(TStreamId Id);

    // The streams whose clocks ran out, each once, with its cause; of one connection or of all.
    struct TDue {
        TStreamId Id;
        QString Cause;
    };
    std::vector<TDue> Due(TTime Now);
    std::vector<TDue> Due(TConnectionId Connection, TTime Now);
    // When a clock runs out next (TTime::max() when none runs).
    TTime NextDue() const;
    TTime NextDue(TConnectionId Connection) const;

    // The counts: open streams, bytes of requests not yet whole, live connections. An address
    // counts the streams and bytes of its connections without a user, and all its connections.
    struct TCounts {
        int Streams = 0;
        int64_t Bytes = 0;
        int Connections = 0;
    };
    TCounts OfConnection(TConnectionId Connection) const;
    TCounts OfAddress(const QString& Group) const;
    TCounts OfUser(const QString& User) const;
    TCounts OfServer() const;
    int NobodyStreams() const;
    int UsersStreams() const;
    // Where the connection stands, for the front and the log.
    TConnectionStanding Standing(TConnectionId Connection) const;

private:
    // The request's bytes by the steps of time in which they came: the last byte's time of a
    // step (RecentStep long from its first) and Received after it, the steps whose bytes the
    // recent floor may still need alone.
    struct TMark {
        TTime Start, Last;
        int64_t Received = 0;
    };
    static constexpr int MostMarks = 32;
    struct TStream {
        TTime Begun;
        TTime LastByte; // its headers, or its last byte of DATA
        int64_t Received = 0;
        std::vector<TMark> Marks;
        int64_t Held = 0;
        bool Whole = false;
        bool Named = false;
        bool Kept = false; // in the Administrator's room of its address and nobody's
        bool UntilChecked = false; // Kept as a login in his name of HisLogin: due at KeptWhole whatever
        bool Closed = false;
        bool Reported = false;
        QString GaveWay; // its place was taken back: why (it counts no more)
        bool SessionEnded = false; // given up as its session ended: its answer's status still goes
        int64_t Queued = 0;
        bool Finished = false;
        TTime AnswerSince{};
        TTime FinishedAt{};         // when its answer was handed whole
        int64_t SentSinceFinished = 0; // of its answer's bytes, framed since then
    };
    struct TConnection {
        QString Group;
        QString User; // empty: none yet
        bool Administrator = false;
        QString Session;   // the live session of User it carries
        bool Left = false; // its user's session ended; no session named since
        TBeforeLogin Before = TBeforeLogin::None;
        bool NamedSession = false; // a request of it named a session: no more room before a login
    bool KeptGaveWay = false;  // a stream of it gave way in the Administrator's room: no more room there
        std::function<void()> Wake;
        bool Closed = false;
        int64_t Held = 0;
        std::map<int32_t, TStream> Streams;
        // Since when it has held a stream without a pause; of its streams' requests and answers
        // since then, the bytes that came or went and when the last did (or that moment); and
        // so in steps of RequestWhole from then: the bytes of the step under way (from
        // StepStart) and of the one before it (-1: none yet).
        TTime HoldingSince{}, LastMoved{}, StepStart{};
        int64_t Moved = 0, StepMoved = 0, LastStepMoved = -1;
    };
    struct THolder {
        int Streams = 0;
        int Kept = 0; // of Streams: in the Administrator's room (an address's)
        int64_t Bytes = 0;
    };

    // Under FLock: the stream (null, asserted, when the table has none), the holder its
    // connection counts to, a change of the counts of a connection's streams (their number, of
    // them those in the Administrator's room, their bytes), a connection ended with no stream
    // left forgotten, the connection to give way (0: none), a stream's clocks.
    TStream* Find(TStreamId Id, TConnection** Connection = nullptr);
    THolder& HolderOf(const TConnection& C);
    void Move(TConnection& C, int Streams, int Kept, int64_t Bytes);
    void ForgetIfDone(TConnectionId Id);
    // The stream's place is taken back (7. above), for Why.
    void GiveUp(TConnection& C, TStream& S, const QString& Why);
    QString Cause(const TStream& S, TTime Now) const; // empty: not due
    TTime DueAt(const TStream& S) const; // the first of the clocks below, unless closed or due already
    TTime RequestDueAt(const TStream& S) const;
    TTime FloorDueAt(const TStream& S) const;
    TTime RecentDueAt(const TStream& S) const;
    TTime::duration RecentStep() const { return FLimits.RequestWhole / 10; }
    int64_t RecentBytes() const { return FLimits.RequestFloorBytes * FLimits.RequestWhole.count() / 1000; }
    TTime SilenceDueAt(const TStream& S) const;
    TTime KeptDueAt(const TStream& S) const;
    TTime AnswerDueAt(const TStream& S) const;
    void Collect(TConnectionId Id, TConnection& C, TTime Now, std::vector<TDue>& Due);
    // Under FLock: the holder a connection's streams and bytes count to in the rooms.
    static QString HolderKey(const TConnection& C);
    // Under FLock: whether Amount more of Holder fits the room (of streams, or FBytesRoom when
    // Bytes), once places of the givers are taken back as the rule says (7. above).
    bool MakeRoom(TRoom& Room, const QString& Holder, int64_t Amount, bool Administrator, bool Bytes, TTime Now);
    // Under FLock: the bound Bytes more of the connection's would pass (empty: none), once the
    // server's bytes room made room for them (Take), or as it stands.
    QString BytesBeyond(TConnection& C, int64_t Bytes, bool Take);
    // Admit (Take false) or Hold.
    bool TakeBytes(TStreamId Id, int64_t Bytes, bool Take, QString& Refusal);
    // Under FLock: a place of the holder's given up (its stream's idlest that may be); false: none may be.
    bool TakeBack(const QString& Holder, bool Bytes, TTime Now);
    // Under FLock: a place in the Administrator's room given up for Taker (2. above), of Group's
    // connections when Group is not empty; false: none may be.
    bool TakeBackKept(TConnectionId Taker, const QString& Group);
    // Under FLock: from when the stream's place may be taken back (7. above; of its request's
    // bytes, when Bytes) if nothing of it moves meanwhile; TTime::max() when it may not be as it
    // stands. When the stream was last heard of (its last byte, or its answer's), or TTime::max()
    // when its place may not be taken back at Now.
    TTime TakenBackFrom(const TStream& S, bool Bytes) const;
    TTime IdleSince(const TStream& S, bool Bytes, TTime Now) const;
    // The first moment from Since at which Bytes are fewer than RequestFloorBytes a second bring.
    TTime FloorPassed(TTime Since, int64_t Bytes) const;
    // Under FLock: Bytes of a stream of the connection came or went at Now (its pace, 6. above).
    void Moved(TConnection& C, int64_t Bytes, TTime Now);
    // Under FLock: the connections not closed whose Field is Key.
    int LiveConnections(QString TConnection::*Field, const QString& Key) const;
    // The counts of an address or a user.
    TCounts Counted(const std::map<QString, THolder>& Holders, QString TConnection::*Field, const QString& Key) const;

    const TStreamLimits FLimits;
    mutable std::mutex FLock;
    TConnectionId FLast = 0;                     // under FLock
    std::map<TConnectionId, TConnection> FConnections; // under FLock: live, or ended with streams
    std::map<QString, THolder> FAddresses;       // under FLock: nobody's streams by address
    std::map<QString, THolder> FUsers;           // under FLock
    THolder FNobody;                             // under FLock: all connections without a user
    int FUsersStreams = 0;                       // under FLock
    int64_t FBytes = 0;                          // under FLock: of all
    TRoom FUsersRoom;                            // under FLock: the users' streams, by user
    TRoom FNobodyRoom;                           // under FLock: nobody's streams but Kept, by HolderKey
    TRoom FBytesRoom;                            // under FLock: the server's bytes, by HolderKey
    TTime FLatest{};                             // under FLock: the latest time passed in
    int FLive = 0;                               // under FLock: connections not closed
};

} // namespace kv
