// Cell comparison, column sums and the row quicksort, and the cellset functions of a list.
#include "elements/Velm.CellsetOp.h"

#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.Progress.types.h"
#include "core/velm.ProgressWorker.h"
#include "elements/Velm.CellsetClipboard.h"

#include <QScopeGuard>

#include <algorithm>
#include <numeric>
#include <vector>

namespace kv {

namespace {

int FromSign(int sign) {
    return sign < 0 ? 1 : sign > 0 ? 2 : 0;
}

template <class T> int CompareOrdered(T a, T b) {
    return a < b ? 1 : b < a ? 2 : 0;
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsDigits(const QString& Text) {
    return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), IsDigit);
}

// The next run of the text from Pos: all digits or all non-digits.
QStringView NextRun(const QString& Text, int& Pos) {
    const int start = Pos;
    const bool digits = IsDigit(Text[Pos]);
    while (Pos < Text.size() && IsDigit(Text[Pos]) == digits) ++Pos;
    return QStringView(Text).mid(start, Pos - start);
}

int LocaleCompareText(const QString& A, const QString& B) {
    return FromSign(QString::localeAwareCompare(A.toLower(), B.toLower()));
}

enum class TKind { Empty, Null, Number, Text, Other };

TKind KindOf(const Variant& V) {
    switch (V.VarType()) {
    case TVarType::Empty:
        return TKind::Empty;
    case TVarType::Null:
        return TKind::Null;
    case TVarType::Boolean:
    case TVarType::Int64:
    case TVarType::Double:
    case TVarType::Currency:
    case TVarType::Date:
        return TKind::Number;
    case TVarType::String:
        return TKind::Text;
    default:
        return TKind::Other;
    }
}

double NumberOf(const Variant& V) {
    if (V.VarType() == TVarType::String) {
        double value = 0;
        if (!TryStrToFloat(V.ToString(), value))
            throw EVariantError(Format(u"无法将文本 %s 转换为数值", {V.ToString()}));
        return value;
    }
    return V.ToDouble();
}

// The value comparison: 0, 1, 2, or -1 when the two cannot be ordered. Raises when a text
// meets a number and is none.
int CompareByValue(const Variant& A, const Variant& B) {
    const TKind a = KindOf(A), b = KindOf(B);
    if (a == TKind::Null || b == TKind::Null) return a == b ? 0 : -1;
    if (a == TKind::Empty || b == TKind::Empty) return a == b ? 0 : a == TKind::Empty ? 1 : 2;
    if (a == TKind::Other || b == TKind::Other) return A == B ? 0 : -1;
    if (A.VarType() == TVarType::Int64 && B.VarType() == TVarType::Int64)
        return CompareOrdered(A.ToInt64(), B.ToInt64());
    if (A.VarType() == TVarType::Currency && B.VarType() == TVarType::Currency)
        return CompareOrdered(A.ToCurrency().Raw(), B.ToCurrency().Raw());
    if (a == TKind::Text && b == TKind::Text) return FromSign(A.ToString().compare(B.ToString()));
    return CompareOrdered(NumberOf(A), NumberOf(B));
}

} // namespace

namespace {

// Two runs of digits by value, however long: leading zeros aside, the longer run is the
// greater, and runs of one length compare digit by digit.
int CompareDigitRuns(QStringView A, QStringView B) {
    while (A.size() > 1 && A[0] == u'0') A = A.mid(1);
    while (B.size() > 1 && B[0] == u'0') B = B.mid(1);
    if (A.size() != B.size()) return A.size() < B.size() ? 1 : 2;
    return FromSign(A.compare(B));
}

} // namespace

