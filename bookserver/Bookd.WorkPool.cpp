// The server's pool of threads and its holders' lines (the design is in the header).
#include "bookserver/Bookd.WorkPool.h"

#include "bookserver/Bookd.Failures.h"
#include "core/Exception.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

namespace kv {

// Runs queued tasks on a fixed set of threads, sharing them out fairly between holders. Queue and
// Resume hand a task to Place, which appends it to the holder's line, records it by ticket in
// FPlaces and picks an idle thread to wake. Work loops on each thread, taking the next task by
// TakeNext, running it outside the lock and then signalling FEnded. FLock guards the lines, turns,
// places and counters, which have to change together. Stop empties them all, tells the waiting
// tasks and joins the threads once nothing runs.
TWorkLimits TWorkLimits::Of(const TCallLimits& Calls) {
    TWorkLimits limits;
    limits.Threads = Calls.ServerCalls;
    limits.LineTasks = Calls.UserCalls;
    limits.NobodyTasks = Calls.ReservedCalls + Calls.OpeningCalls;
    // With 96 server calls and 8 of the Administrator's, the pool queues up to 96 tasks, and
    // holders other than the Administrator up to 96 - 8 = 88 of them.
    limits.QueuedTasks = Calls.ServerCalls;
    limits.AdministratorTasks = Calls.AdministratorCalls;
    return limits;
}

TWorkPool::TWorkPool(const TWorkLimits& Limits) : FLimits(Limits) {
    Q_ASSERT(Limits.Threads > 0 && Limits.LineTasks > 0 && Limits.NobodyTasks > 0);
    // Strictly less, so that the other holders' share of the queue is at least one task.
    Q_ASSERT(Limits.AdministratorTasks >= 0 && Limits.AdministratorTasks < Limits.QueuedTasks);
}

TWorkPool::~TWorkPool() {
    // When Stop answers false the threads are still joinable, and destroying a joinable
    // std::thread ends the process. So this waits without a bound for the running tasks, then
    // joins.
    if (!Stop(std::chrono::milliseconds(2000))) {
        Log(QStringLiteral("The work pool waits for %1 task(s) that did not end within its stop bound")
                .arg(Running()));
        {
            std::unique_lock lock(FLock);
            FEnded.wait(lock, [&] { return FRunning == 0; });
        }
        JoinThreads();
    }
}

void TWorkPool::Start() {
    {
        std::lock_guard lock(FLock);
        Q_ASSERT(FThreads.empty() && !FStopping);
    }
    FThreads.reserve(size_t(FLimits.Threads));
    // Made before the first thread and not resized while threads run, since each thread keeps a
    // reference to its own element.
    FIdles = std::make_unique<TIdle[]>(size_t(FLimits.Threads));
    FIdle.reserve(size_t(FLimits.Threads));
    try {
        for (int i = 0; i < FLimits.Threads; ++i)
            FThreads.emplace_back([this, i] { Work(FIdles[size_t(i)]); });
    } catch (const std::system_error& e) {
        // Read before JoinThreads empties the vector: with 3 threads started of 8, the message
        // names thread 4 of 8.
        const auto started = FThreads.size();
        std::vector<TIdle*> idle;
        {
            std::lock_guard lock(FLock);
            FStopping = true;
            idle.swap(FIdle);
        }
        for (TIdle* i : idle) Wake(*i);
        JoinThreads();
        {
            std::lock_guard lock(FLock);
            // Cleared only after the join, as the started threads leave their loop by this flag.
            // Tasks they had not taken stay queued.
            FStopping = false;
        }
        throw Exception(QStringLiteral("zezer-bookd: cannot start the work pool's thread %1 of %2: %3")
                            .arg(started + 1)
                            .arg(FLimits.Threads)
                            .arg(QString::fromLocal8Bit(e.what())));
    }
}

bool TWorkPool::Stop(std::chrono::milliseconds Within) {
    // Tasks are moved out under the lock but called after it: one that called back into the pool
    // would otherwise lock FLock twice on the same thread.
    std::vector<TTask> untold;
    std::vector<TIdle*> idle;
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        idle.swap(FIdle);
        untold.reserve(FPlaces.size());
        for (auto& turns : FTurns)
            for (TLine* line : turns)
                for (TQueuedTask& task : line->Tasks) untold.push_back(std::move(task.Task));
        FTurns[0].clear();
        FTurns[1].clear();
        FLines.clear();
        FPlaces.clear();
        FQueued = 0;
        FOthersQueued = 0;
        FResumed = 0;
    }
    for (TIdle* i : idle) Wake(*i);
    for (TTask& task : untold) {
        try {
            task(false);
        } catch (...) {
            UnexpectedFailureText();
        }
    }
    {
        std::unique_lock lock(FLock);
        // On a timeout the threads stay unjoined, which lets a later call wait for them again.
        if (!FEnded.wait_for(lock, Within, [&] { return FRunning == 0; })) return false;
    }
    JoinThreads();
    return true;
}

