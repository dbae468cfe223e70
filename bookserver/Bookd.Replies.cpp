// What one SQL call of a session may bring and take, and a reply's values encoded within it.
#include "bookserver/Bookd.Replies.h"

#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"

#include <algorithm>
#include <string_view>

namespace kv {

namespace {

constexpr int MB = 1 << 20;

// Bytes of a message's field tag and length in the message that holds it.
constexpr int64_t FieldFraming = 6;

// What the allocator takes for a block of Size bytes: its header, rounded up to 16, at least 32.
constexpr int64_t HeapBytes(int64_t Size) {
    return std::max<int64_t>(32, (Size + 8 + 15) & ~int64_t(15));
}

// What a message of a repeated field holds: its own block and its place in the field's array,
// which grows by doubling.
constexpr int64_t ElementBytes(int64_t Size) {
    return HeapBytes(Size) + 2 * int64_t(sizeof(void*));
}

// What a value's message holds in memory: itself, and a text's string and its room.
int64_t ValueMemory(const dbx::Value& Value) {
    int64_t bytes = ElementBytes(sizeof(dbx::Value));
    const std::string* text = Value.Kind_case() == dbx::Value::kText   ? &Value.text()
                              : Value.Kind_case() == dbx::Value::kGuid ? &Value.guid()
                                                                       : nullptr;
    if (text) {
        bytes += HeapBytes(sizeof(std::string));
        if (text->capacity() >= sizeof(std::string) / 2) bytes += HeapBytes(int64_t(text->capacity()) + 1);
    }
    return bytes;
}

// Encodes a cell over Out; answers its bytes in its message. A GUID stored as the program writes
// it goes as its text, unread.
int64_t EncodeValue(const TSqliteCursor& Cursor, int Column, dbx::Value& Out) {
    if (const std::string_view guid = Cursor.GuidText(Column); !guid.empty()) {
        Out.mutable_guid()->assign(guid.data(), guid.size());
        return 2 + int64_t(guid.size()); // its tag and its length, a byte each
    }
    const Variant value = Cursor.Value(Column);
    if (value.VarType() == TVarType::Empty)
        Out.clear_Kind();
    else
        ToWire(value, &Out);
    return int64_t(Out.ByteSizeLong());
}

} // namespace

QString StatementTooLongText(const std::string& Sql) {
    if (int64_t(Sql.size()) <= SessionStatementBytes) return {};
    return QStringLiteral("语句长于服务器允许的%1 MB，未执行").arg(SessionStatementBytes / MB);
}

QString ReplyTooLargeText() {
    return QStringLiteral("查询结果的一行大于服务器一次能发送的%1 MB，服务器中止了这次读取")
        .arg(ReplyMessageBytes / MB);
}

TReplyValues::TBytes TReplyValues::Encode(const TSqliteCursor& Cursor, int Count, dbx::Row& Row, int64_t Before) {
    auto* values = Row.mutable_values();
    if (values->size() > Count) values->DeleteSubrange(Count, values->size() - Count);
    TBytes bytes{0, ElementBytes(sizeof(dbx::Row))};
    // Counted a megabyte at a time within a row (a row of large values), and whole at its end.
    int64_t counted = 0;
    for (int i = 0; i < Count; ++i) {
        dbx::Value& value = i < values->size() ? *values->Mutable(i) : *values->Add();
        bytes.Wire += EncodeValue(Cursor, i, value) + FieldFraming;
        bytes.Memory += ValueMemory(value);
        if (bytes.Wire > ReplyMessageBytes) {
            Row.Clear();
            throw ESqlError(ReplyTooLargeText(), 4 /* SQLITE_ABORT */);
        }
        if (bytes.Wire + bytes.Memory - counted >= MB) {
            counted = bytes.Wire + bytes.Memory;
            Hold(Before + counted);
        }
    }
    Hold(Before + bytes.Wire + bytes.Memory);
    return bytes;
}

void TReplyValues::Hold(int64_t Bytes) {
    if (!FHeld.Set(Bytes))
        throw ESqlError(QStringLiteral("服务器的内存不足以编码查询的结果"), 7 /* SQLITE_NOMEM */);
}

bool TReplyBlock::Add(const TSqliteCursor& Cursor, int Count) {
    Q_ASSERT(!FPending);
    auto* rows = FBlock.mutable_rows();
    const int slot = FRows;
    dbx::Row& row = slot < rows->size() ? *rows->Mutable(slot) : *rows->Add();
    if (size_t(slot) >= FSlotMemory.size()) FSlotMemory.push_back(0);
    const TReplyValues::TBytes bytes = FValues.Encode(Cursor, Count, row, Held() - FSlotMemory[size_t(slot)]);
    Remember(slot, bytes.Memory);
    const int64_t wire = bytes.Wire + FieldFraming;
    if (FRows > 0 && FWire + wire > ReplyMessageBytes) {
        FPending = true;
        FAsideWire = wire;
        return false;
    }
    ++FRows;
    FWire += wire;
    FBlockMemory += bytes.Memory;
    return true;
}

bool TReplyBlock::Full() const {
    return FRows >= RowsPerBlock || FBlockMemory + FWire >= ReplyBlockBytes;
}

const dbx::RowBlock& TReplyBlock::Message() {
    if (FPending && !FAside) {
        Trim(FRows + 1);
        FAsideMemory = FSlotMemory.back();
        FSlotMemory.pop_back();
        FMemory -= FAsideMemory;
        FAside.reset(FBlock.mutable_rows()->ReleaseLast());
    }
    Trim(FRows);
    return FBlock;
}

void TReplyBlock::Sent() {
    FRows = 0;
    FWire = 0;
    FBlockMemory = 0;
    if (FAside) {
        auto* rows = FBlock.mutable_rows();
        rows->AddAllocated(FAside.release());
        rows->SwapElements(0, rows->size() - 1);
        FSlotMemory.push_back(FAsideMemory);
        std::swap(FSlotMemory.front(), FSlotMemory.back());
        FMemory += FAsideMemory;
        FRows = 1;
        FWire = FAsideWire;
        FBlockMemory = FAsideMemory;
        FAsideWire = FAsideMemory = 0;
        FPending = false;
    }
    FValues.Hold(Held());
}

int64_t TReplyBlock::Held() const {
    return FMemory + FAsideMemory + FWire + FAsideWire;
}

void TReplyBlock::Remember(int Slot, int64_t Memory) {
    FMemory += Memory - FSlotMemory[size_t(Slot)];
    FSlotMemory[size_t(Slot)] = Memory;
}

void TReplyBlock::Trim(int Rows) {
    auto* rows = FBlock.mutable_rows();
    if (rows->size() <= Rows) return;
    rows->DeleteSubrange(Rows, rows->size() - Rows);
    for (size_t i = size_t(Rows); i < FSlotMemory.size(); ++i)
        FMemory -= FSlotMemory[i];
    FSlotMemory.resize(size_t(Rows));
}

} // namespace kv
