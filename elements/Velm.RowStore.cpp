// The compact row store: its blocks of memory with their process-wide store, and the cells.
#include "elements/Velm.RowStore.h"

#include "core/Exception.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace kv {

namespace rowblocks {

namespace {

// The blocks freed and kept for the next reads. A book is read on the user-interface thread
// alone, but the store is the process's and a read's rows go when their last holder lets go of
// them, wherever that is: so it is locked.
struct TKept {
    static constexpr size_t Most = 256; // 16 MiB
    std::mutex Lock;
    std::vector<std::byte*> Blocks;
};

TKept& Kept() {
    static TKept* const kept = new TKept; // never freed: blocks may come back as the program ends
    return *kept;
}

} // namespace

// Takes back a block when its TBlock lets go. The block keeps its old contents while it waits in
// the store.
void TGiveBack::operator()(std::byte* Block) const {
    TKept& kept = Kept();
    {
        const std::lock_guard lock(kept.Lock);
        if (kept.Blocks.size() < TKept::Most) {
            kept.Blocks.push_back(Block);
            return;
        }
    }
    // The store is full, so the memory goes back to the system, after the lock is released so that
    // other threads need not wait for the call.
    munmap(Block, BlockSize);
}

// A block from the store still holds the bytes of its last use, while a freshly mapped one is
// zero, so users must write before they read. The last block given back is the first reused.
TBlock NewBlock() {
    TKept& kept = Kept();
    {
        const std::lock_guard lock(kept.Lock);
        if (!kept.Blocks.empty()) {
            std::byte* const block = kept.Blocks.back();
            kept.Blocks.pop_back();
            return TBlock(block);
        }
    }
    void* const block = mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return TBlock(static_cast<std::byte*>(block));
}

} // namespace rowblocks

TStoredCells::TCell TStoredCells::Text(const QString& Text) {
    // A shorter text fits in one text block and its cell packs the place and length; a longer one
    // is kept as a whole QString and the cell holds its index.
    if (size_t(Text.size()) < TextBlock) return {tText, KeepText(Text)};
    FLongTexts.push_back(Text);
    return {tLongText, FLongTexts.size() - 1};
}

TStoredCells::TCell TStoredCells::Guid(int Column, const TGUID& Value) {
    // Only the column's latest GUID is compared, which makes runs of equal values cheap without a
    // lookup. The values A, A, B, A store three GUIDs, the second cell sharing the first one's
    // index. UINT32_MAX means the column has none yet.
    uint32_t& last = FLastGuid[size_t(Column)];
    if (last == UINT32_MAX || FGuids[last] != Value) {
        last = uint32_t(FGuids.Size());
        FGuids.Push(Value);
    }
    return {tGuid, last};
}

TStoredCells::TCell TStoredCells::CellOf(int Column, const Variant& Value) {
    switch (Value.VarType()) {
    case TVarType::Boolean: return {Value.ToBool() ? tTrue : tFalse, 0};
    case TVarType::Int64: {
        const int64_t number = Value.ToInt64();
        // A number that survives the trip through 32 bits gets the narrower tag. The bits are kept
        // whole here; AddRow cuts them to the low half and Value restores the sign.
        return {number == int32_t(number) ? tInt32 : tInt64, uint64_t(number)};
    }
    case TVarType::Double: return {tDouble, std::bit_cast<uint64_t>(Value.ToDouble())};
    case TVarType::Currency: return {tCurrency, uint64_t(Value.ToCurrency().Raw())};
    case TVarType::Date: return {tDate, std::bit_cast<uint64_t>(Value.ToDateTime().Value)};
    case TVarType::String: return Text(Value.ToString());
    case TVarType::GUID: return Guid(Column, Value.ToGUID());
    default: return {tNull, 0}; // Null; a read gives no other value
    }
}

