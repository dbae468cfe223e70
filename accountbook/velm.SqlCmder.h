// Typed query records: run one query on an account book's data connection and read its
// answer as a typed value, a first row, a column of amounts, a string list or row by row.
// They hold no state beyond the last value read and never build SQL themselves.
#pragma once

#include "accountbook/DataConn.h"
#include "core/uinterface.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv {

// Reads every row of ReadSql through DataConn.ExecuteQuerySql.
struct TSqlReader {
    QString TaskName;
    Ref<IProgressTaskCallback> pTaskCB; // may be null
    QString CntSql;                     // may be empty: no expected row count
    QString ReadSql;
    Ref<ISqlDataConn> DataConn;
    TArrayToElementFunc StepP;

    // S_OK all rows read, S_FALSE stopped by the user, E_FAIL failure.
    HRESULT Execute();
};

// One query (SqlStr) and its last value. The value reads go through ExecuteOneValueSql and
// raise when the link is not working or the SQL fails; a text of 6 characters or fewer is
// never sent: the read answers its default and FValue becomes Null.
struct TSqlVar {
    Ref<ISqlDataConn> DataConn;
    QString SqlStr;
    Variant FValue = Variant::Null();

    // Receives the values of the first row; true accepts it.
    using TRowFunc = std::function<bool(const QList<Variant>& Values)>;

    bool ConnectOK();
    bool IsValidSql() const;
    // S_OK when there is a row and RowFunc accepts it; S_FALSE otherwise. Raises.
    HRESULT Query_OneRow(const TRowFunc& RowFunc);
    // Null gives the default; a value that does not convert gives 0.
    int Query_IntValue(int Default = 0);
    Currency Query_MoneyValue(Currency Default = Currency());
    TDateTime Query_DateTimeValue(TDateTime Default = TDateTime());
    // GUID_NULL for Null, for a text that is no GUID and for a text that is not sent.
    TGUID Query_GUIDValue();
    // The first column of every row as an amount (Null as 0). Raises EAbort when the user
    // stopped the read, Exception with the connection's cause when it failed.
    QList<Currency> Query_ArryMoneyValue();
    // Clears the list and adds the first column of every row as text (Null as empty text);
    // answers the read's result code.
    HRESULT StrsFill(QStringList& Strs);

private:
    // Runs SqlStr when it is valid and keeps its value; false (FValue Null) when not sent.
    bool QueryValue();
};

} // namespace kv
