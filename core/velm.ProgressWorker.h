// Long operations: work on a background thread while the user-interface thread keeps its
// event loop running, or a loop on the calling thread; both report to a progress callback
// and let the user stop. The background work never touches a widget; a stopped run leaves
// its thread to finish alone on state that only the thread still owns.
#pragma once

#include "core/uinterface.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kv {

// Shared between the user-interface thread and the work of a background run: the work
// writes the position and the text, the user-interface thread sets bCanceled when the user
// stops. Every field is safe to use from both threads.
struct TProgressInfo {
    std::atomic<uint32_t> Postion{0};
    std::atomic<uint32_t> Max{0};
    std::atomic<bool> bGetPostion{false}; // the work reports a position; set after Max
    std::atomic<bool> bCanceled{false};   // the user stopped: the work should end soon
    std::atomic<bool> Completed{false};

    void Init();
    int Percent() const; // 100 when Max is 0
    QString StatusText() const;
    void SetStatusText(const QString& text);

private:
    mutable std::mutex FTextLock;
    QString FStatusText;
};

// Runs one long operation at a time with the fields the caller filled in. Every run opens
// the task TaskName on pTaskCB first and closes it last, also when it ends by an exception;
// progress is reported at most every 20 ms. Without pTaskCB nothing is shown and nothing
// can be stopped.
//
// Background runs (DoTimeconsuming...):
//  1. The work runs on a new thread of its own; the calling thread runs an event loop that
//     a 20 ms timer wakes to report, to ask QueryStoped and to see whether the work ended.
//  2. Stopping answers at once. The thread goes on alone: it owns the shared state and the
//     work's captures (by value or shared ownership; never a widget or a stack object of the
//     caller) and releases them on its own thread when it ends.
//  3. An exception of the work is caught on its thread and kept in FFatalException with
//     FErrored set; an exception of the callback ends the run as a stop would and is
//     raised to the caller after EndTask, never into the event loop.
//
// Re-entrancy: a run refuses to start, raising EAbort, when the calling thread is inside
// the message pump of another long operation (TProgressPump: the event loop of a
// background run, or a callback's ProcessOneMessage). A command that the user or a timer
// starts from such an event thus unwinds silently instead of reaching a connection or an
// object in the middle of its operation. A run started directly by the work of a loop
// (a sub-task) is no re-entry and runs. The window callback also disables every other
// window while its task is open, so the user's input cannot start such a command at all.
struct TProgressWorker {
    std::exception_ptr FFatalException; // of the last run's work, or null
    bool FErrored = false;
    QString TaskName;
    QString RuningTxt; // shown while the work runs
    Ref<IProgressTaskCallback> pTaskCB;

    // True when the work ended without an exception; false when it raised or the user stopped.
    bool DoTimeconsumingProc(std::function<void()> proc);
    // The work's result; E_FAIL when it raised, S_FALSE when the user stopped (bCanceled
    // is then set on the work's info).
    HRESULT DoTimeconsumingProc(std::function<HRESULT(TProgressInfo&)> func);
    // The function's value, or def when it raised or the user stopped.
    template <class T> T DoTimeconsumingFunc(std::function<T()> func, T def);
    bool DoTimeconsumingBool(std::function<bool()> func) {
        return DoTimeconsumingFunc<bool>(std::move(func), false);
    }

    using TIndexProc = std::function<void(int)>;
    // Calls proc(from), ..., proc(to) on the calling thread; S_OK after the last one,
    // S_FALSE when the user stopped. None when to < from.
    HRESULT ForLoop(int from, int to, const TIndexProc& proc);
    void ForLoopNoCancel(int from, int to, const TIndexProc& proc);
    // proc(from), proc(from - 1), ..., proc(to); none when from < to.
    HRESULT ForLoopDown(int from, int to, const TIndexProc& proc);
    using TBlockProc = std::function<void(int first, int last)>;
    // ForLoop for steps too quick to be asked about one by one: proc(first, last) over
    // consecutive blocks of from..to in order; S_OK after the last, S_FALSE when the user
    // stopped (the blocks done stay done). None when to < from. Without pTaskCB the whole range
    // is one block. With it, the position (the indexes done) is shown as ForLoop shows it and
    // the stop asked after every block, and each block is sized by the tick count the one
    // before took: the first block and the one after a block of 2 ms or more is one index;
    // after a block of 0 ms, twice the last (up to MaxBlock); after 1 ms, the same. A block
    // thus stays near a millisecond, and slow steps are asked about one by one.
    static constexpr int MaxBlock = 4096;
    HRESULT ForBlocks(int from, int to, const TBlockProc& proc);
    // range gives from and to, or refuses by answering false (S_FALSE without steps). The
    // closing procedure runs after the loop, refused or stopped, unless something raised.
    HRESULT ForLoopRange(const std::function<bool(int& from, int& to)>& range, const TIndexProc& proc,
                         const std::function<void()>& closing);
    // countFunc gives the expected number of steps (≤ 0: unknown) or refuses (false: S_FALSE);
    // step(0), step(1), ... run while they answer true. S_OK at the end, S_FALSE when the
    // user stopped, E_FAIL when either function raised (kept in FFatalException).
    HRESULT WhileLoop(const std::function<bool(int& count)>& countFunc, const std::function<bool(int)>& step);

    // Raises EAbort when the calling thread is inside the message pump of a long operation.
    // Every run starts with it; an operation that reaches a shared object (a connection)
    // without a run of its own calls it too.
    static void RefuseReentry();

private:
    enum class TLoopDirection { Up, Down };
    struct TRunOutcome {
        bool Stopped = false;
        HRESULT Result = S_OK;
    };
    using TTaskBody = std::function<HRESULT(IProgressTaskCallback* callback)>;
    TRunOutcome RunInBackground(std::function<HRESULT(TProgressInfo&)> work);
    // Opens the task, runs body with the callback and closes the task on every way out.
    HRESULT InTask(const TTaskBody& body);
    HRESULT RunLoop(IProgressTaskCallback* callback, int64_t from, int64_t to, TLoopDirection direction,
                    const TIndexProc& proc, bool canStop);
    void ClearFatal();
};

template <class T> T TProgressWorker::DoTimeconsumingFunc(std::function<T()> func, T def) {
    // Heap storage: a stopped run's thread may still write it after this call returned.
    auto value = std::make_shared<std::optional<T>>();
    if (!DoTimeconsumingProc([func = std::move(func), value] { value->emplace(func()); })) return def;
    return std::move(**value);
}

} // namespace kv
