// The server's pool of threads: holders' lines taken by turns with the Administrator's first, the
// bounds of a line and of the pool refusing at once with their causes, a queued task withdrawn,
// a stop that tells every queued task and leaves no thread, and many threads queueing and
// withdrawing at random with every count back at zero. Judged by counts and order, never a clock.
#include "bookserver/Bookd.WorkPool.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kv;

namespace {

// An upper bound, not a delay: each wait here returns as soon as its condition holds, so only a
// failing run spends the full minute.
constexpr auto Generous = std::chrono::seconds(60);

// Tasks that hold their threads until it opens, and the order tasks ran or were told in.
class TGate {
public:
    // The entry is counted before the wait, so Entered() can see a task that is still held. One
    // condition variable serves both directions, hence notify_all. Once the gate is open, later
    // callers pass straight through, as nothing closes it again.
    void Pass() {
        std::unique_lock lock(FLock);
        ++FEntered;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FOpen; });
    }
    // FEntered never falls, so Count covers everyone since the gate was made: after Entered(2),
    // one more holder satisfies Entered(3). False means the bound passed first.
    bool Entered(int Count) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, Generous, [&] { return FEntered >= Count; });
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FEntered = 0;
    bool FOpen = false;
};

class TLog {
public:
    void Add(const QString& Entry) {
        std::lock_guard lock(FLock);
        FEntries.push_back(Entry);
        FChanged.notify_all();
    }
    bool Reaches(size_t Count) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, Generous, [&] { return FEntries.size() >= Count; });
    }
    // Returns a copy taken under the lock, so a test can walk it while pool threads still add
    // entries.
    std::vector<QString> Entries() {
        std::lock_guard lock(FLock);
        return FEntries;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<QString> FEntries;
};

// A task that logs its name with "ran" or "told".
TWorkPool::TTask Logged(TLog& Log, const QString& Name) {
    // The log is captured by reference and must outlive the last call of the task; the name is
    // copied.
    return [&Log, Name](bool Runs) { Log.Add(Name + (Runs ? QStringLiteral(" ran") : QStringLiteral(" told"))); };
}

// Five plain ints, so order matters: Limits(1, 3, 2, 8, 2) is one thread, three tasks for a user's
// line, two for nobody's, eight queued in all, of which two are kept for the Administrator.
TWorkLimits Limits(int Threads, int Line, int Nobody, int Queued, int Administrator) {
    TWorkLimits limits;
    limits.Threads = Threads;
    limits.LineTasks = Line;
    limits.NobodyTasks = Nobody;
    limits.QueuedTasks = Queued;
    limits.AdministratorTasks = Administrator;
    return limits;
}

const TWorkHolder UserA{QStringLiteral("A"), false};
const TWorkHolder UserB{QStringLiteral("B"), false};
const TWorkHolder Nobody{QString(), false};
const TWorkHolder Administrator{QStringLiteral("A"), true}; // a key of his own, whatever its text

// Linux lists one directory here for each thread of the process, the test's own included, so
// callers compare with a count taken before the pool started.
int ThreadsHere() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The process's threads come to Count: a thread joined may stay listed for a moment.
bool ThreadsComeTo(int Count) {
    const auto until = std::chrono::steady_clock::now() + Generous;
    while (ThreadsHere() != Count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Counted afresh, so the answer is right whether the loop ended by a match or by the deadline.
    return ThreadsHere() == Count;
}

} // namespace

