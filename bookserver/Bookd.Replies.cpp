// What one SQL call of a session may bring and take, and a reply's values encoded within it.
#include "bookserver/Bookd.Replies.h"

#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <cstring>
#include <optional>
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

// A large cell read as a Variant: its text in UTF-16 (twice its stored bytes at most) lives while
// it is encoded, counted to the call beside its budget, as a statement's copies are (a small
// one is within what the row's encoding counts).
class TCellCopy {
public:
    explicit TCellCopy(const TSqliteCursor::TStoredCell& Cell) {
        if (Cell.Bytes < LargeCellBytes) return;
        if (!FBytes.emplace(true).Add(2 * Cell.Bytes))
            throw ESqlError(QStringLiteral("服务器的内存不足以编码查询的结果"), 7 /* SQLITE_NOMEM */);
    }

private:
    static constexpr int64_t LargeCellBytes = 64 << 10;
    std::optional<TSqliteCallBytes> FBytes;
};

// The cell's value, as Stored read it or read now.
Variant ValueOf(const TSqliteCursor& Cursor, int Column, const TSqliteCursor::TStoredCell& Cell) {
    return Cell.Kind == TSqliteCursor::TStoredCell::Read ? Cell.Value : Cursor.Value(Column);
}

// Encodes a cell over Out as protobuf does from its Variant; answers its bytes in its message. A
// GUID stored as the program writes it and a text that reads as itself go as their stored bytes,
// unread: no copy of them is made but the message's own.
int64_t EncodeValue(const TSqliteCursor& Cursor, int Column, dbx::Value& Out) {
    const TSqliteCursor::TStoredCell cell = Cursor.Stored(Column);
    if (cell.Kind == TSqliteCursor::TStoredCell::WrittenGuid) {
        Out.mutable_guid()->assign(cell.Text.data(), cell.Text.size());
        return 2 + int64_t(cell.Text.size()); // its tag and its length, a byte each
    }
    if (cell.Kind == TSqliteCursor::TStoredCell::Utf8Text) {
        Out.mutable_text()->assign(cell.Text.data(), cell.Text.size());
        return int64_t(Out.ByteSizeLong());
    }
    const TCellCopy copy(cell);
    const Variant value = ValueOf(Cursor, Column, cell);
    if (value.VarType() == TVarType::Empty)
        Out.clear_Kind();
    else
        ToWire(value, &Out);
    return int64_t(Out.ByteSizeLong());
}

// The length of a GUID's text as the program writes it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr size_t WrittenGuidBytes = 38;

// The wire of a Row written by hand, as protobuf writes it (a test holds the two alike): each
// value a length-delimited field 1 of the row, holding the Value's one field of its kind.
constexpr char ValuesKey = 1 << 3 | 2;
enum TValueKey : char {
    NullKey = 1 << 3 | 0,
    TextKey = 2 << 3 | 2,
    IntKey = 3 << 3 | 0,
    FloatKey = 4 << 3 | 1,
    BoolKey = 5 << 3 | 0,
    CurrKey = 6 << 3 | 0,
    DateTimeKey = 7 << 3 | 1,
    GuidKey = 8 << 3 | 2,
};

int VarintSize(uint64_t Value) {
    int size = 1;
    for (; Value >= 0x80; Value >>= 7)
        ++size;
    return size;
}

// Writes Value as a varint at Out; answers the end.
char* PutVarint(char* Out, uint64_t Value) {
    for (; Value >= 0x80; Value >>= 7)
        *Out++ = char(Value | 0x80);
    *Out++ = char(Value);
    return Out;
}

uint64_t ZigZag(int64_t Value) {
    return (uint64_t(Value) << 1) ^ uint64_t(Value >> 63);
}