// Runs compare one kind with its own kind; a run of digits against one of other characters
// is decided by the other run alone (against "0"), so that every run of digits stands on one
// side of it and the order of the runs stays transitive.
int NaturalCompareText(const QString& A, const QString& B) {
    int posA = 0, posB = 0;
    while (posA < A.size() && posB < B.size()) {
        const QStringView runA = NextRun(A, posA);
        const QStringView runB = NextRun(B, posB);
        const bool digitsA = IsDigit(runA[0]), digitsB = IsDigit(runB[0]);
        int result = 0;
        if (digitsA && digitsB)
            result = CompareDigitRuns(runA, runB);
        else if (!digitsA && !digitsB)
            result = LocaleCompareText(runA.toString(), runB.toString());
        else {
            const bool textFirst = LocaleCompareText((digitsA ? runB : runA).toString(), u"0"_qs) == 1;
            result = textFirst == digitsB ? 1 : 2;
        }
        if (result != 0) return result;
    }
    if (posA >= A.size() && posB >= B.size()) return 0;
    return posB >= B.size() ? 2 : 1;
}

int CompareCellVariants(const Variant& A, const Variant& B) {
    try {
        if (A.VarType() == TVarType::String && B.VarType() == TVarType::String)
            return NaturalCompareText(A.ToString(), B.ToString());
        const int result = CompareByValue(A, B);
        if (result >= 0) return result;
        return FromSign(A.ToString().compare(B.ToString(), Qt::CaseInsensitive));
    } catch (const Exception&) {
        try {
            // As two texts compare, so that a number that meets a text agrees with its own text.
            return NaturalCompareText(A.ToString(), B.ToString());
        } catch (const Exception&) {
            return 3;
        }
    }
}

int CompareCellValues(const Variant& A, const Variant& B) {
    if (A.VarType() == TVarType::Int64 && B.VarType() == TVarType::Int64)
        return CompareOrdered(A.ToInt64(), B.ToInt64()); // the common case, decided at once
    if (A.VarType() == TVarType::String && B.VarType() == TVarType::String) {
        // Whole numbers of digits alone compare exactly, past the digits a double holds.
        if (IsDigits(A.ToString()) && IsDigits(B.ToString())) return NaturalCompareText(A.ToString(), B.ToString());
        double a = 0, b = 0;
        if (TryStrToFloat(A.ToString(), a) && TryStrToFloat(B.ToString(), b)) return CompareOrdered(a, b);
    }
    return CompareCellVariants(A, B);
}

namespace {

// One sort column of two rows: -1, 0 or 1.
int CompareCellsOfRows(const Variant& A, const Variant& B) {
    switch (CompareCellValues(A, B)) {
    case 1:
        return -1;
    case 2:
        return 1;
    case 3: {
        bool empty = false;
        try {
            empty = A.ToString().isEmpty();
        } catch (const Exception&) {
            // A value with no text sorts after the empty ones; only the order changes.
        }
        return empty ? -1 : 1;
    }
    default:
        return 0;
    }
}

} // namespace

int CompareRows(const TCellReader& Cells, int RowA, int RowB, const QList<int>& Columns) {
    for (int column : Columns)
        if (const int result = CompareCellsOfRows(Cells(column, RowA), Cells(column, RowB))) return result;
    return 0;
}

namespace {

// A row read one cell at a time.
class TCellByCellRow final : public TRowCells {
public:
    TCellByCellRow(const TCellReader& Value, const std::function<uint32_t(int, int)>& Style,
                   const QList<int>& Columns) :
        FValue(Value), FStyle(Style), FColumns(Columns) {}
    Variant Value(int Index) override { return FValue(FColumns[Index], Row); }
    uint32_t Style(int Index) override { return FStyle(FColumns[Index], Row); }
    int Row = 0;

private:
    const TCellReader& FValue;
    const std::function<uint32_t(int, int)>& FStyle;
    const QList<int>& FColumns;
};

} // namespace

TRowCellsRead CellByCellRows(TCellReader Value, std::function<uint32_t(int Column, int Row)> Style,
                             QList<int> Columns) {
    return [Value = std::move(Value), Style = std::move(Style), Columns = std::move(Columns)](
               int From, int To, const TRowCellsVisit& Take) {
        TCellByCellRow row(Value, Style, Columns);
        for (row.Row = From; row.Row <= To && Take(row.Row, row); ++row.Row) {
        }
    };
}

