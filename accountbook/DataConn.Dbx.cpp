// The hosted connection's link.
#include "accountbook/DataConn.Dbx.h"

#include "accountbook/Velm.DbxSqlClient.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWait.h"
#include "core/EMBMD5.h"
#include "core/velm.ProgressWorker.h"

#include <grpcpp/support/status.h>

namespace kv {

namespace {

QString NetErrorText() {
    return QStringLiteral("网络连接错误");
}

// Why the server refused the user, as the sinks hear it.
QString RefusalText(const QString& UserName) {
    return QStringLiteral("服务器拒绝了用户%1: 该用户已被禁用、删除或密码已更改").arg(UserName);
}

struct TNewLink {
    TDbxConnectionPtr Connection;
    QString SessionIIDStr;
    TDbxLoginNotice Notice;
    bool Refused = false; // the server refused the user
    QString Refusal;      // why the server could not be spoken to, in the user's words
};

// A new connection with a session for the connection's user, opened on a worker thread of the
// progress worker while the callback shows the task; null when refused, lost or stopped. Notice
// (may be null) takes what the server told of the login; Why (may be null) the reason in the
// user's words when the server refused the user or could not be spoken to, empty when it did
// not answer in time or the user stopped; Refused (may be null) whether the server refused the
// user (a login it told to wait is no refusal).
std::shared_ptr<TNewLink> OpenSession(const TDbxConn::TParams& params, const QString& taskName,
                                      IProgressTaskCallback* pTaskCB, const QString& oldFormPassword = QString(),
                                      TDbxLoginNotice* notice = nullptr, QString* why = nullptr,
                                      bool* refused = nullptr) {
    TProgressWorker worker;
    worker.TaskName = taskName;
    worker.RuningTxt = QStringLiteral("连接");
    worker.pTaskCB = pTaskCB;
    const auto link = worker.DoTimeconsumingFunc<std::shared_ptr<TNewLink>>(
        [params, oldFormPassword] {
            auto link = std::make_shared<TNewLink>();
            link->Connection =
                TCLDConnBuilder{params.AppName, params.IP, params.Port, params.Tls}.ConnectSession(
                    params.DbName, params.UserName, link->SessionIIDStr, params.Password, {}, &link->Refused,
                    oldFormPassword, &link->Refusal, &link->Notice);
            return link;
        },
        nullptr);
    if (link && notice) *notice = link->Notice;
    if (refused) *refused = link && !link->Connection && link->Refused;
    if (link && !link->Connection && why) {
        if (link->Notice.RetryAfterMs > 0)
            *why = DbxLoginWaitText(link->Notice.RetryAfterMs);
        else if (!link->Notice.Cause.isEmpty())
            *why = link->Notice.Cause;
        else if (link->Refused)
            *why = RefusalText(params.UserName);
        else
            *why = link->Refusal;
    }
    return link && link->Connection ? link : nullptr;
}

// What a look at a link found (design 9): Failure, the lost link's, null while the link holds;
// Session, the session it holds, a new one when the server knew the old one no more.
struct TLinkLook {
    std::exception_ptr Failure;
    QString Session;
};

// A Noop on the session, once more on a connection found closed; a session the server knows no
// more opened again on the connection for the user and the digest. Raises nothing.
TLinkLook LookAtLink(const TDbxConnectionPtr& connection, const QString& session, const QString& user,
                     const QString& digest) {
    TLinkLook look{nullptr, session};
    for (int sent = 1;; ++sent) {
        try {
            TDbxSqlSVRProxy(connection).Noop(session);
            return look;
        } catch (const EDbxLinkError& e) {
            // Found closed, not left unanswered: a second Noop goes on a connection made anew.
            if (e.StatusCode() == int(grpc::StatusCode::UNAVAILABLE) && sent == 1) continue;
            look.Failure = std::current_exception();
            if (!e.SessionLost()) return look;
            break;
        } catch (...) {
            // Stopped, given up or not understood: the link as it was; its next call meets that.
            return look;
        }
    }
    try {
        QString reopened;
        if (TDbxSqlSVRProxy(connection).TryOpenSqlProxy(user, digest, reopened)) return {nullptr, reopened};
    } catch (...) {
        // Lost, stopped or given up: no session, and the link fails for the session it lost.
    }
    return look;
}

} // namespace

QString DbxLogInAgainText() {
    return QStringLiteral("请用“文件(F)”菜单的“注销重新登陆”重新登录。");
}

uint32_t TDbxLink::IdleTime() const {
    return GetTickCount() - LastTouchTick;
}

void TDbxLink::Touch() {
    LastTouchTick = GetTickCount();
}

TDbxConn::TDbxConn(const TParams& Params, TDbxConnectionPtr Connection, const QString& SessionIIDStr, bool ByRef)
    : FParams(Params), FPassword(Params.Password) {
    DbxLink.Connection = std::move(Connection);
    DbxLink.ConnByRef = ByRef;
    DbxLink.SessionIIDStr = SessionIIDStr;
    DbxLink.StartTouchTick = DbxLink.LastTouchTick = GetTickCount();
}

TDbxConn::~TDbxConn() {
    CloseSession();
}

TDbxConn::TParams TDbxConn::Params() const {
    TParams params = FParams;
    params.Password = FPassword;
    return params;
}

void TDbxConn::CloseSession() {
    if (!DbxLink.LinkOK() || DbxLink.SessionIIDStr.isEmpty()) return;
    TDbxSqlClientAPI client;
    client.Connection = DbxLink.Connection;
    client.FSessionIIDStr = DbxLink.SessionIIDStr;
    client.CloseSession();
}

QString TDbxConn::Get_UNC() {
    return FParams.UNC;
}

bool TDbxConn::Connect(IProgressTaskCallback* pTaskCB) {
    return DoConnect(pTaskCB);
}

bool TDbxConn::DoConnect(IProgressTaskCallback* pTaskCB) {
    if (DbxLink.LinkOK()) return true;
    QString why;
    bool refused = false;
    const auto link = OpenSession(Params(), FParams.UNC, pTaskCB, QString(), nullptr, &why, &refused);
    if (link) {
        TakeNewLink(link->Connection, link->SessionIIDStr);
        return true;
    }
    // A failed link retries as before. A cleared one is not left so (design 2): the server's
    // refusal refuses it, and any other failure (no answer, a stop) fails it as a lost call
    // does, its retries running, unless the server refused the user before.
    if (!DbxLink.Connection && !DbxLink.Errored) {
        if (refused)
            UserRefused();
        else if (!DbxLink.Refused)
            DoOnConError(std::make_exception_ptr(EDbxLinkError(why.isEmpty() ? NetErrorText() : why, false)));
    }
    return false;
}

void TDbxConn::TakeNewLink(TDbxConnectionPtr Connection, const QString& SessionIIDStr) {
    const Ref<IInterface> keep(this); // a sink may release the last reference
    DbxLink.Connection = std::move(Connection);
    DbxLink.ConnByRef = false;
    DbxLink.SessionIIDStr = SessionIIDStr;
    DbxLink.Errored = false;
    DbxLink.Refused = false;
    DbxLink.ErrorCode = 0;
    DbxLink.FLockCount = 0;
    DbxLink.FatalException = nullptr;
    DbxLink.Touch();
    FReconnect.EndRetries();
    FKeepAlive.EndRetries();
    TellSinks(0, nullptr);
}

void TDbxConn::UserRefused() {
    FReconnect.EndRetries();
    DbxLink.Refused = true;
    const Exception refused(RefusalText(FParams.UserName));
    TellSinks(DataConnUserRefused, &refused);
}

QString TDbxConn::RefusedText() {
    return RefusalText(FParams.UserName) + QStringLiteral("\r\n") + DbxLogInAgainText();
}

void TDbxConn::Disconnect() {
    CloseSession();
    // A shared connection stays with its other holders; an own one closes with its last.
    DbxLink.Connection.reset();
    DbxLink.SessionIIDStr.clear();
    DbxLink.Errored = false;
    // A refusal stays: the server takes the stored digest no more.
    DbxLink.ErrorCode = 0;
    DbxLink.FLockCount = 0;
    DbxLink.FatalException = nullptr;
    FReconnect.EndRetries();
    FKeepAlive.EndRetries();
}

bool TDbxConn::ConnectOK() {
    return DbxLink.LinkOK();
}

bool TDbxConn::Get_ConnErrored() {
    // Cleared by Disconnect: no connection, but no error either.
    return DbxLink.Errored;
}

HRESULT TDbxConn::AdviseSink(const Ref<IDataConnSink>& Sink) {
    if (Sink) FDataConnSinkList.append(Sink);
    return S_OK;
}

HRESULT TDbxConn::UnadviseSink(const Ref<IDataConnSink>& Sink) {
    FDataConnSinkList.removeOne(Sink);
    return S_OK;
}

QString TDbxConn::Get_Title() {
    return FTitle;
}

void TDbxConn::Set_Title(const QString& Value) {
    FTitle = Value;
}

TDataConnFailure TDbxConn::Get_LastFailure() {
    return LastFailure.Get();
}

bool TDbxConn::StartOperation(bool OnSession) {
    LastFailure.Clear();
    if (OnSession && DbxLink.LinkOK() && DbxLink.IdleTime() > IdleLookMs) LookAtIdleLink();
    if (DbxLink.LinkOK()) return true;
    if (DbxLink.Refused)
        LastFailure.Set({TDataConnFailure::TOrigin::Other, 0, RefusedText()});
    else if (DbxLink.FatalException)
        LastFailure.Set(DbxLink.FatalException);
    else
        LastFailure.Set({TDataConnFailure::TOrigin::Link, 0, NetErrorText()});
    return false;
}

void TDbxConn::LookAtIdleLink() {
    DbxLink.Touch();
    const TLinkLook look = LookAtLink(DbxLink.Connection, DbxLink.SessionIIDStr, FParams.UserName, FPassword);
    DbxLink.SessionIIDStr = look.Session;
    if (look.Failure) DoOnConError(look.Failure);
}

void TDbxConn::KeepAlive(uint32_t IdleMs) {
    if (DbxLink.IdleTime() <= IdleMs || !DbxLink.LinkOK() || DbxLink.Locked()) return;
    DbxLink.Touch();
    // One attempt, which always answers: a keep-alive still unanswered keeps the next one from
    // starting (one thread per object), and none is tried again.
    FKeepAlive.Start([this, connection = DbxLink.Connection, session = DbxLink.SessionIIDStr,
                      user = FParams.UserName, digest = FPassword](const std::function<bool()>& Stop) {
        const TDbxThreadStop stop(Stop);
        const TLinkLook look = LookAtLink(connection, session, user, digest);
        return TBackgroundReconnect::THandOver([this, connection, session, look] {
            // What it found tells nothing of a link that changed meanwhile.
            if (!DbxLink.LinkOK() || connection != DbxLink.Connection || session != DbxLink.SessionIIDStr) return;
            DbxLink.SessionIIDStr = look.Session;
            if (look.Failure) DoOnConError(look.Failure);
        });
    });
}

TDbxSqlClientAPI TDbxConn::Client() {
    if (!StartOperation()) throw Exception(DbxLink.Refused ? RefusedText() : NetErrorText());
    DbxLink.Touch();
    TDbxSqlClientAPI client;
    client.Connection = DbxLink.Connection;
    client.FSessionIIDStr = DbxLink.SessionIIDStr;
    client.OnFailure = [this, connection = DbxLink.Connection.get()](const std::exception_ptr& error) {
        // A call still going on a link that was replaced tells nothing of the new one.
        if (connection == DbxLink.Connection.get()) CmdOnError(error);
    };
    return client;
}

void TDbxConn::CmdOnError(const std::exception_ptr& E) {
    LastFailure.Set(E);
    if (dynamic_cast<const EDbxLinkError*>(ExceptionOf(E))) DoOnConError(E);
}

void TDbxConn::DoOnConError(const std::exception_ptr& E) {
    if (DbxLink.Errored) return;
    DbxLink.FatalException = E;
    DbxLink.Errored = true;
    DbxLink.ErrorCode = 1;
    DoBackGroundConnect();
    TellSinks(1, ExceptionOf(DbxLink.FatalException));
}

void TDbxConn::DoBackGroundConnect() {
    if (!DbxLink.Errored) return;
    FReconnect.Start([this, params = Params()](const std::function<bool()>& Stop) {
        // Once the retries of its epoch end, the attempt's calls end too: a server that accepted
        // and does not answer keeps the next epoch's thread waiting no longer.
        const TDbxThreadStop stop(Stop);
        TBackgroundReconnect::THandOver handOver;
        QString session;
        bool refused = false;
        TDbxConnectionPtr connection =
            TCLDConnBuilder{params.AppName, params.IP, params.Port, params.Tls}.ConnectSession(
                params.DbName, params.UserName, session, params.Password, Stop, &refused);
        if (connection)
            handOver = [this, connection, session] {
                if (DbxLink.Errored) TakeNewLink(connection, session);
            };
        else if (refused)
            handOver = [this] {
                if (DbxLink.Errored) UserRefused();
            };
        return handOver;
    });
}

void TDbxConn::SetReconnectInterval(int Ms) {
    FReconnect.SetInterval(Ms);
}

void TDbxConn::TellSinks(int Event, const Exception* E) {
    const QList<Ref<IDataConnSink>> sinks = FDataConnSinkList;
    for (const Ref<IDataConnSink>& sink : sinks)
        sink->DataConnEvent(Event, E);
}

HRESULT TDbxConn::DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* pTaskCB) {
    if (!StartOperation()) return E_FAIL;
    return Client().DownloadAnnex(Target, FileName, pTaskCB);
}

