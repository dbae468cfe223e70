// The cause of a data connection's failure: taken from the failure raised (SQLite's code of
// the local book or of the hosted book's server, the server's gRPC status), kept by the
// connection for its last operation, and said in Chinese after a message that reports a
// failed write, so that the user reads what to do (a locked file, a lost server).
#pragma once

#include "accountbook/DataConn.h"
#include "core/Exception.h"

#include <QString>

#include <exception>
#include <mutex>

namespace kv {

// A read of the book that failed and was answered so (E_FAIL, the cause kept by its connection),
// raised by a caller that cannot go on without it: it carries the connection's failure, so that
// it is told as the connection's own exception would be.
class EBookReadFailed : public Exception {
public:
    EBookReadFailed(const QString& Message, const TDataConnFailure& Failure) : Exception(Message), FFailure(Failure) {}
    const TDataConnFailure& Failure() const noexcept { return FFailure; }

private:
    TDataConnFailure FFailure;
};

// The cause of the failure E: an EBookReadFailed gives the failure it carries (Other with its
// text when it carries none), an EDatabaseError gives SQLite's extended code (read from the
// text "SQLite error <code>:" of a hosted book's statement, whose server sends only the
// text), an EDbxLinkError the server's gRPC status; anything else is Other. Null E: none.
TDataConnFailure FailureOf(const std::exception_ptr& E);

// Whether a hosted write that failed with E went out and got no answer from its server: a
// deadline, a lost or reset transport, a call given up after it left (the server may have
// stored it, as one that commits and then sees the call cancelled). A refusal the server
// answered (a failed statement, an unknown session, a refused account, a book not chosen, a
// message too large) and every failure of another kind are no such write.
bool WriteLeftUnanswered(const std::exception_ptr& E);

// The cause in a short Chinese phrase: the first line of the failure's text when it is a
// reason in Chinese (the server's, as "服务器正在发送本帐套的另一个下载…", or the program's
// own, as "帐套服务器 host,port 没有应答" that the wire puts before gRPC's English), else the
// phrase of its code ("帐套文件被其他程序锁定,请稍后再试" for SQLite's busy code, "与服务器的连接
// 中断" for a lost transport), and for a failure of another kind that opens in English (a
// standard exception's text, an EAbort's) "操作未能完成"; empty when nothing failed. Never
// English: the English goes to the details.
QString FailureCausePhrase(const TDataConnFailure& Failure);

// The phrase of a hosted book's server status (a gRPC status code) that names no reason in
// Chinese. Given the server ("host,port"), the phrase of a call it left unanswered or a link
// that broke names it: "帐套服务器 host,port 没有应答" for a deadline, "与帐套服务器 host,port 的连接
// 中断" for a lost, cancelled or aborted transport.
QString DbxStatusPhrase(int Code, const QString& Server = QString());
// The failure of a hosted operation that could not open a session on Server ("host,port"):
// Refusal, the reason in the user's words, when one was named; else that the server did not
// answer, Operation with the time limit in the details.
TDataConnFailure DbxNoSessionFailure(const QString& Server, const QString& Refusal, const char* Operation);
// The text of a statement's failure that a server reports: its own reason in Chinese as it
// stands, SQLite's or another English text after the phrase of its code on a line before it, so
// that no box shows the English alone.
QString DbxStatementFailureText(const QString& Message);
// The failure of a call whose server answered a failed result, with the cause the answer names
// (the server's words; empty from a server that names none, which is said so).
TDataConnFailure FailedResultOf(const QString& Cause);

// Text followed by the cause of Conn's last failure on a line of its own, "原因: " with the
// phrase, and then, as the box's details (after DetailsMark), "详情: " with the failure's own
// text and the statement, less the phrase where the text begins with it (none for a failure
// whose text is its phrase, as a session the server knows no more). Text
// alone when Conn is null or its last operation did not fail.
// Every message that reports a failed write of the book is made through this.
QString WithFailureCause(const QString& Text, IDataConn* Conn);
// The same with a failure kept before (Text alone when it is none).
QString WithFailureCause(const QString& Text, const TDataConnFailure& Failure);

// The last failure kept by a connection: cleared when an operation starts, set when it fails,
// on the thread that runs the operation, which is the thread that uses the connection (a read
// with a progress display too runs on the thread that called it). It is locked because
// Get_LastFailure may be asked on any thread.
class TLastFailure {
public:
    void Clear() { Set(TDataConnFailure{}); }
    void Set(const TDataConnFailure& Failure);
    void Set(const std::exception_ptr& E) { Set(FailureOf(E)); }
    TDataConnFailure Get() const;

private:
    mutable std::mutex FLock;
    TDataConnFailure FFailure;
};

} // namespace kv
