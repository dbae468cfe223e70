// Collection sums and word filter, list rows as a designable source, rows as a row set.
#include "elements/Velm.CollectionOp.h"

#include "TestCellset.h"
#include "core/velm.ECS.h"
#include "core/Exception.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Velm.DesignAbleCellset.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A folder element for mixed lists. It is not a row, so readers get only its caption; the empty
// results serve to satisfy the interface.
class TTestFolder : public TUniqueElement, public virtual IPathFolder {
public:
    explicit TTestFolder(QString caption) : FCaption(std::move(caption)) {}
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IPathFolder> Get_PathFolder() override { return {}; }
    bool IsRootFolder() override { return false; }
    QString FCaption;
};

// An editable row with one summed column and one plain column.
class TEditRow : public TUniqueElement, public virtual IRow {
public:
    explicit TEditRow(Variant value = {}) : Value(std::move(value)) {}
    QString Caption() override { return {}; }
    int Get_ColumnCount() override { return 2; }
    QString Get_ColumnCaption(int Index) override { return Index ? u"备注"_qs : u"数量"_qs; }
    // Only column 0 carries ecsSum. That flag, not the kind of value, is what the row set test
    // relies on when column 0 gets a total and column 1 gets none.
    uint32_t Get_ColumnStyle(int Index) override { return Index ? ecsText : ecsNumber | ecsSum; }
    Variant Get_ColumnRichValue(int) override { return {}; }
    Variant Get_ColumnValue(int Index) override { return Index ? Variant(u"x"_qs) : Value; }
    void Set_ColumnValue(int Index, const Variant& V) override {
        // A write to column 1 is dropped, and reading that column gives "x" whatever was set.
        if (Index == 0) Value = V;
    }
    bool QueryIsAssigned() override { return true; }
    bool QueryIsIntegrity(int&, QString&) override { return true; }
    void Clear() override { Value = Variant(); }
    Variant Value;
};

// Hands out editable rows and counts them. CreateNewRow does not put the row into Rows, so a
// caller that wants it in the list has to add it.
class TEditRows : public TUniqueElement, public virtual IRowCollection {
public:
    QString Caption() override { return u"配件"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return Rows; }
    Ref<IRow> CreateNewRow() override {
        // Counts each row made, including one that never enters Rows, so a test can tell a kept
        // prototype from one made again at each question.
        ++Made;
        return MakeRef<TEditRow>();
    }
    HRESULT OverwriteAfter(int, IInterfaceList*) override { return S_OK; }
    Ref<TInterfaceList> Rows = MakeRef<TInterfaceList>();
    int Made = 0;
};

// A row whose second column holds money.
class TMoneyCellRow : public TCellRow {
public:
    using TCellRow::TCellRow;
    // Gives column 1 a style different from the others, so a reader that mixed up the columns or
    // used a default style would show in the comparison.
    uint32_t ColumnStyle(int Index) override {
        return Index == 1 ? uint32_t(ecsCurrency | ecsSum) : uint32_t(ecsNumber);
    }
};

} // namespace