// A row's bytes as they are encoded: its short pieces gather in a room of their own and go to
// the row's buffer together (a row of short values is one append), a long text straight to it
// after what waits. The row is whole once Flush went.
class TRowWriter {
public:
    explicit TRowWriter(std::string& Row) : FRow(Row) { FRow.clear(); }
    // The bytes of the row so far.
    size_t Size() const { return FRow.size() + size_t(FAt - FRoom); }
    // Room for Bytes (at most Short) at the end of the row; Took says where its bytes end.
    char* Room(size_t Bytes) {
        Q_ASSERT(Bytes <= Short);
        if (Left() < Bytes) Flush();
        return FAt;
    }
    void Took(char* End) { FAt = End; }
    void Append(std::string_view Bytes) {
        if (Bytes.size() <= Short && Left() >= Bytes.size()) {
            std::memcpy(FAt, Bytes.data(), Bytes.size());
            FAt += Bytes.size();
            return;
        }
        Flush();
        FRow.append(Bytes);
    }
    void Flush() {
        FRow.append(FRoom, size_t(FAt - FRoom));
        FAt = FRoom;
    }

private:
    static constexpr size_t Short = 64;
    size_t Left() const { return size_t(FRoom + sizeof FRoom - FAt); }

    std::string& FRow;
    char FRoom[1024];
    char* FAt = FRoom;
};

// Appends a value whose Value message is one short field (or none: Unassigned).
void PutScalar(TRowWriter& Row, TValueKey Key, uint64_t Varint) {
    char* const bytes = Row.Room(13);
    char* end = PutVarint(bytes + 3, Varint);
    bytes[0] = ValuesKey;
    bytes[1] = char(end - bytes - 2);
    bytes[2] = Key;
    Row.Took(end);
}

