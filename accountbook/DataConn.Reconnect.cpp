// The background reconnect.
#include "accountbook/DataConn.Reconnect.h"

#include "core/UIService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

namespace {

// Runs Body on its own thread (the user-interface thread) when Run is invoked there, queued,
// from a reconnect thread. Body is cleared when the reconnect object goes.
class TQueuedCall : public QObject {
    Q_OBJECT
public:
    std::function<void()> Body;
    Q_INVOKABLE void Run() {
        // A copy: the body may release the connection, which clears Body.
        const std::function<void()> body = Body;
        if (body) Guard(body);
    }
};

} // namespace

// What the reconnect object shares with its threads, which are joined before it goes.
struct TBackgroundReconnect::TMonitor {
    TQueuedCall* Receiver = nullptr;
    std::atomic<uint64_t> Epoch{0};
    std::atomic<bool> Stopping{false};
    std::atomic<int> IntervalMs{DefaultIntervalMs};

    bool Wanted(uint64_t epoch) const { return !Stopping && Epoch == epoch; }

    void Retry(const TAttempt& attempt, uint64_t epoch) {
        if (!Claim(epoch)) return;
        const std::function<bool()> stop = [this, epoch] { return !Wanted(epoch); };
        while (Wanted(epoch)) {
            THandOver handOver;
            try {
                handOver = attempt(stop);
            } catch (...) {
                // a failed attempt
            }
            if (handOver) {
                // An attempt that ended after its epoch hands nothing over: it would take the
                // place of a later epoch's.
                if (Wanted(epoch)) HandOver(epoch, std::move(handOver));
                break;
            }
            Sleep(epoch);
        }
        Release(epoch);
    }

    void EndRetries(bool stop) {
        {
            std::lock_guard lock(FWakeLock);
            if (stop)
                Stopping = true;
            else
                ++Epoch;
        }
        FWake.notify_all();
    }

    // On the user-interface thread: runs the hand-over left by a thread when its epoch lasts.
    void TakeOver() {
        THandOver handOver;
        uint64_t epoch = 0;
        {
            std::lock_guard lock(FHandOverLock);
            handOver = std::move(FHandOver);
            FHandOver = nullptr;
            epoch = FHandOverEpoch;
        }
        if (handOver && epoch == Epoch && !Stopping) handOver();
    }

private:
    // The retries' turn for a thread of epoch: false at once when a thread of this epoch or a
    // later one retries or waits for the turn; otherwise it waits until the thread that retries
    // ends (one of an ended epoch, whose stop already answers true, ends its attempt soon) and
    // answers whether its own epoch still lasts.
    bool Claim(uint64_t epoch) {
        std::unique_lock lock(FWakeLock);
        if (FClaimed > epoch) return false;
        FClaimed = epoch + 1;
        FWake.wait(lock, [&] { return !FRetrying || !Wanted(epoch); });
        if (!Wanted(epoch)) {
            if (FClaimed == epoch + 1) FClaimed = 0;
            return false;
        }
        FRetrying = true;
        return true;
    }

    void Release(uint64_t epoch) {
        {
            std::lock_guard lock(FWakeLock);
            FRetrying = false;
            if (FClaimed == epoch + 1) FClaimed = 0;
        }
        FWake.notify_all();
    }

    void Sleep(uint64_t epoch) {
        std::unique_lock lock(FWakeLock);
        FWake.wait_for(lock, std::chrono::milliseconds(IntervalMs.load()), [&] { return !Wanted(epoch); });
    }

    // The call is queued by name: everything it passes on goes through FHandOverLock.
    void HandOver(uint64_t epoch, THandOver handOver) {
        THandOver dropped;
        {
            std::lock_guard lock(FHandOverLock);
            dropped = std::move(FHandOver);
            FHandOver = std::move(handOver);
            FHandOverEpoch = epoch;
        }
        QMetaObject::invokeMethod(Receiver, "Run", Qt::QueuedConnection);
    }

    std::mutex FWakeLock;
    std::condition_variable FWake;
    bool FRetrying = false; // a thread retries (FWakeLock)
    uint64_t FClaimed = 0;  // 1 + the epoch of the thread that retries or waits to; 0: none (FWakeLock)
    std::mutex FHandOverLock;
    THandOver FHandOver;
    uint64_t FHandOverEpoch = 0;
};

struct TBackgroundReconnect::TThread {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Ended;
};

TBackgroundReconnect::TBackgroundReconnect() : FMonitor(std::make_unique<TMonitor>()) {
    FMonitor->Receiver = new TQueuedCall;
    FMonitor->Receiver->Body = [monitor = FMonitor.get()] { monitor->TakeOver(); };
}

TBackgroundReconnect::~TBackgroundReconnect() {
    FMonitor->EndRetries(true);
    for (TThread& thread : FThreads)
        thread.Thread.join();
    // The receiver may be running the call that released the connection; a hand-over still
    // queued for it finds no body.
    TQueuedCall* receiver = FMonitor->Receiver;
    receiver->Body = nullptr;
    if (QCoreApplication::instance())
        receiver->deleteLater();
    else
        delete receiver;
}

void TBackgroundReconnect::Start(TAttempt Attempt) {
    JoinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([monitor = FMonitor.get(), attempt = std::move(Attempt), epoch = FMonitor->Epoch.load(),
                        ended] {
        monitor->Retry(attempt, epoch);
        *ended = true;
    });
    FThreads.push_back({std::move(thread), std::move(ended)});
}

void TBackgroundReconnect::EndRetries() {
    FMonitor->EndRetries(false);
}

void TBackgroundReconnect::SetInterval(int Ms) {
    FMonitor->IntervalMs = Ms;
}

void TBackgroundReconnect::JoinEnded() {
    std::erase_if(FThreads, [](TThread& thread) {
        if (!*thread.Ended) return false;
        thread.Thread.join();
        return true;
    });
}

} // namespace kv

#include "DataConn.Reconnect.moc"
