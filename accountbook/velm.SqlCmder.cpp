// The typed query records.
#include "accountbook/velm.SqlCmder.h"

#include "core/SysUtils.h"

namespace kv {

namespace {

// The conversion of a read value that is not Null; 0 when it does not convert.
template <class T, class F> T ConvertOrZero(const Variant& v, F convert) {
    try {
        return convert(v);
    } catch (const Exception&) {
        return T();
    }
}

} // namespace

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
    if (!QueryValue() || FValue.IsNull()) return Default;
    if (FValue.VarType() == TVarType::String) {
        int result;
        return TryStrToInt(FValue.ToString(), result) ? result : 0;
    }
    return ConvertOrZero<int>(FValue, [](const Variant& v) { return v.ToInt(); });
}

Currency TSqlVar::Query_MoneyValue(Currency Default) {
    if (!QueryValue() || FValue.IsNull()) return Default;
    return ConvertOrZero<Currency>(FValue, [](const Variant& v) { return v.ToCurrency(); });
}

TDateTime TSqlVar::Query_DateTimeValue(TDateTime Default) {
    if (!QueryValue() || FValue.IsNull()) return Default;
    return ConvertOrZero<TDateTime>(FValue, [](const Variant& v) { return v.ToDateTime(); });
}

TGUID TSqlVar::Query_GUIDValue() {
    if (!QueryValue()) return GUID_NULL;
    return TGUID::TryParse(FValue.ToString()).value_or(GUID_NULL);
}

QList<Currency> TSqlVar::Query_ArryMoneyValue() {
    QList<Currency> result;
    TSqlReader reader;
    reader.ReadSql = SqlStr;
    reader.DataConn = DataConn;
    reader.StepP = [&result](const QList<Variant>& values, int) {
        const Variant v = values.value(0, Variant::Null());
        result << (v.IsNull() ? Currency()
                              : ConvertOrZero<Currency>(v, [](const Variant& x) { return x.ToCurrency(); }));
    };
    if (reader.Execute() != S_OK) result.clear();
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
