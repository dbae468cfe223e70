// What one SQL call of a session may bring and take: the longest statement the server copies,
// the bytes at which a block of a query's rows goes out, and the encoding of a reply's values
// within one message, counted to the call's memory while the server holds them.
#pragma once

#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedBook.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace google::protobuf {
class UnknownFieldSet;
} // namespace google::protobuf

namespace kv {

// The longest statement (or batch) a session may send, in UTF-8 bytes: one value of the largest
// size a served book takes and 1 MB of SQL around it. The server refuses a longer one before it
// copies it: its copies of a statement (its text, its translation) are a few times its size.
inline constexpr int64_t SessionStatementBytes = int64_t(SessionValueBytes) + (1 << 20);
// A block of a query's rows goes out once its messages hold this many bytes, or it holds
// RowsPerBlock rows: far under the message limit. Each block is a hand-over between the
// server's threads and the program's: a list of short rows goes in blocks of a few hundred KB.
inline constexpr int64_t ReplyBlockBytes = 4 << 20;
inline constexpr int RowsPerBlock = 2048;
// The most the values of one reply (a block, one row) may take: the message limit less room for
// the message's own framing. A row beyond it fails its call (ReplyTooLargeText).
inline constexpr int64_t ReplyMessageBytes = DbxMaxMessageSize - (64 << 10);

// Why a statement longer than SessionStatementBytes was refused; empty when it is not longer.
QString StatementTooLongText(const std::string& Sql);

// Why a reply was refused: one of its rows passes ReplyMessageBytes.
QString ReplyTooLargeText();

// The values of one reply as the server encodes them, counted to the call on the thread
// (TSqliteCallBytes) by what they hold in the server: the messages as they lie in memory (a
// message of each value, its text's room) and the copy gRPC makes of them to send them.
class TReplyValues {
public:
    // What a row's values take.
    struct TBytes {
        int64_t Wire = 0;   // in the message sent
        int64_t Memory = 0; // in the messages held
    };

    // Encodes the first Count columns of the cursor's row into Row, over the values it holds (a
    // value of the kind it had keeps its room), beside the Before bytes of the reply held
    // already; answers the row's bytes. Raises ESqlError with ReplyTooLargeText once the row
    // passes ReplyMessageBytes (it stops encoding then), or with SQLITE_NOMEM once the call's
    // memory refuses the bytes (MemoryFailure says why).
    TBytes Encode(const TSqliteCursor& Cursor, int Count, dbx::Row& Row, int64_t Before);
    // The reply's bytes now held are Bytes (a block went out: what its messages keep).
    void Hold(int64_t Bytes);

private:
    TSqliteCallBytes FHeld;
};

// The rows of a query as they go out, a block at a time. A row is encoded straight into the
// bytes of its message on the wire (a Row of Values, DbxSqlSVR.proto), which the block carries as
// its own field of rows: what the program receives is a RowBlock as any other, and the server
// makes no message of each value, nor sizes and checks each value again when it sends the block.
// Its rows' buffers stay from block to block: a row is encoded over the one the last block held
// in its place, so that a read of many rows allocates little. What it holds counts to the call
// (TReplyValues::Hold).
class TReplyBlock {
public:
    TReplyBlock();
    // Encodes the cursor's row (its first Count columns) as the block's next. False when the row
    // would take the block past a message: the block must go out first, and the row, encoded,
    // opens the next one. Raises as TReplyValues::Encode.
    bool Add(const TSqliteCursor& Cursor, int Count);
    // The block holds RowsPerBlock rows or ReplyBlockBytes.
    bool Full() const;
    int Rows() const { return FRows; }
    // The block as it goes out: its rows alone.
    const dbx::RowBlock& Message();
    // The block went out: the next one begins.
    void Sent();

private:
    // The bytes held now: the rows' buffers kept, and the wire's bytes of the rows encoded.
    int64_t Held() const;
    // The buffer of the row in Slot (a new one past the slots kept).
    std::string& RowAt(int Slot);
    // Encodes the row into Row over what it held; answers its bytes on the wire and in memory.
    TReplyValues::TBytes Encode(const TSqliteCursor& Cursor, int Count, std::string& Row, int64_t Before);
    void Remember(int Slot, int64_t Memory);
    void Trim(int Rows);

    TReplyValues FValues;
    std::vector<TSqliteCursor::TStoredCell> FCells; // the row's, read at once
    dbx::RowBlock FBlock;
    google::protobuf::UnknownFieldSet* FRowsOf; // the block's rows: FBlock's own
    std::vector<int64_t> FSlotMemory;           // of each row's buffer the block keeps
    std::string FAside;               // the row that opens the next block
    bool FAsideHeld = false;
    int64_t FAsideWire = 0;
    int64_t FAsideMemory = 0;
    int64_t FMemory = 0;      // of the rows' buffers the block keeps
    int64_t FBlockMemory = 0; // of its rows
    int64_t FWire = 0;        // of its rows
    int FRows = 0;
    bool FPending = false; // the last row encoded waits for the next block
};

} // namespace kv
