// Runs SQL on one open local account book: effect statements, record sets, first rows, single
// values and the row-by-row read as a long operation. A record on a borrowed database; every
// failure also goes to its failure hook, so the connection hears of each one.
#pragma once

#include "accountbook/DataConn.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace kv {

class IProgressTaskCallback;
class ITransactionCheck;
class TSqliteCursor;
class TSqliteDb;

struct TAdoSqlClient {
    // Told of every failure of an operation before it is raised or answered as E_FAIL.
    using TFailureHook = std::function<void(const std::exception_ptr& Error)>;

    TSqliteDb* Connection = nullptr;
    TFailureHook OnFailure; // may be empty

    // Runs one statement that returns no rows; answers its affected-row count. Raises. With
    // Check, the statement runs in a transaction that it checks (TSqliteDb::ExecuteEffect).
    void ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected, ITransactionCheck* Check = nullptr);
    // The rows of one query. Raises.
    TSqliteCursor OpenRecordset(const QString& SqlStr);
    // The values of the first row; false (Values empty) when there is none. Raises.
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values);
    // S_OK with the first value (Null when the row holds Null there), S_FALSE with Null when
    // there is no row, E_FAIL (V Null) on any failure.
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V);
    // The first value; Null when there is no row. Raises.
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V);
    // Reads every row of ReadSql and hands each to StepP in query order, as a loop of the
    // progress worker with task TaskName and running text "读取"; CntSql, when longer than 6
    // characters, gives the expected row count to the progress display, and is not asked without
    // one. S_OK all rows read, S_FALSE stopped by the user, E_FAIL when the SQL or StepP raised.
    // Raises EAbort inside another operation's pump.
    HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                               const TSqlRowFunc& StepP, const QString& ReadSql);

private:
    void Report(const std::exception_ptr& error) const;
    template <class F> auto Reported(F&& body) -> decltype(body());
};

} // namespace kv
