// The wait of a hosted book's call.
#include "accountbook/velm.DbxWait.h"

#include "accountbook/velm.DbxConn.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.FmProgress.h"
#include "core/Velm.PTaskCB.Window.h"
#include "core/velm.Progress.types.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <grpcpp/completion_queue.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

namespace {

constexpr int TurnMs = 20;
// How often a call off the window's thread asks its thread's stop.
constexpr int StopAskedMs = 50;

// Calls waiting on this thread.
thread_local int Waiting = 0;
// The command of this thread that had a call stopped (0: none).
thread_local uint64_t StoppedCommand = 0;
// The stop of this thread's calls off the window's thread (TDbxThreadStop); empty: none.
thread_local std::function<bool()> ThreadStop;
// Scopes of calls the user did not start on this thread (TDbxUnaskedCalls).
thread_local int Unasked = 0;
// The servers that left such a call unanswered, until a call answers.
thread_local QSet<QString> Unanswered;

// What the call's thread and the waiting thread share.
struct TCallState {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;
    std::exception_ptr Error;

    void End(std::exception_ptr error) {
        std::lock_guard guard(Lock);
        Error = std::move(error);
        Ended = true;
        Changed.notify_all();
    }
    bool WaitEnded(int ms) {
        std::unique_lock guard(Lock);
        return Changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return Ended; });
    }
    bool IsEnded() {
        std::lock_guard guard(Lock);
        return Ended;
    }
};

// The progress windows shown, hidden until the scope's end: one progress window shows at a
// time. A hidden one shows no drawer meanwhile (a display posted before the wait would show it).
auto StepAside() {
    std::vector<QPointer<TFmProgress>> hidden;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TFmProgress*>(window); progress && progress->isVisible()) {
            hidden.emplace_back(progress);
            progress->bViewed = false;
            progress->hide();
        }
    return qScopeGuard([hidden = std::move(hidden)] {
        for (const QPointer<TFmProgress>& progress : hidden)
            if (progress) {
                progress->bViewed = true;
                progress->show();
            }
    });
}

bool IsWindowThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Shows the wait until the call ends or, for a read, the user stops it; true when stopped.
bool ShowWait(const QString& server, TDbxCallKind kind, const std::function<bool()>& ended,
              const std::function<void()>& cancel, const QElapsedTimer& clock) {
    ++Waiting;
    const auto leave = qScopeGuard([] { --Waiting; });
    const auto aside = StepAside();
    const Ref<TWindowPTaskCB> callback = MakeRef<TWindowPTaskCB>();
    TTaskScope task(callback.get(), Format(u"等待帐套服务器 %s 应答", {server}));
    // A write cannot be stopped: the window shows no stop, and its pooled window gets it back.
    QPointer<QToolButton> stop = callback->Window() ? callback->Window()->Estop : nullptr;
    const bool canStop = kind == TDbxCallKind::Read;
    if (stop && !canStop) stop->hide();
    const auto restore = qScopeGuard([stop] {
        if (stop) stop->show();
    });
    const QString text = canStop ? QStringLiteral("尚未应答") : QStringLiteral("写入不能中止");

    bool stopped = false;
    std::exception_ptr error;
    bool inTurn = false;
    QEventLoop loop;
    // One turn: true when the wait is over.
    auto turn = [&]() -> bool {
        if (ended()) return true;
        if (inTurn) return false;
        inTurn = true;
        try {
            const auto ms = uint32_t(clock.elapsed());
            callback->ShowMarquee(text + u' ' + MSecToTimeText(ms), ms);
            if (canStop && callback->QueryStoped()) {
                stopped = true;
                cancel();
            }
        } catch (...) {
            error = std::current_exception();
        }
        inTurn = false;
        return stopped || error;
    };
    if (!turn()) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(TurnMs);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (turn()) loop.quit();
        });
        timer.start();
        TProgressPump pump;
        loop.exec();
    }
    if (error) std::rethrow_exception(error);
    return stopped;
}

// Refuses a call on the window's thread that must not start: one of a command that had a call
// stopped, one while another waits, one nobody asked for of a server that left such a call
// unanswered.
void RefuseToStart(const QString& server, bool window) {
    if (!window) return;
    if (StoppedCommand != 0 && StoppedCommand == CurrentCommand()) throw EDbxCallStopped(server);
    if (Waiting > 0) Abort();
    if (Unasked > 0 && Unanswered.contains(server)) Abort();
}

// A call on the window's thread that got no answer in the quiet time: one nobody asked for gives
// up (End cancels it and waits for its end) and marks its server; EAbort.
void GiveUpUnasked(const QString& server, const std::function<void()>& end) {
    if (Unasked == 0) return;
    end();
    Unanswered.insert(server);
    Abort();
}

} // namespace

