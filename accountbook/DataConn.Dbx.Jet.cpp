// The hosted data connection's SQL operations.
#include "accountbook/DataConn.Dbx.Jet.h"

#include "accountbook/AdoConn.Access.h"
#include "accountbook/Velm.DbxSqlClient.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

namespace kv {

TDateTime TJetDbxConn::Get_SrvTime() {
    // This goes through the raising form, so a link that does not work raises here and no null
    // time is returned.
    Variant v;
    ExecuteOneValueSql(QStringLiteral("select now()"), v);
    return v.ToDateTime();
}

bool TJetDbxConn::Get_Locked() {
    return DbxLink.Locked();
}

HRESULT TJetDbxConn::ExecuteQuerySql(const QString& TaskName, const QString& CntSql,
                                     IProgressTaskCallback* pTaskCB, const TArrayToElementFunc& StepP,
                                     const QString& ReadSql) {
    // The value callback is wrapped as a row callback, so both query forms share one path and one
    // failure handling.
    return ExecuteRowQuerySql(TaskName, CntSql, pTaskCB, ValuesOfRows(StepP), ReadSql);
}

HRESULT TJetDbxConn::ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql,
                                        IProgressTaskCallback* pTaskCB, const TSqlRowFunc& StepP,
                                        const QString& ReadSql) {
    // Checked here because Client() raises on a link that does not work, while this method answers
    // with a result code.
    if (!StartOperation()) return E_FAIL;
    return Client().ExecuteRowQuerySql(TaskName, CntSql, pTaskCB, StepP, ReadSql);
}

bool TJetDbxConn::ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) {
    // Emptied before anything can fail, so a caller that catches the raise finds no values of an
    // earlier query.
    Values.clear();
    if (!StartOperation()) {
        // A refused user is told the way back; a lost link ends the command silently.
        if (DbxLink.Refused) throw Exception(RefusedText());
        Abort();
    }
    TDbxSqlClientAPI client = Client();
    try {
        return TDbxSqlSVRProxy(client.Connection).ExecuteColArrySql(client.FSessionIIDStr, SqlStr, Values);
    } catch (const EDbxLinkError&) {
        // The failure must be recorded before Abort replaces the exception: this call keeps the
        // cause and starts the reconnect.
        client.OnFailure(std::current_exception());
        Abort();
    } catch (...) {
        // Only an EDbxLinkError fails the link, so a failed statement is kept as the last failure
        // and raised on with the link still working.
        client.OnFailure(std::current_exception());
        throw;
    }
}

HRESULT TJetDbxConn::ExecuteValueSql(const QString& SqlStr, Variant& V) {
    V = Variant::Null();
    if (!StartOperation()) return E_FAIL;
    TDbxSqlClientAPI client = Client();
    try {
        QString cause;
        // Answered takes the cause by const reference, so it reads the text the call has filled
        // in, whichever argument is evaluated first. Taken by value, it could be copied while
        // still empty.
        return Answered(TDbxSqlSVRProxy(client.Connection).ExecuteValueSql(client.FSessionIIDStr, SqlStr, V, &cause),
                        cause);
    } catch (...) {
        client.OnFailure(std::current_exception());
        V = Variant::Null();
        return E_FAIL;
    }
}

void TJetDbxConn::ExecuteOneValueSql(const QString& SqlStr, Variant& V) {
    // Client() does the link check and raises by itself; V then keeps its old value, as it is set
    // to null only when the call itself fails.
    TDbxSqlClientAPI client = Client();
    try {
        V = TDbxSqlSVRProxy(client.Connection).ExecuteOneValueSql(client.FSessionIIDStr, SqlStr);
    } catch (...) {
        client.OnFailure(std::current_exception());
        V = Variant::Null();
        throw;
    }
}

HRESULT TJetDbxConn::ExecuteBatchSql(const QString& SqlStr) {
    if (!StartOperation()) return E_FAIL;
    try {
        QString cause;
        return Answered(Client().ExecuteBatchSql(SqlStr, &cause), cause);
    } catch (...) {
        return WriteFailed(std::current_exception());
    }
}

HRESULT TJetDbxConn::ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback*) {
    // Runs on the calling thread and returns only when the batch has ended.
    return ExecuteBatchSql(SqlStr);
}

HRESULT TJetDbxConn::ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) {
    if (!StartOperation()) return E_FAIL;
    try {
        QString cause;
        return Answered(Client().ExecuteEffectSql(SqlStr, RecordsAffected, &cause), cause);
    } catch (...) {
        return WriteFailed(std::current_exception());
    }
}

HRESULT TJetDbxConn::Answered(HRESULT Result, const QString& Cause) {
    // Only negative results are failures: S_FALSE (1) passes through and leaves the last failure
    // cleared.
    if (Result < 0) LastFailure.Set(FailedResultOf(Cause));
    return Result;
}

HRESULT TJetDbxConn::WriteFailed(const std::exception_ptr& E) {
    if (WriteLeftUnanswered(E)) {
        // The mark is added to the failure already kept, so the failure must have been recorded
        // before this runs.
        TDataConnFailure failure = LastFailure.Get();
        failure.Unanswered = true;
        LastFailure.Set(failure);
    }
    return E_FAIL;
}

Ref<ISqlMaker> TJetDbxConn::Get_SqlMaker() {
    // Made at the first request and shared by later ones.
    if (!FSqlMaker) FSqlMaker = MakeRef<TJetSqlMaker>();
    return FSqlMaker;
}

HRESULT TJetDbxConn::DownloadDb(const QString& LocalFileName, IProgressTaskCallback* pTaskCB) {
    if (!StartOperation()) return E_FAIL;
    return Client().DownloadDb(LocalFileName, pTaskCB);
}

Ref<ISqlDataConn> TJetDbxConnBuilder::Build() const {
    // The data connection reaches its server as the shared connection does.
    const TUncTls tls = DbxConnection ? DbxConnection->Tls : TUncTls{};
    // Positional: the order must match TParams' fields. Seven of them are strings, so two swapped
    // ones would still compile.
    const TDbxConn::TParams params{UncStr, AppName, IP, Port, DbName, UserName, Md5Pass, tls};
    // Without a connection the link starts cleared, and operations fail until Connect opens a
    // session.
    return MakeRef<TJetDbxConn>(params, DbxConnection, SessionIIDStr, bool(DbxConnection));
}

} // namespace kv
