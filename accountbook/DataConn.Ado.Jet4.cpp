// The local data connection's SQL operations.
#include "accountbook/DataConn.Ado.Jet4.h"

#include "accountbook/AdoConn.Access.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/Kv.UserTableCheck.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/SqliteDb.h"
#include "core/Exception.h"

namespace kv {

bool TJet4Conn::Get_Locked() {
    return false;
}

// The client and its failure callback hold only raw pointers. The caller must keep its shared_ptr,
// and this connection, alive until the client's call has returned.
TAdoSqlClient TJet4Conn::SqlClient(const std::shared_ptr<TSqliteDb>& Db) {
    TAdoSqlClient client;
    client.Connection = Db.get();
    // The callback reports the database the statement ran on, which need not be the link's current
    // one if a reconnect came in between.
    client.OnFailure = [this, db = Db.get()](const std::exception_ptr& error) {
        ConOnExecuteComplete(error, db);
    };
    return client;
}

std::shared_ptr<TSqliteDb> TJet4Conn::StartOn() {
    // Cleared before the link is tested, so that a failure found afterwards belongs to this
    // operation and not to an earlier one.
    LastFailure.Clear();
    if (!AdoLink.ConnectOK()) {
        KeepLinkFailure();
        return nullptr;
    }
    AdoLink.Touch();
    return AdoLink.Connection;
}

std::shared_ptr<TSqliteDb> TJet4Conn::WorkingDb() {
    std::shared_ptr<TSqliteDb> db = StartOn();
    // StartOn has already kept the link's failure, so the cause can still be read from the
    // connection after this raise.
    if (!db) throw Exception(LinkErrorText());
    return db;
}

HRESULT TJet4Conn::ExecuteQuerySql(const QString& TaskName, const QString& CntSql,
                                   IProgressTaskCallback* pTaskCB, const TArrayToElementFunc& StepP,
                                   const QString& ReadSql) {
    // ValuesOfRows wraps the callback, so both kinds of query share one path and the same link
    // check.
    return ExecuteRowQuerySql(TaskName, CntSql, pTaskCB, ValuesOfRows(StepP), ReadSql);
}

HRESULT TJet4Conn::ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql,
                                      IProgressTaskCallback* pTaskCB, const TSqlRowFunc& StepP,
                                      const QString& ReadSql) {
    // The read keeps its database, also when a reconnect replaces it in the meantime.
    const std::shared_ptr<TSqliteDb> db = StartOn();
    if (!db) return E_FAIL;
    // A scope object: it must be made before the client runs and live until the call returns,
    // since it covers the statements run in between.
    const TObservedCall observed(db.get());
    return SqlClient(db).ExecuteRowQuerySql(TaskName, CntSql, pTaskCB, StepP, ReadSql);
}

bool TJet4Conn::ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) {
    const std::shared_ptr<TSqliteDb> db = WorkingDb();
    const TObservedCall observed(db.get());
    return SqlClient(db).ExecuteColArrySql(SqlStr, Values);
}

HRESULT TJet4Conn::ExecuteValueSql(const QString& SqlStr, Variant& V) {
    const std::shared_ptr<TSqliteDb> db = StartOn();
    if (!db) {
        // Set so that the caller does not go on with a value left in V from an earlier read.
        V = Variant::Null();
        return E_FAIL;
    }
    const TObservedCall observed(db.get());
    return SqlClient(db).ExecuteValueSql(SqlStr, V);
}

void TJet4Conn::ExecuteOneValueSql(const QString& SqlStr, Variant& V) {
    const std::shared_ptr<TSqliteDb> db = WorkingDb();
    const TObservedCall observed(db.get());
    SqlClient(db).ExecuteOneValueSql(SqlStr, V);
}

HRESULT TJet4Conn::ExecuteBatchSql(const QString& SqlStr) {
    return RunBatch(SqlStr, nullptr);
}

HRESULT TJet4Conn::ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback* pTaskCB) {
    return RunBatch(SqlStr, pTaskCB);
}

HRESULT TJet4Conn::RunBatch(const QString& SqlStr, IProgressTaskCallback* pTaskCB) {
    LastFailure.Clear();
    // Split before the connection is looked at: a text without statements answers S_FALSE even
    // when the link is closed.
    const QStringList statements = TJetTranslator::SplitBatch(SqlStr);
    if (statements.isEmpty()) return S_FALSE;
    const std::shared_ptr<TSqliteDb> db = AdoLink.Connection;
    // The transaction cannot begin on a closed link.
    if (!db || !db->IsOpen()) {
        KeepLinkFailure();
        // Raised, not answered as E_FAIL, which here means that a statement ran and failed.
        // Callers of a batch must be ready for both.
        throw Exception(LinkErrorText());
    }
    AdoLink.Touch();
    const TObservedCall observed(db.get());
    if (pTaskCB) pTaskCB->ShowText(QStringLiteral("执行中.."));
    try {
        // The table of users changes only as the program's account operations change it; a
        // local batch knows no writer.
        TUserTableCheck users;
        // One check object goes with the whole list, so it sees the batch's statements together
        // rather than one at a time.
        db->ExecuteStatements(statements, &users);
    } catch (...) {
        // The layer rolled the transaction back.
        ConOnExecuteComplete(std::current_exception(), db.get());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT TJet4Conn::ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) {
    const std::shared_ptr<TSqliteDb> db = StartOn();
    if (!db) return E_FAIL;
    const TObservedCall observed(db.get());
    try {
        // A statement writes the table of users under the same check as a batch.
        TUserTableCheck users;
        // Unlike a batch, this goes through StartOn and so refuses with E_FAIL when the link is
        // not working, without raising.
        SqlClient(db).ExecuteEffectSql(SqlStr, RecordsAffected, &users);
    } catch (...) {
        // The client's OnFailure callback is what reports the error, so only the result code is
        // left to give.
        return E_FAIL;
    }
    return S_OK;
}

Ref<ISqlMaker> TJet4Conn::Get_SqlMaker() {
    // Made at first use and then kept: later calls hand out the same maker.
    if (!FSqlMaker) FSqlMaker = MakeRef<TJetSqlMaker>();
    return FSqlMaker;
}

Ref<ISqlDataConn> TAdoJetDataConnBuilder::Build() const {
    return MakeRef<TJet4Conn>(UNCStr, AdoConnection, SessionIIDStr);
}

} // namespace kv