TEST(TCollectoinOp, SumsAndFiltersByWordsAndByValue) {
    // Declared before the list, so it is destroyed after it; the tests below keep the same order.
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    // Raw currency counts ten-thousandths: 15000 is 1.5 and the third row's 5000 is 0.5, which
    // gives the total of 2. The second row is a plain TCellRow and adds nothing.
    const Ref<TSumCellRow> first = MakeRef<TSumCellRow>(QList<Variant>{u"abc def"_qs}, Currency::FromRaw(15000));
    const Ref<TCellRow> second = MakeRef<TCellRow>(QList<Variant>{u"abc"_qs});
    list->AddRow(first);
    list->AddRow(second);
    const Ref<TSumCellRow> third = MakeRef<TSumCellRow>(QList<Variant>{u"x"_qs}, Currency::FromRaw(5000));
    list->AddRow(third);
    EXPECT_EQ(Supports<ISumAble>(list)->GetSum(), Currency::FromInt64(2));

    // Blanks at both ends are dropped, but each blank inside separates two words, so the double
    // blank leaves an empty word between "abc" and "def".
    EXPECT_EQ(SplitFilterWordsByBlank(u" abc  def "_qs), (QStringList{u"abc"_qs, QString(), u"def"_qs}));
    const Ref<IFilterAble> filter = Supports<IFilterAble>(list);
    ASSERT_TRUE(filter);
    Ref<IInterfaceList> found;
    // A row must pass every word. "abc def" passes all three, "abc" passes the first and the empty
    // one but fails at "def", and "x" fails at once.
    ASSERT_EQ(filter->FilterByText(u"abc  def"_qs, nullptr, found), S_OK);
    ASSERT_EQ(found->Count(), 1);
    EXPECT_EQ(found->Get(0), Ref<IInterface>(first));
    // Words records what the row was asked, in order. The second row was asked for "def" as well,
    // so the empty word before it did not rule the row out.
    EXPECT_EQ(first->Words, (QStringList{u"abc"_qs, QString(), u"def"_qs}));
    EXPECT_EQ(second->Words, (QStringList{u"abc"_qs, QString(), u"def"_qs}));
    EXPECT_EQ(third->Words, QStringList{u"abc"_qs}); // the first failing word ends the test
    // The value must equal the whole cell: "abc" finds the second row but not "abc def", which the
    // word filter had found. The count of 1 also shows that the earlier result in found was
    // replaced, not added to.
    ASSERT_EQ(filter->FilterByValue(Variant(u"abc"_qs), nullptr, found), S_OK);
    ASSERT_EQ(found->Count(), 1);
    EXPECT_EQ(found->Get(0), Ref<IInterface>(second));

    Ref<IInterface> element;
    EXPECT_EQ(filter->FindLoadedByIID(second->IID(), element), S_OK);
    EXPECT_EQ(element, Ref<IInterface>(second));
    // element still holds the second row from the call above. A miss returns S_FALSE and must also
    // clear it, or a caller would go on with the old row.
    EXPECT_EQ(filter->FindLoadedByIID(TGUID::FromLiteral("{6B4C0A47-6B2F-4C8E-8B1D-2D64A7D0F1E2}"), element), S_FALSE);
    EXPECT_FALSE(element);
}

TEST(TLIstItemCollectionOP, ColumnsFromTheFirstListRow) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(MakeRef<TTestFolder>(u"刹车片"_qs)); // a folder first
    // The second list holds the column priorities, so column 1 gets 3. This is row 1 of the list,
    // yet it defines the columns because the folder before it has none.
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{1, 2}, QList<int>{0, 3}));
    list->AddRow(MakeRef<TInterfaceList>()); // neither
    const Ref<IDesignAbleCellset> source = Supports<IDesignAbleCellset>(list);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ColumnCount(), 2);
    EXPECT_EQ(source->ColumnCaption(1), u"列1"_qs);
    EXPECT_EQ(source->ColumnPriority(1), 3);
    // The arguments are column, then row. A folder gives its caption in column 1 too, not only in
    // the first column.
    EXPECT_EQ(source->CellValue(1, 0), Variant(u"刹车片"_qs));
    EXPECT_EQ(source->CellValue(1, 1), Variant(2));
    // Row 2 exists but is neither folder nor row, so it reads as "未知"; row 5 is past the end and
    // reads as an empty value. The two cases must stay apart.
    EXPECT_EQ(source->CellValue(0, 2), Variant(u"未知"_qs));
    EXPECT_TRUE(source->CellValue(0, 5).IsEmpty());
    EXPECT_EQ(source->CellStyle(0, 0), ecsText);
    EXPECT_EQ(source->CellStyle(9, 1), ecsText);

    const Ref<TCellList> empty = MakeRef<TCellList>();
    const Ref<IDesignAbleCellset> none = Supports<IDesignAbleCellset>(empty);
    EXPECT_EQ(none->ColumnCount(), 0);
    EXPECT_EQ(none->ColumnCaption(0), u"未知"_qs);
    // Without columns the designable cellset has no layout.
    EXPECT_EQ(Supports<ICellSet>(empty)->GetColumnsAble()->IniTCellColumns(), S_FALSE);
}

