// What each user holds on the server, kept in one place: his calls under way (by session, by
// user and for the whole server, with room kept for logins and small calls) and the share of
// SQLite's memory that his calls count to together. A call is admitted or refused at once with
// its Chinese cause; what it holds goes with its admission. Knows nothing of the wire.
#pragma once

#include "accountbook/SqliteMemory.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kv {

// What a call may hold, and so the part of the server's calls it may take.
enum class TCallKind {
    Login, // no user's yet: a login, the book's identity, a session's end or keep-alive, an
           // upload before its head; holds a thread and at most a connection, for a moment
    Short, // a session's call of one answer: a statement, a batch, a value, a password change
    Long,  // a session's stream: rows, a download, an upload, the file service's transfers
};

// The calls the server lets be under way.
struct TCallLimits {
    int ServerCalls = 0;   // in the whole server
    int ReservedCalls = 0; // the last ones of ServerCalls, for logins; the ReservedCalls before them
                           // for the short calls too: streams take at most ServerCalls - 2 x this
    int UserCalls = 0;     // of one user (his sessions of a book together)
    int SessionCalls = 0;  // of one session

    // A program has at most this many calls under way in one session: the window's call (with
    // a list's read open under it while a row's own read runs), the keep-alive's Noop, an idle
    // job's read, an upload's or a download's stream. Twice that, for room.
    static constexpr int ProgramCalls = 4;
    static constexpr int DefaultSessionCalls = 2 * ProgramCalls;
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

    // The limits of a process that may hold Descriptors open files and Threads threads (-1:
    // no bound), of users who may hold UserSessions sessions each: the server's calls within
    // both and Most (0: MostCalls), a user's within a quarter of what streams may take (so
    // that three users at their cap leave a quarter to the others), a session's SessionCalls.
    static TCallLimits Of(int64_t Descriptors, int64_t Threads, int UserSessions,
                          int SessionCalls = DefaultSessionCalls, int Most = 0);
};

// The open files the process may hold (its soft limit; -1 when none).
int64_t ProcessDescriptors();
// The threads the process may start, from its address space (each thread's stack and SQLite's
// ceiling counted) and the threads its user may run; -1 when neither is bounded.
int64_t ProcessThreads();
// Raises the soft limit of open files to the hard one; answers the limit in force.
int64_t RaiseDescriptorLimit();

// Invariants:
//  1. Every call under way that Admit admitted is counted to the server (by its kind), and one
//     of a user to him and to its session, until its TAdmission goes; no count passes its
//     limit (Login calls take the whole of ServerCalls, short calls all but ReservedCalls,
//     streams all but twice that).
//  2. The SQLite memory of an admitted call of a user counts to his share (TSqliteShare,
//     TSqliteMemory::UserShare) while the call lives; the share goes with his last call.
//  3. A refusal is given at once: Admit never waits.
class TUserHoldings {
public:
    explicit TUserHoldings(const TCallLimits& Limits) : FLimits(Limits) {}
    TUserHoldings(const TUserHoldings&) = delete;
    TUserHoldings& operator=(const TUserHoldings&) = delete;

    // What one admitted call holds, to its destruction; lives on the thread that runs the call:
    // its SQLite memory is a call (TSqliteCall) of the user's share.
    class TAdmission {
    public:
        ~TAdmission();
        TAdmission(const TAdmission&) = delete;
        TAdmission& operator=(const TAdmission&) = delete;

    private:
        friend class TUserHoldings;
        TAdmission(TUserHoldings& Holdings, const QString& User, const QString& Session, TCallKind Kind,
                   TSqliteShare* Share);
        TUserHoldings& FHoldings;
        const QString FUser;
        const QString FSession;
        const TCallKind FKind;
        std::optional<TSqliteCall> FCall;
    };

    // Admits a call of the user (empty for a Login call, which is nobody's) in the session
    // (empty: none); null when a limit is reached, Refusal then says which, in Chinese.
    std::unique_ptr<TAdmission> Admit(const QString& User, const QString& Session, TCallKind Kind,
                                      QString& Refusal);

    const TCallLimits& Limits() const { return FLimits; }
    // The most calls one session had under way at once since the server started.
    int PeakSessionCalls() const;
    // The calls under way now: in the server, of the user.
    int Calls() const;
    int UserCalls(const QString& User) const;

private:
    struct TUser {
        int Calls = 0;
        std::unique_ptr<TSqliteShare> Memory;
    };
    void Release(const QString& User, const QString& Session, TCallKind Kind);

    const TCallLimits FLimits;
    mutable std::mutex FLock;
    int FCalls = 0;     // under FLock: every call under way
    int FLongCalls = 0; // under FLock: the streams among them
    int FShortCalls = 0;
    int FPeakSessionCalls = 0;
    std::map<QString, TUser> FUsers;      // under FLock: the users with calls under way
    std::map<QString, int> FSessionCalls; // under FLock: the sessions with calls under way
};

} // namespace kv
