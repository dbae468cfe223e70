// The progress worker: background runs with an event loop on the calling thread, and the
// stepped loops on the calling thread.
#include "core/velm.ProgressWorker.h"

#include "core/Exception.h"
#include "core/velm.Progress.types.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace kv {

namespace {

// Serves both as the period of the waiting turns and as the least time between position reports in
// the stepped loops.
constexpr uint32_t ReportIntervalMs = 20;

// What a background run's thread and its caller share. The thread holds it until it ends,
// so a caller that stopped waiting can forget it at once.
// Invariants:
//  1. Phase leaves Running exactly once: to Ended by the thread (with Result and Error
//     written before), or to Abandoned by the caller; both under Lock.
//  2. After Abandoned nobody reads Result or Error; the thread drops its outcome.
class TRunState {
public:
    // Lives in the shared state, not on the caller's stack, because abandoned work may go on using
    // it after the caller has returned.
    TProgressInfo Info;

    void Finish(HRESULT result, std::exception_ptr error) {
        std::lock_guard lock(FLock);
        // Once the caller has abandoned the run, the outcome is dropped here.
        if (FPhase != TPhase::Running) return;
        FResult = result;
        FError = std::move(error);
        FPhase = TPhase::Ended;
        FChanged.notify_all();
    }
    bool IsEnded() {
        std::lock_guard lock(FLock);
        return FPhase == TPhase::Ended;
    }
    // Waits at most timeout for the end of the work; answers whether it has ended.
    bool WaitEnded(std::chrono::milliseconds timeout) {
        std::unique_lock lock(FLock);
        // The predicate covers wake-ups without cause and an end that came before the wait began.
        return FChanged.wait_for(lock, timeout, [this] { return FPhase == TPhase::Ended; });
    }
    // Leaves the work to finish alone, unless it has ended; answers whether it had ended.
    bool Abandon() {
        std::lock_guard lock(FLock);
        // Test and change share one lock, so exactly one side wins: either the end came first and
        // its outcome counts, or a later Finish finds Abandoned and writes nothing.
        if (FPhase == TPhase::Running) FPhase = TPhase::Abandoned;
        return FPhase == TPhase::Ended;
    }
    // Only once IsEnded, WaitEnded or Abandon answered true.
    HRESULT Result() const { return FResult; }
    // Read without the lock: after Ended, Finish returns early and nothing writes these fields
    // again.
    const std::exception_ptr& Error() const { return FError; }

private:
    enum class TPhase { Running, Ended, Abandoned };
    std::mutex FLock;
    std::condition_variable FChanged;
    TPhase FPhase = TPhase::Running;
    HRESULT FResult = S_OK;
    std::exception_ptr FError;
};

// Decides how RunInBackground waits: the application's thread must keep dispatching events, any
// other may block. Without an application object the answer is false.
bool IsApplicationThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Closes the task after an exception; the first exception is the one that counts.
void EndTaskQuietly(IProgressTaskCallback* callback) {
    if (!callback) return;
    try {
        callback->EndTask();
    } catch (...) {
    }
}

} // namespace

void TProgressInfo::Init() {
    Postion = 0;
    SetStatusText(QString());
    bGetPostion = false;
    bCanceled = false;
    Completed = false;
}

int TProgressInfo::Percent() const {
    // One read, so the zero test and the division use the same value even if the work changes Max
    // in between.
    uint32_t max = Max;
    return max == 0 ? 100 : RoundPercent(Postion, max);
}

QString TProgressInfo::StatusText() const {
    // The work may set the text on its thread while the waiting caller reads it for a report.
    std::lock_guard lock(FTextLock);
    return FStatusText;
}

void TProgressInfo::SetStatusText(const QString& text) {
    std::lock_guard lock(FTextLock);
    FStatusText = text;
}

bool TProgressWorker::DoTimeconsumingProc(std::function<void()> proc) {
    TRunOutcome outcome = RunInBackground([proc = std::move(proc)](TProgressInfo&) {
        proc();
        return S_OK;
    });
    // False means stopped or failed. An exception of proc is not rethrown here; it stays in
    // FFatalException.
    return !outcome.Stopped && !FErrored;
}