HRESULT TDbxConn::UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* pTaskCB) {
    // On a session of its own, opened below.
    if (!StartOperation(false)) return E_FAIL;
    const QString server = DbxLink.Connection->Address();
    TTaskScope task(pTaskCB, QStringLiteral("附件"));
    // The upload's own failure: what other calls of the book's link ended with meanwhile (an
    // idle job's call refused while the upload waits) is not its cause. Kept as the link's last
    // failure when the upload ends, for the box that reports it.
    TDataConnFailure failure;
    const auto end = [&](HRESULT result) {
        LastFailure.Set(failure);
        return result;
    };
    try {
        // A session of its own keeps the book's link free during the upload.
        QString why;
        const auto link = OpenSession(Params(), QStringLiteral("服务"), pTaskCB, QString(), nullptr, &why);
        // Stopped before the server answered: told as an upload stopped later is (the session's
        // thread goes on alone and ends with its call).
        if (!link && pTaskCB && pTaskCB->QueryStoped()) DbxCallStopped(server, true);
        if (!link) {
            failure = DbxNoSessionFailure(server, why, "UploadAnnex");
            return end(E_FAIL);
        }
        TDbxSqlClientAPI client;
        client.Connection = link->Connection;
        client.FSessionIIDStr = link->SessionIIDStr;
        // The upload's own session is no link of the book's: its failure is only kept.
        client.OnFailure = [&failure](const std::exception_ptr& error) { failure = FailureOf(error); };
        const HRESULT result = client.UploadAnnex(Stream, FileName, pTaskCB);
        client.CloseSession();
        return end(result);
    } catch (const EDbxCallStopped&) {
        failure = FailureOf(std::current_exception());
        return end(S_FALSE);
    } catch (const std::exception&) {
        failure = FailureOf(std::current_exception());
        return end(E_FAIL);
    }
}