TEST(TChildFolderCollectionOP, OneNameColumnWhileThereIsAFolder) {
    const Ref<TCellList> list = MakeRef<TCellList>();
    // Works on the list through a plain pointer, so the list is declared first and outlives it.
    TChildFolderCollectionOP folders(static_cast<IViewElement*>(list.get()));
    EXPECT_EQ(folders.ColumnCount(), 0);
    EXPECT_EQ(folders.ColumnCaption(0), u"未知"_qs);
    // Rows are added after the first questions to the same object. The column count then goes from
    // 0 to 1, so it must not be fixed at the first call.
    list->AddRow(MakeRef<TTestFolder>(u"滤清器"_qs));
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{1}));
    EXPECT_EQ(folders.ColumnCount(), 1);
    EXPECT_EQ(folders.ColumnCaption(0), u"名称"_qs);
    EXPECT_EQ(folders.CellValue(0, 0), Variant(u"滤清器"_qs));
    // A list row with values of its own still reads as "未知" here, because this source knows only
    // folders.
    EXPECT_EQ(folders.CellValue(0, 1), Variant(u"未知"_qs));
}

// The reader of a column sum adds what CellValue reads, whether it reads the rows at once or
// in blocks; a class of its own reads through its own CellValue.
TEST(TLIstItemCollectionOP, AColumnSumReadsWhatCellValueReads) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(MakeRef<TTestFolder>(u"刹车片"_qs));
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{1, Currency::FromRaw(25000)}));
    list->AddRow(Ref<IInterface>());                                      // no row
    list->AddRow(MakeRef<TSumCellRow>(QList<Variant>{2, 7}, Currency())); // another row class
    list->AddRow(MakeRef<TInterfaceList>());                              // neither
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{0.5, u"3"_qs}));
    const int rows = list->GetElements()->Count();
    TLIstItemCollectionOP source(static_cast<IViewElement*>(list.get()));
    // Column 0 adds 1, 2 and 0.5. Column 1 adds 2.5 and 7 to 9.5, raw 95000; the text "3" is not
    // counted as a number. Column 2 does not exist in the rows and sums to 0.
    const Variant expected[] = {1 + 2 + 0.5, Currency::FromRaw(95000), 0};
    // The cells a reader hands on, added up.
    const auto sumOf = [](const TCellRangeRead& Read, int From, int To, TCellSum& Sum) {
        Read(From, To, [&](int, const Variant& Cell) {
            Sum.Add(Cell);
            return true;
        });
    };
    for (int column : {0, 1, 2}) {
        SCOPED_TRACE(column);
        TCellSum cellByCell;
        // The reference result: one CellValue call per row, against which both ways of using the
        // reader are checked.
        for (int row = 0; row < rows; ++row) cellByCell.Add(source.CellValue(column, row));
        EXPECT_EQ(cellByCell.Value(), expected[column]);
        const TCellRangeRead read = source.ColumnCells(column);
        TCellSum atOnce, inBlocks;
        sumOf(read, 0, rows - 1, atOnce);
        // Both bounds are inclusive. The six rows are split into 0 to 1, 2 alone and 3 to 5, so
        // the null element forms a block by itself. The same reader serves all the runs and must
        // not depend on where the last one ended.
        sumOf(read, 0, 1, inBlocks);
        sumOf(read, 2, 2, inBlocks);
        sumOf(read, 3, rows - 1, inBlocks);
        EXPECT_EQ(atOnce.Value(), expected[column]);
        EXPECT_EQ(inBlocks.Value(), expected[column]);
    }
    // Rows past the end of the list read as empty cells.
    TCellSum past;
    sumOf(source.ColumnCells(0), rows, rows + 2, past);
    EXPECT_EQ(past.Value(), Variant(0));

    TChildFolderCollectionOP folders(static_cast<IViewElement*>(list.get()));
    TCellSum names;
    sumOf(folders.ColumnCells(0), 0, rows - 1, names);
    EXPECT_EQ(names.Value(), Variant(0)); // captions and "未知" only
}

