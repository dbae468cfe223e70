// The local connection's link: sinks, Connect, Disconnect, the failure path and the
// background reconnect.
#include "accountbook/DataConn.ado.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/UIService.h"
#include "core/velm.ProgressWorker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

namespace {

bool IsLostLink(const std::exception_ptr& error) {
    return dynamic_cast<const EDatabaseIOError*>(ExceptionOf(error)) != nullptr;
}

int SqliteCodeOf(const std::exception_ptr& error) {
    auto e = dynamic_cast<const EDatabaseError*>(ExceptionOf(error));
    return e ? e->SqliteCode() : 0;
}

std::shared_ptr<TSqliteDb> OpenBook(const QString& fileName) {
    return std::shared_ptr<TSqliteDb>(OpenAccountBook(fileName));
}

} // namespace

// What a connection shares with its reconnect threads. Epoch counts the ends of retries: a
// thread retries while the epoch it started in lasts.
struct TAdoConn::TLinkMonitor {
    TAdoConn* Owner = nullptr; // user-interface thread only; null once the connection is gone
    std::mutex ReconnectLock;  // held by the one reconnect that retries
    std::atomic<uint64_t> Epoch{0};
    std::atomic<bool> Stopping{false};
    std::atomic<int> IntervalMs{ReconnectIntervalMs};

    bool Wanted(uint64_t epoch) const { return !Stopping && Epoch == epoch; }

    // The body of a reconnect thread: retries while the epoch lasts, unless another reconnect
    // holds the monitor. Each attempt opens the file anew.
    static void Retry(const std::shared_ptr<TLinkMonitor>& self, const QString& fileName, uint64_t epoch) {
        std::unique_lock own(self->ReconnectLock, std::try_to_lock);
        if (!own.owns_lock()) return;
        while (self->Wanted(epoch)) {
            std::shared_ptr<TSqliteDb> db;
            try {
                db = OpenBook(fileName);
            } catch (...) {
                // a failed attempt: the book is still missing, foreign or unreadable
            }
            if (db) {
                self->HandOver(self, epoch, std::move(db));
                return;
            }
            self->Sleep(epoch);
        }
    }

    // Sleeps the interval, or less when the retries of epoch end.
    void Sleep(uint64_t epoch) {
        std::unique_lock lock(FWakeLock);
        FWake.wait_for(lock, std::chrono::milliseconds(IntervalMs.load()), [&] { return !Wanted(epoch); });
    }
    // Ends the retries of the current epoch (stop: of every epoch) and wakes the sleepers.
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

private:
    // Leaves db for the user-interface thread and wakes it there.
    void HandOver(const std::shared_ptr<TLinkMonitor>& self, uint64_t epoch, std::shared_ptr<TSqliteDb> db) {
        {
            std::lock_guard lock(FHandOverLock);
            FReopened = std::move(db);
            FReopenedEpoch = epoch;
        }
        // Without an application there is no user-interface thread to hand over to.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [self] { self->TakeOver(); }, Qt::QueuedConnection);
    }

    // On the user-interface thread.
    void TakeOver() {
        std::shared_ptr<TSqliteDb> db;
        uint64_t epoch;
        {
            std::lock_guard lock(FHandOverLock);
            db = std::move(FReopened);
            epoch = FReopenedEpoch;
        }
        if (Owner && db) Guard([&] { Owner->Reconnected(epoch, std::move(db)); });
    }

    std::mutex FWakeLock;
    std::condition_variable FWake;
    std::mutex FHandOverLock;
    std::shared_ptr<TSqliteDb> FReopened;
    uint64_t FReopenedEpoch = 0;
};

struct TAdoConn::TReconnectThread {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Ended;
};

void TAdoLink::ClearError() {
    FatalException = nullptr;
    Errored = false;
    ErrorCode = 0;
}

bool TAdoLink::ConnectOK() const {
    return Connection && !Errored && Connection->IsOpen();
}

bool TAdoLink::HasError() const {
    return !Connection || Errored;
}

void TAdoLink::Touch() {
    LastTouchTick = GetTickCount();
}

TAdoConn::TAdoConn(const QString& UNC, std::shared_ptr<TSqliteDb> Connection, const QString& SessionIIDStr)
    : FUNC(UNC), FMonitor(std::make_shared<TLinkMonitor>()) {
    Q_ASSERT(Connection);
    FFileName = Connection->FileName();
    AdoLink.Connection = std::move(Connection);
    AdoLink.SessionIIDStr = SessionIIDStr;
    FMonitor->Owner = this;
}