TStoredCells::TCell TStoredCells::CellOf(const TSqlRow& Row, int Column) {
    // A column's cells are read as the type its first value showed: a text, GUID, date or
    // amount without a Variant, and asked whether it is Null only when it reads as the type's
    // zero, which is what a Null cell reads as. A cell that does not convert is kept as the
    // read gives it.
    const TVarType kind = FKinds[size_t(Column)];
    try {
        switch (kind) {
        case TVarType::Empty:
            if (Row.IsNull(Column)) return {tNull, 0};
            break;
        case TVarType::String: {
            const QString text = Row.ToString(Column);
            // An empty text and a Null both read as empty, so only an empty one costs the second
            // question, and the two stay distinct in the store.
            if (text.isEmpty() && Row.IsNull(Column)) return {tNull, 0};
            return Text(text);
        }
        case TVarType::GUID: {
            const TGUID guid = Row.ToGUID(Column);
            if (guid == GUID_NULL && Row.IsNull(Column)) return {tNull, 0};
            return Guid(Column, guid);
        }
        case TVarType::Date: {
            const double date = Row.ToDateTime(Column).Value;
            if (date == 0 && Row.IsNull(Column)) return {tNull, 0};
            return {tDate, std::bit_cast<uint64_t>(date)};
        }
        case TVarType::Currency: {
            const Currency amount = Row.ToCurrency(Column);
            if (amount.Raw() == 0 && Row.IsNull(Column)) return {tNull, 0};
            return {tCurrency, uint64_t(amount.Raw())};
        }
        default:
            break;
        }
    } catch (const Exception&) {
        // A cell of another type than its column's is kept as the value read, whole.
        FRowPlain = false;
        return CellOf(Column, Row.Value(Column));
    }
    const Variant value = Row.Value(Column);
    // The first value that is not Null fixes the column's kind; a later one of another type leaves
    // it alone. Both mark the row as not plain, which AddRow reports. A Null never sets the kind.
    if (!value.IsNull() && value.VarType() != kind) {
        if (kind == TVarType::Empty) FKinds[size_t(Column)] = value.VarType();
        FRowPlain = false;
    }
    return CellOf(Column, value);
}

bool TStoredCells::AddRow(const TSqlRow& Row) {
    FRowPlain = true;
    // The first row fixes the column count for the whole store and resets what is remembered per
    // column.
    if (FRowAt.Size() == 0) {
        FColumns = Row.ColumnCount();
        FLastGuid.assign(size_t(FColumns), UINT32_MAX);
        FKinds.assign(size_t(FColumns), TVarType::Empty);
        FTags.assign(size_t(FColumns), char(tNull));
    }
    Q_ASSERT(Row.ColumnCount() == FColumns);
    // Eight bytes is the widest cell, so this is the most a row can take. Reserving it up front
    // means a row never crosses a block, and no check is needed while its cells are written.
    const size_t most = size_t(FColumns) * 8;
    Q_ASSERT(most <= rowblocks::BlockSize);
    if (FDataUsed + most > rowblocks::BlockSize) {
        FData.push_back(rowblocks::NewBlock());
        FDataUsed = 0;
    }
    uint8_t* const row = reinterpret_cast<uint8_t*>(FData.back().get()) + FDataUsed;
    uint8_t* at = row;
    for (int c = 0; c < FColumns; ++c) {
        const TCell cell = CellOf(Row, c);
        FTags[size_t(c)] = char(cell.Tag);
        const size_t size = SizeOf(cell.Tag);
        if (size == 4) {
            // Cells are packed without padding, so an 8-byte value may start at an offset such as
            // 4; memcpy makes that legal where a cast pointer would not be.
            const uint32_t low = uint32_t(cell.Bits);
            std::memcpy(at, &low, 4);
        } else if (size == 8) {
            std::memcpy(at, &cell.Bits, 8);
        }
        at += size;
    }
    // The block index goes in the upper 16 bits and the offset in the lower: offset 40 in the
    // third block gives 2 << 16 | 40 = 131112. The reserve above keeps the offset below 65536.
    FRowAt.Push({uint32_t((FData.size() - 1) << 16 | FDataUsed), ShapeOfRow()});
    // Only the bytes really written are used up, so the next row starts right behind this one.
    FDataUsed += size_t(at - row);
    return FRowPlain;
}

