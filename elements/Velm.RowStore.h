// The compact row store of long reads: the cells of a read's rows kept in blocks of memory with
// no object and no value list per row, values in blocks that never move, and the list over one
// read's stored rows that makes a row's object when the row is first asked for. The list is
// restorable: a new read fills fresh rows while the rows shown before are kept aside, and a read
// that fails shows them again (see TDBSyncList in elements/Sql.DbSyncElement.h).
#pragma once

#include "accountbook/DataConn.h"
#include "core/uBaseClass.h"

#include <QList>
#include <QString>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kv {

// Memory for the stores in blocks of one size, mapped from the system apart from the heap, so
// that what a read keeps never stands in the way of the heap's own growth (the database's sorting
// grows there). A block freed goes back to a store the next read takes its blocks from while that
// store holds less than a few long reads need: a read then writes into memory it has written
// before, not into pages the system must hand out anew.
namespace rowblocks {
inline constexpr size_t BlockSize = 65536; // bytes
struct TGiveBack {
    void operator()(std::byte* Block) const;
};
using TBlock = std::unique_ptr<std::byte[], TGiveBack>;
TBlock NewBlock();
} // namespace rowblocks

// Values in blocks that never move: a long read never copies what it holds to grow.
template <class T> class TBlockArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t PerBlock = rowblocks::BlockSize / sizeof(T);
    void Push(const T& Value) {
        if (FCount % PerBlock == 0) FBlocks.push_back(rowblocks::NewBlock());
        std::memcpy(FBlocks.back().get() + FCount % PerBlock * sizeof(T), &Value, sizeof(T));
        ++FCount;
    }
    T operator[](size_t Index) const {
        T value;
        std::memcpy(&value, FBlocks[Index / PerBlock].get() + Index % PerBlock * sizeof(T), sizeof(T));
        return value;
    }
    // Assumes Index < Size().
    void Set(size_t Index, const T& Value) {
        std::memcpy(FBlocks[Index / PerBlock].get() + Index % PerBlock * sizeof(T), &Value, sizeof(T));
    }
    size_t Size() const { return FCount; }

private:
    std::vector<rowblocks::TBlock> FBlocks;
    size_t FCount = 0;
};

// The cells of one read, compact: a row is the values of its cells that are not Null, each in
// as few bytes as its type needs (a text's place in blocks of characters, a GUID's in the GUIDs
// kept once down a column while it repeats), and its shape, the types of its cells, which the
// rows of a read share; so a long read makes no object and no value list per row and touches
// little memory. The values of a row come back as the read gave them. Rows of one read have one
// number of columns.
class TStoredCells {
public:
    // False when a cell of the row gave a column its type or was not of its column's type:
    // such a row is one to check at once by making its row object.
    bool AddRow(const TSqlRow& Row);
    int Count() const { return int(FRowAt.Size()); }
    int ColumnCount() const { return FColumns; }
    Variant Value(int Row, int Column) const;
    QList<Variant> Values(int Row) const;

private:
    enum TTag : uint8_t { tNull, tFalse, tTrue, tInt32, tInt64, tDouble, tCurrency, tDate, tText, tLongText, tGuid };
    static constexpr size_t TextBlock = rowblocks::BlockSize / sizeof(char16_t); // a longer text is kept whole
    // The types of a row's cells and where each value lies in the row.
    struct TShape {
        std::string Tags; // a TTag a cell
        std::vector<uint16_t> At;
    };
    struct TRowAt {
        uint32_t Place; // the row's block and its place in it
        uint32_t Shape;
    };
    int FColumns = 0;
    std::vector<rowblocks::TBlock> FData;
    size_t FDataUsed = rowblocks::BlockSize; // in the last block
    TBlockArray<TRowAt> FRowAt;
    std::vector<TShape> FShapes;
    std::unordered_map<std::string, uint32_t> FShapeOf; // by its tags
    uint32_t FLastShape = 0;
    std::string FTags; // of the row being added
    TBlockArray<TGUID> FGuids;
    std::vector<uint32_t> FLastGuid; // of each column
    std::vector<rowblocks::TBlock> FTexts;
    size_t FTextUsed = TextBlock; // in the last block
    std::vector<QString> FLongTexts;
    std::vector<TVarType> FKinds; // of each column: the type of its first value, Empty before
    bool FRowPlain = true;        // of the row being added: see AddRow

    struct TCell {
        TTag Tag;
        uint64_t Bits; // the value, or where its text or GUID is kept
    };
    TCell CellOf(const TSqlRow& Row, int Column);
    TCell CellOf(int Column, const Variant& Value);
    TCell Text(const QString& Text);
    TCell Guid(int Column, const TGUID& Value);
    static size_t SizeOf(uint8_t Tag) {
        // The bytes of a value by its tag, in the order of TTag.
        static constexpr uint8_t Sizes[] = {0, 0, 0, 4, 8, 8, 8, 8, 8, 4, 4};
        return Sizes[Tag];
    }
    // The shape of the row being added (FTags), kept once.
    uint32_t ShapeOfRow();
    // Where Text (shorter than a block) is kept: its block, place and length; 0 when empty.
    uint64_t KeepText(const QString& Text);
};

// An element list whose rows a read replaces whole, which can keep the rows it shows until the
// new read has come whole. TDBSyncList takes an element list of its own kind only when it
// answers this.
class IRestorableList : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3B8E2C51-7D4A-4F96-A0E3-5C19D8B6F247}");
    // Puts the rows shown aside, and the list is empty for a new read.
    virtual void SetRowsAside() = 0;
    // Shows the rows put aside again, in place of what the read filled.
    virtual void RestoreRows() = 0;
    // Lets go of the rows put aside.
    virtual void DropRowsAside() = 0;
};

// The rows of one read in a store of kind TRead, which answers `size_t Count() const` (its rows)
// and `Ref<IInterface> Make(size_t Row)` (a new object of a row). A row's object is made when
// the row is first asked for (a painted cell, a link, a sum) and kept with the read; an element
// added as it is stays as it is, after the read's rows. Clear starts a new, empty read; the
// rows shown before are left to whoever holds them, or kept aside (IRestorableList).
template <class TRead> class TStoredRows : public TLifeObject, public virtual IInterfaceList, public virtual IRestorableList {
public:
    int Count() override { return int(FShown->Read.Count() + FShown->Added.size()); }
    Ref<IInterface> Get(int index) override {
        Q_ASSERT(index >= 0 && index < Count());
        TShown& shown = *FShown;
        const size_t at = size_t(index), stored = shown.Read.Count();
        if (at >= stored) return shown.Added[at - stored];
        Ref<IInterface>& made = shown.Made[at];
        if (!made) made = shown.Read.Make(at);
        return made;
    }
    int Add(const Ref<IInterface>& item) override {
        FShown->Added.push_back(item);
        return Count() - 1;
    }
    void Clear() override { FShown = std::make_shared<TShown>(); }
    void SetRowsAside() override {
        FAside = std::move(FShown);
        Clear();
    }
    void RestoreRows() override {
        if (FAside) FShown = std::move(FAside);
    }
    void DropRowsAside() override { FAside.reset(); }

    // The read shown, which a read fills.
    TRead& Read() { return FShown->Read; }
    const std::vector<Ref<IInterface>>& Added() const { return FShown->Added; }

private:
    struct TShown {
        TRead Read;
        std::unordered_map<size_t, Ref<IInterface>> Made;
        std::vector<Ref<IInterface>> Added;
    };
    std::shared_ptr<TShown> FShown = std::make_shared<TShown>();
    std::shared_ptr<TShown> FAside;
};

} // namespace kv