HRESULT TProgressWorker::DoTimeconsumingProc(std::function<HRESULT(TProgressInfo&)> func) {
    TRunOutcome outcome = RunInBackground(std::move(func));
    // A stop wins over the work's own result. Work that threw gives E_FAIL.
    return outcome.Stopped ? S_FALSE : outcome.Result;
}

// Runs the work on its own thread while the calling thread reports progress and asks for a stop
// about every 20 ms. The callback is called on the calling thread only. A stop does not wait for
// the work: the run is abandoned and the call returns.
TProgressWorker::TRunOutcome TProgressWorker::RunInBackground(std::function<HRESULT(TProgressInfo&)> work) {
    RefuseReentry();
    ClearFatal();
    // Held for the whole run, so BeginTask, the reports and EndTask reach the same callback even
    // if a message handled meanwhile changes pTaskCB.
    const Ref<IProgressTaskCallback> callback = pTaskCB;
    auto state = std::make_shared<TRunState>();
    state->Info.Init();
    // The thread is detached and may outlive this call, so it captures state and work by value; a
    // reference to a local here would dangle after a stop.
    std::thread([state, work = std::move(work)]() mutable {
        HRESULT result = S_OK;
        std::exception_ptr error;
        try {
            result = work(state->Info);
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so it is
            // carried to the caller through the state.
            error = std::current_exception();
            result = E_FAIL;
        }
        work = nullptr; // the work's captures die on this thread, before the run ends
        state->Finish(result, std::move(error));
    }).detach();

    TRunOutcome outcome;
    std::exception_ptr callbackError;
    TTimeTriger elapsed;
    elapsed.Init(ReportIntervalMs);
    // One turn of the wait: true when the waiting is over (ended, stopped or failed).
    auto turn = [&]() -> bool {
        // Tested first, so finished work is neither reported nor stopped any more.
        if (state->IsEnded()) return true;
        if (!callback) return false;
        try {
            uint32_t ms = elapsed.ElapsedMS();
            // Work that sets bGetPostion gets its own text and percentage shown; otherwise a
            // marquee runs, with the time added from the first full second on.
            if (state->Info.bGetPostion) {
                callback->ShowPosition(state->Info.StatusText(), ms, state->Info.Percent());
            } else {
                QString text = RuningTxt;
                if (ms >= 1000) text += u' ' + MSecToTimeText(ms);
                callback->ShowMarquee(text, ms);
            }
            if (callback->QueryStoped()) outcome.Stopped = true;
        } catch (...) {
            // Kept and rethrown after the wait, because turn may run inside a Qt slot and
            // exceptions must not pass through Qt's event loop.
            callbackError = std::current_exception();
        }
        return outcome.Stopped || callbackError;
    };

    try {
        if (callback) callback->BeginTask(TaskName);
    } catch (...) {
        // The work is already running at this point, so it is left to finish alone. No task was
        // opened, so EndTask is not called.
        state->Abandon();
        throw;
    }
    if (IsApplicationThread()) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(int(ReportIntervalMs));
        // A callback that dispatches messages itself, for instance through ProcessOneMessage, can
        // let the timer fire again inside turn; the flag makes that inner tick do nothing.
        bool inTurn = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (inTurn) return;
            inTurn = true;
            if (turn()) {
                timer.stop();
                loop.quit();
            }
            inTurn = false;
        });
        timer.start();
        // Marks this thread while the loop dispatches events, so a handler that tries to start
        // another run here is refused. The mark is gone before EndTask runs.
        TProgressPump pump;
        loop.exec();
    } else {
        // The end of the work wakes this wait at once; a turn runs only after a full interval
        // without it.
        while (!state->WaitEnded(std::chrono::milliseconds(ReportIntervalMs)))
            if (turn()) break;
    }

    bool ended = true;
    if (outcome.Stopped || callbackError) {
        // Tells work that polls the flag to finish early; nothing here waits for it to do so.
        state->Info.bCanceled = true;
        // The work may have ended between the last turn and this call; its result and exception
        // are then still taken over, though Stopped stays set.
        ended = state->Abandon();
    }
    // While the work still runs, its thread owns the result, so the fields stay as ClearFatal left
    // them.
    if (ended) {
        outcome.Result = state->Result();
        FFatalException = state->Error();
        FErrored = bool(FFatalException);
    }
    // The callback's exception goes to the caller, unlike one from the work, which is only
    // recorded.
    if (callbackError) {
        EndTaskQuietly(callback.get());
        std::rethrow_exception(callbackError);
    }
    if (callback) callback->EndTask();
    return outcome;
}

