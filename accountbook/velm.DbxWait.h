// The wait of a hosted book's call on the user-interface thread: the window's thread waits
// for the call's end without freezing, and after a short while the progress window shows the
// wait, with its stop for a read; the stop cancels the call. Off that thread a call blocks its
// thread as before. While a call waits, no second call starts on the thread.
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

// Runs Call, which blocks until a call to Server ends, and answers once it has ended: true
// when the user stopped the wait (Cancel ran), false otherwise. An exception of Call is
// raised.
//  1. On the user-interface thread of an application with windows, Call runs on a thread of
//     its own. The caller's thread waits without handling events for TDbxTimeouts::WaitShownMs;
//     then the progress window shows the wait and disables the other windows, and events are
//     handled (a progress pump) until the call ends. A Read's window has "中止", which runs
//     Cancel (it must end Call soon: ClientContext::TryCancel); a Write's has none and says so.
//  2. Elsewhere Call runs on the calling thread.
//  3. While a call waits on the user-interface thread, another call on that thread (from a
//     timer or event of the wait's pump) raises EAbort before it starts.
//  4. On the user-interface thread, a call of a command that had a call stopped raises
//     EDbxCallStopped before it starts (DbxCallStopped).
bool DbxWaitCall(const QString& Server, TDbxCallKind Kind, const std::function<void()>& Call,
                 const std::function<void()>& Cancel);
// The same wait for a call of one answer started by Start on Queue (its one event): on the
// user-interface thread that thread itself takes the event from the queue, so a quick answer
// costs no second thread. Shuts the queue down and drains it before it answers.
bool DbxWaitQueued(const QString& Server, TDbxCallKind Kind, grpc::CompletionQueue& Queue,
                   const std::function<void()>& Start, const std::function<void()>& Cancel);

} // namespace kv