namespace {

struct TQuickSortRun {
    const TRowQuickSort& Sort;
    std::vector<int> Order; // list position -> the row's position before the sort
    TTickTriger Trigger;
    bool Stopped = false;

    // The cells of each sort column, read once per row before the sort starts: the rows do not
    // change while the sort runs, so every comparison sees what a fresh read would. Integer and
    // money cells are kept as their 64-bit value, so that two of one kind compare without a
    // variant; every other cell is kept as it was read, in a list of its own that the key
    // points into, so a column of numbers makes no variant per row.
    enum TKeyKind : uint8_t { kInteger, kMoney, kVariant };
    struct TKey {
        int64_t Value; // the number, or the index of the cell in Others
        int Row;       // the row's position before the sort
        TKeyKind Kind;
    };
    struct TColumnKeys {
        std::vector<TKey> Keys; // by the row's position before the sort
        std::vector<Variant> Others;
    };
    std::vector<TColumnKeys> Columns;

    void ReadCells(int Count) {
        Columns.resize(size_t(Sort.Columns.size()));
        for (int k = 0; k < Sort.Columns.size(); ++k) {
            TColumnKeys& column = Columns[size_t(k)];
            column.Keys.reserve(size_t(Count));
            // Both readers hand on every row, in order.
            const TCellVisit take = [this, &column](int Row, const Variant& Cell) {
                if (Cell.VarType() == TVarType::Int64) {
                    column.Keys.push_back({Cell.ToInt64(), Row, kInteger});
                } else if (Cell.VarType() == TVarType::Currency) {
                    column.Keys.push_back({Cell.ToCurrency().Raw(), Row, kMoney});
                } else {
                    column.Keys.push_back({int64_t(column.Others.size()), Row, kVariant});
                    column.Others.push_back(Cell);
                }
                return !AskStop();
            };
            const int at = Sort.Columns[k];
            if (Sort.ColumnCells) Sort.ColumnCells(at)(0, Count - 1, take);
            else
                for (int row = 0; row < Count && take(row, Sort.Cells(at, row)); ++row) {
                }
            if (Stopped) return;
        }
    }
    int CompareCells(const TColumnKeys& Column, int RowA, int RowB) const {
        const TKey& a = Column.Keys[size_t(RowA)];
        const TKey& b = Column.Keys[size_t(RowB)];
        if (a.Kind != kVariant && a.Kind == b.Kind) return a.Value < b.Value ? -1 : b.Value < a.Value ? 1 : 0;
        return CompareCellsOfRows(CellOf(Column, a), CellOf(Column, b));
    }
    static Variant CellOf(const TColumnKeys& Column, const TKey& Key) {
        switch (Key.Kind) {
        case kInteger:
            return Variant(Key.Value);
        case kMoney:
            return Variant(Currency::FromRaw(Key.Value));
        default:
            return Column.Others[size_t(Key.Value)];
        }
    }
    // One sort column of two rows (positions before the sort): -1, 0 or 1.
    int CompareRows(int RowA, int RowB) const {
        for (const TColumnKeys& column : Columns)
            if (const int result = CompareCells(column, RowA, RowB)) return result;
        return 0;
    }
    // True when the user asked to stop (the clock is read every 256th question at most, and
    // then at most every interval).
    bool AskStop() {
        if (!Sort.Callback || (++Asked & 255) != 0 || !Trigger.Triggered()) return false;
        Sort.Callback->ShowText(Sort.RunningText);
        Stopped = Sort.Callback->QueryStoped();
        return Stopped;
    }
    uint32_t Asked = 0;

