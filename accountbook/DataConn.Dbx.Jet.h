// The data connection of a hosted account book: runs the program's Jet SQL on the server
// within the user's session (the server translates and runs it), hands out the Jet dialect,
// and downloads the whole book (IFileBackConn). Its link, sinks, reconnect and attachments
// are TDbxConn's.
#pragma once

#include "accountbook/DataConn.Dbx.h"

namespace kv {

// The operations answering a result code refuse with E_FAIL while the link is not working;
// ExecuteOneValueSql then raises "网络连接错误" and ExecuteColArrySql a silent abort, both
// RefusedText instead while the server refuses the user. A lost
// link during a call takes the failure path (E_FAIL, or the same raises); a failed statement
// answers E_FAIL, or raises ESqlError from the raising operations, and keeps the link. A write
// (ExecuteBatchSql, ExecuteEffectSql) that went out and got no answer keeps its failure marked
// Unanswered: whether the server stored it is not known.
class TJetDbxConn : public TDbxConn, public virtual IFileBackConn {
public:
    using TDbxConn::TDbxConn;

    // The server's clock ("select now()"); raises as ExecuteOneValueSql.
    TDateTime Get_SrvTime() override;
    bool Get_Locked() override;
    HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                            const TArrayToElementFunc& StepP, const QString& ReadSql) override;
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql) override;
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override;
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) override;
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override;
    HRESULT ExecuteBatchSql(const QString& SqlStr) override;
    HRESULT ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) override;
    // ExecuteBatchSql; the callback is not used.
    HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback* pTaskCB) override;
    Ref<ISqlMaker> Get_SqlMaker() override;

    HRESULT DownloadDb(const QString& LocalFileName, IProgressTaskCallback* pTaskCB) override;

private:
    // The server's answer to a write or a value read: a failed result keeps the cause the
    // server named beside it (a server that names none: that the statement failed).
    HRESULT Answered(HRESULT Result, const QString& Cause);
    // A write that raised E: its failure is kept (CmdOnError); one that went out and got no
    // answer (WriteLeftUnanswered) is marked Unanswered. E_FAIL.
    HRESULT WriteFailed(const std::exception_ptr& E);

    Ref<ISqlMaker> FSqlMaker;
};

// Makes the data connection of a hosted book opened for a user.
struct TJetDbxConnBuilder {
    QString SessionIIDStr;
    TDbxConnectionPtr DbxConnection; // shared with the information element when given
    QString IP;
    QString Port;
    QString AppName;
    QString DbName;
    QString UncStr;
    QString UserName;
    QString Md5Pass;

    Ref<ISqlDataConn> Build() const;
};

} // namespace kv
