// What each user holds on the server, kept in one place: his calls under way (by session, by
// user and for the whole server, with rooms kept for logins, the Administrator and small calls),
// nobody's calls by connection and address, and the share of SQLite's memory that his calls
// count to together. A call is admitted or refused at once with
// its Chinese cause; what it holds goes with its admission. Knows nothing of the wire.
#pragma once

#include "accountbook/SqliteMemory.h"
#include "bookserver/Bookd.Rooms.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kv {

// What a call may hold, and so the part of the server's calls it may take.
enum class TCallKind {
    Login,   // nobody's call of one answer: a login, the book's identity or list of users; holds a
             // thread and at most a connection, for a moment
    Opening, // nobody's stream before its first message (an upload before its head): waits a few
             // seconds for it, then is its user's or ends
    Short,   // a session's call of one answer: a statement, a batch, a value, a password change
    Long,    // a session's stream: rows, a download, an upload, the file service's transfers
};

// Who makes a call: a user in a session, or nobody yet, known by the connection it came on.
struct TCaller {
    QString User;               // the key of what he holds (the user of a book he counts as); empty: nobody's
    QString Session;            // empty: none
    bool Administrator = false; // the built-in Administrator of a book: his room is kept
    QString Connection;         // nobody's: the connection (gRPC's peer text)
    QString Address;            //  and the address it came from (IPv6 by its /64)

    static TCaller OfUser(const QString& User, const QString& Session, bool Administrator = false) {
        TCaller caller;
        caller.User = User;
        caller.Session = Session;
        caller.Administrator = Administrator;
        return caller;
    }
    static TCaller OfNobody(const QString& Connection, const QString& Address) {
        TCaller caller;
        caller.Connection = Connection;
        caller.Address = Address;
        return caller;
    }
};

// The calls the server lets be under way. From the top of ServerCalls down: the last
// ReservedCalls are the logins' room (nobody's calls of one answer, and only theirs); the
// AdministratorCalls before them are kept for the Administrator's calls; the ReservedCalls before
// those also take short calls of users and streams waiting for their first message; the rest
// users' streams too. Each of the two rooms of users' calls (the short calls' and the streams')
// is shared by the rule of the rooms (TRoom, without take-back: a call under way is never taken
// back): a user's share is the room divided by the users who hold calls in it and one more,
// never below FreshCalls, and the room's last FreshCalls go only to users who hold none.
// Nobody's calls of one connection or one address are bounded besides, below the logins' room.
struct TCallLimits {
    int ServerCalls = 0;        // in the whole server
    int ReservedCalls = 0;      // the logins' room; the short calls' room is as large
    int AdministratorCalls = 0; // kept for the Administrator's calls, whatever other users hold
    int FreshCalls = 0;         // of a kind's room, kept for users who hold no call; a user's share
                                //  is never below it
    int OpeningCalls = 0;       // streams waiting for their first message, in the whole server
    int AddressCalls = 0;       // nobody's calls from one address (both kinds together)
    int ConnectionCalls = 0;    // nobody's calls on one connection
    int UserCalls = 0;          // of one user (his sessions of a book together), whatever his share
    int SessionCalls = 0;       // of one session

    // A program has at most this many calls under way in one session: the window's call (with
    // a list's read open under it while a row's own read runs), the keep-alive's Noop, an idle
    // job's read, an upload's or a download's stream. Twice that, for room.
    static constexpr int ProgramCalls = 4;
    static constexpr int DefaultSessionCalls = 2 * ProgramCalls;
    // A stream's first message comes within this (or the stream's stall bound, if shorter), or
    // the call ends: a program sends it at once.
    static constexpr int OpeningWaitMs = 5 * 1000;
    // The programs of a shop behind one address that may log in at once.
    static constexpr int ShopPrograms = 8;
    // What one call may hold of the process's descriptors: its connection's book file and log,
    // SQLite's temporary files of its sorts, a download's copy and the connection that makes
    // it, an upload's part file.
    static constexpr int64_t DescriptorsPerCall = 8;
    // Descriptors kept for the rest: gRPC's own, the listening port, the folder's and the
    // books' holds, the log, the idle connections of the pools (TServedBook::IdleConnections
    // each, of a few books).
    static constexpr int64_t OtherDescriptors = 256;
    // Threads kept for gRPC's own (its pollers, its timers) and the server's (the stream watch).
    static constexpr int64_t OtherThreads = 64;
    // No more calls than this, however much the process may hold.
    static constexpr int MostCalls = 1024;
    // Fewer than this serves no program beside the rooms kept: the server then holds more than
    // it was given.
    static constexpr int FewestCalls = 16 * ProgramCalls;