    // The sort of Items[L..R]: Hoare's partition around the item in the middle, the left part by
    // recursion and the right by iteration. Before(item, pivot) and After(item, pivot) say
    // whether an item goes before or after the pivot; Stop() whether the user stopped the sort.
    // The pivot is kept aside: the item it was copied from may move while the part is
    // partitioned, but keeps its value. Bounded: the scans also stop at the part's ends, for
    // comparisons that need not be a strict order (cells of different kinds); under a strict
    // order the pivot's value stops each scan inside the part, and the order reached is the same.
    template <bool Bounded, class TItem, class TBefore, class TAfter, class TStop>
    void QuickSort(std::vector<TItem>& Items, int L, int R, const TBefore& Before, const TAfter& After,
                   const TStop& Stop) {
        while (L < R && !Stopped) {
            int I = L, J = R;
            const TItem pivot = Items[(uint32_t(L) + uint32_t(R)) / 2];
            do {
                while ((!Bounded || I < R) && Before(Items[size_t(I)], pivot))
                    if (Stop()) return;
                    else ++I;
                while ((!Bounded || J > L) && After(Items[size_t(J)], pivot))
                    if (Stop()) return;
                    else --J;
                if (I <= J) {
                    std::swap(Items[size_t(I)], Items[size_t(J)]);
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (L < J) QuickSort<Bounded>(Items, L, J, Before, After, Stop);
            L = I; // the right part by iteration
        }
    }

    // One column of numbers of one kind, the common case, sorts its keys with their rows in
    // place, so a comparison reads one key beside the next and no other list; any other sort
    // orders the rows' positions, comparing their cells.
    void Run(int Count) {
        const int before = Sort.Descending ? 1 : -1;
        if (Columns.size() == 1 && OneKindOfNumbers(Columns[0])) {
            std::vector<TKey>& keys = Columns[0].Keys;
            const auto less = [](const TKey& A, const TKey& B) { return A.Value < B.Value; };
            const auto greater = [](const TKey& A, const TKey& B) { return B.Value < A.Value; };
            const auto keepOrder = qScopeGuard([&] {
                for (int i = 0; i < Count; ++i) Order[size_t(i)] = keys[size_t(i)].Row;
            });
            // Without a progress display nothing can stop the sort: the scans ask nothing.
            const auto sortKeys = [&](const auto& Stop) {
                if (Sort.Descending) QuickSort<false>(keys, 0, Count - 1, greater, less, Stop);
                else QuickSort<false>(keys, 0, Count - 1, less, greater, Stop);
            };
            if (Sort.Callback) sortKeys([this] { return AskStop(); });
            else sortKeys([] { return false; });
            return;
        }
        QuickSort<true>(
            Order, 0, Count - 1, [&](int Row, int Pivot) { return CompareRows(Row, Pivot) == before; },
            [&](int Row, int Pivot) { return CompareRows(Row, Pivot) == -before; }, [this] { return AskStop(); });
    }

    static bool OneKindOfNumbers(const TColumnKeys& Column) {
        if (!Column.Others.empty() || Column.Keys.empty()) return false;
        const TKeyKind kind = Column.Keys.front().Kind;
        return std::all_of(Column.Keys.begin(), Column.Keys.end(), [kind](const TKey& Key) { return Key.Kind == kind; });
    }
};

// Puts the rows of the list in the order reached: position i takes the row that stood at
// Order[i]. A plain list moves its references; another list is emptied and filled again.
void PutInOrder(IInterfaceList* Rows, const std::vector<int>& Order) {
    if (auto* plain = dynamic_cast<TInterfaceList*>(Rows)) {
        plain->Reorder(Order);
        return;
    }
    std::vector<Ref<IInterface>> rows;
    rows.reserve(Order.size());
    for (int i = 0; i < int(Order.size()); ++i) rows.push_back(Rows->Get(i));
    Rows->Clear();
    for (int position : Order) Rows->Add(rows[size_t(position)]);
}

} // namespace

// The list keeps its order while the cells are compared (they are read by position), and
// takes the order reached once at the end: done, stopped or raised.
HRESULT TRowQuickSort::Run() {
    Q_ASSERT(Rows && Cells);
    const int count = Rows->Count();
    if (count == 0) return S_OK;
    TQuickSortRun run{*this, std::vector<int>(size_t(count)), {}, false, {}};
    std::iota(run.Order.begin(), run.Order.end(), 0);
    run.Trigger.Init(IntervalMs);
    const auto writeBack = qScopeGuard([&] { PutInOrder(Rows, run.Order); });
    if (count > 1) {
        run.ReadCells(count);
        if (!run.Stopped) run.Run(count);
    }
    return run.Stopped ? S_FALSE : S_OK;
}

HRESULT TColumnSum::Run(Variant& Sum) {
    const TCellRangeRead cellByCell = [this](int From, int To, const TCellVisit& Take) {
        for (int row = From; row <= To && Take(row, Cell(row)); ++row) {
        }
    };
    const TCellRangeRead& read = ReadCells ? ReadCells : cellByCell;
    TCellSum total;
    const auto keep = qScopeGuard([&] { Sum = total.Value(); }); // done, stopped or raised
    TProgressWorker worker;
    worker.TaskName = TaskName;
    worker.RuningTxt = RunningText;
    worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
    return worker.ForBlocks(0, RowCount - 1, [&](int first, int last) {
        read(first, last, [&](int, const Variant& Cell) {
            total.Add(Cell);
            return true;
        });
    });
}

TCellsetFilterExecutor& CellsetFilterSlot() {
    static TCellsetFilterExecutor Slot;
    return Slot;
}

Ref<ICellSet> TCellsetOP::Cells() {
    return Supports<ICellSet>(Controller());
}

HRESULT TCellsetOP::Evaluate(int, int Column, Variant& Sum, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    TColumnSum sum{[&](int row) { return cells->CellSet_Get_CellValue(Column, row); },
                   cells->Get_Elements()->Count(), Callback, u"合计"_qs, u"行"_qs};
    Variant total;
    try {
        const HRESULT result = sum.Run(total);
        Sum = total;
        return result;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        Sum = Variant();
        return E_FAIL;
    }
}

HRESULT TCellsetOP::EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) {
    const Ref<ICellSet> cells = Cells();
    const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
    return Evaluate(Reserved, columns ? columns->GetVisibleSortIndex() : -1, Sum, Callback);
}

HRESULT TCellsetOP::Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    HRESULT result = S_OK;
    {
        TTaskScope task(Callback, u"数据排序"_qs);
        TRowQuickSort sort{[&](int column, int row) { return cells->CellSet_Get_CellValue(column, row); },
                           cells->Get_Elements().get(), Columns, Descending, Callback, u"排序中..."_qs, 10};
        try {
            result = sort.Run();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception&) {
            result = E_FAIL;
        }
    }
    if (const Ref<IUISilk> silk = Supports<IUISilk>(Controller())) silk->RefreshUI();
    return result;
}

