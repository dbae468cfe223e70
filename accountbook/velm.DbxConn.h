// Connections to an account-book server: the connection object (a gRPC channel, plain or TLS,
// with its transport account and, once chosen, its book), the builders that make one and go
// on to a book and a user session, how a hosted address is reached (the TLS setting stored for
// it), and what every call on a connection shares (its metadata, its deadline, the watch that
// ends a stream after too long a silence). Nothing here runs SQL; nothing is sent on a TLS
// channel before the server's certificate was verified.
#pragma once

#include "core/Exception.h"
#include "core/Velm.Prog.option.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace grpc {
class Channel;
class ClientContext;
} // namespace grpc

namespace kv {

class IProgressTaskCallback;

// The port of an address that names none.
inline constexpr int DbxDefaultPort = 7650;

// A call that did not reach its end on the server: the transport failed, the server was
// refused or gone, or the session is unknown to it (SessionLost). The link is lost; an SQL
// error is ESqlError instead and leaves the link as it is. StatusCode is the call's gRPC
// status (0 when the call did not get one).
class EDbxLinkError : public Exception {
public:
    EDbxLinkError(const QString& message, bool sessionLost, int statusCode = 0)
        : Exception(message), FSessionLost(sessionLost), FStatusCode(statusCode) {}
    bool SessionLost() const noexcept { return FSessionLost; }
    int StatusCode() const noexcept { return FStatusCode; }

private:
    bool FSessionLost;
    int FStatusCode;
};

// What a server adds to its answer of a login.
struct TDbxLoginNotice {
    // The password matched only its digest of the old form: the user should set a new one.
    bool OldForm = false;
    // Refused unchecked after too many failed logins: the next login is checked after this
    // many milliseconds.
    int RetryAfterMs = 0;
    // Refused for a reason of the book, in the server's Chinese words (a name that two enabled
    // users share); empty for a wrong password or an unknown name.
    QString Cause;

    // Raises Exception with the reason the server named for refusing the login (the wait's
    // DbxLoginWaitText, or Cause); returns when it named none.
    void RaiseRefusal() const;
};

// The user's text of a login refused for RetryAfterMs: the whole seconds to wait, at least 1.
QString DbxLoginWaitText(int RetryAfterMs);

// Time limits of the hosted wire; tests shorten them.
struct TDbxTimeouts {
    static std::atomic<int> ConnectMs; // 45000: to reach the server
    static std::atomic<int> SilenceMs; // 180000: a call without an answer for this long ends
    static std::atomic<int> WaitShownMs; // 1000: a call of the window's thread shows its wait after this
};

// How the hosted address UNC is reached: the setting stored for it in the program's option
// store, or the trial's while a TDbxTlsTrial for it lives. Plain without a program.
TUncTls HostedTlsOf(const QString& UNC);
// Stores how UNC is reached in the program's option store; nothing without a program.
void SetHostedTls(const QString& UNC, const TUncTls& Tls);

// While it lives, HostedTlsOf answers Tls for UNC whatever is stored: a test of settings not
// yet applied. User-interface thread; one at a time.
class TDbxTlsTrial {
public:
    TDbxTlsTrial(const QString& UNC, const TUncTls& Tls);
    ~TDbxTlsTrial();
    TDbxTlsTrial(const TDbxTlsTrial&) = delete;
    TDbxTlsTrial& operator=(const TDbxTlsTrial&) = delete;
};

// One connection to a server. Shared by std::shared_ptr: the information element and the data
// connections that start on it hold it together; the last holder closes it. AppName and DbName
// are set by a successful InitDb, before the connection is shared.
class TDbxConnection {
public:
    // Over TLS when Tls.Enabled; raises Exception when its certificate file cannot be read or
    // holds no PEM certificate.
    TDbxConnection(const QString& Host, int Port, const QString& UserID, const QString& Password,
                   const TUncTls& Tls = {});
    ~TDbxConnection();
    TDbxConnection(const TDbxConnection&) = delete;
    TDbxConnection& operator=(const TDbxConnection&) = delete;