TAdoConn::~TAdoConn() {
    FMonitor->EndRetries(true);
    for (TReconnectThread& reconnect : FReconnects)
        reconnect.Thread.join();
    FMonitor->Owner = nullptr;
}

QString TAdoConn::Get_UNC() {
    return FUNC;
}

bool TAdoConn::Connect(IProgressTaskCallback* pTaskCB) {
    return DoConnect(pTaskCB);
}

bool TAdoConn::DoConnect(IProgressTaskCallback* pTaskCB) {
    if (AdoLink.ConnectOK()) return true;
    if (!AdoLink.Connection || AdoLink.Connection->IsMemory()) return false;
    TProgressWorker worker;
    worker.TaskName = FUNC;
    worker.RuningTxt = QStringLiteral("连接");
    worker.pTaskCB = pTaskCB;
    const QString fileName = FFileName;
    std::shared_ptr<TSqliteDb> db = worker.DoTimeconsumingFunc<std::shared_ptr<TSqliteDb>>(
        [fileName] { return OpenBook(fileName); }, nullptr);
    if (!db) return false;
    const bool wasFailed = AdoLink.Errored;
    AdoLink.Connection = std::move(db);
    ClearLinkError();
    AdoLink.Touch();
    if (wasFailed) TellSinks(0, nullptr);
    return true;
}

void TAdoConn::Disconnect() {
    ClearLinkError();
    if (AdoLink.Connection) AdoLink.Connection->Close();
}

bool TAdoConn::ConnectOK() {
    return AdoLink.ConnectOK();
}

bool TAdoConn::Get_ConnErrored() {
    return AdoLink.HasError();
}

HRESULT TAdoConn::AdviseSink(const Ref<IDataConnSink>& Sink) {
    if (Sink && !FDataConnSinkList.contains(Sink)) FDataConnSinkList.append(Sink);
    return S_OK;
}

HRESULT TAdoConn::UnadviseSink(const Ref<IDataConnSink>& Sink) {
    FDataConnSinkList.removeAll(Sink);
    return S_OK;
}

QString TAdoConn::Get_Title() {
    return FTitle;
}

void TAdoConn::Set_Title(const QString& Value) {
    FTitle = Value;
}

TDateTime TAdoConn::Get_SrvTime() {
    return Now();
}

void TAdoConn::KeepAlive(uint32_t) {}

void TAdoConn::SetReconnectInterval(int Ms) {
    FMonitor->IntervalMs = Ms;
}

void TAdoConn::ConOnExecuteComplete(const std::exception_ptr& Error, const TSqliteDb* Db) {
    // A read still going on a database that a reconnect replaced tells nothing of the new one.
    if (Db != AdoLink.Connection.get()) return;
    if (IsLostLink(Error)) DoOnConError(Error);
}

void TAdoConn::DoOnConError(const std::exception_ptr& E) {
    AdoLink.FatalException = E;
    AdoLink.Errored = true;
    AdoLink.ErrorCode = SqliteCodeOf(E);
    DoBackGroundConnect();
    TellSinks(1, ExceptionOf(AdoLink.FatalException));
}

void TAdoConn::DoBackGroundConnect() {
    if (!AdoLink.HasError() || FFileName.isEmpty() || AdoLink.Connection->IsMemory()) return;
    JoinEndedReconnects();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([monitor = FMonitor, fileName = FFileName, epoch = FMonitor->Epoch.load(), ended] {
        TLinkMonitor::Retry(monitor, fileName, epoch);
        *ended = true;
    });
    FReconnects.push_back({std::move(thread), std::move(ended)});
}

void TAdoConn::JoinEndedReconnects() {
    std::erase_if(FReconnects, [](TReconnectThread& reconnect) {
        if (!*reconnect.Ended) return false;
        reconnect.Thread.join();
        return true;
    });
}

void TAdoConn::ClearLinkError() {
    AdoLink.ClearError();
    FMonitor->EndRetries(false);
}

void TAdoConn::Reconnected(uint64_t Epoch, std::shared_ptr<TSqliteDb> Db) {
    if (Epoch != FMonitor->Epoch || !AdoLink.Errored) return;
    const Ref<IInterface> keep(this); // a sink may release the last reference
    AdoLink.Connection = std::move(Db);
    ClearLinkError();
    AdoLink.Touch();
    TellSinks(0, nullptr);
}

void TAdoConn::TellSinks(int Event, const Exception* E) {
    // A sink may advise or unadvise while it is told.
    const QList<Ref<IDataConnSink>> sinks = FDataConnSinkList;
    for (const Ref<IDataConnSink>& sink : sinks)
        sink->DataConnEvent(Event, E);
}

} // namespace kv
