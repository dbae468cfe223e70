// SQLite's memory counted where SQLite allocates it: an allocator put beneath SQLite before it is
// first used charges every allocation to the process's total, to the connection the thread is
// inside, to the call under way on the thread and to the share its holder's calls count to, and
// refuses the allocation that would take a call past its budget, a holder past its share or the
// process past its ceiling; a file layer counts the temporary files a call opens and refuses
// those beyond its bound. SQLite then fails the statement (out of
// memory), wherever it was: preparing it, running it. Nothing is refused in a process that does
// not install it (the program); the book server does not start without it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kv {

class TSqliteCall;
class TSqliteShare;

// Design:
//  1. Install replaces SQLite's allocator with one that calls SQLite's own beneath it, and
//     turns SQLite's own count of its memory off (it took a global lock at every allocation):
//     this count replaces it. It must come before SQLite's first use in the process; SQLite
//     refuses it after, and Install raises.
//  2. Every byte SQLite holds is in Total; Total never passes Ceiling (the last line: whatever
//     asks for it, an allocation that would pass it is refused).
//  3. While a TSqliteCall lives on a thread, the bytes that SQLite allocates on that thread less
//     those it frees there count to the call (Used), and Used never passes the call's budget.
//     A call may count to a share (TSqliteShare: the calls of one user together, each call's
//     Used while it lives), whose Used never passes its Limit (at most UserShare for a user; a
//     limit its owner may change as users come and go: what is held beyond a smaller one stays,
//     and takes no more). Once Total passes NearCeiling, an
//     allocation that would bring a call beyond SmallShare, or its share beyond
//     SmallUserShare, is refused too: the rest of the ceiling is a reserve that only small
//     calls of small holders take, so that a posting, a login, the check before a commit and
//     the program's reads (all far below SmallShare) go on whatever one user holds. The last
//     KeptBytes below Ceiling are kept from the calls of every share but one that keeps them
//     (the Administrator's): whatever the others hold together, his calls find them.
//  4. While a thread is inside a connection (TSqliteDb), what SQLite allocates and frees there
//     counts to the connection's bytes as well: the memory it keeps between calls (its page
//     cache, its schema) is known when it goes idle. Idle connections together keep at most
//     IdleShare (KeepIdle): the rest of the ceiling is the calls'.
//  5. A thread's allocations outside any call count to Total alone.
//  6. What the code of a call keeps beside SQLite's memory for it (TSqliteCallBytes: a check's
//     copies of the rows it judges, the rows of a reply) counts to Total and to the call as
//     SQLite's does, and is refused as SQLite's is. The copies of a statement (its text as it
//     came, its translations) count so too, but beside the call's budget: to its Used, its
//     share and the ceiling, not to what its budget bounds (its Peak), which is SQLite's.
//  7. Install puts a file layer beneath SQLite too (a VFS over the system's default): the
//     temporary files SQLite opens on a thread while a call lives there (its sorts' spills, the
//     tables of a DISTINCT or an IN, a statement's journal) count to the call until they close,
//     and the one that would pass CallTempFiles is refused as an allocation is (SQLite then
//     fails the statement, out of memory; the call's Refusal says TempFiles). The book's own
//     files go to the system's layer unwrapped.
//  8. Install has the process give a freed block of a megabyte or more back to the system at
//     once, and the free top of each of its heaps once it passes a megabyte, so that what it
//     holds follows what is counted.
class TSqliteMemory {
public:
    // The most SQLite's allocations for one call may hold at a time, the page cache its
    // connection gains included. The program's largest calls need well under half of it: a
    // statement storing a value of 16 MB (the largest a served book takes) 50 MB, one reading
    // it back 16 MB, the largest call of the month settlement of a busy year 6 MB, a download
    // 2 MB, a login, a post, a list or a report a few MB.
    static constexpr int64_t CallBudget = int64_t(128) << 20;
    // The most SQLite holds in the whole process: eight calls at their full budget.
    static constexpr int64_t Ceiling = int64_t(1024) << 20;
    // Above half the ceiling, calls beyond 32 MB go: above that line, the rest holds sixteen
    // calls at that share, and hundreds of the program's own.
    static constexpr int64_t NearCeiling = Ceiling / 2;
    static constexpr int64_t SmallShare = int64_t(32) << 20;
    // The most the calls of one user together hold: two calls at their full budget. A user's
    // share is less while more users hold calls (the server's rule of its rooms).
    static constexpr int64_t UserShare = Ceiling / 4;
    // Above NearCeiling, a user's calls together take at most this: the reserve above that line
    // holds eight such users beside the large holders.
    static constexpr int64_t SmallUserShare = 2 * SmallShare;
    // The ceiling's last bytes, kept for the calls of a share that keeps them (3.): a holder's
    // posts, logins and reads, far below SmallUserShare.
    static constexpr int64_t KeptBytes = SmallUserShare;
    // Idle connections keep a page cache of at most 2 MB each, and their schema.
    static constexpr int64_t IdleShare = Ceiling / 8;
    // The temporary files one call may hold open at a time: with its connection's book file and
    // log, the eight open files a call is given.
    static constexpr int CallTempFiles = 6;

