// The designable cellset: visible to absolute columns, sums, sorts and the sum texts.
#include "elements/Velm.DesignAbleCellset.h"

#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.CollectionOp.h"

namespace kv {

// Puts the visible columns of a view on top of a list that knows its rows by absolute column. Cell
// reads and sums by visible column are translated by the column model and then answered by the
// controller, which is looked up afresh for each request. The column model is the state that
// reads, sums, sorts and the filter share, so it is initialised before its indexes are used.
// Whole-row and whole-column work goes to the list's own bulk readers when the source is a
// TLIstItemCollectionOP, and cell by cell otherwise.
TDesignAbleCellsetOP::TDesignAbleCellsetOP(IInterface* Controller) : TContainedObject(Controller) {}
TDesignAbleCellsetOP::~TDesignAbleCellsetOP() = default;

HRESULT TDesignAbleCellsetOP::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // The list's own menu is the cellset's: a view asks the cellset it shows for its menu.
    if (IID == IContextMenuAble::InterfaceIID) {
        // The menu comes from the controller, so a list without one answers E_NOINTERFACE, while
        // S_FALSE below marks an interface that this method does not handle at all.
        const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(Controller());
        if (!menu) return E_NOINTERFACE;
        Out = Ref<IInterface>(menu);
        return S_OK;
    }
    if (IID != IColumnsAble::InterfaceIID) return S_FALSE;
    Out = Ref<IInterface>(static_cast<IInterface*>(static_cast<IColumnsAble*>(&Columns())));
    return S_OK;
}

// Creates the model on the first call and returns the same object from then on, so layout, sort
// sequence and sum column stay common to all callers. The reference is valid only as long as this
// cellset lives.
TDesignAbleCellsetColumnsAbleOp& TDesignAbleCellsetOP::Columns() {
    if (!FColumns) FColumns = std::make_unique<TDesignAbleCellsetColumnsAbleOp>(Controller());
    return *FColumns;
}

Ref<IColumnsAble> TDesignAbleCellsetOP::GetColumnsAble() {
    return Ref<IColumnsAble>(&Columns());
}

// Raises instead of returning null, so callers use the result without a check. RowCells does its
// own lookup because it must not raise before a cell is read.
Ref<IDesignAbleCellset> TDesignAbleCellsetOP::Source() {
    Ref<IDesignAbleCellset> source = Supports<IDesignAbleCellset>(Controller());
    if (!source) throw Exception(u"列表不提供单元格数据"_qs);
    return source;
}

// Initialises the columns first, since an empty model has no positions to map. With absolute
// columns 0, 1, 2 in that order and column 1 hidden, visible position 1 gives 2. The single-cell
// reads map on every call, so they follow a layout change at once.
int TDesignAbleCellsetOP::Absolute(int VisibleColumn) {
    Columns().IniTCellColumns();
    return Columns().Get_AbsolteCounmIndex(VisibleColumn);
}

TGUID TDesignAbleCellsetOP::IID() {
    return Source()->IID();
}

QString TDesignAbleCellsetOP::Caption() {
    return Source()->Caption();
}

Ref<IInterfaceList> TDesignAbleCellsetOP::Get_Elements() {
    return Source()->Get_Elements();
}

Ref<ISynchronizationAble> TDesignAbleCellsetOP::GetSynchronizationAble() {
    return Source()->GetSynchronizationAble();
}

Variant TDesignAbleCellsetOP::CellSet_Get_CellValue(int VisibleColumn, int Row) {
    return Source()->CellValue(Absolute(VisibleColumn), Row);
}

Variant TDesignAbleCellsetOP::Cellset_Get_RichValue(int VisibleColumn, int Row, uint32_t Kind) {
    return Source()->CellRichValue(Absolute(VisibleColumn), Row, Kind);
}

uint32_t TDesignAbleCellsetOP::Cellset_Get_CellStyle(int VisibleColumn, int Row) {
    return Source()->CellStyle(Absolute(VisibleColumn), Row);
}

namespace {

// Cell by cell through the cellset's own reads.
TRowCellsRead ThroughCellset(ICellSet* Cells, const QList<int>& VisibleColumns) {
    // The lambdas keep the bare pointer, so the cellset must outlive the reader returned here.
    return CellByCellRows([Cells](int Column, int Row) { return Cells->CellSet_Get_CellValue(Column, Row); },
                          [Cells](int Column, int Row) { return Cells->Cellset_Get_CellStyle(Column, Row); },
                          VisibleColumns);
}

} // namespace

TRowCellsRead TDesignAbleCellsetOP::RowCells(const QList<int>& VisibleColumns) {
    const Ref<IDesignAbleCellset> source = Supports<IDesignAbleCellset>(Controller());
    if (!source) return ThroughCellset(this, VisibleColumns); // each cell raises as it is read
    QList<int> columns;
    // The mapping is done once for the whole reader; a layout changed afterwards does not reach a
    // reader already made.
    for (int column : VisibleColumns) columns << Absolute(column);
    if (auto* list = dynamic_cast<TLIstItemCollectionOP*>(source.get())) return list->RowCells(columns);
    // The lambdas copy the reference, because the reader is used after this local has gone.
    return CellByCellRows([source](int Column, int Row) { return source->CellValue(Column, Row); },
                          [source](int Column, int Row) { return source->CellStyle(Column, Row); }, columns);
}

