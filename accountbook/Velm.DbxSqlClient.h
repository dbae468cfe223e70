// Runs one server call within a user session on a server connection: SQL, the session's
// keep-alive, the book's identity queries, and the transfers (book download, attachments) with
// their progress. A record on a borrowed connection; every failure also goes to its failure
// hook, so the data connection hears of each one.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/velm.DbxConn.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

class QIODevice;

namespace kv {

class IProgressTaskCallback;

struct TDbxSqlClientAPI {
    using TFailureHook = std::function<void(const std::exception_ptr& Error)>;

    TDbxConnectionPtr Connection;
    QString FSessionIIDStr;
    TFailureHook OnFailure; // may be empty

    // These raise as the proxy does; Cause (may be null) takes the server's cause of a failed
    // result.
    int ExecuteBatchSql(const QString& SqlStr, QString* Cause = nullptr);
    int ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected, QString* Cause = nullptr);
    int Noop();
    // The session's user; 0, 1 or E_FAIL as the proxy's ChangePassword.
    TGUID Query_SessionUserIID();
    int ChangePassword(const QString& OldPassWord, const QString& OldFormOldPassWord, const QString& NewPassWord,
                       QString* Cause = nullptr);
    // Ends the session on the server; a failure goes unreported (the session ends anyway).
    void CloseSession();

    // Reads every row of ReadSql and hands each to StepP, as a loop of the progress worker with
    // task TaskName and running text "读取"; CntSql, when longer than 6 characters, gives the
    // expected row count to the progress display, and is not asked without one. S_OK all rows,
    // S_FALSE stopped, E_FAIL when a call or StepP raised.
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql);

    // The book's type: GUID_NULL when the book names none; a failed call raises, for a type not
    // read is no book of another program.
    TGUID Query_AcountBookTypeIID();
    // A failed call is false, an empty text or GUID_NULL; only the user's stop of its wait
    // raises (EDbxCallStopped, silent: he was told at the stop), as a stopped call has no answer.
    bool InitDb(const QString& AppName, const QString& DbName);
    bool TryOpenSqlProxy(const QString& UserName, const QString& PassWord, QString& SessionIIDStr,
                         const QString& OldFormPassWord = QString(), TDbxLoginNotice* Notice = nullptr);
    TGUID Query_AcountBookIID();
    bool IsAccountBook();
    QString Query_AcountBook_Name();
    QString Query_AcountBook_Versioin();
    QString Query_AcountBook_Infomatioin();
    // Replaces List with the user names; S_OK, or E_FAIL (List empty) when the call fails.
    HRESULT Query_UserList(QStringList& List);

    // Transfers under the task "云端 -> 本地" ("本地 -> 云端" for the upload): S_OK, S_FALSE when
    // the user stopped (the transfer, or the wait of a silent server: velm.DbxWait), E_FAIL on
    // failure, or the server's code; a failed code's cause goes to the failure hook. A download
    // that does not complete leaves its target as it was; a stopped upload leaves nothing stored.
    HRESULT DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* pTaskCB);
    HRESULT DownloadDb(const QString& LocalFileName, IProgressTaskCallback* pTaskCB);
    HRESULT UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* pTaskCB);

private:
    void Report(const std::exception_ptr& Error) const;
    // Result, with the server's cause of a failed one reported.
    HRESULT Refused(int Result, const QString& Cause) const;
    // Body's answer; Default when it failed, but for the user's stop, which raises.
    template <class T, class F> T Quiet(T Default, F&& Body);
    // Body's result; a stopped wait is the user's stop (S_FALSE), another failure E_FAIL.
    template <class F> HRESULT Transfer(F&& Body);
};

} // namespace kv
