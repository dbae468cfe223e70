// The link of a hosted account book's data connection: the session link record, the sinks,
// Connect and Disconnect, the failure path and the background reconnect that opens a new
// session, and the attachment transfer (IAnnexConn) with its upload on a second session. SQL
// is run by TJetDbxConn.
#pragma once

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Reconnect.h"
#include "accountbook/DataConn.h"
#include "accountbook/velm.DbxConn.h"
#include "core/uBaseClass.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

class QIODevice;

namespace kv {

class TDbxSqlSVRProxy;
struct TDbxSqlClientAPI;

// Attachments of a hosted account book, stored beside it on its server.
class IAnnexConn : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{ADF66E6E-9C83-43A9-93E5-5D7F93AD0E3F}");
    // The whole stream (from its start) stored under FileName: S_OK, S_FALSE when the user
    // stopped, E_FAIL on failure, or the server's code.
    virtual HRESULT UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* pTaskCB) = 0;
    // The stored file appended to Target; nothing is written unless it came whole.
    virtual HRESULT DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* pTaskCB) = 0;
    // The largest file the store takes, in bytes; 0 when it names none.
    virtual int64_t MaxUploadBytes() = 0;
};

// The whole database of a hosted account book as a local file.
class IFileBackConn : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2AEAE08C-95FC-44BB-848C-F823A90301AC}");
    // A consistent copy of the book into LocalFileName, which is replaced only by a complete
    // copy: S_OK, S_FALSE when the user stopped, E_FAIL on failure.
    virtual HRESULT DownloadDb(const QString& LocalFileName, IProgressTaskCallback* pTaskCB) = 0;
};

// The event a hosted connection's sinks hear when its server refuses the user at a reconnect
// (disabled, deleted, or the password changed): the retries end and only a new login, with
// IDbxSessionUser::LogInAgain, makes the link work again.
inline constexpr int DataConnUserRefused = 2;

// The user's way back after the server refused him: the main window's command that logs in again.
QString DbxLogInAgainText();

// The user of a hosted connection's session as its server knows him, the change of his
// password, which the server checks, and the new login after the server refused him.
class IDbxSessionUser : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6B0C2E6C-55B0-4E0B-9B7E-2D1E1B3C8A41}");
    virtual QString SessionUserName() = 0;
    // The GUID of the session's user. Raises what a call raises.
    virtual TGUID SessionUserIID() = 0;
    // Of the typed passwords: S_OK changed (kept for the reconnects), S_FALSE the old one is
    // wrong, E_FAIL the server failed. Raises what a call raises.
    virtual HRESULT ChangePassword(const QString& OldPassWord, const QString& NewPassWord) = 0;
    // A new session for the same user with the typed password (on the task callback's
    // progress); true when the link works again. Raises Exception with the reason when the
    // server named one for refusing the login (TDbxLoginNotice::RaiseRefusal).
    virtual bool LogInAgain(const QString& PassWord, IProgressTaskCallback* pTaskCB) = 0;
    // The server refused the user at a reconnect, and no login has succeeded since: every call
    // fails with RefusedText, which names the way back (DbxLogInAgainText).
    virtual bool Refused() = 0;
    virtual QString RefusedText() = 0;
};

// The state of one session link. User-interface thread only.
struct TDbxLink {
    int FLockCount = 0;              // nothing raises it
    bool ConnByRef = false;          // the connection is shared with the information element
    TDbxConnectionPtr Connection;
    QString SessionIIDStr;
    uint32_t StartTouchTick = 0;
    uint32_t LastTouchTick = 0;
    bool Errored = false;
    int ErrorCode = 0;
    std::exception_ptr FatalException;

    bool Refused = false;            // the server refused the user; only a new link clears it

    bool LinkOK() const { return Connection && !Errored; }
    bool Locked() const { return FLockCount > 0; }
    uint32_t IdleTime() const;
    void Touch();
};

