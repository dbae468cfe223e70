// Cell comparison, column sums and row sorts with progress and stop, through the cellset
// functions of a list collection.
#include "elements/Velm.CellsetOp.h"

#include "TestCellset.h"
#include "core/tests/FakeClock.h"
#include "core/tests/RecordingTaskCB.h"
#include "core/tests/TestApp.h"

#include <QAction>
#include <QMenu>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// GCC 12 reports the text inside a copied integer Variant as maybe uninitialized once these
// tests' lists of integer cells are inlined together: a false report of its flow analysis.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

using namespace kv;
using namespace kv::test;

TEST(CompareCellValues, OrdersCellsNaturally) {
    struct Case {
        const char* name;
        Variant a, b;
        int expected; // 0 equal, 1 less, 2 greater
    };
    const Case cases[] = {
        {"digit runs by value", u"a2"_qs, u"a10"_qs, 1},
        {"a1 before a2", u"a1"_qs, u"a2"_qs, 1},
        {"numbers in texts", u"9.5"_qs, u"10"_qs, 1},
        {"case is ignored", u"Item-7"_qs, u"item-7"_qs, 0},
        {"leading zeros", u"x 0012"_qs, u"x 12"_qs, 0},
        {"shorter text first", u"ab"_qs, u"abc"_qs, 1},
        {"longer text last", u"ab1"_qs, u"ab"_qs, 2},
        {"integers", Variant(3), Variant(12), 1},
        {"money and double", Variant(Currency::FromInt64(5)), Variant(4.5), 2},
        {"integer and number text", Variant(10), u"9.5"_qs, 2},
        {"integer and other text by text", Variant(10), u"abc"_qs, 1},
        {"empty before a value", Variant(), Variant(1), 1},
        {"null and a text by text", Variant::Null(), u"a"_qs, 1},
        {"digit runs past 32 bits by value", u"99999999999x"_qs, u"100000000000x"_qs, 1},
        {"digit runs past 64 bits by value", u"a0099999999999999999999"_qs, u"a100000000000000000000"_qs, 1},
        {"digits past a double's precision", u"12345678901234567"_qs, u"12345678901234568"_qs, 1},
        {"a long digit run and a short one", u"84-1BB"_qs, u"77777777777777"_qs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareCellValues(c.a, c.b), c.expected);
    }
}

namespace {

// A random text of runs taken from Pieces, each digit run of 1 to 20 digits.
QString RandomText(QRandomGenerator& Random, const QStringList& Pieces) {
    QString text;
    for (int runs = 1 + Random.bounded(4); runs > 0; --runs) {
        const QString& piece = Pieces[Random.bounded(int(Pieces.size()))];
        if (piece != u"#digits")
            text += piece;
        else
            for (int n = 1 + Random.bounded(20); n > 0; --n) text += QChar(u'0' + Random.bounded(10));
    }
    return text;
}

// The comparison is a strict weak order on the values: the relation of b and a is the mirror
// of that of a and b, and less and equal pass on through any third value.
void ExpectStrictWeakOrder(const QList<Variant>& Values, int (*Compare)(const Variant&, const Variant&)) {
    const qsizetype n = Values.size();
    std::vector<int> r(size_t(n * n));
    const auto at = [&](qsizetype a, qsizetype b) -> int& { return r[size_t(a * n + b)]; };
    for (qsizetype a = 0; a < n; ++a)
        for (qsizetype b = 0; b < n; ++b) at(a, b) = Compare(Values[a], Values[b]);
    const auto show = [&](qsizetype i) { return Values[i].ToString().toStdString(); };
    for (qsizetype a = 0; a < n; ++a)
        for (qsizetype b = 0; b < n; ++b) {
            const int mirror[] = {0, 2, 1, 3};
            ASSERT_NE(at(a, b), 3) << show(a) << " ? " << show(b);
            ASSERT_EQ(at(b, a), mirror[at(a, b)]) << show(a) << " ? " << show(b);
            if (at(a, b) == 2) continue;
            for (qsizetype c = 0; c < n; ++c) {
                if (at(b, c) == 2) continue;
                // a <= b <= c: a < c unless both steps are equal.
                const int expected = at(a, b) == 0 && at(b, c) == 0 ? 0 : 1;
                ASSERT_EQ(at(a, c), expected) << show(a) << " / " << show(b) << " / " << show(c);
            }
        }
}

} // namespace