// The row reader hands on each row's cells as CellValue and CellStyle read them (a cell that
// raises, raises alone), in one run or several, past the end of the list and through the
// designable cellset's visible columns; a class of its own reads through its own reads; a
// false from Take ends the read.
TEST(TLIstItemCollectionOP, ARowReaderReadsWhatCellValueAndCellStyleRead) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    // The first list row sets the columns, and its class differs from that of the TSumCellRow
    // further down, so the reader has to cope with a change of row class on the way.
    list->AddRow(MakeRef<TMoneyCellRow>(QList<Variant>{1, Currency::FromRaw(25000)}));
    list->AddRow(MakeRef<TTestFolder>(u"刹车片"_qs));
    list->AddRow(Ref<IInterface>());                                      // no row
    list->AddRow(MakeRef<TSumCellRow>(QList<Variant>{2, 7}, Currency())); // another row class
    list->AddRow(MakeRef<TInterfaceList>());                              // neither
    const Ref<TMoneyCellRow> failing = MakeRef<TMoneyCellRow>(QList<Variant>{0.5});
    // Raises while the row is being read, which lets the test check that the rows after it are
    // still delivered.
    failing->OnRead = [] { throw Exception(u"读取失败"_qs); };
    list->AddRow(failing);
    list->AddRow(MakeRef<TMoneyCellRow>(QList<Variant>{3})); // shorter than the first
    const int rows = list->GetElements()->Count();
    using TCells = QList<std::pair<Variant, uint32_t>>;
    // A cell as the export takes it: a read that raises gives its message.
    const auto cell = [](const auto& Value, const auto& Style) -> std::pair<Variant, uint32_t> {
        try {
            // Value is read before Style, as a braced list is evaluated from left to right. If
            // either raises, the pair becomes the message with style 0, so failures can be
            // compared like ordinary cells.
            return {Value(), Style()};
        } catch (const Exception& e) {
            return {Variant(e.Message()), 0};
        }
    };
    // Stop is the number of rows after which Take returns false. The default of 1000 is far above
    // the nine rows read here, so it means no early end.
    const auto readRows = [&](const TRowCellsRead& Read, int From, int To, int Columns, int Stop = 1000) {
        TCells cells;
        int taken = 0;
        Read(From, To, [&](int, TRowCells& Row) {
            // i is a place in the list of requested columns, not a column number: with {1, 0, 9},
            // place 0 reads column 1.
            for (int i = 0; i < Columns; ++i)
                cells.append(cell([&] { return Row.Value(i); }, [&] { return Row.Style(i); }));
            return ++taken < Stop;
        });
        return cells;
    };

    TLIstItemCollectionOP source(static_cast<IViewElement*>(list.get()));
    TChildFolderCollectionOP folders(static_cast<IViewElement*>(list.get()));
    // Out of order and with a column that does not exist, so neither the order nor the range of
    // the columns can be taken for granted.
    const QList<int> columns{1, 0, 9};
    // Both sources are used through the base pointer, so RowCells has to respect the CellValue and
    // CellStyle that the derived class overrides.
    for (TLIstItemCollectionOP* op : {&source, static_cast<TLIstItemCollectionOP*>(&folders)}) {
        SCOPED_TRACE(op == &source ? "list rows" : "a class of its own");
        TCells expected;
        for (int row = 0; row < rows + 2; ++row)
            for (int column : columns)
                expected.append(
                    cell([&] { return op->CellValue(column, row); }, [&] { return op->CellStyle(column, row); }));
        const TRowCellsRead read = op->RowCells(columns);
        EXPECT_EQ(readRows(read, 0, rows + 1, 3), expected);
        EXPECT_EQ(readRows(read, 0, 1, 3) + readRows(read, 2, rows + 1, 3), expected);
        // Take returns false on the second row, after its cells were taken, so two rows of three
        // cells remain: the first 6 expected entries.
        EXPECT_EQ(readRows(read, 0, rows + 1, 3, 2), expected.mid(0, 6));
    }
    // Pins one cell to fixed values, since the comparisons above would also hold if both paths
    // were wrong alike: column 1 of row 0 is 2.5 with the money and sum flags.
    EXPECT_EQ(readRows(source.RowCells(columns), 0, 0, 3).first(),
              (std::pair<Variant, uint32_t>{Currency::FromRaw(25000), ecsCurrency | ecsSum}));

    ICellSet* cells = Supports<ICellSet>(list).get();
    TCells visible;
    for (int row = 0; row < rows; ++row)
        for (int column : {1, 0})
            visible.append(cell([&] { return cells->CellSet_Get_CellValue(column, row); },
                                [&] { return cells->Cellset_Get_CellStyle(column, row); }));
    EXPECT_EQ(readRows(CellsetRowCells(cells, {1, 0}), 0, rows - 1, 2), visible);
}

