// The background reconnect of a data connection: threads that retry a lost link every few
// seconds and hand a link that works back to the user-interface thread. Owns its threads and
// never lets one outlive it; what an attempt does is the connection's.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kv {

// Invariants:
//  1. At most one thread retries per reconnect object, through attempts and sleeps. A thread
//     ends at once when another one of its epoch (or a later one) retries or waits to; a thread
//     of a later epoch than the one that retries waits until that one ends, so every epoch that
//     lasts has its thread retrying, however epochs and attempts interleave.
//  2. A thread retries while the epoch it started in lasts; EndRetries starts a new epoch and
//     wakes a sleeping thread at once; an attempt under way is asked to end by its Stop.
//  3. An attempt runs on the thread and never touches the connection; the hand-over that a
//     successful attempt answers runs on the user-interface thread (queued), and only while the
//     epoch of its attempt lasts. Otherwise it is dropped.
//  4. The destructor ends the retries, joins every thread, and drops a hand-over still queued.
class TBackgroundReconnect {
public:
    static constexpr int DefaultIntervalMs = 5000;

    // Puts the new link in place; runs on the user-interface thread.
    using THandOver = std::function<void()>;
    // One attempt on the reconnect thread; Stop answers true once the retries of its epoch have
    // ended, and the attempt should then end soon: the next epoch's thread waits for it.
    // Answers the hand-over, or an empty function when the attempt failed.
    using TAttempt = std::function<THandOver(const std::function<bool()>& Stop)>;

    TBackgroundReconnect();
    ~TBackgroundReconnect();
    TBackgroundReconnect(const TBackgroundReconnect&) = delete;
    TBackgroundReconnect& operator=(const TBackgroundReconnect&) = delete;

    // Starts a thread that retries Attempt every interval until one succeeds.
    void Start(TAttempt Attempt);
    // Ends the retries of the current epoch.
    void EndRetries();
    // The sleep between two attempts (DefaultIntervalMs unless a test shortens it).
    void SetInterval(int Ms);

private:
    struct TMonitor;
    struct TThread;
    void JoinEnded();

    std::unique_ptr<TMonitor> FMonitor;
    std::vector<TThread> FThreads;
};

} // namespace kv