// Random texts of part numbers, phone numbers and bar codes, with digit runs of any length:
// the text order, and the order of cells of every kind among them, has no cycle.
TEST(CompareCellValues, IsAStrictWeakOrderOfRandomCells) {
    QRandomGenerator random(58);
    const QStringList anyText = {u"#digits"_qs, u"#digits"_qs, u"-"_qs, u"."_qs, u" "_qs, u"BB"_qs,
                                 u"b"_qs,       u"e"_qs,       u"配件"_qs, u"+"_qs, u"x-"_qs};
    for (int round = 0; round < 4; ++round) {
        QList<Variant> texts;
        for (int i = 0; i < 120; ++i) texts << RandomText(random, anyText);
        texts << u"84-1BB"_qs << u"277777777"_qs << u"77777777777777"_qs;
        SCOPED_TRACE(round);
        ExpectStrictWeakOrder(texts, &CompareCellVariants);
    }
    // Texts without signs, points or exponents beside integers, money, empty and null cells:
    // a number meets a text by its own text.
    const QStringList plainText = {u"#digits"_qs, u"#digits"_qs, u"BB"_qs, u"x"_qs, u"配件"_qs, u"/"_qs};
    for (int round = 0; round < 4; ++round) {
        QList<Variant> cells{Variant(), Variant(int64_t(84)), Variant(Currency::FromRaw(2777777))};
        for (int i = 0; i < 120; ++i) {
            switch (random.bounded(4)) {
            case 0:
                cells << Variant(int64_t(random.bounded(1000000)));
                break;
            case 1:
                cells << Variant(Currency::FromRaw(int64_t(random.bounded(100000000))));
                break;
            default:
                cells << RandomText(random, plainText);
            }
        }
        SCOPED_TRACE(round);
        ExpectStrictWeakOrder(cells, &CompareCellValues);
    }
}

TEST(TCellsetOP, SumsNumbersExactlyAndTextsAsNothing) {
    struct Case {
        const char* name;
        QList<Variant> cells;
        Variant sum;
    };
    const Case cases[] = {
        {"texts", {u"5"_qs, u"7"_qs}, Variant(0)},
        {"integer and double", {5, 7.5}, Variant(12.5)},
        {"money stays exact", {Variant(Currency::FromRaw(1)), Variant(Currency::FromRaw(2)), 3},
         Variant(Currency::FromRaw(30003))},
        {"no rows", {}, Variant(0)},
        {"integers past 64 bits", {std::numeric_limits<int64_t>::max(), 1},
         Variant(double(std::numeric_limits<int64_t>::max()) + 1)},
    };
    TCellsetHelpersScope helpers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TCellList> list = MakeRef<TCellList>();
        for (const Variant& cell : c.cells) list->AddRow(MakeRef<TCellRow>(QList<Variant>{cell}));
        const Ref<ICellsetFunc> func = Supports<ICellsetFunc>(list);
        ASSERT_TRUE(func);
        Variant sum;
        EXPECT_EQ(func->Evaluate(0, 0, sum, nullptr), S_OK);
        EXPECT_EQ(sum, c.sum);
    }
}

// The sum of the list's own cellset passes a row's exception on, with the rows before it summed.
TEST(TCellsetOP, ARaisingCellLeavesTheRowsBeforeItInTheSum) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    for (int i = 0; i < 5; ++i) {
        const Ref<TCellRow> row = MakeRef<TCellRow>(QList<Variant>{Currency::FromInt64(i + 1)});
        if (i == 3) row->OnRead = [] { throw Exception(u"读不出"_qs); };
        list->AddRow(row);
    }
    const Ref<TRecordingTaskCB> recording = MakeRef<TRecordingTaskCB>();
    for (IProgressTaskCallback* callback : {static_cast<IProgressTaskCallback*>(nullptr),
                                            static_cast<IProgressTaskCallback*>(recording.get())}) {
        Variant sum;
        EXPECT_THROW(Supports<ICellsetFunc>(list)->Evaluate(0, 0, sum, callback), Exception);
        EXPECT_EQ(sum, Variant(Currency::FromInt64(6)));
    }
    EXPECT_EQ(recording->Open, 0);
}

TEST(TCellsetOP, SortsByVisiblePosition) {
    TCellsetHelpersScope helpers;
    // Absolute column 0 is hidden: visible 0 is absolute 1.
    const Ref<TCellList> list = MakeCellList({{3, u"a10"_qs}, {1, u"a2"_qs}, {2, u"a1"_qs}}, {1, 0});
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    ASSERT_TRUE(cells);
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    TCellsetOP op(static_cast<IViewElement*>(list.get()));
    EXPECT_EQ(op.Sort({0}, false, callback.get()), S_OK);
    EXPECT_EQ(ColumnTexts(cells.get(), 0), (QStringList{u"a1"_qs, u"a2"_qs, u"a10"_qs}));
    EXPECT_EQ(callback->Tasks, QStringList{u"数据排序"_qs});
    EXPECT_EQ(callback->Open, 0);
    EXPECT_EQ(op.Sort({0}, true, nullptr), S_OK);
    EXPECT_EQ(ColumnTexts(cells.get(), 0), (QStringList{u"a10"_qs, u"a2"_qs, u"a1"_qs}));

    // A header click, then the sort by the sort column.
    cells->GetColumnsAble()->SetVisibleSortIndex(0);
    EXPECT_EQ(op.SortBySortColumn(nullptr), S_OK);
    EXPECT_EQ(ColumnTexts(cells.get(), 0), (QStringList{u"a1"_qs, u"a2"_qs, u"a10"_qs}));
}