void TWorkPool::JoinThreads() {
    for (std::thread& thread : FThreads) thread.join();
    FThreads.clear();
}

TWorkPool::TTicket TWorkPool::Queue(const TWorkHolder& Holder, TTask Task, QString& Refusal) {
    Q_ASSERT(Task);
    Refusal.clear();
    TTicket ticket = 0;
    TIdle* idle = nullptr;
    {
        std::lock_guard lock(FLock);
        const TLineKey key{Holder.Administrator, Holder.User};
        const auto line = FLines.find(key);
        // Turns of admitted calls are left out: a line of 5 tasks, 2 of them resumed, counts 3
        // against its bound.
        const int inLine = line == FLines.end() ? 0 : int(line->second.Tasks.size()) - line->second.Resumed;
        const bool nobody = Holder.User.isEmpty() && !Holder.Administrator;
        const int lineBound = nobody ? FLimits.NobodyTasks : FLimits.LineTasks;
        const int poolBound =
            Holder.Administrator ? FLimits.QueuedTasks : FLimits.QueuedTasks - FLimits.AdministratorTasks;
        // A task that a free thread takes at once waits in no line: the bounds count the tasks
        // beyond the free threads (a burst of calls the threads take in a moment is no wait).
        const bool runsAtOnce = FRunning + FQueued + FResumed < FLimits.Threads;
        // The stop refuses first, whatever room there is. With 4 threads, 2 tasks running and 1
        // queued, a new task passes both bounds because 3 < 4; with one more queued, the bounds
        // apply.
        if (FStopping)
            Refusal = StoppingText();
        else if (!runsAtOnce && inLine >= lineBound)
            Refusal = nobody ? QStringLiteral("服务器上尚未登录的排队等候的调用已达其上限（%1个），本次调用未执行，"
                                              "请稍后再试")
                                   .arg(lineBound)
                             : QStringLiteral("您在服务器上排队等候的调用已达每个用户的上限（%1个），本次调用未执行，"
                                              "请稍后再试")
                                   .arg(lineBound);
        else if (!runsAtOnce && (Holder.Administrator ? FQueued : FOthersQueued) >= poolBound)
            Refusal = QStringLiteral("服务器上排队等候的调用已达其上限（%1个），本次调用未执行，请稍后再试")
                          .arg(poolBound);
        // 0 cannot be mistaken for a real ticket, because Place increments FLastTicket before
        // using it and so starts at 1.
        if (!Refusal.isEmpty()) return 0;
        ticket = Place(Holder, std::move(Task), false, idle);
    }
    // Outside the lock: the thread woken does not wait for it.
    if (idle) Wake(*idle);
    return ticket;
}

bool TWorkPool::Resume(const TWorkHolder& Holder, TTask Task) {
    Q_ASSERT(Task);
    TIdle* idle = nullptr;
    {
        std::lock_guard lock(FLock);
        if (FStopping) return false;
        Place(Holder, std::move(Task), true, idle);
    }
    if (idle) Wake(*idle);
    return true;
}

TWorkPool::TTicket TWorkPool::Place(const TWorkHolder& Holder, TTask Task, bool Resumed, TIdle*& Idle) {
    const TLineKey key{Holder.Administrator, Holder.User};
    TLine* queued = nullptr;
    if (const auto line = FLines.find(key); line == FLines.end()) {
        // A std::map does not move its elements, so the pointers kept in the turns and in FPlaces
        // hold until the line is erased.
        queued = &FLines[key];
        queued->Key = key;
        TTurns& turns = FTurns[Holder.Administrator ? 1 : 0];
        queued->Turn = turns.insert(turns.end(), queued);
    } else {
        queued = &line->second;
    }
    const TTicket ticket = ++FLastTicket;
    queued->Tasks.push_back(TQueuedTask{ticket, std::move(Task), Resumed});
    FPlaces.emplace(ticket, TPlace{queued, std::prev(queued->Tasks.end())});
    if (Resumed) {
        ++queued->Resumed;
        ++FResumed;
    } else {
        ++FQueued;
        if (!Holder.Administrator) ++FOthersQueued;
    }
    // Taking the thread off the list here gives two tasks queued in quick succession two different
    // threads to wake. The woken thread is not bound to this task: it takes whichever is next in
    // turn.
    if (!FIdle.empty()) {
        Idle = FIdle.back();
        FIdle.pop_back();
    }
    return ticket;
}

