// The typed query records. Values convert as every row value of the program does (TVarOp),
// except that a value that does not convert reads as 0, not as the default.
#include "accountbook/velm.SqlCmder.h"

#include "accountbook/DataConn.Cause.h"

#include "core/uCommFunc.h"

namespace kv {

HRESULT TSqlReader::Execute() {
    Q_ASSERT(DataConn);
    return DataConn->ExecuteQuerySql(TaskName, CntSql, pTaskCB.get(), StepP, ReadSql);
}

bool TSqlVar::ConnectOK() {
    Q_ASSERT(DataConn);
    return DataConn->ConnectOK();
}

bool TSqlVar::IsValidSql() const {
    return SqlStr.size() > 6;
}

HRESULT TSqlVar::Query_OneRow(const TRowFunc& RowFunc) {
    Q_ASSERT(DataConn);
    QList<Variant> values;
    if (!DataConn->ExecuteColArrySql(SqlStr, values)) return S_FALSE;
    return RowFunc(values) ? S_OK : S_FALSE;
}

bool TSqlVar::QueryValue() {
    FValue = Variant::Null();
    if (!IsValidSql()) return false;
    Q_ASSERT(DataConn);
    DataConn->ExecuteOneValueSql(SqlStr, FValue);
    return true;
}

int TSqlVar::Query_IntValue(int Default) {
    if (!QueryValue()) return Default;
    int result;
    TVarOp{FValue}.AsInteger(result, Default);
    return result;
}

Currency TSqlVar::Query_MoneyValue(Currency Default) {
    if (!QueryValue()) return Default;
    Currency result;
    return TVarOp{FValue}.AsCurrency(result, Default) ? result : Currency();
}

TDateTime TSqlVar::Query_DateTimeValue(TDateTime Default) {
    if (!QueryValue()) return Default;
    TDateTime result;
    return TVarOp{FValue}.AsDateTime(result, Default) ? result : TDateTime();
}

TGUID TSqlVar::Query_GUIDValue() {
    TGUID result;
    if (!QueryValue() || !TVarOp{FValue}.AsGUID(result)) return GUID_NULL;
    return result;
}

QList<Currency> TSqlVar::Query_ArryMoneyValue() {
    QList<Currency> result;
    TSqlReader reader;
    reader.ReadSql = SqlStr;
    reader.DataConn = DataConn;
    reader.StepP = [&result](const QList<Variant>& values, int) {
        Currency amount;
        TVarOp{values.value(0, Variant::Null())}.AsCurrency(amount, Currency());
        result << amount;
    };
    // A read that failed is no column without rows: the figure made from it would be wrong.
    const HRESULT read = reader.Execute();
    if (read == S_FALSE) Abort();
    if (read != S_OK) throw Exception(WithFailureCause(QStringLiteral("读取帐套数据失败"), DataConn.get()));
    return result;
}

HRESULT TSqlVar::StrsFill(QStringList& Strs) {
    Strs.clear();
    TSqlReader reader;
    reader.ReadSql = SqlStr;
    reader.DataConn = DataConn;
    reader.StepP = [&Strs](const QList<Variant>& values, int) {
        Strs << values.value(0, Variant::Null()).ToString();
    };
    return reader.Execute();
}

} // namespace kv