HRESULT TCellsetOP::SortBySortColumn(IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Cells();
    const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
    if (!columns) return E_FAIL;
    return Sort({columns->GetVisibleSortIndex()}, columns->GetSortDirection() == updDown, Callback);
}

HRESULT TCellsetOP::Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                            Ref<IInterface>& Result) {
    const Ref<ICellSet> cells = Cells();
    const TCellsetFilterExecutor& filter = CellsetFilterSlot();
    if (!cells || !filter) return E_NOTIMPL;
    const Ref<IColumnsAble> columns = cells->GetColumnsAble();
    if (columns) columns->IniTCellColumns();
    return filter(Controller(), cells.get(), columns.get(), Filter, QString(), Callback, Result);
}

namespace {

QString CellText(ICellSet* Cells, int Column, int Row) {
    try {
        if (Cells->Cellset_Get_CellStyle(Column, Row) & ecsMasked) return u"***"_qs;
        return Cells->CellSet_Get_CellValue(Column, Row).ToString();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    }
}

// A CSV field: in double quotes, a quote inside doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
QString CsvField(const QString& Text) {
    if (!Text.contains(u',') && !Text.contains(u'"') && !Text.contains(u'\r') && !Text.contains(u'\n'))
        return Text;
    QString quoted = Text;
    quoted.replace(u"\""_qs, u"\"\""_qs);
    return u'"' + quoted + u'"';
}

} // namespace