TEST(TWorkPool, OneHoldersManyTasksNeverDelayAnothersFirstAndTheAdministratorGoesFirst) {
    TWorkPool pool(Limits(1, 200, 200, 400, 8));
    pool.Start();
    TGate gate;
    TLog log;
    QString refusal;
    // The single thread is occupied first, so everything queued below waits and the order it is
    // later taken in depends on the pool alone. A ticket of 0 would mean a refusal.
    ASSERT_NE(pool.Queue(UserA, [&](bool) { gate.Pass(); }, refusal), 0u);
    // Without this wait the held task might still be in A's line, and the count below could be 101
    // instead of 100.
    ASSERT_TRUE(gate.Entered(1));
    // Behind the one thread: A's hundred, then B's one, nobody's one and the Administrator's one.
    for (int i = 0; i < 100; ++i) ASSERT_NE(pool.Queue(UserA, Logged(log, QStringLiteral("A")), refusal), 0u);
    ASSERT_NE(pool.Queue(UserB, Logged(log, QStringLiteral("B")), refusal), 0u);
    ASSERT_NE(pool.Queue(Nobody, Logged(log, QStringLiteral("nobody")), refusal), 0u);
    ASSERT_NE(pool.Queue(Administrator, Logged(log, QStringLiteral("Administrator")), refusal), 0u);
    // The running task no longer counts as queued: 100 + 1 + 1 + 1 = 103. UserA and Administrator
    // carry the same text yet are counted apart.
    EXPECT_EQ(pool.Queued(UserA), 100);
    EXPECT_EQ(pool.Queued(Administrator), 1);
    EXPECT_EQ(pool.Queued(), 103);
    gate.Open();
    ASSERT_TRUE(log.Reaches(103));
    const auto order = log.Entries();
    // After the Administrator the lines take turns, one task each; with B's and nobody's then
    // empty, the remaining 99 are all A's, so five entries show the whole pattern.
    const std::vector<QString> first{QStringLiteral("Administrator ran"), QStringLiteral("A ran"),
                                     QStringLiteral("B ran"), QStringLiteral("nobody ran"), QStringLiteral("A ran")};
    EXPECT_EQ(std::vector<QString>(order.begin(), order.begin() + 5), first);
    EXPECT_EQ(std::count(order.begin(), order.end(), QStringLiteral("A ran")), 100);
    EXPECT_TRUE(pool.Stop(Generous));
    EXPECT_EQ(pool.Queued(), 0);
    EXPECT_EQ(pool.Queued(UserA), 0);
}

