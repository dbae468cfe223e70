// The SQL operations of the local connection on its SQLite book.
#include "accountbook/velm.adoSqlClient.h"

#include "accountbook/SqliteDb.h"
#include "core/velm.ProgressWorker.h"

#include <optional>

namespace kv {

// An empty hook or a null error is passed over, so callers need no test of their own.
void TAdoSqlClient::Report(const std::exception_ptr& error) const {
    if (OnFailure && error) OnFailure(error);
}

// The bare throw passes on the original exception with its type, so callers can still catch
// specific classes after the hook was told.
template <class F> auto TAdoSqlClient::Reported(F&& body) -> decltype(body()) {
    Q_ASSERT(Connection);
    try {
        return body();
    } catch (...) {
        Report(std::current_exception());
        throw;
    }
}

void TAdoSqlClient::ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected, ITransactionCheck* Check) {
    // Assigned only on success: when the statement raises, the caller's variable keeps its old
    // value.
    RecordsAffected = Reported([&] { return int(Connection->ExecuteEffect(SqlStr, Check)); });
}

TSqliteCursor TAdoSqlClient::OpenRecordset(const QString& SqlStr) {
    return Reported([&] { return Connection->Query(SqlStr); });
}

bool TAdoSqlClient::ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) {
    return Reported([&] { return Connection->FirstRow(SqlStr, Values); });
}

// ExecuteColArrySql has already told the hook when the catch is reached, so reporting here would
// tell it twice. V is set to Null first to cover S_FALSE and E_FAIL.
HRESULT TAdoSqlClient::ExecuteValueSql(const QString& SqlStr, Variant& V) {
    V = Variant::Null();
    QList<Variant> row;
    try {
        // A row whose first value is Null is a row: 0 with Null, told apart from no row.
        if (!ExecuteColArrySql(SqlStr, row)) return S_FALSE;
    } catch (...) {
        return E_FAIL;
    }
    if (!row.isEmpty()) V = row.front();
    return S_OK;
}

void TAdoSqlClient::ExecuteOneValueSql(const QString& SqlStr, Variant& V) {
    V = Reported([&] { return Connection->OneValue(SqlStr); });
}

// Calls Connection directly instead of OpenRecordset, so that a failure is reported once, after
// the loop, from what the worker recorded.
HRESULT TAdoSqlClient::ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql,
                                          IProgressTaskCallback* pTaskCB, const TSqlRowFunc& StepP,
                                          const QString& ReadSql) {
    Q_ASSERT(Connection && StepP);
    TProgressWorker worker;
    worker.TaskName = TaskName;
    worker.RuningTxt = QStringLiteral("读取");
    worker.pTaskCB = pTaskCB;
    // Empty until the first lambda runs the query; the second lambda dereferences it and relies on
    // that order.
    std::optional<TSqliteCursor> cursor;
    const HRESULT result = worker.WhileLoop(
        [&](int& count) {
            // Stays -1 without a callback, with a short CntSql or when the answer is not numeric.
            count = -1;
            // The count only sizes the progress display.
            if (pTaskCB && CntSql.size() > 6) {
                const Variant expected = Connection->OneValue(CntSql);
                if (expected.IsNumeric()) count = expected.ToInt();
            }
            cursor.emplace(Connection->Query(ReadSql));
            return true;
        },
        [&](int n) {
            if (!cursor->Next()) return false;
            // StepP receives the cursor standing on the current row; advancing it there would make
            // the loop skip rows.
            StepP(*cursor, n);
            return true;
        });
    if (worker.FErrored) Report(worker.FFatalException);
    return result;
}

} // namespace kv
