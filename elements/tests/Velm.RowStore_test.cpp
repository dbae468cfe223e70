// The row store: cells back as read over rows of every shape, at the edges of its blocks and with
// texts too long for a block; values in blocks that never move; and a list over a store that keeps
// the rows it showed when a new read fails.
#include "elements/Velm.RowStore.h"

#include "core/Exception.h"
#include "elements/Sql.DbSyncElement.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

QList<Variant> Stored(const QList<QList<Variant>>& Rows) {
    TStoredCells cells;
    for (const QList<Variant>& row : Rows) cells.AddRow(TValuesRow(row));
    EXPECT_EQ(cells.Count(), Rows.size());
    QList<Variant> back;
    for (int r = 0; r < cells.Count(); ++r) back << cells.Values(r);
    return back;
}

QList<Variant> Flat(const QList<QList<Variant>>& Rows) {
    QList<Variant> flat;
    for (const QList<Variant>& row : Rows) flat << row;
    return flat;
}

} // namespace

// Every cell back as the read gave it, over rows of every shape and over several blocks: Null
// apart from each type's zero, a column first met as Null typed later, a text too long for a
// block, a GUID repeated down its column, a cell not of its column's type. A row that types a
// column or holds such a cell is reported, so that it is checked at once. A second store, on
// the blocks the first gave back, reads the same.
TEST(TStoredCells, CellsComeBackAsReadFromRowsOfEveryShape) {
    constexpr int Rows = 5000;
    const auto rowOf = [](int I) {
        TGUID guid;
        guid.D1 = uint32_t(I / 5 + 1);
        const QString text = QString(20, u'x') + QString::number(I);
        switch (I % 5) {
        case 0: // the first row types the columns but the last
            return QList<Variant>{text, guid, TDateTime(42000.5 + I), Currency::FromRaw(I * 37), int64_t(I), I % 2 == 0,
                                  I * 0.25, Variant::Null()};
        case 1: return QList<Variant>(8, Variant::Null());
        case 2: // zeros, and the last column's value
            return QList<Variant>{QString(), GUID_NULL, TDateTime(), Currency(), int64_t(0), false, 0.0,
                                  u"y"_qs + QString::number(I)};
        case 3: // the GUID of the row three before, a number beyond 32 bits
            return QList<Variant>{I == 3 ? QString(40000, u'z') : text, guid, TDateTime(-2.25), Currency(-7),
                                  int64_t(1) << 40, true, -2.0, Variant::Null()};
        default: // a word where an amount belongs
            return QList<Variant>{text, guid, TDateTime(42000.5), u"abc"_qs, int64_t(-I), false, 1e300, u""_qs};
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        TStoredCells cells;
        for (int i = 0; i < Rows; ++i) {
            const QList<Variant> values = rowOf(i);
            EXPECT_EQ(cells.AddRow(TValuesRow(values)), i != 0 && i != 2 && i % 5 != 4) << i;
        }
        ASSERT_EQ(cells.Count(), Rows);
        for (int i = 0; i < Rows; ++i) ASSERT_EQ(cells.Values(i), rowOf(i)) << i;
    }
}

// The edges of the blocks: texts that end a block of characters exactly, the longest text kept
// in a block and the shortest kept whole, rows that fill a block of cells to its last byte and
// the row after them, and a row of as many columns as a block holds.
TEST(TStoredCells, RowsAndTextsAtTheEdgesOfTheBlocks) {
    constexpr int TextBlock = int(rowblocks::BlockSize / sizeof(char16_t));
    const auto text = [](int Size, char16_t Fill) { return Variant(QString(Size, QChar(Fill))); };
    const struct {
        const char* Name;
        QList<QList<Variant>> Rows;
    } cases[] = {
        {"a block of characters filled exactly, then one more",
         {{text(TextBlock - 10, u'a')}, {text(10, u'b')}, {text(1, u'c')}, {text(TextBlock - 1, u'd')}}},
        {"the longest text in a block and the shortest kept whole",
         {{text(TextBlock - 1, u'e')}, {text(TextBlock, u'f')}, {text(TextBlock + 1, u'g')}, {text(0, u' ')}}},
        {"texts that do not fit what is left of a block",
         {{text(TextBlock / 2 + 1, u'h')}, {text(TextBlock / 2 + 1, u'i')}, {text(TextBlock / 2, u'j')}}},
        {"rows of eight numbers that fill blocks of cells exactly", [] {
             QList<QList<Variant>> rows;
             for (int r = 0; r < 3 * int(rowblocks::BlockSize / 64) + 1; ++r) {
                 QList<Variant> row;
                 for (int c = 0; c < 8; ++c) row << Variant(int64_t(r) << 33 | c);
                 rows << row;
             }
             return rows;
         }()},
        {"rows of one number and of none, across blocks", [] {
             QList<QList<Variant>> rows;
             for (int r = 0; r < 20000; ++r)
                 rows << QList<Variant>{r % 3 == 0 ? Variant::Null() : Variant(Currency::FromRaw(r))};
             return rows;
         }()},
        {"a row as wide as a block", [] {
             QList<Variant> row;
             for (int c = 0; c < int(rowblocks::BlockSize / 8); ++c) row << Variant(double(c) + 0.5);
             return QList<QList<Variant>>{row, row};
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Stored(c.Rows), Flat(c.Rows));
    }
}

// Many shapes in one read: each row's Null cells follow the bits of its number, so that a
// thousand and more shapes come and go, each row back with its own.
TEST(TStoredCells, EveryRowKeepsItsOwnShapeAmongMany) {
    QList<QList<Variant>> rows;
    for (int r = 0; r < 3000; ++r) {
        QList<Variant> row;
        for (int c = 0; c < 11; ++c) {
            if (r >> c & 1) {
                row << Variant::Null();
                continue;
            }
            switch (c % 4) {
            case 0: row << Variant(QString::number(r * 11 + c)); break;
            case 1: row << Variant(Currency::FromRaw(r * 100 + c)); break;
            case 2: {
                TGUID guid;
                guid.D1 = uint32_t(r);
                guid.D2 = uint16_t(c);
                row << Variant(guid);
                break;
            }
            default: row << Variant(TDateTime(40000 + r)); break;
            }
        }
        rows << row;
    }
    EXPECT_EQ(Stored(rows), Flat(rows));
}

TEST(TBlockArray, ValuesStayWhereTheyArePutAcrossBlocks) {
    TBlockArray<Currency> values;
    const size_t count = 3 * TBlockArray<Currency>::PerBlock + 2;
    for (size_t i = 0; i < count; ++i) values.Push(Currency::FromRaw(int64_t(i)));
    ASSERT_EQ(values.Size(), count);
    for (const size_t i : {TBlockArray<Currency>::PerBlock - 1, TBlockArray<Currency>::PerBlock, count - 1})
        values.Set(i, Currency::FromRaw(-1));
    for (size_t i = 0; i < count; ++i) {
        const bool set = i == TBlockArray<Currency>::PerBlock - 1 || i == TBlockArray<Currency>::PerBlock || i == count - 1;
        ASSERT_EQ(values[i], Currency::FromRaw(set ? -1 : int64_t(i))) << i;
    }
}

namespace {

// A row made from a stored row: its values.
class TStoredRow : public TLifeObject {
public:
    explicit TStoredRow(QList<Variant> Values) : Values(std::move(Values)) {}
    QList<Variant> Values;
};

struct TTextRead {
    TStoredCells Cells;
    size_t Count() const { return size_t(Cells.Count()); }
    Ref<IInterface> Make(size_t Row) { return MakeRef<TStoredRow>(Cells.Values(int(Row))); }
};

// A list over a row store whose read fills it with the texts of Rows, then ends as Ending does.
class TStoredList : public TDBSyncList {
public:
    QStringList Rows;
    std::function<HRESULT()> Ending = [] { return S_OK; };
    Ref<TStoredRows<TTextRead>> Store = MakeRef<TStoredRows<TTextRead>>();

    TStoredList() { SetElementList(Store); }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        EXPECT_EQ(List, Store.get());
        EXPECT_EQ(List->Count(), 0) << "a read starts on empty rows";
        for (const QString& row : Rows) {
            const QList<Variant> values{Variant(row)};
            Store->Read().Cells.AddRow(TValuesRow(values));
        }
        return Ending();
    }
};

QString TextOf(const Ref<IInterface>& Row) {
    return dynamic_cast<TStoredRow*>(Row.get())->Values.value(0).ToString();
}

} // namespace

// A read that fails (answers a failure or raises) after it filled part of the store shows the
// rows of before again, the same objects; one the user stops keeps what it read; one that
// comes whole shows its own rows. An element added stays after the read's rows.
TEST(TStoredRows, AFailedFillKeepsTheRowsOfBefore) {
    const struct {
        const char* Name;
        std::function<HRESULT()> Ending;
        QStringList Shown;
        bool Failed;
    } cases[] = {
        {"failed", [] { return E_FAIL; }, {u"一号库"_qs, u"二号库"_qs, u"added"_qs}, true},
        {"raised", []() -> HRESULT { throw Exception(u"账套连接错误"_qs); }, {u"一号库"_qs, u"二号库"_qs, u"added"_qs}, true},
        {"stopped", [] { return S_FALSE; }, {u"三号库"_qs}, false},
        {"whole", [] { return S_OK; }, {u"三号库"_qs}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<TStoredList> list = MakeRef<TStoredList>();
        list->Rows = {u"一号库"_qs, u"二号库"_qs};
        ASSERT_EQ(list->Refresh(), S_OK);
        const Ref<IInterfaceList> rows = list->GetElements();
        rows->Add(MakeRef<TStoredRow>(QList<Variant>{Variant(u"added"_qs)}));
        const Ref<IInterface> first = rows->Get(0);

        list->Rows = {u"三号库"_qs};
        list->Ending = c.Ending;
        try {
            list->Refresh();
        } catch (const Exception&) {
        }
        QStringList shown;
        for (int i = 0; i < rows->Count(); ++i) shown << TextOf(rows->Get(i));
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(list->IsLastReadFailed(), c.Failed);
        if (c.Failed) {
            EXPECT_EQ(rows->Get(0), first) << "the rows of before, not copies";
        }

        // The next read that comes whole lets go of the rows of before.
        list->Rows = {u"四号库"_qs};
        list->Ending = [] { return S_OK; };
        ASSERT_EQ(list->Refresh(), S_OK);
        ASSERT_EQ(rows->Count(), 1);
        EXPECT_EQ(TextOf(rows->Get(0)), u"四号库"_qs);
        EXPECT_FALSE(list->IsLastReadFailed());
    }
}
