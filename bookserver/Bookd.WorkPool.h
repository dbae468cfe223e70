// The server's own threads that do the book's work: a pool of a given size, started and stopped
// by its owner, whose tasks wait in their holders' lines (a user's, or nobody's for calls of no
// session), counted to the holder until they run or go, and are taken by turns of the holders,
// the Administrator's lines first. It knows nothing of the wire or of calls; a task never waits
// on a peer here.
#pragma once

#include "bookserver/Bookd.UserHoldings.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// The line a task waits in: its holder's.
struct TWorkHolder {
    QString User;               // the user the call counts to (HolderOf); empty: nobody (no session)
    bool Administrator = false; // a book's Administrator: his line goes before the others
};

struct TWorkLimits {
    int Threads = 0;            // the pool's threads
    int LineTasks = 0;          // queued in one user's line
    int NobodyTasks = 0;        // queued in nobody's line
    int QueuedTasks = 0;        // queued in the whole pool, the Administrator's room included
    int AdministratorTasks = 0; // of QueuedTasks, the last ones: the Administrator's lines alone

    // Sized to the calls the server admits: a thread for each, a user's line his calls, nobody's
    // the logins' room and the streams waiting for their first message, the Administrator's room
    // his calls'.
    static TWorkLimits Of(const TCallLimits& Calls);
};

// Invariants:
//  1. A task queued is called exactly once, or never if it was withdrawn (Withdraw answered
//     true): with Runs true on a thread of the pool, or with Runs false on the thread that
//     stops the pool, before Stop returns. A task refused at Queue is never called.
//  2. A queued task counts to its line and to the pool from Queue until it is taken to run,
//     withdrawn or told it will not run. A task queued while a thread is free for it (the tasks
//     running and queued fewer than Threads) is taken; otherwise no line passes its bound
//     (LineTasks, NobodyTasks for nobody's), the pool's queued tasks never pass QueuedTasks, and
//     those of holders who are not the Administrator never pass QueuedTasks - AdministratorTasks:
//     a task beyond a bound is refused at once, with its cause. A turn of a call already admitted
//     (Resume) waits in its holder's line too, but counts to none of these bounds and is never
//     refused: such turns are bounded by the calls admitted (TUserHoldings), one each.
//  3. A free thread takes the first task of the next line in turn: the Administrator's lines
//     by turns while any holds a task, then the others' by turns; a line that gives a task goes
//     to the end of its turns. So a holder's first task waits for at most one task of each other
//     holder's line (of his kind) ahead of it, however many each has queued.
//  4. At most Threads tasks run at once; a running task is never withdrawn.
//  5. Stop refuses new tasks, tells every queued one, and waits for the running ones within its
//     bound; when they end within it every thread has ended and Stop answers true. The
//     destructor stops the pool and waits for what still runs (a task's own waits are bounded).
//  6. A task queued wakes the thread that went idle last (its caches are warm), if one is idle,
//     once the lock is let go; a thread looks for a task before it goes idle.
class TWorkPool {
public:
    // A task: Runs true on a thread of the pool; false when the pool stops before its turn.
    // It lets no exception out (one that escapes is logged, and the thread goes on).
    using TTask = std::function<void(bool Runs)>;
    using TTicket = uint64_t; // a queued task's; 0: none

    explicit TWorkPool(const TWorkLimits& Limits);
    ~TWorkPool();
    TWorkPool(const TWorkPool&) = delete;
    TWorkPool& operator=(const TWorkPool&) = delete;

    // Start and Stop are the owner's, from one thread at a time; a pool stopped is not started
    // again. Starts the threads; tasks queued before wait for it. Throws Exception when the
    // system gives no thread (the threads started stop again).
    void Start();
    // Stops (5. above); answers whether every running task ended within Within and every thread
    // with it. Called again, it waits again for what still runs.
    bool Stop(std::chrono::milliseconds Within);

    // Queues the task in the holder's line; 0 when a bound refuses it (or the pool stops),
    // Refusal then says why, in Chinese.
    TTicket Queue(const TWorkHolder& Holder, TTask Task, QString& Refusal);
    // Queues the next turn of a call already admitted (2. above) in the holder's line; false, the
    // task not queued and never called, once the pool stops.
    bool Resume(const TWorkHolder& Holder, TTask Task);
    // Takes a queued task out of its line (its stream closed before it ran): true when it was
    // still queued, and it never runs; false when it runs or ran, or was told it will not.
    bool Withdraw(TTicket Ticket);

    const TWorkLimits& Limits() const { return FLimits; }
    // The tasks queued now (turns of admitted calls among them): in the pool, in the holder's
    // line; and those running.
    int Queued() const;
    int Queued(const TWorkHolder& Holder) const;
    int Running() const;

private:
    struct TLine;
    struct TQueuedTask {
        TTicket Ticket = 0;
        TTask Task;
        bool Resumed = false; // a turn of an admitted call (Resume): counted to no bound
    };
    using TLineKey = std::pair<bool, QString>; // Administrator, User
    using TTurns = std::list<TLine*>;           // lines with tasks, next in turn first
    struct TLine {
        TLineKey Key;
        std::list<TQueuedTask> Tasks;
        int Resumed = 0;       // of Tasks: turns of admitted calls
        TTurns::iterator Turn; // its place in its kind's turns
    };
    struct TPlace {
        TLine* Line = nullptr;
        std::list<TQueuedTask>::iterator Task;
    };

    // A thread's word for its wake: 1 once a task or the stop is for it. The pool owns them, so a
    // wake never touches a thread that has ended.
    struct TIdle {
        std::atomic<uint32_t> Woken{0};
    };

    void Work(TIdle& Idle);
    // Wakes the thread of Idle (outside the lock).
    static void Wake(TIdle& Idle);
    // Under FLock: the task next in turn, out of its line; false when none waits.
    bool TakeNext(TQueuedTask& Task);
    // Under FLock: the task goes into the holder's line (a new line takes the last turn); the
    // idle thread to wake, if any, in Idle.
    TTicket Place(const TWorkHolder& Holder, TTask Task, bool Resumed, TIdle*& Idle);
    // Under FLock: the task goes from its line; an empty line goes with its turn.
    void Unqueue(const TPlace& Place);
    // The threads that have ended (all of them once stopping and nothing runs) are joined.
    void JoinThreads();

    const TWorkLimits FLimits;
    mutable std::mutex FLock;
    std::condition_variable FEnded; // a running task ended
    bool FStopping = false;         // under FLock
    int FQueued = 0;                // under FLock: every queued task but turns of admitted calls
    int FOthersQueued = 0;          // under FLock: of those, holders' who are not the Administrator
    int FResumed = 0;               // under FLock: turns of admitted calls queued
    int FRunning = 0;               // under FLock
    TTicket FLastTicket = 0;        // under FLock
    std::map<TLineKey, TLine> FLines;                 // under FLock: the lines with tasks
    TTurns FTurns[2];                                 // under FLock: others', the Administrator's
    std::unordered_map<TTicket, TPlace> FPlaces;      // under FLock: every queued task
    std::unique_ptr<TIdle[]> FIdles;                  // a word for each thread, made with the pool
    std::vector<TIdle*> FIdle;                        // under FLock: the idle threads, the last idle last
    std::vector<std::thread> FThreads;                // the owner's thread alone
};

} // namespace kv