int64_t TDbxConn::MaxUploadBytes() {
    return DbxLink.Connection ? DbxLink.Connection->MaxUploadBytes.load() : 0;
}

TGUID TDbxConn::SessionUserIID() {
    return Client().Query_SessionUserIID();
}

HRESULT TDbxConn::ChangePassword(const QString& OldPassWord, const QString& NewPassWord) {
    const QString digest = MD5Str(NewPassWord);
    QString cause;
    const int result = Client().ChangePassword(MD5Str(OldPassWord), MD5StrOldForm(OldPassWord), digest, &cause);
    if (result == 0) FPassword = digest;
    // The box of a failed change names the server's cause.
    if (result < 0) LastFailure.Set(FailedResultOf(cause));
    return result == 0 ? S_OK : result == 1 ? S_FALSE : E_FAIL;
}

bool TDbxConn::LogInAgain(const QString& PassWord, IProgressTaskCallback* pTaskCB) {
    TParams params = FParams;
    params.Password = MD5Str(PassWord);
    const QString oldForm = MD5StrOldForm(PassWord);
    TDbxLoginNotice notice;
    const auto link = OpenSession(params, FParams.UNC, pTaskCB, oldForm, &notice);
    if (!link) notice.RaiseRefusal();
    if (!link) return false;
    // The reconnects send the digest the server holds.
    FPassword = link->Notice.OldForm ? oldForm : params.Password;
    TakeNewLink(link->Connection, link->SessionIIDStr);
    return true;
}

} // namespace kv
