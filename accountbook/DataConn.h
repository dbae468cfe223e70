// The contract of an account book's data connection: every SQL text of the program reaches
// the book through one ISqlDataConn per open book, which also hands out the book's SQL
// dialect (ISqlMaker); and the information element of an opened book (identity, users) that
// hands its connection on. Declarations only; the local and the hosted connections implement
// them, and nothing here knows a database engine.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Interface.h"
#include "core/Variant.h"
#include "core/uinterface.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kv {

class Exception;
class IProgressTaskCallback;
struct TBetweenAnd;

// Result codes of the operations that answer one (HRESULT):
//  S_OK (0)    done;
//  S_FALSE (1) nothing done and no error: no row, no statement to run, or the user stopped
//              a long read. Callers tell it from a failure; it is never an error;
//  E_FAIL      failure.
//
// Batch text: every statement is followed by the three characters CR CR LF (ISqlMaker's
// JoinSqls writes it so). The statements are the pieces that stand before each CR CR LF and
// the text after the last one; a piece of 6 characters or fewer is skipped (pieces are not
// trimmed). A text without any CR CR LF is one statement when it is longer than 6
// characters. A batch without any statement answers S_FALSE and starts nothing.

// The row callback of a query read: the values of one row in column order and the row's
// 0-based number.
using TArrayToElementFunc = std::function<void(const QList<Variant>& Values, int RowIndex)>;

// One row of a query read, valid only during the read's callback. Each getter answers what
// the cell's Variant would answer to the matching To… call (Null: 0, empty text, empty GUID,
// zero date, false), without making a Variant; a value the Variant cannot convert raises
// EVariantError as the Variant does.
class TSqlRow {
public:
    virtual ~TSqlRow() = default;
    virtual int ColumnCount() const = 0;
    virtual bool IsNull(int C) const = 0;
    virtual int ToInt(int C) const = 0;
    virtual double ToDouble(int C) const = 0;
    virtual Currency ToCurrency(int C) const = 0;
    virtual TDateTime ToDateTime(int C) const = 0;
    virtual bool ToBool(int C) const = 0;
    virtual TGUID ToGUID(int C) const = 0;
    virtual QString ToString(int C) const = 0;
    virtual Variant Value(int C) const = 0;
    // Every value in column order, into Values: a list that nobody else holds is refilled in
    // place, so that a read hands its rows on in one list.
    virtual void ReadValues(QList<Variant>& Values) const = 0;
};

// The row callback of a typed query read: the row and its 0-based number.
using TSqlRowFunc = std::function<void(const TSqlRow& Row, int RowIndex)>;

// A row over values already read (a hosted book's rows as they arrive, a test's rows).
class TValuesRow final : public TSqlRow {
public:
    explicit TValuesRow(const QList<Variant>& Values) : FValues(Values) {}

    int ColumnCount() const override { return int(FValues.size()); }
    bool IsNull(int C) const override { return FValues.at(C).IsNull(); }
    int ToInt(int C) const override { return IsNull(C) ? 0 : FValues.at(C).ToInt(); }
    double ToDouble(int C) const override { return IsNull(C) ? 0 : FValues.at(C).ToDouble(); }
    Currency ToCurrency(int C) const override { return IsNull(C) ? Currency() : FValues.at(C).ToCurrency(); }
    TDateTime ToDateTime(int C) const override { return IsNull(C) ? TDateTime() : FValues.at(C).ToDateTime(); }
    bool ToBool(int C) const override { return !IsNull(C) && FValues.at(C).ToBool(); }
    TGUID ToGUID(int C) const override { return IsNull(C) ? TGUID() : FValues.at(C).ToGUID(); }
    QString ToString(int C) const override { return FValues.at(C).ToString(); }
    Variant Value(int C) const override { return FValues.at(C); }
    void ReadValues(QList<Variant>& Values) const override { Values = FValues; }

private:
    const QList<Variant>& FValues;
};

// The values of a row in column order.
inline QList<Variant> RowValues(const TSqlRow& Row) {
    QList<Variant> result;
    Row.ReadValues(result);
    return result;
}

// A value-list callback as a typed read's: each row's values handed on. The rows come in one
// list refilled row after row; a callee that keeps the list keeps a copy that later rows leave
// alone. Refers to StepP, which must outlive the read.
inline TSqlRowFunc ValuesOfRows(const TArrayToElementFunc& StepP) {
    return [&StepP, values = QList<Variant>()](const TSqlRow& Row, int RowIndex) mutable {
        Row.ReadValues(values);
        StepP(values, RowIndex);
    };
}

// The SQL dialect of an account book: literals of values and the batch joiner. Every value
// text that goes into a statement is made here; the text builders format nothing themselves.
class ISqlMaker : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CE661D5B-9303-4BF0-8C32-AB53BAC52B35}");
    // Every non-empty statement followed by CR CR LF, in order.
    virtual QString JoinSqls(const QStringList& Sqls) = 0;
    virtual QString NowFunc() = 0;
    virtual QString BoolToSql(bool Value) = 0;
    virtual QString GUIDToSql(const TGUID& Value) = 0;
    virtual QString DateTimeToSql(TDateTime Value) = 0;
    virtual QString StrToSql(const QString& Value) = 0;
    virtual QString IntToSql(int32_t Value) = 0;
    virtual QString CurrToSql(Currency Value) = 0;
    virtual QString UIntToSql(uint32_t Value) = 0;
    virtual QString BytesToSql(const QByteArray& Value) = 0;
    // A condition that the field lies in the date range; the ends may come in either order.
    virtual QString BetweenSql(const QString& FieldName, const TBetweenAnd& Range) = 0;
    virtual QString IIFSql(const QString& A, const QString& B, const QString& C, const QString& D) = 0;
};