namespace {

// The column's first cell is a link that reads "<page>...": the column only leads elsewhere.
bool IsLinkOnlyColumn(ICellSet* Cells, int Column) {
    try {
        return (Cells->Cellset_Get_CellStyle(Column, 0) & ecsHref) &&
               Cells->CellSet_Get_CellValue(Column, 0).ToString().endsWith(u"..."_qs);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        return false; // a cell that cannot be read shows its error in the export
    }
}

} // namespace

QList<int> ExportedColumns(ICellSet* Cells) {
    Q_ASSERT(Cells);
    const Ref<IColumnsAble> columns = Cells->GetColumnsAble();
    if (columns) columns->IniTCellColumns();
    const int count = columns ? columns->Get_VisibleCount() : 0;
    const bool anyRow = Cells->Get_Elements() && Cells->Get_Elements()->Count() > 0;
    QList<int> exported;
    for (int c = 0; c < count; ++c)
        if (!anyRow || !IsLinkOnlyColumn(Cells, c)) exported << c;
    return exported;
}

QString CellsetText(ICellSet* Cells, TCellsetTextForm Form) {
    Q_ASSERT(Cells);
    const bool csv = Form == TCellsetTextForm::Csv;
    const QString separator = csv ? u","_qs : u"\t"_qs;
    auto field = [csv](const QString& Text) { return csv ? CsvField(Text) : Text; };
    const QList<int> exported = ExportedColumns(Cells);
    const Ref<IColumnsAble> columns = Cells->GetColumnsAble();
    QString text;
    for (qsizetype k = 0; k < exported.size(); ++k) {
        text += field(columns->Get_VisibleCaption(exported[k]));
        text += k + 1 < exported.size() ? separator : u"\r\n"_qs;
    }
    const int rows = Cells->Get_Elements()->Count();
    for (int r = 0; r < rows; ++r)
        for (qsizetype k = 0; k < exported.size(); ++k) {
            text += field(CellText(Cells, exported[k], r));
            text += k + 1 < exported.size() ? separator : u"\r\n"_qs;
        }
    return text;
}

HRESULT TCellsetOP::TextValue(IProgressTaskCallback*, QString& Text) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    Text = CellsetText(cells.get(), TCellsetTextForm::Tabbed);
    return S_OK;
}

HRESULT TCellsetOP::CSVValue(IProgressTaskCallback*, QString& Text) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    Text = CellsetText(cells.get(), TCellsetTextForm::Csv);
    return S_OK;
}

HRESULT TCellsetOP::HtmlValue(IProgressTaskCallback* Callback, QString& Text) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    Text = TTableHtmlMaker::Cellset_Html(cells.get(), Callback);
    return S_OK;
}

HRESULT TCellsetOP::ExcelHtmlValue(IProgressTaskCallback* Callback, QString& Text) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    Text = TTableHtmlMaker::Cellset_ExcelHtml(cells.get(), Callback);
    return S_OK;
}

HRESULT TCellsetOP::PrepairData(IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Cells();
    if (!cells) return E_FAIL;
    try {
        const Ref<IColumnsAble> columns = cells->GetColumnsAble();
        if (columns) columns->IniTCellColumns();
        const int count = columns ? columns->Get_VisibleCount() : 0;
        TProgressWorker worker;
        worker.TaskName = cells->Caption();
        worker.RuningTxt = u"读取"_qs;
        worker.pTaskCB = Ref<IProgressTaskCallback>(Callback);
        return worker.ForLoop(0, cells->Get_Elements()->Count() - 1, [&](int row) {
            for (int c = 0; c < count; ++c) CellText(cells.get(), c, row);
        });
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        return E_FAIL;
    }
}