bool TWorkPool::Withdraw(TTicket Ticket) {
    TTask withdrawn; // destroyed outside the lock: what it holds may take locks of its own
    std::lock_guard lock(FLock);
    const auto place = FPlaces.find(Ticket);
    if (place == FPlaces.end()) return false;
    withdrawn = std::move(place->second.Task->Task);
    // Copied because Unqueue needs it after the entry is erased.
    const TPlace where = place->second;
    FPlaces.erase(place);
    Unqueue(where);
    return true;
}

// Leaves FPlaces alone: both callers erase the ticket's entry themselves. The counters are
// adjusted first, while the task and its line still exist.
void TWorkPool::Unqueue(const TPlace& Place) {
    TLine* line = Place.Line;
    if (Place.Task->Resumed) {
        --line->Resumed;
        --FResumed;
    } else {
        --FQueued;
        if (!line->Key.first) --FOthersQueued;
    }
    line->Tasks.erase(Place.Task);
    if (line->Tasks.empty()) {
        FTurns[line->Key.first ? 1 : 0].erase(line->Turn);
        FLines.erase(line->Key);
    }
}

// If line A holds two tasks and B one, the order is A's first, B's, then A's second.
bool TWorkPool::TakeNext(TQueuedTask& Task) {
    for (TTurns* turns : {&FTurns[1], &FTurns[0]}) {
        if (turns->empty()) continue;
        TLine* line = turns->front();
        Task = std::move(line->Tasks.front());
        FPlaces.erase(Task.Ticket);
        // The line goes to the end of its turns (or, empty, away).
        turns->splice(turns->end(), *turns, turns->begin());
        // The splice keeps line->Turn valid, so an emptied line can still be removed from its new
        // place. Moving the task out left its Resumed flag readable for the counters.
        Unqueue(TPlace{line, line->Tasks.begin()});
        return true;
    }
    return false;
}

void TWorkPool::Wake(TIdle& Idle) {
    // Stored before the system call: a thread just about to sleep finds the word no longer 0, and
    // the kernel returns it at once.
    Idle.Woken.store(1, std::memory_order_release);
    ::syscall(SYS_futex, &Idle.Woken, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void TWorkPool::Work(TIdle& Idle) {
    for (;;) {
        TQueuedTask task;
        {
            std::unique_lock lock(FLock);
            // Checked again after each wake, since another thread may have taken the task
            // meanwhile.
            while (!FStopping && FPlaces.empty()) {
                // Idle, last in the list: the next task queued wakes this thread first. Only
                // Queue or Stop takes it out of the list, and sets its word then.
                Idle.Woken.store(0, std::memory_order_relaxed);
                // Listed only after its word is reset, and with the lock still held, so no waker's
                // 1 can be overwritten by that 0.
                FIdle.push_back(&Idle);
                lock.unlock();
                // The futex wait may also return without a wake, so the word alone decides.
                while (Idle.Woken.load(std::memory_order_acquire) == 0)
                    ::syscall(SYS_futex, &Idle.Woken, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
                lock.lock();
            }
            if (FStopping || !TakeNext(task)) return;
            // Counted under the same lock that took the task; otherwise Stop could see nothing
            // running while a task was about to start.
            ++FRunning;
        }
        try {
            task.Task(true);
        } catch (...) {
            UnexpectedFailureText();
        }
        task.Task = nullptr; // what the task holds goes before it counts as ended
        {
            std::lock_guard lock(FLock);
            --FRunning;
        }
        // FEnded still exists here, because the destructor joins this thread before the members
        // go.
        FEnded.notify_all();
    }
}

int TWorkPool::Queued() const {
    std::lock_guard lock(FLock);
    return FQueued + FResumed;
}

int TWorkPool::Queued(const TWorkHolder& Holder) const {
    std::lock_guard lock(FLock);
    const auto line = FLines.find(TLineKey{Holder.Administrator, Holder.User});
    // A line exists only while it holds tasks, so a missing one means 0.
    return line == FLines.end() ? 0 : int(line->second.Tasks.size());
}

int TWorkPool::Running() const {
    std::lock_guard lock(FLock);
    return FRunning;
}

} // namespace kv
