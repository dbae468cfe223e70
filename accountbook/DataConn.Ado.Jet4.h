// The local data connection: runs the program's Jet SQL on a local account-book file (the
// SQLite layer translates it), batches in one transaction, and hands out the Jet dialect.
// Its link, sinks and reconnect are TAdoConn's; it never raises from an operation that answers
// a result code, except a batch on a closed link and EAbort for a read started inside the
// message pump of another long operation.
#pragma once

#include "accountbook/DataConn.ado.h"
#include "accountbook/velm.adoSqlClient.h"

#include <QString>

#include <memory>

namespace kv {

class TSqliteDb;

// The operations that answer a result code refuse with E_FAIL while the link is not working;
// ExecuteColArrySql and ExecuteOneValueSql raise "账套连接错误" then. The batches do not look
// at the link: they run on the database as it is and raise "账套连接错误" only when it is
// closed. A failure of the SQL is E_FAIL (or raised) and leaves the link working; a lost link
// is also marked failed (TAdoConn).
// In the assertions build every statement of an operation is checked against the rules of a
// hosted book's session (Sql.SessionRules), changing nothing of what it does: one that a
// hosted book would refuse fails the running test.
class TJet4Conn : public TAdoConn {
public:
    using TAdoConn::TAdoConn;

    // Always false: a local command never holds the link.
    bool Get_Locked() override;
    HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                            const TArrayToElementFunc& StepP, const QString& ReadSql) override;
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql) override;
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override;
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) override;
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override;
    // S_FALSE when the text holds no statement (nothing is started), S_OK when every
    // statement ran and was committed, E_FAIL when one failed: nothing of the batch is stored.
    HRESULT ExecuteBatchSql(const QString& SqlStr) override;
    // One statement in a transaction of its own, whose writes of the table of users are checked
    // as a batch's are; RecordsAffected receives the rows it inserted, changed or deleted.
    HRESULT ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) override;
    // ExecuteBatchSql showing "执行中.." on the callback.
    HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback* pTaskCB) override;
    Ref<ISqlMaker> Get_SqlMaker() override;

private:
    // A client on Db whose failures go to ConOnExecuteComplete.
    TAdoSqlClient SqlClient(const std::shared_ptr<TSqliteDb>& Db);
    // Starts an operation: clears the last failure; the database in use when the link works,
    // else null with why the link does not work kept as the last failure.
    std::shared_ptr<TSqliteDb> StartOn();
    // The same; raises "账套连接错误" when the link does not work.
    std::shared_ptr<TSqliteDb> WorkingDb();
    HRESULT RunBatch(const QString& SqlStr, IProgressTaskCallback* pTaskCB);

    Ref<ISqlMaker> FSqlMaker;
};

// Makes the local data connection of an opened book.
struct TAdoJetDataConnBuilder {
    QString SessionIIDStr; // empty for local files
    std::shared_ptr<TSqliteDb> AdoConnection;
    QString UNCStr;

    Ref<ISqlDataConn> Build() const;
};

} // namespace kv