TEST(TWorkPool, ATaskBeyondALineOrThePoolIsRefusedAtOnceWithItsCauseAndTheAdministratorsRoomIsKept) {
    // Not started: every task stays queued. Others may queue 6 of the 8.
    TWorkPool pool(Limits(1, 3, 2, 8, 2));
    TLog log;
    QString refusal;
    // The rows depend on their order, as each leaves its tasks queued: A's 3 and nobody's 2 make
    // 5, B gets the sixth place, and the Administrator takes the last two for 8. B's second is
    // refused although his own line, with room for 3, holds only 1.
    const struct {
        const char* name;
        TWorkHolder holder;
        int tasks;    // queued
        int admitted; // of them
        const char* cause;
    } rows[] = {
        {"a user's line", UserA, 4, 3, "您在服务器上排队等候的调用已达每个用户的上限（3个）"},
        {"nobody's line", Nobody, 3, 2, "服务器上尚未登录的排队等候的调用已达其上限（2个）"},
        {"the others' part of the pool", UserB, 2, 1, "服务器上排队等候的调用已达其上限（6个）"},
        {"the Administrator's room, then the whole pool", Administrator, 3, 2,
         "服务器上排队等候的调用已达其上限（8个）"},
    };
    std::vector<TWorkPool::TTicket> ofA;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int admitted = 0;
        for (int i = 0; i < row.tasks; ++i) {
            const auto ticket = pool.Queue(row.holder, Logged(log, QString::fromUtf8(row.name)), refusal);
            if (ticket == 0) {
                EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(row.cause))) << refusal.toStdString();
                EXPECT_TRUE(refusal.endsWith(QStringLiteral("本次调用未执行，请稍后再试")));
            } else {
                // The same string still holds the previous row's refusal when a new row starts, so
                // this also checks that an admission clears it.
                EXPECT_TRUE(refusal.isEmpty());
                ++admitted;
                // The text alone would match the Administrator too, so the flag is tested as well.
                if (row.holder.User == UserA.User && !row.holder.Administrator) ofA.push_back(ticket);
            }
        }
        EXPECT_EQ(admitted, row.admitted);
        EXPECT_EQ(pool.Queued(row.holder), row.admitted);
    }
    EXPECT_EQ(pool.Queued(), 8);
    // A task withdrawn gives its room back.
    ASSERT_TRUE(pool.Withdraw(ofA.front()));
    EXPECT_EQ(pool.Queued(UserA), 2);
    // With A down to 2, the others hold 5 of their 6 places. B takes the sixth, and his next is
    // refused by the pool's bound, as his line holds just 2 of 3.
    EXPECT_NE(pool.Queue(UserB, Logged(log, QStringLiteral("B again")), refusal), 0u);
    EXPECT_EQ(pool.Queue(UserB, Logged(log, QStringLiteral("B beyond")), refusal), 0u);
    // The stop tells every queued task, refused ones never, and refuses what comes after.
    EXPECT_TRUE(pool.Stop(Generous));
    // Two tasks for each of the four holders. The pool was never started, so they are told without
    // any worker thread, and before Stop returns.
    EXPECT_EQ(log.Entries().size(), 8u);
    for (const QString& entry : log.Entries()) EXPECT_TRUE(entry.endsWith(QStringLiteral(" told")));
    EXPECT_EQ(pool.Queued(), 0);
    EXPECT_EQ(pool.Queue(UserA, Logged(log, QStringLiteral("late")), refusal), 0u);
    EXPECT_EQ(refusal, QStringLiteral("服务器正在停止，本次调用未执行"));
    // A's last task has already been told, so its ticket has nothing left to withdraw.
    EXPECT_FALSE(pool.Withdraw(ofA.back()));
    EXPECT_EQ(log.Entries().size(), 8u);
}

TEST(TWorkPool, AWithdrawnTaskNeverRunsAndARunningOneIsNotWithdrawn) {
    TWorkPool pool(Limits(1, 8, 8, 16, 2));
    pool.Start();
    TGate gate;
    TLog log;
    QString refusal;
    const auto running = pool.Queue(UserA, [&](bool) { gate.Pass(); }, refusal);
    ASSERT_TRUE(gate.Entered(1));
    const auto first = pool.Queue(UserA, Logged(log, QStringLiteral("first")), refusal);
    const auto second = pool.Queue(UserA, Logged(log, QStringLiteral("second")), refusal);
    // One that lets an exception out: logged, and the thread goes on.
    ASSERT_NE(pool.Queue(UserB, [](bool) { throw std::runtime_error("a task's fault"); }, refusal), 0u);
    const auto third = pool.Queue(UserA, Logged(log, QStringLiteral("third")), refusal);
    // A ticket can be withdrawn only while its task is queued: this one has started, and the
    // second withdrawal of the same ticket below finds it gone.
    EXPECT_FALSE(pool.Withdraw(running));
    EXPECT_TRUE(pool.Withdraw(second));
    EXPECT_FALSE(pool.Withdraw(second));
    // A's first and third remain, and B's throwing task makes the total 3.
    EXPECT_EQ(pool.Queued(UserA), 2);
    EXPECT_EQ(pool.Queued(), 3);
    gate.Open();
    // B's task logs nothing, so two entries are the end. The turns put it ahead of A's third,
    // whose entry therefore shows that the only thread outlived the exception.
    ASSERT_TRUE(log.Reaches(2));
    EXPECT_TRUE(pool.Stop(Generous));
    // The whole log is compared, so the withdrawn task must be neither run nor told.
    EXPECT_EQ(log.Entries(), (std::vector<QString>{QStringLiteral("first ran"), QStringLiteral("third ran")}));
    EXPECT_FALSE(pool.Withdraw(first));
    EXPECT_FALSE(pool.Withdraw(third));
}