TEST(TRowCollectionOP, RowSetOverEditableRows) {
    const Ref<TEditRows> rows = MakeRef<TEditRows>();
    TRowCollectionOP set(static_cast<IRowCollection*>(rows.get()));
    EXPECT_EQ(set.Get_ColumnCount(), 2);
    EXPECT_EQ(set.Get_ColumnCaption(1), u"备注"_qs);
    // The list is empty, so the columns can only be learned from a row made for the purpose.
    // Asking again must not make another.
    EXPECT_EQ(rows->Made, 1); // the prototype, kept and not in the list
    EXPECT_EQ(rows->Rows->Count(), 0);
    EXPECT_EQ(set.Get_ColumnCount(), 2);
    EXPECT_EQ(rows->Made, 1);

    // NewRow appends, so a is row 0 and b row 1. InsertRow(1) then puts its row before b, which
    // moves to 2, and index 3 is past the end and gives null.
    const Ref<IRow> a = set.NewRow();
    const Ref<IRow> b = set.NewRow();
    const Ref<IRow> inserted = set.InsertRow(1);
    EXPECT_EQ(set.Get_Row(1), inserted);
    EXPECT_EQ(set.Get_Row(2), b);
    EXPECT_FALSE(set.Get_Row(3));
    // Row 9 does not exist, so the style falls back to text although column 0 is a number column;
    // a negative row reads as empty in the same way.
    EXPECT_EQ(set.Get_CellStyle(0, 9), ecsText);
    EXPECT_TRUE(set.Get_CellValue(0, -1).IsEmpty());

    // Zeros only: the footer shows nothing.
    set.Set_CellValue(0, 0, 0);
    // Row 1 still holds an empty value at this point, so the blank total covers a mix of integer
    // zero, floating zero and an unset cell.
    set.Set_CellValue(0, 2, 0.0);
    EXPECT_TRUE(set.Get_ColumnSum(0).IsEmpty());
    set.Set_CellValue(0, 0, 2);
    set.Set_CellValue(0, 1, 1.5);
    // 2 from row 0, 1.5 from row 1 and 0.0 from row 2 give 3.5.
    EXPECT_EQ(set.Get_ColumnSum(0), Variant(3.5));
    EXPECT_TRUE(set.Get_ColumnSum(1).IsEmpty()); // not a summed column
    EXPECT_EQ(a, set.Get_Row(0));
}

// A list that reads one row from its book on the first look-up, and none on later ones.
TEST(TCollectoinOp, FindByIIDReadsAListNotYetReadAndFindLoadedNever) {
    class TReadingList : public TDBListItemCollection {
    public:
        // Made together with the list, so its IID is known before the list has been read.
        Ref<TCellRow> Row = MakeRef<TCellRow>(QList<Variant>{u"r"_qs});
        int Reads = 0;

    protected:
        HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
            // Counts the reads, which is how the test tells an answer from memory from one that
            // went to ReadList.
            ++Reads;
            List->Add(Row);
            return S_OK;
        }
    };
    TCellsetHelpersScope helpers;
    const Ref<TReadingList> list = MakeRef<TReadingList>();
    const Ref<IFilterAble> filter = Supports<IFilterAble>(static_cast<IViewElement*>(list.get()));
    ASSERT_TRUE(filter);
    Ref<IInterface> element;
    // The row exists but is not in the list yet. FindLoadedByIID answers S_FALSE and must not
    // start a read to find it.
    EXPECT_EQ(filter->FindLoadedByIID(list->Row->IID(), element), S_FALSE);
    EXPECT_EQ(list->Reads, 0);
    EXPECT_EQ(filter->FindByIID(list->Row->IID(), nullptr, element), S_OK);
    EXPECT_EQ(element, Ref<IInterface>(list->Row));
    // The row is now in the list, so this call is answered without reading again and Reads stays
    // at 1.
    EXPECT_EQ(filter->FindByIID(list->Row->IID(), nullptr, element), S_OK);
    EXPECT_EQ(list->Reads, 1);
}
