// The wait of a hosted book's call on the user-interface thread: the window's thread waits
// for the call's end without freezing, and after a short while the progress window shows the
// wait, with its stop for a read; the stop cancels the call. Off that thread a call blocks its
// thread as before, or until the thread's owner stops it (TDbxThreadStop). While a call waits,
// no second call starts on the thread.
#pragma once

#include "core/Exception.h"

#include <QString>

#include <functional>

namespace grpc {
class CompletionQueue;
} // namespace grpc

namespace kv {

// Whether the user may stop the wait of a call: a read may be stopped; a write may not, as
// whether the server wrote would then be unknown.
enum class TDbxCallKind { Read, Write };

// A call whose wait the user stopped, and every later call of the same command (Guard's
// command, core/UIService.h), which then starts no wait of its own. The link stays as it was:
// only the one call ended. It unwinds silently as EAbort does: the user was told once, at the
// stop (DbxCallStopped); its message names the server for those that keep it.
class EDbxCallStopped : public EAbort {
public:
    // Server: the server's address as the user knows it ("host,port"); Upload: the stopped
    // call was an upload, whose attachment the server did not keep.
    explicit EDbxCallStopped(const QString& Server, bool Upload = false);
};

// Raises EDbxCallStopped for a call to Server whose wait the user stopped, once the call has
// ended. Within a command on the user-interface thread the user is told in one error box
// first, and every later call of that command raises EDbxCallStopped before it starts, with
// no wait and no box; the next command calls as before.
[[noreturn]] void DbxCallStopped(const QString& Server, bool Upload = false);
// The user asked again within the command running on this thread (the command's own loop read
// a dialog's OK after a stop): its later calls ask the server again, each with its wait, and a
// stop of one is told again.
void DbxCommandAsksAgain();

// While it lives, the calls on the user-interface thread are ones the user did not start (an
// idle job's): they show no wait and no box. A call left unanswered for the wait's quiet time
// (TDbxTimeouts::WaitShownMs) is cancelled and raises EAbort, and its server is marked: such
// calls to it then raise EAbort before they start, until a call to it is answered (the next
// command the user starts meets the wait as before). Scopes nest.
class TDbxUnaskedCalls {
public:
    TDbxUnaskedCalls();
    ~TDbxUnaskedCalls();
    TDbxUnaskedCalls(const TDbxUnaskedCalls&) = delete;
    TDbxUnaskedCalls& operator=(const TDbxUnaskedCalls&) = delete;
};

// While it lives, a call of one answer (DbxWaitQueued) made on this thread, off the
// user-interface thread, ends soon once Stop answers true: it is cancelled and raises as a
// cancelled call does. For a thread that calls for the program, not for the user, and must
// end with its owner. Scopes nest; the innermost one holds.
class TDbxThreadStop {
public:
    explicit TDbxThreadStop(std::function<bool()> Stop);
    ~TDbxThreadStop();
    TDbxThreadStop(const TDbxThreadStop&) = delete;
    TDbxThreadStop& operator=(const TDbxThreadStop&) = delete;

private:
    std::function<bool()> FOuter;
};

// Runs Call, which blocks until a call to Server ends, and answers once it has ended: true
// when the user stopped the wait (Cancel ran), false otherwise. An exception of Call is
// raised.
//  1. On the user-interface thread of an application with windows, Call runs on a thread of
//     its own. The caller's thread waits without handling events for TDbxTimeouts::WaitShownMs;
//     then the progress window shows the wait and disables the other windows, and events are
//     handled (a progress pump) until the call ends. A Read's window has "中止", which runs
//     Cancel (it must end Call soon: ClientContext::TryCancel); a Write's has none and says so.
//     One progress window shows at a time: one that showed before (the task's own, as an
//     upload's) is hidden while the wait shows and shown again after it.
//  2. Elsewhere Call runs on the calling thread.
//  3. While a call waits on the user-interface thread, another call on that thread (from a
//     timer or event of the wait's pump) raises EAbort before it starts.
//  4. On the user-interface thread, a call of a command that had a call stopped raises
//     EDbxCallStopped before it starts (DbxCallStopped).
//  5. Under TDbxUnaskedCalls a call shows no wait: see there.
bool DbxWaitCall(const QString& Server, TDbxCallKind Kind, const std::function<void()>& Call,
                 const std::function<void()>& Cancel);
// The same wait for a call of one answer started by Start on Queue (its one event): on the
// user-interface thread that thread itself takes the event from the queue, so a quick answer
// costs no second thread. Off that thread, under a TDbxThreadStop, Cancel runs once its Stop
// answers true. Shuts the queue down and drains it before it answers.
bool DbxWaitQueued(const QString& Server, TDbxCallKind Kind, grpc::CompletionQueue& Queue,
                   const std::function<void()>& Start, const std::function<void()>& Cancel);

} // namespace kv
