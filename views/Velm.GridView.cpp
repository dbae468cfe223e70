// The grid view of a cellset: painting, foot, widths, remembered states, row selection,
// links, hints and the context menu.
#include "views/Velm.GridView.h"

#include "Core.UI/velm.Render.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.ECS.h"
#include "core/velm.XMLWriter.h"
#include "elements/Velm.Cellset.def.h"
#include "views/Velm.ViewParams.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr TColor HeaderFill = 0xDEEBEF;
constexpr TColor CurrentFill = 0x6FC0FF;
constexpr TColor SelectedNumberFill = 0x903F00;
constexpr TColor SelectedRowFill = 0xEACAB6;



} // namespace

TGridViewer::TGridViewer(QWidget* parent) : TVelmLineGrid(parent) {}

// Takes the view off the cellset's silk, where SetCellset connected it, so the silk is not left
// with a pointer to a destroyed view.
TGridViewer::~TGridViewer() {
    if (const Ref<IUISilk> silk = CellsetSilk(FCellSet.get())) silk->DisConnectView(static_cast<IGridView*>(this));
}

// ---- showing a cellset ------------------------------------------------------------------

void TGridViewer::SetCellset(const Ref<ICellSet>& value) {
    // The old cellset is finished first: its view connection is dropped and its state remembered
    // while FCellSet still names it. Assigning the new value earlier would disconnect the wrong
    // silk and file the old position under the new cellset.
    if (const Ref<IUISilk> silk = CellsetSilk(FCellSet.get())) silk->DisConnectView(static_cast<IGridView*>(this));
    RememberState();
    FCellSet = value;
    FSums.clear();
    if (FCellSet) {
        // The columns are prepared before ReloadColumns asks for their count and widths.
        // RestoreState has to follow ReloadColumns, because it checks the remembered cells against
        // the new column count.
        if (const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble()) columns->IniTCellColumns();
        ReloadColumns(false);
        RestoreState();
        UpdateShowFoot();
    }
    InvalidateGrid();
    if (const Ref<IUISilk> silk = CellsetSilk(FCellSet.get())) silk->ConnectView(static_cast<IGridView*>(this));
}

// A window without a program falls back to the global one. A null window is stored too, but leaves
// the program set earlier in place.
void TGridViewer::SetOwnerWindow(const Ref<IViewWindow>& value) {
    FOwnerWindow = value;
    if (!value) return;
    Ref<IProgram> program = value->Get_OwnerProgram();
    if (!program) program = Ref<IProgram>(GetProgram());
    SetOwnerProgram(program);
}

void TGridViewer::SetOwnerProgram(const Ref<IProgram>& value) {
    // Refused in every build: a view without its program cannot report progress or errors.
    if (!value) throw Exception(u"Program 不能为空"_qs);
    FOwnerProgram = value;
}

// The totals in FSums belong to the old data, so they are dropped before the repaint and DrawFoot
// evaluates them again.
void TGridViewer::RefreshUI() {
    FSums.clear();
    InvalidateGrid();
}

int TGridViewer::ElementCount() const {
    if (!FCellSet) return 0;
    const Ref<IInterfaceList> elements = FCellSet->Get_Elements();
    return elements ? elements->Count() : 0;
}

// The index counts elements from 0, while grid row 0 is the header, so callers pass row - 1. An
// index outside the list gives null, which lets them pass blank rows without a check of their own.
Ref<IInterface> TGridViewer::ElementAt(int index) const {
    if (!FCellSet || index < 0) return {};
    const Ref<IInterfaceList> elements = FCellSet->Get_Elements();
    return elements && index < elements->Count() ? elements->Get(index) : Ref<IInterface>();
}

// Half a page of blank rows is added so that the last element can be scrolled up to the middle of
// the view. With 100 elements and a page of 20 rows the answer is 110: the header, data rows 1 to
// 100 and blank rows 101 to 109. Code that maps a row to an element must therefore expect rows
// without one.
int32_t TGridViewer::Get_RowCount() const {
    if (!FCellSet) return 10;
    return ElementCount() + Get_PageRowCount() / 2;
}