// The cause of a data connection's failure. Origin says what Code counts: SQLite's extended
// result code (Database: the local book's, or the hosted book's as its server read it out),
// the gRPC status of the hosted book's server (Server), nothing (Link: the link was closed or
// not working; Other: a failure of another kind). Message is the failure's own text.
// Unanswered: a write that went out and whose answer did not come (a deadline, a link lost
// meanwhile), so that whether the book holds it is not known; every other failed write was not
// stored (the server refused it, or it never went out).
struct TDataConnFailure {
    enum class TOrigin { None, Database, Server, Link, Other };
    TOrigin Origin = TOrigin::None; // None: no failure
    int Code = 0;
    QString Message;
    bool Unanswered = false;

    bool Failed() const { return Origin != TOrigin::None; }
};

// Told of the state of a data connection's link.
class IDataConnSink : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D9C997DC-0F89-4C69-ABFF-6E7DD25E929F}");
    // Event 0: the link works (again), E is null. Event 1: the link failed, E is the failure
    // (owned by the connection, valid during the call). Other events pass on further
    // completion states of the connection with E null. May be called on the reconnect
    // thread: a sink hands the call to the user-interface thread before touching the UI.
    virtual void DataConnEvent(int Event, const Exception* E) = 0;
};

// The link to an account book.
class IDataConn : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2AD47575-554A-4952-8EC3-14B02FAC6415}");
    // The account-book address the connection was made for.
    virtual QString Get_UNC() = 0;
    // True at once when the link works; else opens it again under the callback (task name
    // the address, running text "连接"), cancellable; true when open.
    virtual bool Connect(IProgressTaskCallback* pTaskCB) = 0;
    // Closes the link and clears its error state; no reconnect follows.
    virtual void Disconnect() = 0;
    // The link exists and is not marked failed.
    virtual bool ConnectOK() = 0;
    // The link is missing or marked failed (false after Disconnect).
    virtual bool Get_ConnErrored() = 0;
    virtual HRESULT AdviseSink(const Ref<IDataConnSink>& Sink) = 0;
    virtual HRESULT UnadviseSink(const Ref<IDataConnSink>& Sink) = 0;
    virtual QString Get_Title() = 0;
    virtual void Set_Title(const QString& Value) = 0;
    // The cause of the failure of the last operation, when it failed: every operation that
    // runs SQL or moves a file clears it when it starts and sets it when it fails (also when
    // it refuses on a link that is not working). Any thread.
    virtual TDataConnFailure Get_LastFailure() = 0;
};

// A link to a database side with its own clock and session.
class ISRVConn : public virtual IDataConn {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1D5EE779-D2A8-42DC-A9A0-19F51AF75FFB}");
    // The current time of the database side.
    virtual TDateTime Get_SrvTime() = 0;
    // Keeps a hosted session alive after that much idle time; a local link does nothing.
    virtual void KeepAlive(uint32_t IdleMs) = 0;
};

// Runs the program's SQL on an account book. The operations answering HRESULT never raise,
// except that a local batch lets a failure to begin its transaction through.
class ISqlDataConn : public virtual ISRVConn {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0FF82440-560B-44DA-A2D9-F492526008C5}");
    // Whether the link is held by a long command.
    virtual bool Get_Locked() = 0;
    // Reads every row of ReadSql and hands each to StepP, in query order, as a long operation
    // under the callback; CntSql (when longer than 6 characters) gives the expected row
    // count. S_OK all rows read, S_FALSE stopped by the user, E_FAIL failure.
    virtual HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql,
                                    IProgressTaskCallback* pTaskCB, const TArrayToElementFunc& StepP,
                                    const QString& ReadSql) = 0;
    // The same read (same results, progress, count query, cancel, errors and last-failure
    // cause), each row handed as a TSqlRow.
    virtual HRESULT ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql,
                                       IProgressTaskCallback* pTaskCB, const TSqlRowFunc& StepP,
                                       const QString& ReadSql) = 0;
    // The values of the first row; false (Values empty) when there is no row. Raises.
    virtual bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) = 0;
    // The first column of the first row: S_OK with the value, S_FALSE with Null when there
    // is no row, E_FAIL on failure.
    virtual HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) = 0;
    // The same value; Null when there is no row. Failures are raised.
    virtual void ExecuteOneValueSql(const QString& SqlStr, Variant& V) = 0;
    // Runs a batch text as one transaction.
    virtual HRESULT ExecuteBatchSql(const QString& SqlStr) = 0;
    // Runs one statement that returns no rows; RecordsAffected receives its row count.
    virtual HRESULT ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected) = 0;
    // Runs a batch text as one transaction while showing progress.
    virtual HRESULT ExecuteBatchSqlAsync(const QString& SqlStr, IProgressTaskCallback* pTaskCB) = 0;
    // The dialect object, created on the first call and kept by the connection.
    virtual Ref<ISqlMaker> Get_SqlMaker() = 0;
};

// An information element that hands out the book's data connection.
class ISqlAccountBookInfoElement : public virtual IAccountBookInfoElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3BA45B0B-F0A9-4E21-B013-4739DF63C6E7}");
    virtual void CreateSqlDataConn(const QString& SessionID, const QString& UserName, Ref<ISqlDataConn>& Conn,
                                   const QString& PassWord) = 0;
};

} // namespace kv
