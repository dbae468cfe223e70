// The server's log and the failures its calls answer: a line of the log, a program's value as a
// message quotes it, and the call's status or result cause of a failure (SQLite's memory refused,
// a statement's fault, the book's file, one that is no Exception).
#pragma once

#include "accountbook/DbError.h"
#include "bookserver/Bookd.ServedCall.h"
#include "core/Exception.h"

#include <QString>

#include <chrono>
#include <utility>

namespace kv {

inline constexpr int HResultFail = int(0x80004005); // E_FAIL

using TClock = std::chrono::steady_clock;

// Seconds of a duration, as a log line or a message says them.
inline double Seconds(TClock::duration span) {
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) / 1000;
}

// A line of the server's log (its standard error).
void Log(const QString& text);

// A value that a program sent, as a message quotes it: its first few dozen characters, so that
// no program fills the log with a name of megabytes.
QString Quoted(const QString& value);

// A failure's text and its statement apart (the statement empty when the text names none).
std::pair<QString, QString> SplitStatement(const QString& text);

// A failure as the log keeps it: its statement (a program's text, often) cut as Quoted cuts it;
// a status answers the program with the whole.
void LogFailure(const Exception& e);

// The cause of a failure that is no Exception (an allocation's, the standard library's, any
// other), logged: called inside a catch (...), where it tells the failure under way. A handler
// that let one escape would answer gRPC's "Unexpected error in RPC handling" and log nothing.
QString UnexpectedFailureText();
// Why a call was not run: the server stops.
QString StoppingText();

// A failure as the cause of a failed result: its text, the statement cut as Quoted cuts it.
QString CauseText(const QString& text);

// A text of the call's metadata; empty when the program sent none.
QString MetadataText(const TServedCall& call, const char* key);

// The failure of a call whose SQLite ran out of memory: the call's budget or the server's
// ceiling refused it (TSqliteMemory), or the system did.
TCallStatus MemoryFailure(const Exception& e);

// A statement's fault, told as the program's SQL error.
TCallStatus SqlFailure(const ESqlError& e);

// A failure of the book's file or of the server itself: logged with its words (the file's path,
// SQLite's text), answered with FileFailureText.
TCallStatus FileFailure(const Exception& e);

// What a program is told of a failure of the book's file or of the server: Chinese, with
// SQLite's code where it has one, and no path of the server's.
QString FileFailureText(const Exception& e);

// The cause of a failed result: a statement's fault as CauseText tells it, any other failure
// as FileFailureText (logged).
QString ResultCause(const Exception& e);

// The answer to a call whose session is unknown or ended.
TCallStatus NoSession();

} // namespace kv
