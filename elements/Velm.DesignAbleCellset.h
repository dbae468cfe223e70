// The designable cellset: turns a list that describes its rows by absolute columns (the
// controller's IDesignAbleCellset) into an ICellSet of visible columns, with the list's sums,
// sorts and filter and the range and total sum texts. It lives inside the list; its column
// model is made on first use. Exceptions of the rows pass to the caller.
#pragma once

#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.ColumnsAble.h"

#include <memory>

namespace kv {

class TDesignAbleCellsetOP : public TContainedObject, public virtual ICellSet, public virtual ICellsetFunc {
public:
    explicit TDesignAbleCellsetOP(IInterface* Controller);
    ~TDesignAbleCellsetOP() override;

    // Hands out the column model for IColumnsAble and the list's own menu for IContextMenuAble.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    // ICellSet: visible columns map to absolute ones (a position without a column to 0).
    TGUID IID() override;
    QString Caption() override;
    Ref<IInterfaceList> Get_Elements() override;
    Variant CellSet_Get_CellValue(int VisibleColumn, int Row) override;
    Variant Cellset_Get_RichValue(int VisibleColumn, int Row, uint32_t Kind) override;
    uint32_t Cellset_Get_CellStyle(int VisibleColumn, int Row) override;
    // A reader of the cells of visible columns a run of rows at a time, as the two above read
    // them: a list's own rows are looked up once a row, not once a cell.
    TRowCellsRead RowCells(const QList<int>& VisibleColumns);
    Ref<ICellsetFunc> GetFunc() override { return Ref<ICellsetFunc>(this); }
    Ref<IColumnsAble> GetColumnsAble() override;
    Ref<ISynchronizationAble> GetSynchronizationAble();

    // "%d-%d项 <label>(金额大写):... <label>(金额小写):...元 " over rows From..To (0-based,
    // both included): the default sum column's cells as money (0 for a text that is none),
    // or, without a default sum column, the rows' own sums under "合计".
    QString GetRangeSumDesc(int From, int To);
    QString GetTotalSumDesc();
    // The list has rows and its first row has a sum of its own.
    bool HasSumDesc();

    // ICellsetFunc: columns of Sort are absolute; the others visible.
    HRESULT Evaluate(int Reserved, int Column, Variant& Sum, IProgressTaskCallback* Callback) override;
    HRESULT EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) override;
    HRESULT Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) override;
    // By the whole click sequence of the column model.
    HRESULT SortBySortColumn(IProgressTaskCallback* Callback) override;
    HRESULT Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                    Ref<IInterface>& Result) override;

    TDesignAbleCellsetColumnsAbleOp& Columns();

private:
    Ref<IDesignAbleCellset> Source();
    int Absolute(int VisibleColumn);
    // The total of the range and its label.
    Currency RangeSum(int From, int To, QString& Label);

    std::unique_ptr<TDesignAbleCellsetColumnsAbleOp> FColumns;
};

// The reader of RowCells for any cellset: a designable cellset's own, else one that reads
// cell by cell through the cellset.
TRowCellsRead CellsetRowCells(ICellSet* Cells, const QList<int>& VisibleColumns);

} // namespace kv
