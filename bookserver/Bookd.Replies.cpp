// What one SQL call of a session may bring and take, and a reply's values encoded within it.
#include "bookserver/Bookd.Replies.h"

#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"

namespace kv {

namespace {

constexpr int MB = 1 << 20;

// Bytes of a value's field tag and length in its message.
constexpr int64_t FieldFraming = 6;

} // namespace

QString StatementTooLongText(const std::string& Sql) {
    if (int64_t(Sql.size()) <= SessionStatementBytes) return {};
    return QStringLiteral("语句长于服务器允许的%1 MB，未执行").arg(SessionStatementBytes / MB);
}

QString ReplyTooLargeText() {
    return QStringLiteral("查询结果的一行大于服务器一次能发送的%1 MB，服务器中止了这次读取")
        .arg(ReplyMessageBytes / MB);
}

int64_t TReplyValues::Encode(const TSqliteCursor& Cursor, int Count, dbx::Row& Row, int64_t Before) {
    Row.Clear();
    int64_t bytes = 0;
    for (int i = 0; i < Count; ++i) {
        dbx::Value* value = Row.add_values();
        ToWire(Cursor.Value(i), value);
        bytes += int64_t(value->ByteSizeLong()) + FieldFraming;
        if (bytes > ReplyMessageBytes) {
            Row.Clear();
            throw ESqlError(ReplyTooLargeText(), 4 /* SQLITE_ABORT */);
        }
        Hold(Before + bytes);
    }
    return bytes;
}

void TReplyValues::Hold(int64_t Bytes) {
    if (!FHeld.Set(2 * Bytes))
        throw ESqlError(QStringLiteral("服务器的内存不足以编码查询的结果"), 7 /* SQLITE_NOMEM */);
}

} // namespace kv
