// The local connection's link: sinks, Connect, Disconnect, the failure path and the
// background reconnect.
#include "accountbook/DataConn.ado.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/velm.ProgressWorker.h"

namespace kv {

namespace {

// A failure of another kind makes the cast answer null, so the link stays in use and no reconnect
// starts.
bool IsLostLink(const std::exception_ptr& error) {
    return dynamic_cast<const EDatabaseIOError*>(ExceptionOf(error)) != nullptr;
}

// Answers 0 for a failure that did not come from the database, the same value ClearError leaves,
// so Errored and not ErrorCode tells whether the link failed.
int SqliteCodeOf(const std::exception_ptr& error) {
    auto e = dynamic_cast<const EDatabaseError*>(ExceptionOf(error));
    return e ? e->SqliteCode() : 0;
}

// Runs on Connect's worker and on the reconnect thread, so it works from the file name alone and
// touches no connection.
std::shared_ptr<TSqliteDb> OpenBook(const QString& fileName) {
    CheckAccountBookHasOneName(fileName);
    return std::shared_ptr<TSqliteDb>(OpenAccountBook(fileName));
}

} // namespace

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
    : FUNC(UNC) {
    Q_ASSERT(Connection);
    // Read before the move below, which leaves the parameter null.
    FFileName = Connection->FileName();
    AdoLink.Connection = std::move(Connection);
    AdoLink.SessionIIDStr = SessionIIDStr;
}

TAdoConn::~TAdoConn() = default;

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
    // A copy for the worker, which then needs nothing from this object.
    const QString fileName = FFileName;
    std::shared_ptr<TSqliteDb> db = worker.DoTimeconsumingFunc<std::shared_ptr<TSqliteDb>>(
        [fileName] { return OpenBook(fileName); }, nullptr);
    // A failed opening leaves the old database, its error state and any running retries as they
    // were.
    if (!db) return false;
    // Kept before ClearLinkError resets the flag; reopening after Disconnect finds it false and
    // tells the sinks nothing.
    const bool wasFailed = AdoLink.Errored;
    AdoLink.Connection = std::move(db);
    ClearLinkError();
    AdoLink.Touch();
    if (wasFailed) TellSinks(0, nullptr);
    return true;
}

// The closed database object stays in AdoLink: Get_ConnErrored then answers false, and DoConnect,
// which refuses without a Connection, can open the book again.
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

// A null sink is ignored with S_OK. A sink advised twice is told twice, and each UnadviseSink
// takes out one entry.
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

TDataConnFailure TAdoConn::Get_LastFailure() {
    return LastFailure.Get();
}

void TAdoConn::KeepLinkFailure() {
    if (AdoLink.FatalException)
        LastFailure.Set(AdoLink.FatalException);
    else
        LastFailure.Set({TDataConnFailure::TOrigin::Link, 0, LinkErrorText()});
}

QString TAdoConn::LinkErrorText() {
    return QStringLiteral("账套连接错误");
}

TDateTime TAdoConn::Get_SrvTime() {
    return Now();
}

void TAdoConn::KeepAlive(uint32_t) {}

void TAdoConn::SetReconnectInterval(int Ms) {
    FReconnect.SetInterval(Ms);
}

void TAdoConn::ConOnExecuteComplete(const std::exception_ptr& Error, const TSqliteDb* Db) {
    LastFailure.Set(Error);
    // A read still going on a database that a reconnect replaced tells nothing of the new one.
    if (Db != AdoLink.Connection.get()) return;
    if (IsLostLink(Error)) DoOnConError(Error);
}

// The error state is set first because DoBackGroundConnect starts nothing without it. A second
// failure while a thread retries adds no second retrier: with epoch 3 claimed, FClaimed is 4, so
// the new thread's Claim(3) answers false and it ends.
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
    // The attempt uses only its copy of the file name on the reconnect thread; this is used only
    // by the hand-over. Stop is not asked, as Retry drops a database that opens after its epoch
    // ended.
    FReconnect.Start([this, fileName = FFileName](const std::function<bool()>&) {
        TBackgroundReconnect::THandOver handOver;
        std::shared_ptr<TSqliteDb> db = OpenBook(fileName); // raises: a failed attempt
        if (db) handOver = [this, db] { TakeOverReconnect(db); };
        return handOver;
    });
}

void TAdoConn::ClearLinkError() {
    AdoLink.ClearError();
    // Raising the epoch also invalidates a hand-over already queued: one left by epoch 0 is
    // dropped by TakeOver once the epoch is 1.
    FReconnect.EndRetries();
}

void TAdoConn::TakeOverReconnect(std::shared_ptr<TSqliteDb> Db) {
    // Without a failed link there is nothing to replace, and Db is let go.
    if (!AdoLink.Errored) return;
    const Ref<IInterface> keep(this); // a sink may release the last reference
    AdoLink.Connection = std::move(Db);
    ClearLinkError();
    AdoLink.Touch();
    TellSinks(0, nullptr);
}

// With the copied list, a sink removed during the round still hears this event, and one added
// hears only later ones.
void TAdoConn::TellSinks(int Event, const Exception* E) {
    // A sink may advise or unadvise while it is told.
    const QList<Ref<IDataConnSink>> sinks = FDataConnSinkList;
    for (const Ref<IDataConnSink>& sink : sinks)
        sink->DataConnEvent(Event, E);
}

} // namespace kv
