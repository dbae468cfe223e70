// The cause of a data connection's failure and its Chinese wording.
#include "accountbook/DataConn.Cause.h"

#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "core/SysUtils.h"
#include "core/UIService.h"

#include <QRegularExpression>

namespace kv {

namespace {

using TOrigin = TDataConnFailure::TOrigin;

// SQLite's code in the text of its error ("SQLite error 2067: UNIQUE constraint failed ..."),
// 0 when the text holds none.
int SqliteCodeInText(const QString& Message) {
    // The colon is part of the pattern, so a number merely mentioned after these words does not
    // count. Digits too large for an int also read as 0.
    static const QRegularExpression code(QStringLiteral("SQLite error (\\d+):"));
    const QRegularExpressionMatch match = code.match(Message);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The first line of a failure's text when it is a reason written for the user (the server's or
// the program's own, which opens in Chinese), empty for SQLite's and the wire's English, which
// may name a Chinese file or table further on.
QString ChineseReasonOf(const QString& Message) {
    const QString line = Message.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty()) return {};
    const char16_t first = line.front().unicode();
    // The ranges take in CJK punctuation, kana and ideographs, and the full-width forms. Only the
    // first character decides: "帐" (U+5E10) passes, while a line that opens with a Latin file name
    // does not, even if Chinese follows.
    const bool chinese = (first >= 0x3000 && first <= 0x9fff) || (first >= 0xff00 && first <= 0xffef);
    return chinese ? line : QString();
}

QString DatabasePhrase(int Code) {
    using TKind = TSqliteDb::TFailureKind;
    // The switch has no default, so a compiler that warns about unhandled enumerators points out a
    // kind added without a phrase. Other leaves the switch for the general wording.
    switch (TSqliteDb::FailureKindOf(Code)) {
    case TKind::Locked: return QStringLiteral("帐套文件被其他程序锁定,请稍后再试");
    case TKind::Constraint: return QStringLiteral("写入的数据违反帐套的约束(例如记录重复)");
    case TKind::ReadOnly: return QStringLiteral("帐套文件是只读的,不能写入");
    case TKind::DiskFull: return QStringLiteral("磁盘已满,帐套不能写入");
    case TKind::IOError: return QStringLiteral("读写帐套文件出错");
    case TKind::Corrupt: return QStringLiteral("帐套文件已损坏");
    case TKind::CantOpen: return QStringLiteral("帐套文件无法打开");
    case TKind::NoPermission: return QStringLiteral("没有访问帐套文件的权限");
    case TKind::Interrupted: return QStringLiteral("操作被中断");
    case TKind::Other: break;
    }
    return QStringLiteral("帐套执行语句出错");
}

} // namespace

// Server may be empty; the wording then names no server, and a timeout reads the same as a broken
// connection. A code without a case of its own gets the general server phrase.
QString DbxStatusPhrase(int Code, const QString& Server) {
    switch (grpc::StatusCode(Code)) {
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        if (!Server.isEmpty()) return Format(u"帐套服务器 %s 没有应答", {Server});
        return QStringLiteral("与服务器的连接中断");
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
    case grpc::StatusCode::ABORTED:
        if (!Server.isEmpty()) return Format(u"与帐套服务器 %s 的连接中断", {Server});
        return QStringLiteral("与服务器的连接中断");
    // The Dbx constants share this switch with gRPC's codes, so none of them may equal another
    // label here: a duplicate would not compile.
    case DbxRefusedStatus: return QStringLiteral("服务器拒绝了访问");
    case DbxNoSessionStatus: return DbxNoSessionText();
    case DbxNoBookStatus: return QStringLiteral("服务器上没有打开帐套");
    case grpc::StatusCode::NOT_FOUND: return QStringLiteral("服务器上找不到帐套或文件");
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return QStringLiteral("服务器资源不足或数据过大");
    default: return QStringLiteral("服务器出错");
    }
}

// The phrase goes on a line of its own above the original, so the result opens in Chinese: passing
// it through again returns it unchanged, and SqliteCodeInText still finds the code in the second
// line.
QString DbxStatementFailureText(const QString& Message) {
    if (!ChineseReasonOf(Message).isEmpty()) return Message;
    return DatabasePhrase(SqliteCodeInText(Message)) + QLatin1Char('\n') + Message;
}

TDataConnFailure FailedResultOf(const QString& Cause) {
    if (Cause.isEmpty())
        return {TOrigin::Database, 0, QStringLiteral("服务器未能执行该语句,未说明原因")};
    return {TOrigin::Database, SqliteCodeInText(Cause), Cause};
}

// A refusal outranks the timeout and is kept word for word. Without one, the failure is recorded
// as DEADLINE_EXCEEDED, with the user's phrase on the first line and the operation and waiting
// time on the second, where WithFailureCause picks them up as details.
TDataConnFailure DbxNoSessionFailure(const QString& Server, const QString& Refusal, const char* Operation) {
    if (!Refusal.isEmpty()) return {TOrigin::Other, 0, Refusal};
    const int code = int(grpc::StatusCode::DEADLINE_EXCEEDED);
    return {TOrigin::Server, code,
            QStringLiteral("%1\n%2: no session within %3 ms")
                .arg(DbxStatusPhrase(code, Server), QLatin1String(Operation))
                .arg(TDbxTimeouts::ConnectMs.load())};
}

TDataConnFailure FailureOf(const std::exception_ptr& E) {
    if (!E) return {};
    const Exception* e = ExceptionOf(E);
    // Tested first because this exception carries a failure that is already classified; reading it
    // by its type or text would lose the origin and code. One that carries no failure falls
    // through to the tests below.
    if (auto read = dynamic_cast<const EBookReadFailed*>(e); read && read->Failure().Failed()) return read->Failure();
    if (auto db = dynamic_cast<const EDatabaseError*>(e)) {
        // An error may carry its code only in its text, so a code of 0 is looked up there before
        // it is accepted.
        const int code = db->SqliteCode() ? db->SqliteCode() : SqliteCodeInText(db->Message());
        return {TOrigin::Database, code, db->Message()};
    }
    if (auto link = dynamic_cast<const EDbxLinkError*>(e)) return {TOrigin::Server, link->StatusCode(), link->Message()};
    return {TOrigin::Other, 0, ExceptionMessage(E, QStringLiteral("未知错误"))};
}

// True when the link broke in a way that leaves open whether the write was carried out: with gRPC,
// a deadline can pass although the server finished the work. Errors that are not link errors, a
// lost session and the remaining status codes answer false.
bool WriteLeftUnanswered(const std::exception_ptr& E) {
    const auto* link = E ? dynamic_cast<const EDbxLinkError*>(ExceptionOf(E)) : nullptr;
    if (!link || link->SessionLost()) return false;
    switch (grpc::StatusCode(link->StatusCode())) {
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::CANCELLED:
    case grpc::StatusCode::ABORTED:
    case grpc::StatusCode::UNKNOWN:
    case grpc::StatusCode::INTERNAL:
    case grpc::StatusCode::DATA_LOSS: return true;
    default: return false;
    }
}

QString FailureCausePhrase(const TDataConnFailure& Failure) {
    switch (Failure.Origin) {
    case TOrigin::None: return {};
    case TOrigin::Database:
    case TOrigin::Server:
        // A reason written for the user is more exact than a phrase chosen by code, so it wins for
        // both origins.
        if (const QString reason = ChineseReasonOf(Failure.Message); !reason.isEmpty()) return reason;
        // The failure has no field for the server's name, so the phrase made here goes without it.
        // A name put into the message by DbxNoSessionFailure still shows, through the reason
        // above.
        return Failure.Origin == TOrigin::Database ? DatabasePhrase(Failure.Code) : DbxStatusPhrase(Failure.Code);
    case TOrigin::Link: return QStringLiteral("帐套连接已断开");
    case TOrigin::Other: break;
    }
    if (const QString reason = ChineseReasonOf(Failure.Message); !reason.isEmpty()) return reason;
    return QStringLiteral("操作未能完成");
}

QString WithFailureCause(const QString& Text, IDataConn* Conn) {
    // A null connection stands for an empty failure.
    return WithFailureCause(Text, Conn ? Conn->Get_LastFailure() : TDataConnFailure{});
}

QString WithFailureCause(const QString& Text, const TDataConnFailure& Failure) {
    if (!Failure.Failed()) return Text;
    const QString phrase = FailureCausePhrase(Failure);
    const QString text = Text + QStringLiteral("\n原因: ") + phrase;
    // The phrase said is not said again in the details.
    const QString details =
        Failure.Message.startsWith(phrase) ? Failure.Message.mid(phrase.size()).trimmed() : Failure.Message;
    // For "服务器未能执行该语句,未说明原因" the phrase is the whole message, so nothing is left and no details
    // are added. A text in English does not start with its phrase and is shown in full.
    if (details.isEmpty()) return text;
    return WithDetails(text, QStringLiteral("详情: ") + details);
}

// The failure is replaced as a whole under the lock, so a reader on another thread cannot get the
// code of one failure with the message of another.
void TLastFailure::Set(const TDataConnFailure& Failure) {
    const std::lock_guard<std::mutex> lock(FLock);
    FFailure = Failure;
}

TDataConnFailure TLastFailure::Get() const {
    const std::lock_guard<std::mutex> lock(FLock);
    // Answers a copy made while the lock is held; a reference would let the caller read the text
    // while Set replaces it.
    return FFailure;
}

} // namespace kv