    // Puts the allocator in place (see 1.); a second call does nothing. Raises Exception when
    // SQLite was used already.
    static void Install();
    static bool IsInstalled();
    // The bytes SQLite holds now (0 without the allocator).
    static int64_t Total();
    // The largest Peak of the calls that ended since the last call of this, which starts over.
    static int64_t TakeLargestCallPeak();
    // Counts Bytes to the idle connections' share; false (nothing counted) when the share would
    // pass IdleShare.
    static bool KeepIdle(int64_t Bytes);
    // An idle connection of Bytes is taken or closed.
    static void EndIdle(int64_t Bytes);
};

// The call under way on the thread that makes it, to its destruction: its memory is counted and
// bounded (3. above). A call made while another lives on the thread is part of that one: it
// counts nothing of its own, and answers that one's figures.
class TSqliteCall {
public:
    enum class TRefusal {
        None,
        Budget,      // the call's budget
        Share,       // its share's limit (the user's calls together)
        NearCeiling, // the process beyond NearCeiling, the call beyond SmallShare or its share
                     // beyond SmallUserShare
        Ceiling,     // the process's memory at its ceiling
        TempFiles,   // its temporary files (CallTempFiles)
    };

    // Share (may be null) outlives the call.
    explicit TSqliteCall(int64_t Budget = TSqliteMemory::CallBudget, TSqliteShare* Share = nullptr);
    ~TSqliteCall();
    TSqliteCall(const TSqliteCall&) = delete;
    TSqliteCall& operator=(const TSqliteCall&) = delete;

    // The call on this thread; null when none.
    static TSqliteCall* Current();
    // The first refusal of one of its allocations; None when none was refused.
    TRefusal Refusal() const;
    int64_t Budget() const;
    // The bytes counted to it now; the most they were less those beside its budget (6. above).
    int64_t Used() const;
    int64_t Peak() const;
    // The share it counts to; null when none.
    TSqliteShare* Share() const;
    // The temporary files it holds open now.
    int TempFiles() const;
    // A number no other call of the process has (its outermost call's).
    uint64_t Number() const { return FOuter ? FOuter->FNumber : FNumber; }

    // A call whose work stops and goes on later, perhaps on another thread (a streamed answer
    // made as its peer takes it): Leave takes it off its thread, outside any connection, and
    // what that thread allocates counts to it no more; Enter puts it on the thread that goes on,
    // which has no call (on the thread it is on already, Enter does nothing). What it keeps
    // (TSqliteCallBytes, its temporary files) stays counted to it wherever it is. Of a call that
    // is part of another, both do nothing.
    void Leave();
    void Enter();

    // While one lives on a thread, its call's allocations are bounded by the ceiling alone:
    // for the steps that put a connection back in order after a failure (ROLLBACK, closing)
    // and for a COMMIT, which must not stop half-way for a budget. They allocate little.
    class TCleanup {
    public:
        TCleanup();
        ~TCleanup();
        TCleanup(const TCleanup&) = delete;
        TCleanup& operator=(const TCleanup&) = delete;
    };

private:
    friend struct TSqliteMemoryAccess;
    TSqliteCall* FOuter = nullptr; // the call this one is part of; null: this one counts
    uint64_t FNumber = 0;          // of one that counts
    bool FAway = false;            // it left its thread (Leave)
    TSqliteShare* FShare = nullptr;
    int64_t FBudget = 0;
    int64_t FUsed = 0;
    int64_t FBeside = 0; // of FUsed: beside the budget
    int64_t FPeak = 0;
    int FTempFiles = 0;
    TRefusal FRefusal = TRefusal::None;
};

