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
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <grpcpp/completion_queue.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace kv {

namespace {

constexpr int TurnMs = 20;

// Calls waiting on this thread.
thread_local int Waiting = 0;
// The command of this thread that had a call stopped (0: none).
thread_local uint64_t StoppedCommand = 0;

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

bool IsWindowThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Shows the wait until the call ends or, for a read, the user stops it; true when stopped.
bool ShowWait(const QString& server, TDbxCallKind kind, const std::function<bool()>& ended,
              const std::function<void()>& cancel, const QElapsedTimer& clock) {
    ++Waiting;
    const auto leave = qScopeGuard([] { --Waiting; });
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

// Refuses a call of a command that had a call stopped.
void RefuseAfterStop(const QString& server, bool window) {
    if (window && StoppedCommand != 0 && StoppedCommand == CurrentCommand()) throw EDbxCallStopped(server);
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

bool DbxWaitCall(const QString& Server, TDbxCallKind Kind, const std::function<void()>& Call,
                 const std::function<void()>& Cancel) {
    if (!IsWindowThread()) {
        Call();
        return false;
    }
    RefuseAfterStop(Server, true);
    if (Waiting > 0) Abort();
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
        if (!state->WaitEnded(TDbxTimeouts::WaitShownMs))
            stopped = ShowWait(
                Server, Kind, [&state] { return state->IsEnded(); }, Cancel, clock);
    } catch (...) {
        // The wait failed (its window): the call is cancelled and ends soon.
        Cancel();
        thread.join();
        throw;
    }
    thread.join();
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
    RefuseAfterStop(Server, window);
    if (window && Waiting > 0) Abort();
    Start();
    void* tag = nullptr;
    bool ok = false;
    if (!window) {
        Queue.Next(&tag, &ok);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    const auto after = [](int ms) { return std::chrono::system_clock::now() + std::chrono::milliseconds(ms); };
    if (Queue.AsyncNext(&tag, &ok, after(TDbxTimeouts::WaitShownMs)) == grpc::CompletionQueue::GOT_EVENT) return false;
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
    return stopped;
}

} // namespace kv
