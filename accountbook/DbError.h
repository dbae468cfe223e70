// The errors of the account-book database layer. An SQL error (the statement's fault) and a
// lost link (the file can no longer be read or written) are different kinds: only the second
// may start a reconnect. Every error names the statement or file and carries SQLite's code.
#pragma once

#include "core/Exception.h"

#include <QString>

namespace kv {

// Any failure of the database layer; SqliteCode() is SQLite's extended result code (0 when
// the layer itself refused, as for a translation error).
class EDatabaseError : public Exception {
public:
    EDatabaseError(const QString& message, int sqliteCode, const QString& sql = {});
    int SqliteCode() const noexcept { return FSqliteCode; }
    // The statement that failed, empty for failures of the file itself.
    const QString& Sql() const noexcept { return FSql; }

private:
    int FSqliteCode;
    QString FSql;
};

// The statement failed (syntax, unknown name, constraint, busy database, a second statement
// in one command): the link is sound and the next statement may run.
class ESqlError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A Jet form that the translator does not handle; nothing was sent to the database.
class ETranslateError : public ESqlError {
public:
    ETranslateError(const QString& reason, const QString& jetSql);
};

// The file failed below the SQL level: I/O error, corrupt or foreign file, the file cannot be
// opened, or it was moved or deleted while open. Only this kind means a lost link.
class EDatabaseIOError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// The file is held by another user: a connection of this process (InThisProcess) or another
// process has it open, or another process holds it alone.
class EFileInUse : public EDatabaseError {
public:
    EFileInUse(const QString& message, bool inThisProcess)
        : EDatabaseError(message, 5 /* SQLITE_BUSY */), FInThisProcess(inThisProcess) {}
    bool InThisProcess() const noexcept { return FInThisProcess; }

private:
    bool FInThisProcess;
};

// A file that is no account book of this program: not an SQLite database, or one without
// the account book's type row. Nothing in the file was changed.
class ENotAccountBook : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

} // namespace kv