// Both ends are included, and from above to runs nothing. An exception from proc closes the task
// and reaches the caller.
HRESULT TProgressWorker::ForLoop(int from, int to, const TIndexProc& proc) {
    return InTask([&](IProgressTaskCallback* callback) {
        return RunLoop(callback, from, to, TLoopDirection::Up, proc, true);
    });
}

void TProgressWorker::ForLoopNoCancel(int from, int to, const TIndexProc& proc) {
    InTask([&](IProgressTaskCallback* callback) {
        // With canStop false the callback still gets reports but is not asked for a stop, so there
        // is no result worth returning.
        return RunLoop(callback, from, to, TLoopDirection::Up, proc, false);
    });
}

HRESULT TProgressWorker::ForLoopDown(int from, int to, const TIndexProc& proc) {
    return InTask([&](IProgressTaskCallback* callback) {
        return RunLoop(callback, from, to, TLoopDirection::Down, proc, true);
    });
}

HRESULT TProgressWorker::ForBlocks(int from, int to, const TBlockProc& proc) {
    return InTask([&](IProgressTaskCallback* callback) {
        // Counted in 64 bits, because the full int range holds more values than an int can.
        const int64_t count = std::max<int64_t>(0, int64_t(to) - from + 1);
        if (count == 0) return S_OK;
        if (!callback) {
            // With nobody to report to or to ask for a stop, the whole range goes out in a single
            // call.
            proc(from, to);
            return S_OK;
        }
        TTimeTriger trigger;
        trigger.Init(ReportIntervalMs);
        TProgressPostion position;
        int64_t block = 1;
        uint32_t blockStart = GetTickCount();
        for (int64_t done = 0; done < count;) {
            const int64_t size = std::min(block, count - done);
            proc(int(from + done), int(from + done + size - 1));
            done += size;
            const uint32_t now = GetTickCount();
            const uint32_t took = now - blockStart;
            blockStart = now;
            // The block doubles while a round takes no measurable tick, stays at one millisecond
            // and falls back to 1 above that, so stop requests are answered soon. Ten items from
            // 0, all instant and with MaxBlock at least 4, go out as 0 to 0, 1 to 2, 3 to 6 and 7
            // to 9.
            if (took == 0) block = std::min<int64_t>(block * 2, MaxBlock);
            else if (took > 1) block = 1;
            if (trigger.Triggered()) {
                position.SetValue(int32_t(done), int32_t(count));
                callback->ShowPosition(position.Text(RuningTxt), trigger.ElapsedMS(), position.Percent());
            }
            if (callback->QueryStoped()) return S_FALSE;
        }
        return S_OK;
    });
}

HRESULT TProgressWorker::ForLoopRange(const std::function<bool(int&, int&)>& range, const TIndexProc& proc,
                                      const std::function<void()>& closing) {
    return InTask([&](IProgressTaskCallback* callback) {
        int from = 0;
        // An empty range to start with: if range answers true without setting the bounds, the loop
        // runs zero times.
        int to = -1;
        HRESULT result = S_FALSE;
        if (range(from, to)) result = RunLoop(callback, from, to, TLoopDirection::Up, proc, true);
        // Runs after a finished or stopped loop and also when range answered false, but not when
        // range or proc throws.
        if (closing) closing();
        return result;
    });
}