// Design:
//  The link is working, failed (Errored, the failure kept, a reconnect retrying) or cleared
//  (after Disconnect: no connection, no retries; Connect opens a new session).
//  1. Only a lost link (EDbxLinkError: transport failure, refused account, unknown session)
//     moves working -> failed, through DoOnConError; an SQL error of the server (ESqlError)
//     answers E_FAIL or raises and leaves the link working.
//  2. failed -> working by the background reconnect or by Connect, each with a new
//     connection and a new session for the stored user and digest; the old session is
//     dropped. Disconnect and every new link end the retries. A Connect that fails leaves a
//     failed link failed; a cleared one it moves to refused when the server refused the user
//     (6), else to failed, its retries running, unless a refusal stays from before.
//  3. The reconnect attempts run on its thread and never touch the link; the new link is put
//     in place on the user-interface thread, which tells the sinks 0.
//  4. Sinks hear 1 on the thread of the failing call and 0 on the user-interface thread.
//  5. The reconnect goes first when the connection goes: its threads are joined.
//  6. A reconnect that reaches the server but is refused the user ends the retries and tells
//     the sinks DataConnUserRefused; only a new link (LogInAgain, or Connect when the server
//     takes the stored digest again) goes on from there. Disconnect keeps the refusal, and every
//     call fails with RefusedText until then, never with "网络连接错误".
//  7. The session ends on the server at Disconnect and when the connection goes.
//  8. The keep-alive's look (9) runs on its thread with the link's connection and session as
//     they were at its start and never touches the link; what it found is handed to the
//     user-interface thread, where it renews the session or fails the link only while that
//     connection and that session are still the link's.
//  9. A working link idle for more than IdleLookMs is looked at before its next call on its
//     session (StartOperation; an upload opens a session of its own): a server started anew
//     since has closed the connection, which its channel learns only by a call sent on it, and
//     knows the session no more. The look is a Noop, which changes nothing and may be sent
//     again: one that found the connection closed (unavailable, not left unanswered) is sent
//     once more (the channel connects anew), one refused for an unknown session opens the
//     session again on the link's connection for the stored user and digest. A server that
//     cannot be reached or that refuses the new session fails the link as a call would, and
//     the call is not sent; a look that was stopped or given up leaves the link as it was. The
//     call itself is sent once.
class TDbxConn : public TLifeObject,
                 public virtual ISqlDataConn,
                 public virtual IAnnexConn,
                 public virtual IDbxSessionUser {
public:
    struct TParams {
        QString UNC;
        QString AppName;
        QString IP;
        QString Port;
        QString DbName;
        QString UserName;
        QString Password; // the MD5 digest of the password
        TUncTls Tls = {}; // of every connection it makes
    };

    // On a connection with a session already open; the connection is shared when ByRef.
    TDbxConn(const TParams& Params, TDbxConnectionPtr Connection, const QString& SessionIIDStr, bool ByRef);
    ~TDbxConn() override;

    QString Get_UNC() override;
    bool Connect(IProgressTaskCallback* pTaskCB) override;
    void Disconnect() override;
    bool ConnectOK() override;
    bool Get_ConnErrored() override;
    HRESULT AdviseSink(const Ref<IDataConnSink>& Sink) override;
    HRESULT UnadviseSink(const Ref<IDataConnSink>& Sink) override;
    QString Get_Title() override;
    void Set_Title(const QString& Value) override;
    TDataConnFailure Get_LastFailure() override;
    // Only after more than IdleMs without a call, on a working link that is not locked: one
    // look at the link (design 9), which nobody asked for: it runs on a thread of its own, shows
    // no wait and no box, and while it is unanswered no second one starts. A session opened
    // again is taken and a lost link takes the failure path on the user-interface thread;
    // another failure is dropped.
    void KeepAlive(uint32_t IdleMs) override;

    HRESULT UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* pTaskCB) override;
    HRESULT DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* pTaskCB) override;
    // As the server answered the link's last login.
    int64_t MaxUploadBytes() override;

    QString SessionUserName() override { return FParams.UserName; }
    TGUID SessionUserIID() override;
    HRESULT ChangePassword(const QString& OldPassWord, const QString& NewPassWord) override;
    bool LogInAgain(const QString& PassWord, IProgressTaskCallback* pTaskCB) override;
    bool Refused() override { return DbxLink.Refused; }
    QString RefusedText() override;

    // How long a link may be idle before its next call looks at it first.
    static constexpr uint32_t IdleLookMs = 1000;

    void SetReconnectInterval(int Ms);
    const TDbxLink& Link() const { return DbxLink; }

protected:
    virtual bool DoConnect(IProgressTaskCallback* pTaskCB);
    // Starts an operation: clears the last failure and, for one on the link's session
    // (OnSession), looks at a link idle for more than IdleLookMs; false, with why the link does
    // not work kept as the last failure (RefusedText, the failure that broke it, or
    // "网络连接错误"), when it does not.
    bool StartOperation(bool OnSession = true);
    // Starts an operation with a client on the working link whose failures go to CmdOnError;
    // raises RefusedText on a refused link, "网络连接错误" on another that is not working.
    TDbxSqlClientAPI Client();
    // Hears every failure of a call and keeps it as the last failure: a lost link goes to
    // DoOnConError, others pass.
    void CmdOnError(const std::exception_ptr& E);
    void DoOnConError(const std::exception_ptr& E);
    void DoBackGroundConnect();

    TDbxLink DbxLink;
    TLastFailure LastFailure;
    const TParams FParams;

private:
    void TellSinks(int Event, const Exception* E);
    // Puts a new connection and session in place (user-interface thread) and tells the sinks 0.
    void TakeNewLink(TDbxConnectionPtr Connection, const QString& SessionIIDStr);
    // The reconnect was refused the user (user-interface thread).
    void UserRefused();
    void CloseSession();
    // The look at an idle working link (design 9).
    void LookAtIdleLink();
    TParams Params() const;

    QList<Ref<IDataConnSink>> FDataConnSinkList;
    QString FTitle;
    QString FPassword; // the digest the reconnects use: FParams.Password until it changes
    // The keep-alive's thread: one attempt, answered on the user-interface thread; its call
    // ends when the connection goes.
    TBackgroundReconnect FKeepAlive;
    TBackgroundReconnect FReconnect; // last: its threads end before the rest goes
};

} // namespace kv
