// The link of a local data connection to its SQLite account book: the link record, the
// connection sinks, opening the link again, and the background reconnect after a lost link.
// It owns its reconnect threads and never lets one outlive it; SQL is run by TJet4Conn.
#pragma once

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Reconnect.h"
#include "accountbook/DataConn.h"
#include "core/uBaseClass.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

namespace kv {

class TSqliteDb;

// The state of one link. User-interface thread only.
struct TAdoLink {
    std::shared_ptr<TSqliteDb> Connection; // shared with reads in progress
    QString SessionIIDStr;                 // empty for local files
    uint32_t StartTouchTick = 0;           // not used locally
    uint32_t LastTouchTick = 0;            // tick count of the last command
    bool Errored = false;                  // marked failed
    int ErrorCode = 0;                     // SQLite's code of the failure
    std::exception_ptr FatalException;     // the failure

    void ClearError();
    // Connection present, not marked failed and open.
    bool ConnectOK() const;
    // No connection, or marked failed; whether it is open plays no part.
    bool HasError() const;
    void Touch();
};

// Design:
//  The link is working (ConnectOK), failed (Errored, the failure kept, a reconnect retrying)
//  or closed (after Disconnect, without errors; Connect opens it again).
//  1. Only a lost link (EDatabaseIOError: I/O error, file deleted or replaced, not a database)
//     moves working -> failed, through DoOnConError; an SQL error leaves the link working.
//  2. failed -> working by the background reconnect or by Connect; failed or working ->
//     closed by Disconnect. Each ends the retries and wakes a sleeping reconnect at once.
//  3. The reconnect is a TBackgroundReconnect (one thread retrying at a time): each attempt
//     opens the book's file anew, and a database that opens is handed to the user-interface
//     thread, which puts it in place of the failed one and tells the sinks 0.
//  5. The reconnect goes first when the connection goes: its threads are joined.
//  6. Sinks hear 1 on the thread of the failing command and 0 on the user-interface thread;
//     the failure passed with 1 stays owned by the connection.
// Everything but the reconnect threads runs on the user-interface thread, where the
// connection is also released.
class TAdoConn : public TLifeObject, public virtual ISqlDataConn {
public:
    static constexpr int ReconnectIntervalMs = 5000;

    // Over a database that is already open; the address is UNC.
    TAdoConn(const QString& UNC, std::shared_ptr<TSqliteDb> Connection, const QString& SessionIIDStr);
    ~TAdoConn() override;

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
    // The computer's clock.
    TDateTime Get_SrvTime() override;
    void KeepAlive(uint32_t IdleMs) override;

    // The sleep between two reconnect attempts (ReconnectIntervalMs unless a test shortens it).
    void SetReconnectInterval(int Ms);

protected:
    // Connect: opens the book's file anew on a worker thread under the callback, and puts the
    // new database in place when it opens. A link that was failed tells the sinks 0.
    virtual bool DoConnect(IProgressTaskCallback* pTaskCB);
    // Hears every failure of a command on Db and keeps it as the last failure: a lost link of
    // the database in use goes to DoOnConError; other failures leave the link as it is.
    void ConOnExecuteComplete(const std::exception_ptr& Error, const TSqliteDb* Db);
    // Marks the link failed with E, starts the background reconnect and tells the sinks 1.
    void DoOnConError(const std::exception_ptr& E);
    // Starts a reconnect thread when the link has errors.
    void DoBackGroundConnect();
    // Keeps why the link does not work as the last failure: the failure that broke it, or
    // LinkErrorText for a closed link.
    void KeepLinkFailure();
    // "账套连接错误"
    static QString LinkErrorText();

    TAdoLink AdoLink;
    TLastFailure LastFailure;

private:
    void TellSinks(int Event, const Exception* E);
    // Clears the error state and ends the retries.
    void ClearLinkError();
    // On the user-interface thread: puts the database that a reconnect opened in place of the
    // failed one.
    void TakeOverReconnect(std::shared_ptr<TSqliteDb> Db);

    QList<Ref<IDataConnSink>> FDataConnSinkList;
    QString FUNC;
    QString FTitle;
    QString FFileName; // the book's file, opened anew by Connect and the reconnect
    TBackgroundReconnect FReconnect; // last: its threads end before the rest goes
};

} // namespace kv