TEST(TWorkPool, AStopTellsEveryQueuedTaskWaitsForTheRunningOnesWithinItsBoundAndLeavesNoThread) {
    const int before = ThreadsHere();
    // The log and the gate are declared outside the block so that they outlive the pool, whose
    // tasks refer to them.
    TLog log;
    TGate gate;
    QString refusal;
    {
        TWorkPool pool(Limits(3, 8, 8, 16, 2));
        pool.Start();
        EXPECT_TRUE(ThreadsComeTo(before + 3));
        for (int i = 0; i < 2; ++i)
            ASSERT_NE(pool.Queue(UserA,
                                 [&](bool Runs) {
                                     gate.Pass();
                                     // Logged after the gate, so this entry shows that a running
                                     // task was let finish, and with Runs still true although a
                                     // stop came meanwhile.
                                     log.Add(Runs ? QStringLiteral("held ran") : QStringLiteral("held told"));
                                 },
                                 refusal),
                      0u);
        ASSERT_TRUE(gate.Entered(2));
        // The third thread held too, these stay queued.
        ASSERT_NE(pool.Queue(UserB, [&](bool) { gate.Pass(); }, refusal), 0u);
        ASSERT_TRUE(gate.Entered(3));
        for (int i = 0; i < 5; ++i) ASSERT_NE(pool.Queue(Nobody, Logged(log, QStringLiteral("queued")), refusal), 0u);
        // Running tasks that cannot end: the bound passes, the pool says so and keeps its threads.
        EXPECT_FALSE(pool.Stop(std::chrono::milliseconds(50)));
        EXPECT_EQ(pool.Running(), 3);
        // The failed stop has still emptied the lines: the five were told while all three threads
        // were held, so telling them does not wait for a free thread.
        EXPECT_EQ(pool.Queued(), 0);
        EXPECT_EQ(log.Entries(), std::vector<QString>(5, QStringLiteral("queued told")));
        // A stop that ran out of time may be called again. It runs on its own thread because it
        // would otherwise block before the gate is opened; whichever comes first, it must return
        // true.
        auto stopped = std::async(std::launch::async, [&] { return pool.Stop(Generous); });
        gate.Open();
        EXPECT_TRUE(stopped.get());
        EXPECT_EQ(pool.Running(), 0);
        // Checked while the pool still exists, so it is Stop, not the destructor, that must have
        // ended the threads.
        EXPECT_TRUE(ThreadsComeTo(before));
    }
    const auto entries = log.Entries();
    // Five told and two held; the third holder's task logs nothing.
    EXPECT_EQ(entries.size(), 7u);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), QStringLiteral("held ran")), 2);
}