// Rows with the same sequence of tags share one shape, which holds the tags and the offset of each
// cell. A row then stores only its values and a shape number.
uint32_t TStoredCells::ShapeOfRow() {
    // Neighbouring rows often look alike, so the last shape is compared before the map is
    // searched.
    if (!FShapes.empty() && FShapes[FLastShape].Tags == FTags) return FLastShape;
    // The number entered is the position the new shape is about to take in FShapes, so the shape
    // must be appended before another is looked up.
    const auto [known, added] = FShapeOf.try_emplace(FTags, uint32_t(FShapes.size()));
    if (added) {
        TShape shape{FTags, std::vector<uint16_t>(FTags.size())};
        size_t at = 0;
        for (size_t c = 0; c < FTags.size(); ++c) {
            // The offset is the sum of the sizes before it: a 32-bit integer followed by a double
            // gives 0 and 4.
            shape.At[c] = uint16_t(at);
            at += SizeOf(uint8_t(FTags[c]));
        }
        FShapes.push_back(std::move(shape));
    }
    FLastShape = known->second;
    return FLastShape;
}

uint64_t TStoredCells::KeepText(const QString& Text) {
    const size_t size = size_t(Text.size());
    // An empty text takes no space; its zero length is what Value recognises.
    if (size == 0) return 0;
    // A text is never split, so the rest of a block too short for it stays unused. FTextUsed
    // counts UTF-16 units, not bytes.
    if (FTextUsed + size > TextBlock) {
        FTexts.push_back(rowblocks::NewBlock());
        FTextUsed = 0;
    }
    std::memcpy(FTexts.back().get() + FTextUsed * sizeof(char16_t), Text.constData(), size * sizeof(char16_t));
    // Block index from bit 32, start from bit 16, length in the low 16 bits: five units at
    // position 100 of block 1 give 1 << 32 | 100 << 16 | 5.
    const uint64_t kept = uint64_t(FTexts.size() - 1) << 32 | uint64_t(FTextUsed) << 16 | size;
    FTextUsed += size;
    return kept;
}

Variant TStoredCells::Value(int Row, int Column) const {
    Q_ASSERT(Row >= 0 && Row < Count() && Column >= 0 && Column < FColumns);
    const TRowAt place = FRowAt[size_t(Row)];
    const TShape& shape = FShapes[place.Shape];
    const uint8_t tag = uint8_t(shape.Tags[size_t(Column)]);
    // Three parts make the address: the row's block, the row's offset in it and the cell's offset
    // from the shape.
    const uint8_t* const at =
        reinterpret_cast<const uint8_t*>(FData[place.Place >> 16].get()) + (place.Place & 0xFFFF) + shape.At[size_t(Column)];
    uint64_t bits = 0;
    if (SizeOf(tag) == 4) {
        uint32_t low;
        std::memcpy(&low, at, 4);
        // Only the integer is widened with its sign: -5 is stored as 0xFFFFFFFB and must come back
        // as -5, while an index has to stay unsigned.
        bits = tag == tInt32 ? uint64_t(int64_t(int32_t(low))) : low;
    } else if (SizeOf(tag) == 8) {
        std::memcpy(&bits, at, 8);
    }
    switch (TTag(tag)) {
    case tFalse: return Variant(false);
    case tTrue: return Variant(true);
    case tInt32:
    case tInt64: return Variant(int64_t(bits));
    case tDouble: return Variant(std::bit_cast<double>(bits));
    case tCurrency: return Variant(Currency::FromRaw(int64_t(bits)));
    case tDate: return Variant(TDateTime(std::bit_cast<double>(bits)));
    case tText:
        if ((bits & 0xFFFF) == 0) return Variant(QString());
        // This constructor copies the characters, so the text stays valid after the store and its
        // blocks are gone.
        return Variant(QString(reinterpret_cast<const QChar*>(FTexts[size_t(bits >> 32)].get()) + (bits >> 16 & 0xFFFF),
                               qsizetype(bits & 0xFFFF)));
    case tLongText: return Variant(FLongTexts[size_t(bits)]);
    case tGuid: return Variant(FGuids[size_t(bits)]);
    default: return Variant::Null();
    }
}

QList<Variant> TStoredCells::Values(int Row) const {
    QList<Variant> values;
    values.reserve(FColumns);
    // Each cell is decoded anew on every call, so a caller that needs a single column does better
    // with Value.
    for (int c = 0; c < FColumns; ++c) values.append(Value(Row, c));
    return values;
}

} // namespace kv