TEST(TRowQuickSort, EmptyColumnsStillExchangeAndEmptyListsReadNothing) {
    const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
    int reads = 0;
    TRowQuickSort sort;
    sort.Cells = [&](int, int) {
        ++reads;
        return Variant();
    };
    sort.Rows = rows.get();
    EXPECT_EQ(sort.Run(), S_OK);
    const Ref<TCellRow> first = MakeRef<TCellRow>(QList<Variant>{1});
    const Ref<TCellRow> second = MakeRef<TCellRow>(QList<Variant>{2});
    rows->Add(first);
    rows->Add(second);
    EXPECT_EQ(sort.Run(), S_OK);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(rows->Get(0), Ref<IInterface>(second));
}

TEST(TRowQuickSort, ComparisonsThatAreNoOrderStayInsideTheList) {
    // Every pair of cells "cannot be ordered" and non-empty texts count as larger: the pivot
    // is larger than itself. The scans must still stay inside the list.
    const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
    for (int i = 0; i < 50; ++i) rows->Add(MakeRef<TCellRow>(QList<Variant>{i}));
    int lowest = 0, highest = 0;
    TRowQuickSort sort;
    sort.Cells = [&](int, int row) {
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
        return Variant(MakeRef<TInterfaceList>()); // an object: no value, no text
    };
    sort.Rows = rows.get();
    sort.Columns = {0};
    EXPECT_EQ(sort.Run(), S_OK);
    EXPECT_GE(lowest, 0);
    EXPECT_LT(highest, 50);
    EXPECT_EQ(rows->Count(), 50);
}

TEST(TRowQuickSort, NumbersWithManyTiesEndInTheOrderOfTheCellByCellSort) {
    // A column of whole numbers sorts its keys apart; the same values as doubles go through the
    // comparison of cells. Both are the one quicksort, so equal numbers must end in the same
    // rows' order either way, up and down.
    QRandomGenerator random(11);
    QList<int> values;
    for (int i = 0; i < 3000; ++i) values << int(random.bounded(12));
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "down" : "up");
        const auto sortedRows = [&](bool asDoubles) {
            const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
            for (int i = 0; i < values.size(); ++i)
                rows->Add(MakeRef<TCellRow>(QList<Variant>{asDoubles ? Variant(double(values[i])) : Variant(values[i]), i}));
            TRowQuickSort sort{[&](int column, int row) { return Supports<IPriorityListItem>(rows->Get(row))->Values(column); },
                               rows.get(), {0}, descending, nullptr, u"排序中..."_qs, 10};
            EXPECT_EQ(sort.Run(), S_OK);
            QList<int> order;
            for (int i = 0; i < rows->Count(); ++i) order << Supports<IPriorityListItem>(rows->Get(i))->Values(1).ToInt();
            return order;
        };
        const QList<int> byKeys = sortedRows(false);
        EXPECT_EQ(byKeys, sortedRows(true));
        for (int i = 1; i < byKeys.size(); ++i) {
            const int before = values[byKeys[i - 1]], after = values[byKeys[i]];
            ASSERT_TRUE(descending ? before >= after : before <= after) << i;
        }
    }
}

