// The cell view: a table with a header row showing any cellset without a copy of its data.
// The model answers only the row and column counts; the delegate reads each visible cell from
// the cellset when it paints and draws it through the cell renderer. On top of the table: column
// widths measured from the data and remembered per column layout, the view state remembered per
// cellset, sorting by header clicks with the status texts, selection status texts, links,
// hints, the value-filter context menu and the empty-list text.
//
// Design:
//  1. The row count is set by Load_Cellset, ReView, RefreshUI and SetRowCount, never read by
//     painting; a paint reads the visible cells only.
//  2. A remembered state (top row, focused row, selected elements, widths of its layout)
//     belongs to a cellset by identity: the same reference or equal IIDs. ClearCellset stores
//     it; Load_Cellset restores it; widths are kept per layout key and reused when their count
//     matches.
//  3. A header click sums the clicked column first; only a finished sum lets the cellset
//     sort, so a stopped sum leaves the order alone. Selection and focus follow the elements.
#pragma once

#include "core/uBaseClass.h"
#include "core/uinterface.h"
#include "core/velm.Silk.h"
#include "views/Velm.ViewParams.h"

#include <QPoint>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace kv {

class TCellsetModel;
struct TLVWidthParam;

class TCellView : public QTableView, public TSilkPeer, public TUncountedObject, public virtual ICellView {
    Q_OBJECT
public:
    struct TLVObjParam {
        Ref<IInterface> Obj;
        int TopItemIndex = 0;
        int ItemFocusedIndex = -1;
        Ref<IInterfaceList> SelectRangList;
        TLVWidthParam* LVWidths = nullptr;
    };

    explicit TCellView(QWidget* parent = nullptr);
    ~TCellView() override;

    // IViewer: takes a changed row count, draws the sort arrow again and repaints; a shown view
    // whose row count changed or whose list failed to read tells its window the rows' summary
    // again, and one whose row count changed the current row's position against the new count.
    // An empty view says "该处内容为空", or "该处内容未能读取" after a failed read.
    void RefreshUI() override;
    // "共 n 条", after "合计=<sum>|" when the list sums its rows, or after "该处内容未能读取|"
    // when the list's last read failed (its rows are then those it showed before).
    QString RowsSummary();
    // The list behind the cellset says that its last read failed.
    bool LastReadFailed();
    // ICellView
    void ReloadColumns() override;
    int IndexOfRow(IInterface* element) override;
    int SendViewMessage(int row) override;

    // The rows and columns as hosts, copying and dragging read them.
    Ref<IImageListManager> Get_ImageListManager() { return FImageListManager; }
    Ref<IInterfaceList> GetSelectedRangeList();
    Ref<IInterfaceList> GetUnSelectedRows();
    Ref<ICellSet> GetCellset() { return FCellset; }
    bool IsRowSelected(int Index);
    void SetRowSelected(int Index, bool Selected);
    QList<int> GetColumnWidths();
    QList<int> GetColumnOrderArray();
    void SetRowCount(int Count);
    int GetRowCount();

    void Load_Cellset(const Ref<ICellSet>& Value, IProgressTaskCallback* pTaskCB);
    void ClearCellset();
    // Forgets every remembered state: each holds its cellset and selected rows, and through
    // them their book, so a page emptied for a closed book lets go of it.
    void ForgetCellsets() { LVObjParams.clear(); }
    void ReView();
    void SelectAll(IProgressTaskCallback* PtaskCB);
    void ClearSelection();
    void SetSelectedRangeList(IInterfaceList* list);
    // Ignored unless it names every column once.
    void SetColumnOrderArray(const QList<int>& order);
    int SortColumnIndex();
    void SetSortColumnIndex(int index);
    // The element of the current row; null when none.
    Ref<IInterface> IndexRow();

    void SetOwnerWindow(const Ref<IViewWindow>& value);
    // Raises for a null program, leaving the one set before.
    void SetOwnerProgram(const Ref<IProgram>& value);
    Ref<IProgram> OwnerProgram() const { return FOwnerProgram; }
    void SetImageListManager(const Ref<IImageListManager>& value) { FImageListManager = value; }

    // Client points are in this widget's coordinates (the header on top).
    int InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu);
    bool TryPtToLinkValue(QPoint Pt, Ref<IInterface>& LinkElement, uint32_t& nSytle);
    bool PtToCellPt(QPoint Pt, QPoint& Cellpt);
    bool PtInHrefArea(QPoint Pt, int ACol, int ARow, uint32_t& nSytle);
    int GetColumnHight();
    HRESULT DoFilterByValue(Ref<IInterface>& Result);
    HRESULT DoFilterBySection(bool FilterBySelected, Ref<IInterface>& Result);
    Ref<IInterface> GetSelectViewElement();
    Ref<IInterface> GetUnSelectViewElement();
    Ref<IInterface> GetSelectRange();
    bool CurrMouseOnHref() const { return FCurrMouseOnHref; }
    QPoint HitTest() const { return FHitTest; }

    // The status texts last shown (also handed to the owner window).
    QString StatusText() const { return FStatusText; }
    QString StatusSummary() const { return FStatusSummary; }

    // Fired when a left press on a row of a multiple selection turns into a drag.
    std::function<void(QWidget* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseDropDrag;

    TCellsetFilterData FilterListItem;

    // Paint helpers of the delegate.
    bool IsMouseDowned() const { return FMouseDowned; }
    QPoint ViewportHitTest() const { return FHitTest - viewport()->pos(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A right click on the header, the row numbers or their corner opens the menu of that point.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void InitLVColumns(const TLVWidthParam* widths, IProgressTaskCallback* callback);
    void DrawSortArrow();
    void DoColumnClick(int column);
    void UpdateSelectStatus();
    void ShowStatusText(const QString& text);
    void ShowStatusSummary(const QString& text);
    Ref<IInterface> ElementAt(int row);
    TLVObjParam* FindObjParam(IInterface* obj);
    void RestoreSelection(IInterfaceList* list);
    int VisibleRowCount();
    void Hover(QPoint client);
    void InvalidateCell(QPoint cell);
    bool NeedsHoverPaint(QPoint cell);
    IProgressTaskCallback* WindowCallback();
    void StoreWidthsFor(const Ref<IInterface>& result);

    TCellsetModel* FModel;
    Ref<ICellSet> FCellset;
    std::vector<std::unique_ptr<TLVObjParam>> LVObjParams;
    TLVWidthParams LVWidthParams;
    bool FMouseDowned = false;
    bool FToldReadFailed = false; // the summary shown says that the list could not be read
    bool FRowsRemoved = false;    // rows left the model since the counts were shown
    bool FCurrMouseOnHref = false;
    QPoint FOldCellHit{-1, -1};
    QPoint FCurrCellHit{-1, -1};
    QPoint FHitTest;
    bool FisColClicking = false;
    QPoint FPressPos{-1, -1};
    bool FDragFired = false;
    Ref<IProgram> FOwnerProgram;
    Ref<IViewWindow> FOwnerWindow;
    Ref<IImageListManager> FImageListManager;
    Ref<IInterface> FSelectContext;
    QString FStatusText;
    QString FStatusSummary;
};

} // namespace kv
