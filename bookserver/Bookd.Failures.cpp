// The server's log and the failures its calls answer.
#include "bookserver/Bookd.Failures.h"

#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedBook.h"

#include <cstdio>
#include <exception>
#include <new>

namespace kv {

void Log(const QString& text) {
    std::fprintf(stderr, "zezer-bookd: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// A value that a program sent, as a message quotes it: its first few dozen characters, so that
// no program fills the log with a name of megabytes.
QString Quoted(const QString& value) {
    return QLatin1Char('"') + CutForMessage(value) + QLatin1Char('"');
}

// A failure's text and its statement apart (the statement empty when the text names none).
std::pair<QString, QString> SplitStatement(const QString& text) {
    const QString sql = QStringLiteral("\nSQL: ");
    const qsizetype at = text.indexOf(sql);
    if (at < 0) return {text, QString()};
    return {text.left(at), text.mid(at + sql.size())};
}

// A failure as the log keeps it: its statement (a program's text, often) cut as Quoted cuts it;
// a status answers the program with the whole.
void LogFailure(const Exception& e) {
    const auto [reason, sql] = SplitStatement(e.Message());
    Log(sql.isEmpty() ? reason : reason + QStringLiteral(" (SQL: %1)").arg(Quoted(sql)));
}

QString StoppingText() {
    return QStringLiteral("服务器正在停止，本次调用未执行");
}

// The cause of a failure that is no Exception (an allocation's, the standard library's, any
// other), logged: called inside a catch (...), where it tells the failure under way. A handler
// that let one escape would answer gRPC's "Unexpected error in RPC handling" and log nothing.
QString UnexpectedFailureText() {
    QString cause, words;
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        cause = QStringLiteral("服务器内存不足，本次调用未能完成");
        words = QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        cause = QStringLiteral("服务器内部错误，本次调用未能完成");
        words = QString::fromLocal8Bit(e.what());
    } catch (...) {
        cause = QStringLiteral("服务器内部错误，本次调用未能完成");
        words = QStringLiteral("an exception of an unknown type");
    }
    Log(QStringLiteral("a call failed: %1").arg(words));
    return QStringLiteral("%1（%2）").arg(cause, words);
}

// A failure as the cause of a failed result: its text, the statement cut as Quoted cuts it.
QString CauseText(const QString& text) {
    const auto [reason, sql] = SplitStatement(text);
    return sql.isEmpty() ? reason : reason + QStringLiteral("\nSQL: ") + CutForMessage(sql);
}

QString MetadataText(const TServedCall& call, const char* key) {
    const std::string_view value = call.Metadata(key);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// The failure of a call whose SQLite ran out of memory: the call's budget or the server's
// ceiling refused it (TSqliteMemory), or the system did.
TCallStatus MemoryFailure(const Exception& e) {
    const auto megabytes = [](int64_t bytes) { return QString::number(bytes >> 20); };
    const TSqliteCall* call = TSqliteCall::Current();
    const TSqliteCall::TRefusal refusal = call ? call->Refusal() : TSqliteCall::TRefusal::None;
    QString cause;
    if (refusal == TSqliteCall::TRefusal::Budget)
        cause = QStringLiteral(
                    "语句所需的内存超过服务器允许每次调用使用的%1 MB，已被服务器中止，所做的修改都已撤销")
                    .arg(megabytes(call->Budget()));
    else if (refusal == TSqliteCall::TRefusal::Share)
        cause = QStringLiteral("您在服务器上同时进行的调用共用去的内存将超过每个用户允许的%1 MB，本次调用已被服务器中止，"
                               "所做的修改都已撤销，请等您的其他调用结束后再试")
                    .arg(megabytes(call->Share() ? call->Share()->Limit() : TSqliteMemory::UserShare));
    else if (refusal == TSqliteCall::TRefusal::NearCeiling)
        cause = QStringLiteral("服务器的内存已用去其上限%1 MB的一半以上，此时用去超过%2 MB的语句、或同时用去超过%3 MB的用户的"
                               "调用已被服务器中止，所做的修改都已撤销，请稍后再试")
                    .arg(megabytes(TSqliteMemory::Ceiling), megabytes(TSqliteMemory::SmallShare),
                         megabytes(TSqliteMemory::SmallUserShare));
    else if (refusal == TSqliteCall::TRefusal::TempFiles)
        cause = QStringLiteral("语句同时打开的临时文件超过服务器允许每次调用的%1个，已被服务器中止，所做的修改都已撤销")
                    .arg(TSqliteMemory::CallTempFiles);
    else if (refusal == TSqliteCall::TRefusal::Ceiling)
        cause = QStringLiteral("服务器的内存已达到其上限%1 MB，本次调用未能完成，所做的修改都已撤销，请稍后再试")
                    .arg(megabytes(TSqliteMemory::Ceiling));
    else
        cause = QStringLiteral("服务器的内存不足，语句已中止，所做的修改都已撤销");
    LogFailure(e);
    return TCallStatus(DbxSqlErrorStatus, ToUtf8(cause));
}

TCallStatus SqlFailure(const ESqlError& e) {
    if (TSqliteDb::IsOutOfMemory(e.SqliteCode())) return MemoryFailure(e);
    if (TSqliteDb::IsTooManyTokens(e.SqliteCode()))
        return TCallStatus(DbxSqlErrorStatus,
                           ToUtf8(QStringLiteral("语句的词数超过服务器允许的%1个，未执行（%2）")
                                      .arg(TSqliteDb::GuardedStatementTokens)
                                      .arg(e.Message())));
    if (TSqliteDb::IsTooBig(e.SqliteCode()))
        return TCallStatus(DbxSqlErrorStatus,
                           ToUtf8(QStringLiteral("语句或它的值超过服务器允许的长度（%1 MB），未执行（%2）")
                                      .arg(SessionValueBytes / (1024 * 1024))
                                      .arg(e.Message())));
    return TCallStatus(DbxSqlErrorStatus, ToUtf8(e.Message()));
}

TCallStatus FileFailure(const Exception& e) {
    LogFailure(e);
    return TCallStatus(grpc::StatusCode::INTERNAL, ToUtf8(FileFailureText(e)));
}

QString FileFailureText(const Exception& e) {
    const auto* database = dynamic_cast<const EDatabaseError*>(&e);
    if (database && database->SqliteCode() != 0)
        return QStringLiteral("服务器读写帐套文件时出错（SQLite错误%1），请系统管理员查看服务器的日志")
            .arg(database->SqliteCode());
    return QStringLiteral("服务器读写帐套文件时出错，请系统管理员查看服务器的日志");
}

QString ResultCause(const Exception& e) {
    if (dynamic_cast<const ESqlError*>(&e)) return CauseText(e.Message());
    LogFailure(e);
    return FileFailureText(e);
}

TCallStatus NoSession() {
    return TCallStatus(DbxNoSessionStatus, "unknown or ended session");
}

} // namespace kv
