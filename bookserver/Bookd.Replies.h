// What one SQL call of a session may bring and take: the longest statement the server copies,
// the bytes at which a block of a query's rows goes out, and the encoding of a reply's values
// within one message, counted to the call's memory while the server holds them.
#pragma once

#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedBook.h"

#include <QString>

#include <cstdint>
#include <string>

namespace kv {

class TSqliteCursor;

// The longest statement (or batch) a session may send, in UTF-8 bytes: one value of the largest
// size a served book takes and 1 MB of SQL around it. The server refuses a longer one before it
// copies it: its copies of a statement (its text, its translation) are a few times its size.
inline constexpr int64_t SessionStatementBytes = int64_t(SessionValueBytes) + (1 << 20);
// A block of a query's rows goes out once its values take this many bytes, or it holds
// RowsPerBlock rows: far under the message limit.
inline constexpr int64_t ReplyBlockBytes = 4 << 20;
inline constexpr int RowsPerBlock = 256;
// The most the values of one reply (a block, one row) may take: the message limit less room for
// the message's own framing. A row beyond it fails its call (ReplyTooLargeText).
inline constexpr int64_t ReplyMessageBytes = DbxMaxMessageSize - (64 << 10);

// Why a statement longer than SessionStatementBytes was refused; empty when it is not longer.
QString StatementTooLongText(const std::string& Sql);

// Why a reply was refused: one of its rows passes ReplyMessageBytes.
QString ReplyTooLargeText();

// The values of one reply as the server encodes them. The bytes it holds count to the call on
// the thread (TSqliteCallBytes), twice: the message and the copy gRPC makes of it to send it.
class TReplyValues {
public:
    // Encodes the first Count columns of the cursor's row into Row (which it clears first), the
    // row beside the Before bytes of the reply held already; answers the row's bytes. Raises
    // ESqlError with ReplyTooLargeText once the row passes ReplyMessageBytes (it stops encoding
    // then), or with SQLITE_NOMEM once the call's memory refuses the bytes (MemoryFailure says
    // why).
    int64_t Encode(const TSqliteCursor& Cursor, int Count, dbx::Row& Row, int64_t Before);
    // The reply's bytes now held are Bytes (a block went out: 0).
    void Hold(int64_t Bytes);

private:
    TSqliteCallBytes FHeld;
};

} // namespace kv