// Needs a cellset; SetCellset calls it only with one. The styles of the first element's cells
// stand for their whole columns: one ecsSum among them shows the foot, and an empty list shows
// none.
void TGridViewer::UpdateShowFoot() {
    bool foot = false;
    const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble();
    const int n = columns ? columns->Get_VisibleCount() : 0;
    if (ElementCount() > 0)
        for (int i = 0; i < n && !foot; ++i) foot = CellStyleSafe(FCellSet.get(), i, 0) & ecsSum;
    SetShowFoot(foot);
}

// ---- columns ----------------------------------------------------------------------------

void TGridViewer::ReloadColumns(bool IgnoreSavedWidths) {
    if (!FCellSet) return;
    FSums.clear();
    const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble();
    const int n = columns ? columns->Get_VisibleCount() : 0;
    // Grid column 0 holds the row numbers, so visible column i lies in grid column i + 1. At least
    // one column beside the numbers is kept even when the cellset has no visible columns.
    SetColCount(std::max(n + 1, 2));
    if (n <= 0) return;
    const TLVWidthParam* saved = IgnoreSavedWidths ? nullptr : LVWidthParams.Find(columns->Get_SaveKey());
    // Remembered widths go by position only, so they are used only when their number equals the
    // current number of visible columns; otherwise the columns are measured anew.
    const bool useSaved = saved && saved->ColumnWiths.size() == n;
    const int W = width();
    const TFontMeasurer measurer{QFontMetrics(font())};
    for (int i = 0; i < n; ++i) {
        if (useSaved) {
            SetColWidths(i + 1, saved->ColumnWiths[i]);
            continue;
        }
        int w = MeasureCellsetColumn(FCellSet.get(), i, measurer);
        // With up to three columns the first two share out spare room. For a view 800 wide and a
        // measured width of 100, w becomes 105; one column then adds 400, two add 266, and three
        // give min(157, 305) = 157.
        if (i <= 1) {
            w += 5;
            if (n == 1) w += W / 2;
            else if (n == 2) w += W / 3;
            else if (n == 3) w = std::min(int(std::floor(w * 1.5)), w + W / 4);
        }
        // Measured widths get 20 more and are capped at half the view, but never below a cap of
        // 560. In a view 800 wide a column of 371 becomes 391, and one of 700 is cut to 560.
        // Remembered widths skip this cap.
        SetColWidths(i + 1, std::min(w + 20, std::max(560, W / 2)));
    }
}

// Gives exactly one width per visible column, with the default width where the grid has no such
// column yet. ReloadColumns relies on this count when it decides whether stored widths still fit.
QList<int> TGridViewer::VisibleWidths() const {
    QList<int> widths;
    const Ref<IColumnsAble> columns = FCellSet ? FCellSet->GetColumnsAble() : Ref<IColumnsAble>();
    const int n = columns ? columns->Get_VisibleCount() : 0;
    for (int i = 0; i < n; ++i) widths << (i + 1 < ColCount() ? ColWidths(i + 1) : DefaultColWidth());
    return widths;
}

// ---- remembered states ------------------------------------------------------------------

TGridViewer::TLVObjParam* TGridViewer::FindObjParam(IInterface* obj) const {
    // Entries are matched by object identity, not by content. They are held through unique_ptr, so
    // the pointer handed out stays valid when further entries are added.
    for (const auto& p : LVObjParams)
        if (SameUniqueObject(p->Obj.get(), obj)) return p.get();
    return nullptr;
}

// The position is kept per cellset object, but the widths go under the columns' save key, so
// another cellset with the same key finds them as well. A cellset seen before has its entry
// overwritten instead of getting a second one.
void TGridViewer::RememberState() {
    if (!FCellSet) return;
    TLVObjParam* p = FindObjParam(FCellSet.get());
    if (!p) {
        LVObjParams.push_back(std::make_unique<TLVObjParam>());
        p = LVObjParams.back().get();
    }
    p->Obj = Ref<IInterface>(FCellSet.get());
    p->TopLeft = QPoint(LeftCol(), TopRow());
    p->Focused = QPoint(Col(), Row());
    if (const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble())
        LVWidthParams.Store(columns->Get_SaveKey(), VisibleWidths());
}