TEST(TRowQuickSort, AStopKeepsThePartialOrderAndAnswersOne) {
    // The clock moves on a millisecond each time it is looked at; the cells are read before the
    // rows are scanned, so the first stop question falls while the cells are read and later ones
    // while the rows are scanned.
    const struct {
        const char* Name;
        int StopAt;
        bool OrderChanged;
    } cases[] = {{"stopped while the cells are read", 1, false}, {"stopped while the rows are scanned", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        uint32_t now = 1000;
        SetTickSource([&] { return ++now; });
        const auto restore = qScopeGuard([] { SetTickSource({}); });
        const Ref<TInterfaceList> rows = MakeRef<TInterfaceList>();
        QList<int> values;
        for (int i = 0; i < 5000; ++i) values << (i * 7919) % 5000;
        for (int value : values) rows->Add(MakeRef<TCellRow>(QList<Variant>{value}));
        const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
        callback->StopWhen = [&] { return callback->StopQueries >= c.StopAt; };
        TRowQuickSort sort{[&](int column, int row) { return Supports<IPriorityListItem>(rows->Get(row))->Values(column); },
                           rows.get(), {0}, false, callback.get(), u"排序中..."_qs, 10};
        EXPECT_EQ(sort.Run(), S_FALSE);
        EXPECT_EQ(callback->StopQueries, c.StopAt);
        EXPECT_EQ(callback->Texts.value(0), u"排序中..."_qs);
        // Every row is still there once, in a partly sorted order or as it was.
        QList<int> after;
        for (int i = 0; i < rows->Count(); ++i) after << Supports<IPriorityListItem>(rows->Get(i))->Values(0).ToInt();
        EXPECT_EQ(after != values, c.OrderChanged);
        std::sort(after.begin(), after.end());
        std::sort(values.begin(), values.end());
        EXPECT_EQ(after, values);
    }
}

TEST(TCellsetOP, AStoppedSumCoversTheRowsRead) {
    TFakeClock clock;
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    for (int i = 0; i < 100; ++i) {
        const Ref<TCellRow> row = MakeRef<TCellRow>(QList<Variant>{1});
        row->OnRead = [&] { clock.Now += 30; };
        list->AddRow(row);
    }
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    int reads = 0;
    callback->StopWhen = [&] { return ++reads == 10; };
    Variant sum;
    EXPECT_EQ(Supports<ICellsetFunc>(list)->Evaluate(0, 0, sum, callback.get()), S_FALSE);
    EXPECT_GT(sum.ToInt(), 0);
    EXPECT_LT(sum.ToInt(), 100);
    EXPECT_EQ(callback->Tasks, QStringList{u"合计"_qs});
    EXPECT_EQ(callback->Open, 0);
}

TEST(TCellsetOP, MenuOffersTheShownColumnsOnPrintPagesAndTheSpreadsheetOutputs) {
    TestApp(); // menu items are actions
    TCellsetHelpersScope helpers;
    QStringList calls;
    CellsetExcelSlots() = {[&](IInterface*) { calls << u"by excel"_qs; },
                           [&](IInterface*) { calls << u"save xml"_qs; }};
    const auto restore = qScopeGuard([] { CellsetExcelSlots() = {}; });
    struct Case {
        const char* name;
        int rows;
        TGUID where;
        QStringList texts;
        QStringList analyse; // what "用 Microsoft Excel 分析(&E)" runs
    };
    const Case cases[] = {
        {"a list", 3, GUID_NULL, {u"用 Microsoft Excel 分析(&E)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}, {u"by excel"_qs}},
        {"the most rows handed over", MaxByExcelRows, GUID_NULL,
         {u"用 Microsoft Excel 分析(&E)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}, {u"by excel"_qs}},
        {"more rows go to a file", MaxByExcelRows + 1, GUID_NULL,
         {u"用 Microsoft Excel 分析(&E)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}, {u"save xml"_qs}},
        {"a print page", 3, PaperViewUIGUID,
         {u"显示列"_qs, u"-"_qs, u"用 Microsoft Excel 分析(&E)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}, {u"by excel"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<TCellList> list = MakeRef<TCellList>();
        for (int i = 0; i < c.rows; ++i) list->AddRow(MakeRef<TCellRow>(QList<Variant>{i, u"x"_qs}));
        QList<QAction*> items;
        ASSERT_EQ(Supports<IContextMenuAble>(list)->InitContextMenu(items, c.where), S_OK);
        QStringList texts;
        for (QAction* item : items) texts << (item->isSeparator() ? u"-"_qs : item->text());
        EXPECT_EQ(texts, c.texts);
        if (c.where == PaperViewUIGUID) {
            ASSERT_TRUE(items[0]->menu());
            const QList<QAction*> shown = items[0]->menu()->actions();
            ASSERT_GE(shown.size(), 2);
            EXPECT_EQ(shown[0]->text(), u"列0"_qs);
            EXPECT_EQ(shown[1]->text(), u"列1"_qs);
        }
        calls.clear();
        items[items.size() - 2]->trigger();
        EXPECT_EQ(calls, c.analyse);
        calls.clear();
        items.last()->trigger();
        EXPECT_EQ(calls, QStringList{u"save xml"_qs});
        qDeleteAll(items);
    }
    // Without the spreadsheet units the list offers neither item.
    CellsetExcelSlots() = {};
    QList<QAction*> items;
    EXPECT_EQ(Supports<IContextMenuAble>(MakeCellList({{1}}))->InitContextMenu(items, GUID_NULL), S_OK);
    EXPECT_TRUE(items.isEmpty());
}