TRowCellsRead CellsetRowCells(ICellSet* Cells, const QList<int>& VisibleColumns) {
    if (auto* designable = dynamic_cast<TDesignAbleCellsetOP*>(Cells)) return designable->RowCells(VisibleColumns);
    return ThroughCellset(Cells, VisibleColumns);
}

Currency TDesignAbleCellsetOP::RangeSum(int From, int To, QString& Label) {
    const Ref<IDesignAbleCellset> source = Source();
    const Ref<IInterfaceList> rows = source->Get_Elements();
    Columns().IniTCellColumns();
    // Read only after the initialisation above, as the index starts at -1. It is handed to
    // CellValue below without mapping, unlike a view's column.
    const int column = Columns().Get_DefaultSumColumnIndex();
    From = std::max(From, 0);
    // With 4 rows, a range of 0 to 9 becomes 0 to 3. An empty list makes To -1, so neither loop
    // runs, but the label is still set.
    To = std::min(To, rows->Count() - 1);
    Currency total;
    if (column == -1) {
        Label = u"合计"_qs;
        // Rows that do not answer ISumAble add nothing.
        for (int row = From; row <= To; ++row)
            if (const Ref<ISumAble> sum = Supports<ISumAble>(rows->Get(row))) total += sum->GetSum();
        return total;
    }
    Label = Columns().GetSumCaption();
    for (int row = From; row <= To; ++row) {
        Currency value;
        if (TryStrToCurr(source->CellValue(column, row).ToString(), value)) total += value;
    }
    return total;
}

QString TDesignAbleCellsetOP::GetRangeSumDesc(int From, int To) {
    QString label;
    const Currency total = RangeSum(From, To, label);
    // Rows count from 1 in the text: From 0 and To 4 read "1-5项". The numbered placeholders let
    // the label appear twice from one argument.
    return Format(u"%0:d-%1:d项 %2:s(金额大写):%3:s %2:s(金额小写):%4:s元 ",
                  {From + 1, To + 1, label, CurrToChineseCapital(total), CurrToTextWan(total)});
}

QString TDesignAbleCellsetOP::GetTotalSumDesc() {
    QString label;
    const Currency total = RangeSum(0, Source()->Get_Elements()->Count() - 1, label);
    return Format(u"%0:s(金额大写):%1:s 合计(金额小写):%2:s元 ",
                  {label, CurrToChineseCapital(total), CurrToTextWan(total)});
}

bool TDesignAbleCellsetOP::HasSumDesc() {
    const Ref<IInterfaceList> rows = Source()->Get_Elements();
    // The count is tested first, so row 0 is never asked of an empty list.
    return rows->Count() > 0 && Supports<ISumAble>(rows->Get(0));
}

HRESULT TDesignAbleCellsetOP::Evaluate(int, int Column, Variant& Sum, IProgressTaskCallback* Callback) {
    const Ref<IDesignAbleCellset> source = Source();
    const int column = Absolute(Column);
    // The lambda refers to locals of this method, which is enough because the sum runs before the
    // method returns.
    TColumnSum sum{[&](int row) { return source->CellValue(column, row); }, source->Get_Elements()->Count(),
                   Callback, u"合计"_qs, u"计算"_qs};
    // A list's own rows are read by the list, without a lookup per cell.
    if (auto* list = dynamic_cast<TLIstItemCollectionOP*>(source.get()))
        sum.ReadCells = list->ColumnCells(column);
    return sum.Run(Sum);
}

HRESULT TDesignAbleCellsetOP::EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) {
    Columns().IniTCellColumns();
    return Evaluate(Reserved, Columns().GetVisibleSortIndex(), Sum, Callback);
}

// The parameter hides the Columns() method in this body, so the column model cannot be reached by
// that name here.
HRESULT TDesignAbleCellsetOP::Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) {
    const Ref<IDesignAbleCellset> source = Source();
    TRowQuickSort sort{[&](int column, int row) { return source->CellValue(column, row); },
                       source->Get_Elements().get(), Columns, Descending, Callback, u"排序中"_qs, 100};
    // A list's own rows are read by the list, without a lookup per cell.
    if (auto* list = dynamic_cast<TLIstItemCollectionOP*>(source.get()))
        sort.ColumnCells = [list](int Column) { return list->ColumnCells(Column); };
    const HRESULT result = sort.Run();
    // The list is refreshed whatever code the sort returned; only an exception skips it.
    if (const Ref<IUISilk> silk = Supports<IUISilk>(Controller())) silk->RefreshUI();
    return result;
}

HRESULT TDesignAbleCellsetOP::SortBySortColumn(IProgressTaskCallback* Callback) {
    Columns().IniTCellColumns();
    // Clicks on column 2 and then 5 pass the sequence 5, 2. One direction serves all of them, and
    // anything but updDown, including updNone, sorts ascending.
    return Sort(Columns().Get_SortSequence(), Columns().GetSortDirection() == updDown, Callback);
}

HRESULT TDesignAbleCellsetOP::Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                                      Ref<IInterface>& Result) {
    const TCellsetFilterExecutor& filter = CellsetFilterSlot();
    // Without an installed executor the call ends here, before the columns are initialised or
    // Result is touched.
    if (!filter) return E_NOTIMPL;
    Columns().IniTCellColumns();
    // The task bears the list's caption.
    return filter(Controller(), this, &Columns(), Filter, Caption(), Callback, Result);
}

} // namespace kv
