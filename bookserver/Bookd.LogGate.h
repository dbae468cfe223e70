// The bound on a served book's write-ahead log against readers that take turns: once the server
// finds the log beyond ServedJournalLimitBytes, the calls in flight have a grace to end; after
// it, a new call waits a bounded time for the checkpoint, and the reads in flight end at their
// next block, so that the checkpoint finds the log free whatever the readers do.
#pragma once

#include "bookserver/Bookd.Failures.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace kv {

// Invariants:
//  1. Over holds when the server last found the log beyond its bound (Found), from the first
//     time it found it so; it is cleared once it found the log within it.
//  2. Overdue() once the log has stood beyond its bound for Grace: from then on a call that
//     enters waits until the log is found within its bound or Wait has passed, and while it
//     waits and no call is in, one waiter at a time runs the checkpoint.
//  3. InFlight counts the calls between their TRead's making and its end; a call that left
//     runs the checkpoint (KeepJournalSmall) after its TRead is gone.
//  4. A read parked between turns of its answer (Parked to Resumed) sends no rows, so no next
//     block ends it: while the gate is overdue and a call waits at it, each parked read is ended
//     (its End, once, outside the gate's lock). It counts in flight until its TRead is gone (its
//     cursor closed), so the checkpoint runs only once its snapshot has gone.
// So the log is cut back within Grace and Wait of the server finding it beyond its bound, while
// no other holder (a login's read) is in the log at the checkpoint, when Wait is the longest a
// call in flight may still take: a read sends its next block within the stall and statement
// limits and then ends, a write ends within the write limit. Before Wait has passed no waiter
// goes in, so the calls in flight are gone by then and the checkpoint finds the log free.
class TLogGate {
public:
    // How often a waiting call asks again whether it may go in or its program gave up.
    static constexpr std::chrono::milliseconds AskInterval{50};

    TLogGate(std::chrono::milliseconds Grace, std::chrono::milliseconds Wait) : FGrace(Grace), FWait(Wait) {}
    TLogGate(const TLogGate&) = delete;
    TLogGate& operator=(const TLogGate&) = delete;

    // A call that reads or writes the book, from its entry (after waiting as 2. says; Checkpoint
    // cuts the log back and tells Found; the wait ends at once when GivenUp answers true, the
    // call's program having given it up) to its end.
    class TRead {
    public:
        TRead(TLogGate& Gate, const std::function<void()>& Checkpoint, const std::function<bool()>& GivenUp);
        ~TRead();
        TRead(const TRead&) = delete;
        TRead& operator=(const TRead&) = delete;

        // The read's answer waits for its program between two turns: End ends the call (from
        // any thread; it must not wait for the call) once the gate is overdue and a call waits at
        // it (4. above). Resumed: its next turn has come, and End is no longer called.
        void Parked(std::function<void()> End);
        void Resumed();

    private:
        TLogGate& FGate;
    };

    // The log's size was found beyond its bound (true) or within it.
    void Found(bool Beyond);
    // Whether the log has stood beyond its bound for Grace: the reads in flight end.
    bool Overdue() const;
    std::chrono::milliseconds Grace() const { return FGrace; }

private:
    bool OverdueLocked(TClock::time_point now) const;
    // Under the lock held by Lock: the parked reads are ended, the lock let go meanwhile.
    void EndParked(std::unique_lock<std::mutex>& Lock);

    const std::chrono::milliseconds FGrace;
    const std::chrono::milliseconds FWait;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::optional<TClock::time_point> FOver; // under FLock
    int FInFlight = 0;                       // under FLock
    bool FCheckpointing = false;             // under FLock: a waiter runs the checkpoint
    std::map<const TRead*, std::function<void()>> FParked; // under FLock: reads parked, not yet ended
};

} // namespace kv