// The list may have shrunk since its state was remembered, so both cells are checked against the
// present grid, and each falls back to the first data cell by itself. With 5 elements and a page
// of 20 rows the row count is 15, so a remembered row 40 is refused.
void TGridViewer::RestoreState() {
    const TLVObjParam* p = FindObjParam(FCellSet.get());
    auto fits = [this](QPoint cell) {
        return cell.y() >= 1 && cell.y() <= Get_RowCount() - 1 && cell.x() >= 1 && cell.x() <= ColCount() - 1;
    };
    const QPoint topLeft = p && fits(p->TopLeft) ? p->TopLeft : QPoint(1, 1);
    const QPoint focused = p && fits(p->Focused) ? p->Focused : QPoint(1, 1);
    SetLeftCol(topLeft.x());
    SetTopRow(topLeft.y());
    // Until here the current cell is still the one of the previous cellset. It is put on the first
    // data cell so that the move does not start from a place the new grid may not have.
    FCurrent = {1, 1};
    MoveCurrent(focused.x(), focused.y(), true, true);
}

// ---- painting ---------------------------------------------------------------------------

void TGridViewer::PaintGrid(QPainter& canvas, const QRect& clip) {
    // Without elements, or without a cellset, the base painting is skipped altogether, so no
    // header or row numbers appear, only the centred notice one text height below the top.
    if (ElementCount() > 0) {
        canvas.fillRect(clip, Qt::white);
        TVelmLineGrid::PaintGrid(canvas, clip);
        return;
    }
    canvas.fillRect(clip, Qt::white);
    const QFontMetrics metrics(font());
    const QString text = u"表格内容为空"_qs;
    const QSize client = ClientSize();
    const int w = metrics.horizontalAdvance(text);
    canvas.setPen(Qt::black);
    canvas.drawText(QRect((client.width() - w) / 2, metrics.height(), w + 2, metrics.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// A row taken out with Ctrl leaves -1 in its slot, so a list that is not empty can still hold no
// selected row. Test with this method, not with isEmpty().
bool TGridViewer::HasRowSelection() const {
    return std::any_of(FRowSelection.begin(), FRowSelection.end(), [](int r) { return r != -1; });
}

// Leaves the font, pen and brush on the canvas for DrawCell, which fills header cells and selected
// rows with the brush. DrawCell saves the painter's state beforehand, so nothing carries over to
// the next cell.
void TGridViewer::SetCanvasColors(int32_t ACol, int32_t ARow) {
    QPainter& p = *Canvas();
    p.setFont(font());
    QFont fixedFont = font();
    fixedFont.setPointSize(12);
    const QColor infoText = QApplication::palette().color(QPalette::ToolTipText);
    const bool active = IsActiveControl();
    TColor brush = clWhite;
    if (ACol == 0 && ARow == 0) {
        brush = HeaderFill;
    } else if (ARow == 0) {
        p.setFont(fixedFont);
        p.setPen(infoText);
        brush = active && ACol == Col() ? CurrentFill : HeaderFill;
    } else if (ACol == 0) {
        p.setFont(fixedFont);
        p.setPen(infoText);
        const bool selection = HasRowSelection();
        brush = HeaderFill;
        // The current row's number is marked only while no row is selected. With row 3 selected
        // and row 7 current, only number 3 stands out; without a selection number 7 does. Both
        // marks need the grid to be the active control, while the fill of a selected row's data
        // cells does not.
        if (active && selection && FRowSelection.contains(ARow)) {
            p.setPen(Qt::white);
            brush = SelectedNumberFill;
        } else if (active && !selection && ARow == Row()) {
            brush = CurrentFill;
        }
    } else {
        brush = FRowSelection.contains(ARow) ? SelectedRowFill : clWhite;
    }
    p.setBrush(ToQColor(brush));
}

void TGridViewer::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState) {
    if (!FCellSet) return;
    QPainter& p = *Canvas();
    TPainterStateSaver saver(p);
    SetCanvasColors(ACol, ARow);
    if (ACol < 1 || ARow < 1) {
        p.fillRect(ARect, p.brush());
        QString text;
        if (ARow == 0 && ACol >= 1) {
            if (const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble())
                text = columns->Get_VisibleCaption(ACol - 1);
        } else if (ACol == 0 && ARow >= 1) {
            text = QString::number(ARow);
        }
        QRect r = ARect;
        DrawTextFlags(p, r, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    TCellRender render;
    render.CellRect = ARect;
    uint32_t style = 0;
    ReadCellSafe(FCellSet.get(), ACol - 1, ARow - 1, render.v, style);
    render.nStyle = style;
    render.Focused = hasFocus();
    render.Selected = FRowSelection.contains(ARow);
    // The selection colour goes down first, and the render then paints the cell's own background
    // and content over it.
    if (render.Selected) p.fillRect(ARect, p.brush());
    render.HitPt = FHitTest;
    render.MouseDowned = FMouseDowned;
    render.DrawBackground(p);
    render.DrawGrid(p);
}

namespace {

// The foot's value of a column whose total could not be read.
Variant NotReadSum() {
    // DrawFoot recognises a failed total by comparing it with this value, so the text must come
    // from here in both places.
    return Variant(u"未能读取"_qs);
}

} // namespace

// Every outcome is cached, including an empty one and a failed one, because the foot asks again on
// each paint and a costly or failing evaluation would otherwise be repeated. SetCellset,
// ReloadColumns and RefreshUI clear the cache.
Variant TGridViewer::FootSum(int VisibleColumn) {
    if (!FCellSet) return {};
    auto found = FSums.constFind(VisibleColumn);
    if (found != FSums.constEnd()) return *found;
    Variant sum;
    const Ref<ICellsetFunc> func = FCellSet->GetFunc();
    try {
        if (!func || func->Evaluate(0, VisibleColumn, sum, nullptr) != S_OK) sum = Variant();
    } catch (const Exception&) {
        sum = NotReadSum(); // the total is not known: it says so, never blank as if none
    }
    FSums.insert(VisibleColumn, sum);
    return sum;
}

void TGridViewer::DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState) {
    if (!FCellSet) return;
    QPainter& p = *Canvas();
    TPainterStateSaver saver(p);
    p.setFont(font());
    // The item count is drawn in the leftmost scrolled column, so it stays in sight when the grid
    // is scrolled sideways. It takes the place of that column's own total: with LeftCol at 3,
    // column 3 shows the count.
    if (ACol == LeftCol()) {
        QRect r = ARect.adjusted(5, 0, -5, 0);
        DrawTextFlags(p, r, Format(u"计%d项", {ElementCount()}), DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        return;
    }
    if (ACol < 1 || ElementCount() == 0) return;
    const uint32_t style = CellStyleSafe(FCellSet.get(), ACol - 1, 0);
    if (!(style & ecsSum)) return;
    const Variant sum = FootSum(ACol - 1);
    if (sum.IsEmpty()) return;
    // The notice for an unread total is text, so it gets a plain right-aligned text style instead
    // of the column's style, which is meant for its values.
    DrawFootECSRect(ARect, sum == NotReadSum() ? uint32_t(ecsText | ecsAlignRight) : style, sum);
}

void TGridViewer::DrawFootECSRect(const QRect& rect, uint32_t nStyle, const Variant& v) {
    TCellRender render;
    render.CellRect = rect;
    render.v = v;
    render.nStyle = nStyle;
    render.DrawGrid(*Canvas());
}

// ---- current cell and row selection -----------------------------------------------------

bool TGridViewer::SelectCell(int32_t ACol, int32_t ARow) {
    // Blank rows below the data can be made current too. With 3 elements and a page of 20 rows the
    // row count is 13, so the limit is max(18, 12) = 18.
    return FCellSet && ACol > 0 && ARow >= 1 && ARow <= std::max(Get_PageRowCount() - 2, Get_RowCount() - 1);
}

bool TGridViewer::IsCellSelected(int32_t, int32_t ARow) const {
    return FRowSelection.contains(ARow);
}

// The slots are in click order and may hold -1, duplicates or blank rows. {7, -1, 3, 7} becomes
// rows 3 and 7, and so elements 2 and 6. Without a selection the answer is an empty list, not
// null.
Ref<IInterfaceList> TGridViewer::GetSelectedRangeList() {
    Ref<IInterfaceList> list = GetProgram()->NewInterfaceList();
    QList<int> rows;
    for (int r : FRowSelection)
        if (r >= 1 && !rows.contains(r)) rows << r;
    std::sort(rows.begin(), rows.end());
    for (int r : rows)
        if (const Ref<IInterface> e = ElementAt(r - 1)) list->Add(e);
    return list;
}

void TGridViewer::SetSelection(QList<int> rows) {
    FRowSelection = std::move(rows);
    InvalidateGrid();
}

// The first used slot is the anchor. The range is built from the anchor outwards and so keeps it
// in front, which lets the next Shift click or drag turn around the same row: anchor 5 with row 2
// gives 5, 4, 3, 2, and then row 8 gives 5, 6, 7, 8. Rows picked singly before are replaced.
void TGridViewer::SelectRange(int32_t row) {
    int anchor = -1;
    for (int r : FRowSelection)
        if (r != -1) {
            anchor = r;
            break;
        }
    if (anchor == -1) {
        QList<int> rows = FRowSelection;
        const int slot = rows.indexOf(-1);
        if (slot >= 0) rows[slot] = row;
        else rows << row;
        SetSelection(rows);
        return;
    }
    QList<int> rows;
    const int step = row >= anchor ? 1 : -1;
    // The loop has no bound of its own; it ends because step points from the anchor towards row.
    // If both are the same row, one entry results.
    for (int r = anchor;; r += step) {
        rows << r;
        if (r == row) break;
    }
    SetSelection(rows);
}

void TGridViewer::MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) {
    FMouseDowned = true;
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    const bool left = event->button() == Qt::LeftButton;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // A press on a border that can be dragged starts sizing, so it must change neither the
    // selection nor the current cell.
    const bool sizing = [&] {
        TGridState state;
        int32_t index;
        int pos = 0, ofs = 0;
        CalcSizingState(client.x(), client.y(), state, index, pos, ofs);
        return state != gsNormal;
    }();
    if (!doubleClick && !sizing && FCellSet) {
        if (cell.X == 0 && cell.Y == 0) {
            QList<int> rows;
            for (int r = 1; r <= ElementCount(); ++r) rows << r;
            SetSelection(rows);
        } else if (cell.X == 0 && cell.Y >= 1) {
            setFocus(Qt::MouseFocusReason);
            FocusCell(Col(), cell.Y, true);
            // Deselecting frees the slot with -1 instead of removing it, and the next row picked
            // takes the first free slot. From {3, 5, 8}, Ctrl on 3 gives {-1, 5, 8}, and Ctrl on 6
            // then gives {6, 5, 8}, which makes 6 the anchor for SelectRange.
            if (mods & Qt::ControlModifier) {
                const int at = FRowSelection.indexOf(cell.Y);
                if (at >= 0) {
                    FRowSelection[at] = -1;
                } else {
                    const int slot = FRowSelection.indexOf(-1);
                    if (slot >= 0) FRowSelection[slot] = cell.Y;
                    else FRowSelection << cell.Y;
                }
                InvalidateRow(cell.Y);
            } else if (mods & Qt::ShiftModifier) {
                SelectRange(cell.Y);
            } else if (left) {
                SetSelection({cell.Y});
            }
        } else if (cell.Y == 0 && cell.X >= 1) {
            setFocus(Qt::MouseFocusReason);
            FocusCell(cell.X, Row(), true);
        } else if (left && !FRowSelection.isEmpty()) {
            SetSelection({});
        }
    }
    TVelmLineGrid::MouseDown(event, client, doubleClick);
}

// A left drag extends the row selection from its anchor. As a press in a data cell has cleared the
// selection, a drag from there selects nothing until it reaches the row numbers; from then on it
// goes on over the data cells as well.
void TGridViewer::MouseMove(QMouseEvent* event, QPoint client) {
    const bool sizing = GridState() == gsColSizing || GridState() == gsRowSizing;
    if (!sizing && FCellSet && (event->buttons() & Qt::LeftButton)) {
        const TGridCoord cell = MouseCoord(client.x(), client.y());
        // Outside the rows nothing is selected: the range never takes the header row.
        if (cell.Y >= 1 && (cell.X == 0 || HasRowSelection())) {
            QList<int> before = FRowSelection;
            SelectRange(cell.Y);
            if (before == FRowSelection) InvalidateGrid();
        }
    }
    TVelmLineGrid::MouseMove(event, client);
    // The state is read again after the base class has handled the move, and hovering is skipped
    // while a column or row is being sized.
    if (GridState() == gsNormal) Hover(client);
}

void TGridViewer::MouseUp(QMouseEvent* event, QPoint client) {
    FMouseDowned = false;
    TVelmLineGrid::MouseUp(event, client);
}

void TGridViewer::Hover(QPoint client) {
    TGridState state;
    int32_t index;
    int pos = 0, ofs = 0;
    CalcSizingState(client.x(), client.y(), state, index, pos, ofs);
    if (state != gsNormal) return; // the sizing cursor stays
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    if (cell.X == 0) {
        SetPartsCursor(Qt::PointingHandCursor);
        return;
    }
    if (!FCellSet || cell.X < 1 || cell.Y < 1) {
        SetPartsCursor(Qt::ArrowCursor);
        return;
    }
    const bool onHref = PtInHrefArea(client, cell.X, cell.Y);
    SetPartsCursor(onHref ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Within the same cell a repaint is needed only when the pointer crosses the edge of the link
    // or button. Leaving that area also ends the pressed look, so the cell is not drawn as pressed
    // when the pointer comes back.
    if (cell.X == FCurrCellHit.X && cell.Y == FCurrCellHit.Y) {
        if (onHref != FCurrMouseOnHref) {
            FCurrMouseOnHref = onHref;
            if (!onHref) FMouseDowned = false;
            InvalidateCell(cell.X, cell.Y);
        }
        return;
    }
    FMouseDowned = false;
    // Reset even if the pointer enters the new cell right on its link; the next move inside the
    // cell then finds the difference and repaints it.
    FCurrMouseOnHref = false;
    FOldCellHit = FCurrCellHit;
    FCurrCellHit = cell;
    // The cell just left is repainted as well, or it would keep its hover look. Both cells are
    // repainted only if their style can react to the pointer, which keeps plain cells from being
    // redrawn on every move.
    if (FOldCellHit.X >= 0 && NeedInValidCell(FOldCellHit.X, FOldCellHit.Y)) InvalidateCell(FOldCellHit.X, FOldCellHit.Y);
    if (NeedInValidCell(cell.X, cell.Y)) InvalidateCell(cell.X, cell.Y);
    QToolTip::hideText();
}

bool TGridViewer::DoMouseWheelDown() {
    // No further than the scroll bar goes: the last data row stops halfway up the view.
    const int32_t most = CalcMaxTopLeft({ColCount() - 1, std::max(1, Get_RowCount() - 1)}).Y;
    // Two limits apply: the top row goes no further than the last element, nor past the scroll
    // bar's end. The wheel counts as handled even when the grid cannot move.
    if (TopRow() < std::min(ElementCount(), most)) SetTopRow(TopRow() + 1);
    return true;
}

bool TGridViewer::DoMouseWheelUp() {
    if (TopRow() > 1) SetTopRow(TopRow() - 1);
    return true;
}

// ---- links and hints --------------------------------------------------------------------

bool TGridViewer::NeedInValidCell(int32_t ACol, int32_t ARow) {
    // Links, buttons and comment cells are the ones repainted as the pointer comes and goes; the
    // number column and the header never are.
    if (!FCellSet || ACol < 1 || ARow < 1) return false;
    return CellStyleSafe(FCellSet.get(), ACol - 1, ARow - 1) & (ecsHref | ecsButton | ecsComment);
}

// nSytle is written only once the point is known to lie in a data cell's rectangle, so callers
// must set it beforehand if they read it after false. A link counts only on its text, and a cell
// with both styles is treated as a link, not as a button.
bool TGridViewer::PtInHrefArea(QPoint Pt, int32_t ACol, int32_t ARow, uint32_t& nSytle) {
    if (!FCellSet || ACol < 1 || ARow < 1) return false;
    TCellRender render;
    render.CellRect = CellRect(ACol, ARow);
    render.HitPt = Pt;
    if (!render.HitInCell()) return false;
    ReadCellSafe(FCellSet.get(), ACol - 1, ARow - 1, render.v, nSytle);
    render.nStyle = nSytle;
    if (nSytle & ecsHref) return render.HitOnHrefText(TFontMeasurer(QFontMetrics(font())));
    if (nSytle & ecsButton) return render.HitInButton();
    return false;
}

bool TGridViewer::PtInHrefArea(QPoint Pt, int32_t ACol, int32_t ARow) {
    uint32_t style = 0;
    return PtInHrefArea(Pt, ACol, ARow, style);
}

bool TGridViewer::TryPtToLinkValue(QPoint Pt, Ref<IInterface>& LinkElement, uint32_t& nSytle) {
    const TGridCoord cell = MouseCoord(Pt.x(), Pt.y());
    if (!PtInHrefArea(Pt, cell.X, cell.Y, nSytle)) return false;
    // The link style is tested before the button style, as in PtInHrefArea, so the value asked for
    // belongs to the area that was hit. FCellSet needs no check here, because PtInHrefArea answers
    // false without one.
    const uint32_t kind = (nSytle & ecsHref) ? 0x8000 : 0x200;
    LinkElement = FCellSet->Cellset_Get_RichValue(cell.X - 1, cell.Y - 1, kind).ToInterface();
    return true;
}

bool TGridViewer::ShowHint(QPoint client, QPoint global) {
    if (!FCellSet) return false;
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    if (cell.X < 1 || cell.Y < 1) return false;
    if (!(CellStyleSafe(FCellSet.get(), cell.X - 1, cell.Y - 1) & ecsComment)) return false;
    QString text;
    // A comment that cannot be read shows the error's message as the hint. An empty text answers
    // false, on which viewportEvent hides any hint still showing.
    try {
        text = FCellSet->Cellset_Get_RichValue(cell.X - 1, cell.Y - 1, 0x1).ToString();
    } catch (const Exception& e) {
        text = e.Message();
    }
    if (text.isEmpty()) return false;
    const QFontMetrics metrics(font());
    QToolTip::showText(global, CommentHintText(text, metrics), this,
                       QRect(), CommentHintHideMs);
    return true;
}

bool TGridViewer::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!ShowHint(WidgetToClient(mapFromGlobal(help->globalPos())), help->globalPos())) QToolTip::hideText();
        // Tooltip events end here whether or not a hint was shown, so the base class does not get
        // them.
        return true;
    }
    return TVelmLineGrid::viewportEvent(event);
}

// ---- context menu and filter ------------------------------------------------------------

namespace {

// The cellset's own menu: its code, or 0 with no items when it has none.
int CellsetMenu(ICellSet* cells, QList<QAction*>& items) {
    const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(cells);
    return menu ? menu->InitContextMenu(items, ICellView::InterfaceIID) : 0;
}

} // namespace

// Answers 0 when the items may be shown and another code when there is no menu. The cases are
// tried from the outside in: header, outside the cells, several selected rows, row number, then
// data cell. Code 0 with an empty list also opens nothing, since contextMenuEvent checks the items
// as well.
int TGridViewer::InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu) {
    if (!FCellSet) return 1;
    if (MousePos.y() < DefaultColumnHeight()) {
        const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble();
        return columns ? columns->Init(ContextMenu) : 1;
    }
    const TGridCoord cell = MouseCoord(MousePos.x(), MousePos.y());
    if (cell.X < 0 || cell.Y < 0) return CellsetMenu(FCellSet.get(), ContextMenu);
    int entries = 0;
    for (int r : FRowSelection)
        if (r != -1) ++entries;
    // With two or more rows selected no items are offered, as those below concern a single element
    // or cell.
    if (entries >= 2) return 0;
    if (cell.X == 0) {
        const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(ElementAt(cell.Y - 1));
        if (menu && menu->InitContextMenu(ContextMenu, IPriorityListItem::InterfaceIID) == 0) return 0;
        return 1;
    }
    const Ref<IColumnsAble> columns = FCellSet->GetColumnsAble();
    const int visible = columns ? columns->Get_VisibleCount() : 0;
    // Blank rows below the data and the spare column of a cellset without visible columns have no
    // value to filter by, so only the cellset's own menu remains.
    if (cell.X > visible || cell.Y < 1 || cell.Y > ElementCount()) return CellsetMenu(FCellSet.get(), ContextMenu);
    // The filter data is a member because the menu keeps working with it after this method has
    // returned: the chosen item calls DoFilterByValue, which reads it. Each new menu on a data
    // cell starts it afresh.
    FilterListItem = TCellsetFilterData();
    FilterListItem.ColumnIndex = cell.X - 1;
    uint32_t style = 0;
    bool read = true;
    try {
        style = FCellSet->Cellset_Get_CellStyle(cell.X - 1, cell.Y - 1);
        FilterListItem.FilterValue = FCellSet->CellSet_Get_CellValue(cell.X - 1, cell.Y - 1);
        if ((style & ecsLines) && (style & ecsText))
            FilterListItem.RichValue = FCellSet->Cellset_Get_RichValue(cell.X - 1, cell.Y - 1, 0x100);
    } catch (const Exception&) {
        // The cell's value is not known: no filter by a value it may not hold is offered.
        read = false;
    }
    FilterListItem.ECSStyle = style;
    if (read)
        ContextMenu << TCellFilterMenu::Build(TCellFilterMenu::TNumberItems::Grid, &FilterListItem,
                                              columns->Get_VisibleCaption(cell.X - 1), this, [this] {
                                                  Ref<IInterface> result;
                                                  DoFilterByValue(result);
                                                  OpenFilterResult(FOwnerWindow.get(), result);
                                              });
    QList<QAction*> own;
    if (CellsetMenu(FCellSet.get(), own) == 0 && !own.isEmpty()) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        ContextMenu << separator << own;
    } else {
        // Items filled in despite a failing code do not reach the menu, so they are deleted here.
        qDeleteAll(own);
    }
    return 0;
}

