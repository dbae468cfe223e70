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

// Runs Body on its own thread (the user-interface thread) when Run is invoked there, queued,
// from a reconnect thread. Body is cleared when the connection goes.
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

// What a connection shares with its reconnect threads, which are joined before it goes. Epoch
// counts the ends of retries: a thread retries while the epoch it started in lasts.
struct TAdoConn::TLinkMonitor {
    TQueuedCall* Receiver = nullptr; // set before any reconnect starts
    std::mutex ReconnectLock;        // held by the one reconnect that retries
    std::atomic<uint64_t> Epoch{0};
    std::atomic<bool> Stopping{false};
    std::atomic<int> IntervalMs{ReconnectIntervalMs};

    bool Wanted(uint64_t epoch) const { return !Stopping && Epoch == epoch; }

    // The body of a reconnect thread: retries while the epoch lasts, unless another reconnect
    // holds the monitor. Each attempt opens the file anew.
    void Retry(const QString& fileName, uint64_t epoch) {
        std::unique_lock own(ReconnectLock, std::try_to_lock);
        if (!own.owns_lock()) return;
        while (Wanted(epoch)) {
            std::shared_ptr<TSqliteDb> db;
            try {
                db = OpenBook(fileName);
            } catch (...) {
                // a failed attempt: the book is still missing, foreign or unreadable
            }
            if (db) {
                HandOver(epoch, std::move(db));
                return;
            }
            Sleep(epoch);
        }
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

    // On the user-interface thread: the database a reconnect handed over, with its epoch.
    std::shared_ptr<TSqliteDb> TakeReopened(uint64_t& epoch) {
        std::lock_guard lock(FHandOverLock);
        epoch = FReopenedEpoch;
        return std::move(FReopened);
    }

private:
    // Sleeps the interval, or less when the retries of epoch end.
    void Sleep(uint64_t epoch) {
        std::unique_lock lock(FWakeLock);
        FWake.wait_for(lock, std::chrono::milliseconds(IntervalMs.load()), [&] { return !Wanted(epoch); });
    }

    // Leaves db for the user-interface thread and wakes it there. The call is queued by name:
    // everything it passes on goes through FHandOverLock.
    void HandOver(uint64_t epoch, std::shared_ptr<TSqliteDb> db) {
        {
            std::lock_guard lock(FHandOverLock);
            FReopened = std::move(db);
            FReopenedEpoch = epoch;
        }
        QMetaObject::invokeMethod(Receiver, "Run", Qt::QueuedConnection);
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
    : FUNC(UNC), FMonitor(std::make_unique<TLinkMonitor>()) {
    Q_ASSERT(Connection);
    FFileName = Connection->FileName();
    AdoLink.Connection = std::move(Connection);
    AdoLink.SessionIIDStr = SessionIIDStr;
    FMonitor->Receiver = new TQueuedCall;
    FMonitor->Receiver->Body = [this] { TakeOverReconnect(); };
}

TAdoConn::~TAdoConn() {
    FMonitor->EndRetries(true);
    for (TReconnectThread& reconnect : FReconnects)
        reconnect.Thread.join();
    // The receiver may be running the call that released this connection; a hand-over
    // still queued for it finds no body.
    TQueuedCall* receiver = FMonitor->Receiver;
    receiver->Body = nullptr;
    if (QCoreApplication::instance())
        receiver->deleteLater();
    else
        delete receiver;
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
    if (Sink) FDataConnSinkList.append(Sink);
    return S_OK;
}

HRESULT TAdoConn::UnadviseSink(const Ref<IDataConnSink>& Sink) {
    FDataConnSinkList.removeOne(Sink);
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
    // A book in memory has no file to open again.
    if (!AdoLink.HasError() || AdoLink.Connection->IsMemory()) return;
    JoinEndedReconnects();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread(
        [monitor = FMonitor.get(), fileName = FFileName, epoch = FMonitor->Epoch.load(), ended] {
            monitor->Retry(fileName, epoch);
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

void TAdoConn::TakeOverReconnect() {
    uint64_t epoch = 0;
    std::shared_ptr<TSqliteDb> db = FMonitor->TakeReopened(epoch);
    if (!db || epoch != FMonitor->Epoch || !AdoLink.Errored) return;
    const Ref<IInterface> keep(this); // a sink may release the last reference
    AdoLink.Connection = std::move(db);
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

#include "DataConn.ado.moc"
