// The Jet dialect of the account books: the literals and functions that every statement of
// the program is written with, for local and hosted books alike. It only makes texts; the
// local connection turns them into its engine's form, hosted books receive them unchanged.
// Also the opening of a local account-book file, which never creates or changes a file.
#pragma once

#include "accountbook/DataConn.h"
#include "core/uBaseClass.h"

#include <memory>

namespace kv {

// Jet literals: GUIDs "{guid {X}}", date-times "#yyyy-mm-dd hh:nn:ss#" (".zzz" added when the
// time has milliseconds, as the book stores it; the ends of ranges in whole seconds), booleans -1 / 0,
// texts in single quotes with inner quotes doubled, amounts as their shortest decimal text.
class TJetSqlMaker : public TLifeObject, public virtual ISqlMaker {
public:
    QString JoinSqls(const QStringList& Sqls) override;
    QString NowFunc() override;
    QString BoolToSql(bool Value) override;
    QString GUIDToSql(const TGUID& Value) override;
    QString DateTimeToSql(TDateTime Value) override;
    QString StrToSql(const QString& Value) override;
    QString IntToSql(int32_t Value) override;
    QString CurrToSql(Currency Value) override;
    QString UIntToSql(uint32_t Value) override;
    // "0x" and the bytes as upper-case hexadecimal digits.
    QString BytesToSql(const QByteArray& Value) override;
    QString BetweenSql(const QString& FieldName, const TBetweenAnd& Range) override;
    QString IIFSql(const QString& A, const QString& B, const QString& C, const QString& D) override;
};

class TSqliteDb;

// What reaches one local account-book file.
struct TAccessTunnelBuilder {
    QString MdbFile;

    // Opens the file as an account book. Raises EDatabaseIOError with MissingFileText when it
    // does not exist (nothing is created), ENotAccountBook when it is no account book of this
    // program (it stays unchanged) and EDatabaseIOError when it cannot be opened.
    std::shared_ptr<TSqliteDb> Build() const;
    bool FileExists() const;
    QString MissingFileText() const;
};

} // namespace kv
