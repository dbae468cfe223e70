// The grid view: the line grid bound to a cellset. Column 0 numbers the rows, row 0 holds
// the column captions, every other cell is read from the cellset when it is painted and
// drawn by its style word; the grid copies no data. It adds the foot band with the row count
// and column sums, widths measured from the data and remembered per column layout, position
// and current cell remembered per cellset, a row selection by clicks on the row numbers,
// links and buttons in cells, comment hints and the value-filter context menu.
//
// Design:
//  1. Grid column c >= 1 shows visible column c - 1; grid row r >= 1 shows row r - 1 of the
//     cellset. Get_RowCount answers the element count plus half a page (10 without a
//     cellset), so the last data row scrolls up to the middle of the view.
//  2. A paint reads only the cells that meet the painted rectangle. Foot sums are computed
//     once per shown data (cellset set, RefreshUI, ReloadColumns) and painted from the cache.
//  3. The row selection is a list of grid rows in which -1 marks a free slot left by a
//     deselected row; the anchor of a Shift range is its first entry that is not -1. It is
//     neither remembered nor cleared by a change of cellset.
//  4. The remembered state of a cellset (found by identity: the same reference or equal
//     IIDs) holds its top-left corner and current cell; widths are kept per layout key.
#pragma once

#include "Core.UI/Velm.LineGrid.h"
#include "core/uBaseClass.h"
#include "core/uinterface.h"
#include "core/velm.Silk.h"
#include "views/Velm.ViewParams.h"

#include <QList>
#include <QMap>
#include <QPoint>

#include <memory>
#include <vector>

class QAction;

namespace kv {

class TGridViewer : public TVelmLineGrid, public TSilkPeer, public TUncountedObject, public virtual IGridView {
    Q_OBJECT
public:
    // The remembered view state of one cellset.
    struct TLVObjParam {
        Ref<IInterface> Obj;
        QPoint TopLeft;  // LeftCol, TopRow
        QPoint Focused;  // the current cell
    };

    explicit TGridViewer(QWidget* parent = nullptr);
    ~TGridViewer() override;

    // IViewer: repaints; the sums are computed again.
    void RefreshUI() override;
    // IGridView
    void ReloadColumns(bool IgnoreSavedWidths) override;

    Ref<ICellSet> Cellset() const { return FCellSet; }
    void SetCellset(const Ref<ICellSet>& value);
    void SetOwnerWindow(const Ref<IViewWindow>& value);
    // Raises for a null program, leaving the one set before.
    void SetOwnerProgram(const Ref<IProgram>& value);
    Ref<IProgram> OwnerProgram() const { return FOwnerProgram; }

    // The row selection: grid rows, -1 a free slot.
    const QList<int>& RowSelection() const { return FRowSelection; }
    // The elements of the selected rows, top to bottom.
    Ref<IInterfaceList> GetSelectedRangeList();
    // Any entry that is not a free slot.
    bool HasRowSelection() const;

    int32_t Get_RowCount() const override;

    // Fills the menu for a right click at a client point: 0 when the host is to show the
    // items, 1 when it is to show none. The items are new and the caller's.
    int InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu);
    bool TryPtToLinkValue(QPoint Pt, Ref<IInterface>& LinkElement, uint32_t& nSytle);
    bool PtInHrefArea(QPoint Pt, int32_t ACol, int32_t ARow, uint32_t& nSytle);
    bool PtInHrefArea(QPoint Pt, int32_t ACol, int32_t ARow);
    bool NeedInValidCell(int32_t ACol, int32_t ARow);
    // Filters the cellset with FilterListItem; the result's layout takes the visible widths.
    HRESULT DoFilterByValue(Ref<IInterface>& Result);
    // The foot sum of a visible column as cached; Unassigned when it failed or is none.
    Variant FootSum(int VisibleColumn);

    TCellsetFilterData FilterListItem;

protected:
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState AState) override;
    void PaintGrid(QPainter& canvas, const QRect& clip) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    bool IsCellSelected(int32_t ACol, int32_t ARow) const override;
    void MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) override;
    void MouseMove(QMouseEvent* event, QPoint client) override;
    void MouseUp(QMouseEvent* event, QPoint client) override;
    bool DoMouseWheelDown() override;
    bool DoMouseWheelUp() override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DrawFootECSRect(const QRect& rect, uint32_t nStyle, const Variant& v);
    void SetCanvasColors(int32_t ACol, int32_t ARow);
    int ElementCount() const;
    Ref<IInterface> ElementAt(int index) const;
    TLVObjParam* FindObjParam(IInterface* obj) const;
    void RememberState();
    void RestoreState();
    void UpdateShowFoot();
    QList<int> VisibleWidths() const;
    void SetSelection(QList<int> rows);
    void SelectRange(int32_t row);
    void Hover(QPoint client);
    bool ShowHint(QPoint client, QPoint global);

    bool FCurrMouseOnHref = false;
    TGridCoord FOldCellHit{-1, -1};
    TGridCoord FCurrCellHit{-1, -1};
    Ref<IViewWindow> FOwnerWindow;
    Ref<IProgram> FOwnerProgram;
    QList<int> FRowSelection;
    std::vector<std::unique_ptr<TLVObjParam>> LVObjParams;
    TLVWidthParams LVWidthParams;
    bool FMouseDowned = false;
    Ref<ICellSet> FCellSet;
    QMap<int, Variant> FSums; // foot sums by visible column, computed once per data
};

} // namespace kv