HRESULT TProgressWorker::WhileLoop(const std::function<bool(int&)>& countFunc,
                                   const std::function<bool(int)>& step) {
    return InTask([&](IProgressTaskCallback* callback) {
        // Call only from a catch block; elsewhere current_exception is null. Unlike the index
        // loops, this loop turns exceptions of countFunc and step into E_FAIL, while those of the
        // callback pass on to InTask.
        auto failed = [this] {
            FErrored = true;
            FFatalException = std::current_exception();
            return E_FAIL;
        };
        int count = -1;
        try {
            if (!countFunc(count)) return S_FALSE;
        } catch (...) {
            return failed();
        }
        TTimeTriger trigger;
        trigger.Init(ReportIntervalMs);
        TProgressPostion position;
        for (int n = 0;; ++n) {
            try {
                // Only step ends the loop normally; count serves the display and sets no limit.
                if (!step(n)) return S_OK;
            } catch (...) {
                return failed();
            }
            if (!callback) continue;
            if (trigger.Triggered()) {
                // Without a positive total there is no percentage, so the number of steps done is
                // shown with a marquee.
                if (count <= 0) {
                    callback->ShowMarquee(RuningTxt + QString::number(n + 1), trigger.ElapsedMS());
                } else {
                    position.SetValue(n + 1, count);
                    callback->ShowPosition(position.Text(RuningTxt), trigger.ElapsedMS(), position.Percent());
                }
            }
            if (callback->QueryStoped()) return S_FALSE;
        }
    });
}

HRESULT TProgressWorker::InTask(const TTaskBody& body) {
    RefuseReentry();
    ClearFatal();
    const Ref<IProgressTaskCallback> callback = pTaskCB;
    // Outside the try block: if BeginTask throws, there is no open task to close.
    if (callback) callback->BeginTask(TaskName);
    HRESULT result;
    try {
        result = body(callback.get());
    } catch (...) {
        // Closes the task without letting a second exception replace the one being rethrown.
        EndTaskQuietly(callback.get());
        throw;
    }
    if (callback) callback->EndTask();
    return result;
}

// The shared loop of ForLoop, ForLoopNoCancel, ForLoopDown and ForLoopRange. Bounds are 64-bit so
// that neither the count nor the running index overflows at the ends of the int range. Down from 5
// to 3 counts 5 - 3 + 1 = 3 and visits 5, 4, 3.
HRESULT TProgressWorker::RunLoop(IProgressTaskCallback* callback, int64_t from, int64_t to,
                                 TLoopDirection direction, const TIndexProc& proc, bool canStop) {
    const int64_t count =
        std::max<int64_t>(0, direction == TLoopDirection::Up ? to - from + 1 : from - to + 1);
    TTimeTriger trigger;
    trigger.Init(ReportIntervalMs);
    TProgressPostion position;
    for (int64_t done = 0; done < count; ++done) {
        proc(int(direction == TLoopDirection::Up ? from + done : from - done));
        if (!callback) continue;
        if (trigger.Triggered()) {
            position.SetValue(int32_t(done + 1), int32_t(count));
            callback->ShowPosition(position.Text(RuningTxt), trigger.ElapsedMS(), position.Percent());
        }
        // Asked after each index, the last one included, so S_FALSE does not prove that an index
        // was left out.
        if (canStop && callback->QueryStoped()) return S_FALSE;
    }
    return S_OK;
}

void TProgressWorker::RefuseReentry() {
    // Both run paths call this before ClearFatal and BeginTask, so a refused start leaves the
    // outer run's error fields and task stack alone. The mark is per thread, so a run on another
    // thread is not refused.
    if (TProgressPump::IsActive()) Abort();
}

void TProgressWorker::ClearFatal() {
    // Cleared at the start of a run and not at its end, so the caller can read the failure after
    // the call returns.
    FErrored = false;
    FFatalException = nullptr;
}

} // namespace kv