// Memory that the code of a call keeps beside SQLite's (6. above), counted from Add to the
// holder's end: to the process's total, and to the call on the thread where it was first added
// (a later Add under another call counts to the total alone). It is given back at the end, to
// the call only while that call is on the thread that gives it back. Without the allocator in
// place nothing is counted or refused.
// A reply the server encodes is kept so too (Set follows its size up and down).
class TSqliteCallBytes {
public:
    // BesideBudget: the bytes of a statement's copies, which its budget does not bound (6. above).
    explicit TSqliteCallBytes(bool BesideBudget = false) : FBeside(BesideBudget) {}
    ~TSqliteCallBytes();
    TSqliteCallBytes(const TSqliteCallBytes&) = delete;
    TSqliteCallBytes& operator=(const TSqliteCallBytes&) = delete;

    // Counts Bytes more; false, counting nothing, when the call's budget or the ceiling
    // refuses them (the call's Refusal says which).
    bool Add(int64_t Bytes);
    // Counts Bytes in place of what it keeps: growth as Add, a smaller size gives the rest back.
    bool Set(int64_t Bytes);
    int64_t Bytes() const { return FTotal; }

private:
    friend struct TSqliteMemoryAccess;
    uint64_t FCall = 0;            // the number of the call counted to; 0: none yet
    int64_t FCallBytes = 0;        // counted to that call
    int64_t FTotal = 0;            // counted to the process's total
    const bool FBeside;
};

// The bytes of a call's answer once its handler has left it, while gRPC holds the answer until
// its peer takes it: counted to a share and the process's total from Keep to its end, which
// may come on any thread. A share they fill refuses its calls' next allocations. Without the
// allocator in place nothing is counted.
class TSqliteAnswerBytes {
public:
    explicit TSqliteAnswerBytes(TSqliteShare* Share) : FShare(Share) {}
    ~TSqliteAnswerBytes();
    TSqliteAnswerBytes(const TSqliteAnswerBytes&) = delete;
    TSqliteAnswerBytes& operator=(const TSqliteAnswerBytes&) = delete;

    // Counts Bytes more; Refusable: false, counting nothing, when they would take the share
    // past its limit (else they are held already, and counted whatever the share holds).
    bool Keep(int64_t Bytes, bool Refusable = false);
    int64_t Bytes() const { return FBytes; }

private:
    TSqliteShare* const FShare; // may be null
    int64_t FBytes = 0;
};

// What the calls of one holder (a user) hold together, counted by the allocator on every thread
// whose call names it (3. above).
class TSqliteShare {
public:
    // Keeps: its calls may take the ceiling's last TSqliteMemory::KeptBytes.
    explicit TSqliteShare(int64_t Limit = TSqliteMemory::UserShare, bool Keeps = false)
        : FOwnLimit(Limit), FLimit(&FOwnLimit), FKeeps(Keeps) {}
    // A share whose limit is Limit's as its owner changes it (Limit outlives the share).
    explicit TSqliteShare(const std::atomic<int64_t>& Limit) : FOwnLimit(0), FLimit(&Limit), FKeeps(false) {}
    TSqliteShare(const TSqliteShare&) = delete;
    TSqliteShare& operator=(const TSqliteShare&) = delete;
    int64_t Limit() const { return FLimit->load(std::memory_order_relaxed); }
    int64_t Used() const { return FUsed.load(std::memory_order_relaxed); }

private:
    friend struct TSqliteMemoryAccess;
    friend class TSqliteCall;
    friend class TSqliteAnswerBytes;
    const std::atomic<int64_t> FOwnLimit;
    const std::atomic<int64_t>* const FLimit;
    const bool FKeeps;
    std::atomic<int64_t> FUsed{0};
};

// While one lives on a thread, the thread is inside the connection whose byte count it names
// (4. above); the one before is inside again after it.
class TSqliteConnectionScope {
public:
    explicit TSqliteConnectionScope(int64_t& Bytes);
    ~TSqliteConnectionScope();
    TSqliteConnectionScope(const TSqliteConnectionScope&) = delete;
    TSqliteConnectionScope& operator=(const TSqliteConnectionScope&) = delete;

private:
    int64_t* FBefore;
};

} // namespace kv