void PutDouble(TRowWriter& Row, TValueKey Key, double Value) {
    char* const bytes = Row.Room(11);
    bytes[0] = ValuesKey;
    bytes[1] = 9;
    bytes[2] = Key;
    uint64_t bits;
    std::memcpy(&bits, &Value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[3 + i] = char(bits >> (8 * i));
    Row.Took(bytes + 11);
}

void PutText(TRowWriter& Row, TValueKey Key, std::string_view Text) {
    const uint64_t size = Text.size();
    char* const head = Row.Room(22);
    char* end = PutVarint(head + 1, 1 + uint64_t(VarintSize(size)) + size);
    *end++ = Key;
    end = PutVarint(end, size);
    head[0] = ValuesKey;
    Row.Took(end);
    Row.Append(Text);
}

// A GUID's text as the program writes it, of its one length: its bytes copied whole.
void PutWrittenGuid(TRowWriter& Row, std::string_view Guid) {
    if (Guid.size() != WrittenGuidBytes) return PutText(Row, GuidKey, Guid);
    char* const bytes = Row.Room(4 + WrittenGuidBytes);
    bytes[0] = ValuesKey;
    bytes[1] = char(2 + WrittenGuidBytes);
    bytes[2] = GuidKey;
    bytes[3] = char(WrittenGuidBytes);
    std::memcpy(bytes + 4, Guid.data(), WrittenGuidBytes);
    Row.Took(bytes + 4 + WrittenGuidBytes);
}

// Appends the cell as the row's next value, as EncodeValue and protobuf encode it: a GUID stored
// as the program writes it and a text that reads as itself go as their stored bytes, unread.
void PutValue(const TSqliteCursor& Cursor, int Column, const TSqliteCursor::TStoredCell& cell, TRowWriter& Row) {
    switch (cell.Kind) {
    case TSqliteCursor::TStoredCell::WrittenGuid:
        return PutWrittenGuid(Row, cell.Text);
    case TSqliteCursor::TStoredCell::Utf8Text:
        return PutText(Row, TextKey, cell.Text);
    case TSqliteCursor::TStoredCell::Read:
    case TSqliteCursor::TStoredCell::Stored:
        break;
    }
    const TCellCopy copy(cell);
    const Variant value = ValueOf(Cursor, Column, cell);
    switch (value.VarType()) {
    case TVarType::Empty: {
        char* const bytes = Row.Room(2);
        bytes[0] = ValuesKey;
        bytes[1] = 0;
        return Row.Took(bytes + 2);
    }
    case TVarType::Null:
        return PutScalar(Row, NullKey, 1);
    case TVarType::Boolean:
        return PutScalar(Row, BoolKey, value.ToBool() ? 1 : 0);
    case TVarType::Int64:
        return PutScalar(Row, IntKey, ZigZag(value.ToInt64()));
    case TVarType::Double:
        return PutDouble(Row, FloatKey, value.ToDouble());
    case TVarType::Currency:
        return PutScalar(Row, CurrKey, ZigZag(value.ToCurrency().Raw()));
    case TVarType::Date:
        return PutDouble(Row, DateTimeKey, double(value.ToDateTime()));
    case TVarType::GUID:
        return PutText(Row, GuidKey, ToUtf8(value.ToGUID().ToString()));
    case TVarType::String:
    case TVarType::Interface:
        return PutText(Row, TextKey, ToUtf8(value.ToString()));
    }
}

// What a row's buffer holds in memory: its entry among the block's fields (an array that grows
// by doubling), the string and its room.
int64_t RowMemory(const std::string& Row) {
    int64_t bytes = 2 * int64_t(sizeof(google::protobuf::UnknownField)) + HeapBytes(sizeof(std::string));
    if (Row.capacity() >= sizeof(std::string) / 2) bytes += HeapBytes(int64_t(Row.capacity()) + 1);
    return bytes;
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

TReplyBlock::TReplyBlock() : FRowsOf(FBlock.GetReflection()->MutableUnknownFields(&FBlock)) {}

std::string& TReplyBlock::RowAt(int Slot) {
    if (size_t(Slot) >= FSlotMemory.size()) FSlotMemory.push_back(0);
    return Slot < FRowsOf->field_count() ? *FRowsOf->mutable_field(Slot)->mutable_length_delimited()
                                         : *FRowsOf->AddLengthDelimited(1);
}

TReplyValues::TBytes TReplyBlock::Encode(const TSqliteCursor& Cursor, int Count, std::string& Row, int64_t Before) {
    TRowWriter writer(Row);
    // Counted a megabyte at a time within a row (a row of large values), and whole at its end.
    int64_t counted = 0;
    TReplyValues::TBytes bytes{0, RowMemory(Row)};
    if (FCells.size() < size_t(Count)) FCells.resize(size_t(Count));
    Cursor.StoredRow(FCells.data(), Count);
    for (int i = 0; i < Count; ++i) {
        PutValue(Cursor, i, FCells[size_t(i)], writer);
        bytes = {int64_t(writer.Size()), RowMemory(Row)};
        if (bytes.Wire > ReplyMessageBytes) {
            std::string().swap(Row);
            throw ESqlError(ReplyTooLargeText(), 4 /* SQLITE_ABORT */);
        }
        if (bytes.Wire + bytes.Memory - counted >= MB) {
            counted = bytes.Wire + bytes.Memory;
            FValues.Hold(Before + counted);
        }
    }
    writer.Flush();
    bytes.Memory = RowMemory(Row);
    FValues.Hold(Before + bytes.Wire + bytes.Memory);
    return bytes;
}

bool TReplyBlock::Add(const TSqliteCursor& Cursor, int Count) {
    Q_ASSERT(!FPending);
    const int slot = FRows;
    std::string& row = RowAt(slot);
    const TReplyValues::TBytes bytes = Encode(Cursor, Count, row, Held() - FSlotMemory[size_t(slot)]);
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
    if (FPending && !FAsideHeld) {
        Trim(FRows + 1);
        FAside.swap(RowAt(FRows));
        FAsideMemory = FSlotMemory[size_t(FRows)];
        FMemory -= FAsideMemory;
        FSlotMemory[size_t(FRows)] = 0;
        FAsideHeld = true;
    }
    Trim(FRows);
    return FBlock;
}

void TReplyBlock::Sent() {
    FRows = 0;
    FWire = 0;
    FBlockMemory = 0;
    if (FAsideHeld) {
        // The row set aside opens the block in the first place; the buffer it takes goes.
        RowAt(0).swap(FAside);
        std::string().swap(FAside);
        Remember(0, FAsideMemory);
        FRows = 1;
        FWire = FAsideWire;
        FBlockMemory = FAsideMemory;
        FAsideWire = FAsideMemory = 0;
        FAsideHeld = false;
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
    if (FRowsOf->field_count() > Rows) FRowsOf->DeleteSubrange(Rows, FRowsOf->field_count() - Rows);
    for (size_t i = size_t(Rows); i < FSlotMemory.size(); ++i)
        FMemory -= FSlotMemory[i];
    if (FSlotMemory.size() > size_t(Rows)) FSlotMemory.resize(size_t(Rows));
}

} // namespace kv