TEST(TWorkPool, ThousandsOfTasksQueuedAndWithdrawnAtRandomFromManyThreadsLeaveEveryCountAtZero) {
    const int before = ThreadsHere();
    const TWorkLimits limits = Limits(4, 40, 60, 300, 20);
    TWorkPool pool(limits);
    pool.Start();
    // The threads are held while the producers' first halves fill the lines past their bounds,
    // then run beside their second halves.
    TGate gate;
    QString held;
    for (int i = 0; i < limits.Threads; ++i) ASSERT_NE(pool.Queue(Administrator, [&](bool) { gate.Pass(); }, held), 0u);
    ASSERT_TRUE(gate.Entered(limits.Threads));
    std::atomic<int> halfway{0};
    constexpr int Producers = 8;
    constexpr int TasksEach = 4000;
    // The four users' lines and nobody's hold at most 4 × 40 + 60 = 220, under the 280 places open
    // to them, so their refusals come from their own line's bound.
    const std::vector<TWorkHolder> holders{UserA,
                                           UserB,
                                           {QStringLiteral("C"), false},
                                           {QStringLiteral("D"), false},
                                           Nobody,
                                           Administrator};
    // One counter for each attempt to queue, 32000 in all, sized at once because atomics cannot be
    // moved by a growing vector.
    std::vector<std::atomic<int>> calls(Producers * TasksEach);
    std::atomic<int> admitted{0}, withdrawn{0}, refused{0}, ran{0}, running{0}, mostRunning{0}, overQueued{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p)
        producers.emplace_back([&, p] {
            // A fixed seed for each producer repeats its sequence of random numbers from run to
            // run; the interleaving of the threads still varies.
            std::mt19937 random(unsigned(p + 1));
            std::vector<TWorkPool::TTicket> mine;
            QString refusal;
            for (int i = 0; i < TasksEach; ++i) {
                if (i == TasksEach / 2) ++halfway;
                // Unique across producers: producer 2 at its task 5 uses slot 2 × 4000 + 5 = 8005.
                const int serial = p * TasksEach + i;
                const TWorkHolder& holder = holders[random() % holders.size()];
                const auto ticket = pool.Queue(holder,
                                               [&, serial](bool Runs) {
                                                   const int now = ++running;
                                                   int most = mostRunning.load();
                                                   // Raises the maximum without a lock. A failed
                                                   // exchange loads the current value into most, so the
                                                   // loop ends once this or another thread has stored a
                                                   // value at least as high as now.
                                                   while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
                                                   }
                                                   ++calls[size_t(serial)];
                                                   if (Runs) ++ran;
                                                   --running;
                                               },
                                               refusal);
                if (ticket == 0) {
                    ++refused;
                    continue;
                }
                ++admitted;
                mine.push_back(ticket);
                // About half the admissions try to withdraw one of this producer's own tickets,
                // new or old. It is dropped from the list either way, since a failure means the
                // task has already been taken; only successes are counted.
                if (random() % 2 == 0) {
                    const size_t at = random() % mine.size();
                    if (pool.Withdraw(mine[at])) ++withdrawn;
                    mine.erase(mine.begin() + ptrdiff_t(at));
                }
                if (pool.Queued() > limits.QueuedTasks) ++overQueued;
            }
        });
    // Queue refuses instead of blocking, so producers get through their first halves while every
    // thread is held. The count of waits is bounded so that a fault fails the test instead of
    // hanging it.
    for (int wait = 0; halfway < Producers && wait < 60000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pool.Running(), limits.Threads);
    gate.Open();
    // Joined before the counts are compared: a task can run before its producer has added it to
    // admitted, so the total is final only once the producers have ended.
    for (auto& producer : producers) producer.join();
    // Every admitted task runs or was withdrawn; wait for the last of them to have run.
    for (int wait = 0; ran + withdrawn < admitted && wait < 60000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(pool.Stop(Generous));
    EXPECT_EQ(ran + withdrawn, admitted.load());
    EXPECT_GT(withdrawn.load(), 0);
    EXPECT_GT(refused.load(), 0);
    EXPECT_GT(ran.load(), 0);
    // Each attempt ends in exactly one of the two: 8 × 4000 = 32000.
    EXPECT_EQ(admitted + refused, Producers * TasksEach);
    // Counts only the producers' tasks; the four that held the gate do not touch it.
    EXPECT_LE(mostRunning.load(), limits.Threads);
    EXPECT_EQ(overQueued.load(), 0);
    int twice = 0, called = 0;
    for (const auto& count : calls) {
        twice += count > 1;
        called += count == 1;
    }
    EXPECT_EQ(twice, 0);
    // A told task would mark its slot without adding to ran, so equality shows that the stop found
    // nothing left to tell and that withdrawn tasks were never called.
    EXPECT_EQ(called, ran.load());
    EXPECT_EQ(pool.Queued(), 0);
    EXPECT_EQ(pool.Running(), 0);
    for (const auto& holder : holders) EXPECT_EQ(pool.Queued(holder), 0);
    EXPECT_TRUE(ThreadsComeTo(before));
}