HRESULT TCellsetOP::CopyToClipboard() {
    if (!Cells()) return E_FAIL;
    SetClipboardCellset(Controller());
    return S_OK;
}

TCellsetExcelSlots& CellsetExcelSlots() {
    static TCellsetExcelSlots Slots;
    return Slots;
}

HRESULT TCellsetOP::InitContextMenu(QList<QAction*>& Items, const TGUID& Where) {
    const Ref<ICellSet> cells = Cells();
    QList<QAction*> items;
    if (Where == PaperViewUIGUID) {
        const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
        QList<QAction*> shown;
        if (columns) columns->Init(shown);
        items << NewSubMenuItem(u"显示列"_qs, shown) << NewSeparatorItem();
    }
    IInterface* controller = Controller();
    const TCellsetExcelSlots& excel = CellsetExcelSlots();
    const int rows = cells ? cells->Get_Elements()->Count() : 0;
    const auto& analyse = rows <= MaxByExcelRows ? excel.ByExcel : excel.SaveAsExcelXMLFmt;
    if (analyse)
        items << TMenuMaker{u"用 Microsoft Excel 分析(&E)"_qs, [controller, analyse](QObject*) { analyse(controller); }}
                     .Build();
    if (const auto& save = excel.SaveAsExcelXMLFmt)
        items << TMenuMaker{u"保存为Excel Xml电子表格(&S)"_qs, [controller, save](QObject*) { save(controller); }}
                     .Build();
    Items << items;
    return S_OK;
}

// ---- Printing ----

void InitDefaultPaper(TPrintPaperInfo& Paper) {
    Paper.Init();
    if (IProgram* program = GetProgram()) program->LoadDefaultPaperInfo(Paper);
}

TCellsetPrintSlots& CellsetPrintSlots() {
    static TCellsetPrintSlots Slots;
    return Slots;
}

QString TCellsetOP::Get_PrintTitle() {
    const Ref<ICellSet> cells = Cells();
    return cells ? cells->Caption() : QString();
}

TPrintPaperInfo& TListPrintSetup::Paper() {
    if (!FPaperReady) {
        FPaperReady = true;
        InitDefaultPaper(FPaper);
    }
    return FPaper;
}

TPrintLayer::Cellset& TListPrintSetup::Layer() {
    if (!FLayerReady) {
        FLayerReady = true;
        FLayer.Init();
        FLayer.bCompactPageFoot = false;
    }
    return FLayer;
}

TPrintPaperInfo& TCellsetOP::PrintPagedetail() {
    return FSetup.Paper();
}

TPrintLayer::Cellset& TCellsetOP::PrintLayerdetail() {
    return FSetup.Layer();
}

int TCellsetOP::PageSetup() {
    IProgram* program = GetProgram();
    if (!program) return E_NOTIMPL;
    const int result = program->PageSetupDialog(PrintPagedetail());
    if (result == 0) RenderInWMFView();
    return result;
}

bool TCellsetOP::ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) {
    const auto& slot = CellsetPrintSlots().ToWMF;
    return slot && slot(*this, Pages, Callback);
}

Ref<ISynContext> TCellsetOP::Get_LayerContext() {
    if (!FLayerContext && CellsetPrintSlots().NewLayerContext) FLayerContext = CellsetPrintSlots().NewLayerContext(*this);
    return FLayerContext;
}

void TCellsetOP::RenderInWMFView() {
    const Ref<IUISilk> silk = Supports<IUISilk>(Controller());
    if (!silk) return;
    silk->DoForInUI([](IViewer* viewer) {
        if (auto* preview = dynamic_cast<IPreviewView*>(viewer)) preview->ReLoadNavtive();
    });
}

} // namespace kv