EDbxCallStopped::EDbxCallStopped(const QString& Server, bool Upload) {
    SetMessage(Upload ? Format(u"帐套服务器 %s 没有应答，上传已中止，附件没有保存。", {Server})
                      : Format(u"帐套服务器 %s 没有应答，读取已中止。", {Server}));
}

void DbxCallStopped(const QString& Server, bool Upload) {
    EDbxCallStopped stopped(Server, Upload);
    const uint64_t command = CurrentCommand();
    if (IsWindowThread() && command != 0 && StoppedCommand != command) {
        StoppedCommand = command;
        try {
            UIService().MessageBox(TUIKind::Error, QGuiApplication::applicationDisplayName(), stopped.Message());
        } catch (...) {
            // The box itself failed; the stop stands.
        }
    }
    throw stopped;
}

void DbxCommandAsksAgain() {
    if (StoppedCommand != 0 && StoppedCommand == CurrentCommand()) StoppedCommand = 0;
}

TDbxUnaskedCalls::TDbxUnaskedCalls() {
    ++Unasked;
}

TDbxUnaskedCalls::~TDbxUnaskedCalls() {
    --Unasked;
}

TDbxThreadStop::TDbxThreadStop(std::function<bool()> Stop) : FOuter(std::exchange(ThreadStop, std::move(Stop))) {}

TDbxThreadStop::~TDbxThreadStop() {
    ThreadStop = std::move(FOuter);
}

bool DbxWaitCall(const QString& Server, TDbxCallKind Kind, const std::function<void()>& Call,
                 const std::function<void()>& Cancel) {
    if (!IsWindowThread()) {
        Call();
        return false;
    }
    RefuseToStart(Server, true);
    QElapsedTimer clock;
    clock.start();
    auto state = std::make_shared<TCallState>();
    std::thread thread([state, &Call] {
        std::exception_ptr error;
        try {
            Call();
        } catch (...) {
            error = std::current_exception();
        }
        state->End(std::move(error));
    });
    bool stopped = false;
    try {
        if (!state->WaitEnded(TDbxTimeouts::WaitShownMs)) {
            GiveUpUnasked(Server, [&] {
                Cancel();
                thread.join();
            });
            stopped = ShowWait(
                Server, Kind, [&state] { return state->IsEnded(); }, Cancel, clock);
        }
    } catch (...) {
        // The wait failed (its window), or an unasked call gave up: the call is cancelled and
        // ends soon.
        Cancel();
        if (thread.joinable()) thread.join();
        throw;
    }
    thread.join();
    if (!stopped) Unanswered.remove(Server);
    if (state->Error) std::rethrow_exception(state->Error);
    return stopped;
}

bool DbxWaitQueued(const QString& Server, TDbxCallKind Kind, grpc::CompletionQueue& Queue,
                   const std::function<void()>& Start, const std::function<void()>& Cancel) {
    const bool window = IsWindowThread();
    // The queue's one event, if started; Shutdown lets Next answer false once it was taken.
    const auto drain = qScopeGuard([&Queue] {
        Queue.Shutdown();
        void* rest = nullptr;
        bool restOk = false;
        while (Queue.Next(&rest, &restOk)) {
        }
    });
    RefuseToStart(Server, window);
    Start();
    void* tag = nullptr;
    bool ok = false;
    const auto after = [](int ms) { return std::chrono::system_clock::now() + std::chrono::milliseconds(ms); };
    if (!window) {
        if (ThreadStop) {
            while (Queue.AsyncNext(&tag, &ok, after(StopAskedMs)) != grpc::CompletionQueue::GOT_EVENT)
                if (ThreadStop()) {
                    Cancel();
                    // A cancelled call ends at once.
                    Queue.Next(&tag, &ok);
                    break;
                }
        } else {
            Queue.Next(&tag, &ok);
        }
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (Queue.AsyncNext(&tag, &ok, after(TDbxTimeouts::WaitShownMs)) == grpc::CompletionQueue::GOT_EVENT) {
        Unanswered.remove(Server);
        return false;
    }
    GiveUpUnasked(Server, [&] {
        Cancel();
        Queue.Next(&tag, &ok);
    });
    bool got = false;
    bool stopped = false;
    try {
        stopped = ShowWait(
            Server, Kind,
            [&] {
                got = got || Queue.AsyncNext(&tag, &ok, after(0)) == grpc::CompletionQueue::GOT_EVENT;
                return got;
            },
            Cancel, clock);
    } catch (...) {
        Cancel();
        if (!got) Queue.Next(&tag, &ok);
        throw;
    }
    // A stopped call ends at once.
    if (!got) Queue.Next(&tag, &ok);
    if (!stopped) Unanswered.remove(Server);
    return stopped;
}

} // namespace kv