// Runs the filter prepared by InitContextMenu. Result is cleared first, so it stays null when
// there is no cellset (S_FALSE) or no function object (E_NOTIMPL). Without an owner window the
// filter runs without a progress callback.
HRESULT TGridViewer::DoFilterByValue(Ref<IInterface>& Result) {
    Result = {};
    if (!FCellSet) return S_FALSE;
    const Ref<ICellsetFunc> func = FCellSet->GetFunc();
    if (!func) return E_NOTIMPL;
    const Ref<IProgressTaskCallback> callback =
        FOwnerWindow ? FOwnerWindow->Get_ProgressTaskCallback() : Ref<IProgressTaskCallback>();
    const HRESULT hr = func->Execute(FilterListItem, callback.get(), Result);
    // This grid's widths are stored under the result's save key before the result is opened, so
    // ReloadColumns gives the filtered list the same widths, provided it has as many visible
    // columns.
    if (const Ref<ICellSet> cells = Supports<ICellSet>(Result))
        if (const Ref<IColumnsAble> columns = cells->GetColumnsAble())
            LVWidthParams.Store(columns->Get_SaveKey(), VisibleWidths());
    return hr;
}

void TGridViewer::contextMenuEvent(QContextMenuEvent* event) {
    QList<QAction*> items;
    const QPoint client = WidgetToClient(mapFromGlobal(event->globalPos()));
    // If no menu opens, the items collected so far have no other taker and are deleted here.
    if (InitContextMenu(client, items) != 0 || !HasOfferedItems(items)) {
        qDeleteAll(items);
        return;
    }
    PopupContextMenu(this, items, event->globalPos());
}

} // namespace kv