    // The limits of a process that may hold Descriptors open files and Threads threads (-1:
    // no bound), of users who may hold UserSessions sessions each: the server's calls within
    // both and Most (0: MostCalls), a user's within a quarter of what streams may take (so
    // that three users at their cap leave a quarter to the others), a session's SessionCalls.
    static TCallLimits Of(int64_t Descriptors, int64_t Threads, int UserSessions,
                          int SessionCalls = DefaultSessionCalls, int Most = 0);
};

// The open files the process may hold (its soft limit; -1 when none).
int64_t ProcessDescriptors();
// The address space that glibc's malloc reserves for each arena beyond the first (its heap's
// most), and the arenas BoundMallocArenas leaves it.
inline constexpr int64_t MallocArenaBytes = int64_t(64) << 20;
inline constexpr int BoundArenas = 4;
// Under a bound of the address space, bounds malloc's arenas to BoundArenas (glibc makes one for
// each thread that allocates, up to eight a processor), so that what the threads reserve follows
// their stacks; without a bound, leaves malloc as it is. Called at the server's start, before
// its threads; answers whether it bounded them.
bool BoundMallocArenas();
// The threads the process may start, from its address space (each thread's stack, SQLite's
// ceiling twice, and malloc's arenas: BoundArenas of them once BoundMallocArenas bounded them,
// else one for each thread) and the threads its user may run; -1 when neither is bounded.
int64_t ProcessThreads();
// Raises the soft limit of open files to the hard one; answers the limit in force.
int64_t RaiseDescriptorLimit();

// Invariants:
//  1. Every call under way that Admit admitted is counted to the server (by its kind), one of a
//     user to him and to its session, one of nobody to its connection and its address, until
//     its TAdmission goes; no count passes its limit, and the calls under way never pass
//     ServerCalls: Login calls take only the logins' room; the Administrator's calls his room,
//     and beyond it count as another user's; short calls of other users and streams waiting
//     for their first message all below the Administrator's room (the users' room), the latter
//     OpeningCalls at most; other users' streams all but ReservedCalls below that (the streams'
//     room). In each of these two rooms (TRoom, without take-back) a user holds at most his fair
//     share (the room less the Administrator's, divided by the users who hold any of it and one
//     more, never below FreshCalls) and UserCalls; the room's last FreshCalls go only to a user
//     who holds none of it: so k users at their share leave a (k+1)th his. Streams waiting for
//     their first message are nobody's, one holder of the users' room; the Administrator beyond
//     his room stops FreshCalls short of it. Nobody's calls of a connection stay within
//     ConnectionCalls, of an address within AddressCalls, which is less than the logins' room.
//  2. The SQLite memory of an admitted call of a user counts to his share (TSqliteShare) while
//     the call lives; the share goes with his last call. The Administrator's share is
//     TSqliteMemory::UserShare and may take the ceiling's last TSqliteMemory::KeptBytes; another
//     user's limit follows the rule of the rooms (MemoryShare): the ceiling less the
//     Administrator's kept bytes and the idle connections' share, divided by the users other than
//     him with calls under way and one more, never below TSqliteMemory::SmallUserShare nor
//     above UserShare. Memory taken is never taken back: a share beyond a smaller limit takes
//     no more until it is below it.
//  3. A refusal is given at once, but for a user whose every call under way has its answer
//     kept: his program may have the answer before the server has ended the call, so Admit
//     waits for those calls to end (AnswersEndWithin at most) before it refuses him for them.
class TUserHoldings {
public:
    explicit TUserHoldings(const TCallLimits& Limits);
    TUserHoldings(const TUserHoldings&) = delete;
    TUserHoldings& operator=(const TUserHoldings&) = delete;