    const QString Host;
    const int Port;
    const QString UserID;   // the transport account
    const QString Password;
    const TUncTls Tls;
    QString AppName;
    QString DbName;
    // The largest attachment the server takes, as its last login answered; 0: none named.
    std::atomic<int64_t> MaxUploadBytes{0};

    std::shared_ptr<grpc::Channel> Channel() const;
    // The server as the user knows it: "host,port".
    QString Address() const;
    // Waits until the server is reached (over TLS: its certificate verified): false after
    // TimeoutMs, or as soon as Stop answers true, or at once when the server cannot be spoken
    // to as asked (a certificate that does not verify, TLS against a plain server, a plain
    // link the server keeps closing); then Refusal, when given, tells why in the user's words.
    bool WaitConnected(int TimeoutMs, const std::function<bool()>& Stop, QString* Refusal = nullptr) const;
    // Fills a call's metadata (transport account, book) and, for a call of one answer, its
    // deadline of TDbxTimeouts::SilenceMs.
    void PrepareCall(grpc::ClientContext& Context, bool Stream) const;

private:
    std::shared_ptr<grpc::Channel> FChannel;
};

using TDbxConnectionPtr = std::shared_ptr<TDbxConnection>;

// Ends a stream call (TryCancel) once no message has come for TDbxTimeouts::SilenceMs; every
// message that comes calls Touch. Lives for the call.
class TDbxCallWatch {
public:
    explicit TDbxCallWatch(grpc::ClientContext& Context);
    ~TDbxCallWatch();
    TDbxCallWatch(const TDbxCallWatch&) = delete;
    TDbxCallWatch& operator=(const TDbxCallWatch&) = delete;
    void Touch();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// A stop question for the waits of the builders; empty: never stop.
using TDbxStop = std::function<bool()>;

// A bare connection to a server with a transport account of its own (a file server's site).
// Refusal, where a step takes it, gets the reason a connection could not be had when the
// server was reached but could not be spoken to (WaitConnected) or the certificate file failed.
struct TDbxConnBuilder {
    QString ip;
    QString port; // empty: DbxDefaultPort
    QString UserID;
    QString Password;
    TUncTls Tls = {};

    // The connection once the server is reached; null when the port is no number or the
    // server cannot be reached within TDbxTimeouts::ConnectMs.
    TDbxConnectionPtr Connect(const TDbxStop& Stop = {}, QString* Refusal = nullptr) const;
    // Connect on a worker thread of the progress worker (running text "连接中...").
    TDbxConnectionPtr Build_DbxConnection(const QString& TaskName, IProgressTaskCallback* pTaskCB) const;
};

// An account-book server reached with the program's transport account. Each step makes a new
// connection and gives null when it or a step before fails; nothing raises but the user's stop
// of a wait on the user-interface thread (EAbort, silent).
struct TCLDConnBuilder {
    QString AppName;
    QString ip;
    QString port; // empty: DbxDefaultPort
    TUncTls Tls = {};

    TDbxConnectionPtr ConnectServer(const TDbxStop& Stop = {}, QString* Refusal = nullptr) const;
    // Then InitDb: the server serves that book for the application.
    TDbxConnectionPtr ConnectInitDb(const QString& DbName, const TDbxStop& Stop = {},
                                    QString* Refusal = nullptr) const;
    // Then the book's type must be a GUID other than the empty one.
    TDbxConnectionPtr ConnectAccountBook(const QString& DbName, const TDbxStop& Stop = {},
                                         QString* Refusal = nullptr) const;
    // Then a session for the user and the password digest (and its old form, when it has
    // one); SessionID is its id. Refused, when given, tells whether the server was reached
    // and refused the user (a login it told to wait is no refusal); Refusal, when given,
    // takes the reason a link was not made; Notice, when given, what the server added.
    TDbxConnectionPtr ConnectSession(const QString& DbName, const QString& UserName, QString& SessionID,
                                     const QString& PassWord, const TDbxStop& Stop = {}, bool* Refused = nullptr,
                                     const QString& OldFormPassWord = QString(), QString* Refusal = nullptr,
                                     TDbxLoginNotice* Notice = nullptr) const;
};

} // namespace kv