    // What one admitted call holds, to its destruction; lives on the thread that runs the call
    // until KeepAnswer: its SQLite memory is a call (TSqliteCall) of the user's share.
    class TAdmission {
    public:
        ~TAdmission();
        TAdmission(const TAdmission&) = delete;
        TAdmission& operator=(const TAdmission&) = delete;
        // The handler is done, on its thread: its SQLite memory goes, the answer's Bytes count to
        // the share in its place, and the call stays counted, to this admission's end on
        // whichever thread ends the call. Refusable: false, the answer not counted, when it would
        // take the share past its limit.
        bool KeepAnswer(int64_t Bytes, bool Refusable);
        // The limit of the share its memory counts to, now.
        int64_t ShareLimit() const { return FShare ? FShare->Limit() : TSqliteMemory::UserShare; }
        // The share its memory counts to; null for a call of nobody's. It lives as long as this.
        TSqliteShare* Share() const { return FShare; }
        // Its SQLite memory leaves the thread while its work stops, and comes onto the thread that
        // goes on with it (TSqliteCall::Leave, Enter): a streamed answer between its turns.
        void Leave() {
            if (FCall) FCall->Leave();
        }
        void Enter() {
            if (FCall) FCall->Enter();
        }

    private:
        friend class TUserHoldings;
        TAdmission(TUserHoldings& Holdings, const TCaller& Caller, TCallKind Kind, TSqliteShare* Share);
        TUserHoldings& FHoldings;
        const TCaller FCaller;
        const TCallKind FKind;
        TSqliteShare* const FShare;
        std::optional<TSqliteCall> FCall;
        std::optional<TSqliteAnswerBytes> FAnswer;
        bool FAnswered = false; // KeepAnswer came
    };

    // A user's share of SQLite's memory (2. above) while Users users other than the Administrator
    // hold calls.
    static int64_t MemoryShare(int Users);

    // How long a call waits for the calls whose answers are kept (3. above) to end.
    static constexpr std::chrono::milliseconds AnswersEndWithin{2000};

    // Admits a call of the caller (a Login or Opening call is nobody's, a Short or Long one a
    // user's); null when a limit is reached, Refusal then says which, in Chinese.
    std::unique_ptr<TAdmission> Admit(const TCaller& Caller, TCallKind Kind, QString& Refusal);
    // A call of a user who is not the Administrator, in the session.
    std::unique_ptr<TAdmission> Admit(const QString& User, const QString& Session, TCallKind Kind,
                                      QString& Refusal) {
        return Admit(TCaller::OfUser(User, Session), Kind, Refusal);
    }

    const TCallLimits& Limits() const { return FLimits; }
    // The most calls one session had under way at once since the server started.
    int PeakSessionCalls() const;
    // The calls under way now: in the server, of the user.
    int Calls() const;
    int UserCalls(const QString& User) const;

private:
    struct TUser {
        int Calls = 0;
        int Answered = 0; // of Calls: with their answers kept
        std::unique_ptr<TSqliteShare> Memory;
    };
    // Why a call of the kind finds no room, or his share is reached (AsNewcomer: as if he held
    // none); empty when it fits.
    QString RoomRefusal(const TCaller& Caller, TCallKind Kind, bool AsNewcomer) const;
    // Who holds a call of the kind in the users' and the streams' rooms: its user, or nobody (a
    // stream waiting for its first message).
    static QString HolderOf(const TCaller& Caller, TCallKind Kind);
    void Release(const TCaller& Caller, TCallKind Kind, bool Answered);
    void Answered(const TCaller& Caller);

    const TCallLimits FLimits;
    mutable std::mutex FLock;
    std::condition_variable FEnded; // a user's call ended
    int FCalls = 0; // under FLock: every call under way, and the logins and the opening streams
    int FLoginCalls = 0;
    int FOpeningCalls = 0;
    int FPeakSessionCalls = 0;
    TRoom FUsersRoom;   // under FLock: users' calls, nobody's opening streams, the Administrator's
    TRoom FStreamsRoom; // under FLock: users' streams, the Administrator's
    int FMemoryUsers = 0; // under FLock: the users other than the Administrator with calls under way
    std::atomic<int64_t> FMemoryShare; // their share's limit now (MemoryShare)
    std::map<QString, TUser> FUsers;          // under FLock: the users with calls under way
    std::map<QString, int> FSessionCalls;     // under FLock: the sessions with calls under way
    std::map<QString, int> FConnectionCalls;  // under FLock: nobody's calls by connection
    std::map<QString, int> FAddressCalls;     // under FLock: nobody's calls by address
};

} // namespace kv
