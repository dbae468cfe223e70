// The cell view: its model of counts, the delegate that draws cells through the cell renderer,
// loading and remembering cellsets, sorting, status texts, links, hints and the context menu.
#include "views/uCellView.h"

#include "Core.UI/Velm.Canvas.helper.h"
#include "Core.UI/Velm.GridCore.h"
#include "Core.UI/velm.Render.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.XMLWriter.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Sql.DbSyncElement.h"
#include "elements/Velm.ColumnsAble.h"
#include "views/Velm.ViewParams.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace kv {

namespace {

// The current row and the selection of a view against its rows: "第1条/共3条", "3条纪录", ...
QString SelectStatusText(const QAbstractItemView& View) {
    // -1 stands for no current row. Rows are shown counting from 1, so row 0 of 3 reads "第1条/共3条".
    const int row = View.currentIndex().isValid() ? View.currentIndex().row() : -1;
    int selected = 0;
    // The view selects whole rows, so the height of a range is its number of rows, however many
    // columns it spans.
    for (const QItemSelectionRange& range : View.selectionModel()->selection()) selected += range.height();
    const int c = View.model()->rowCount();
    if (selected == 0) return Format(u"%d条纪录", {c});
    if (selected == 1) return Format(u"第%d条/共%d条", {row + 1, c});
    return Format(u"%d条纪录被选择/%d", {selected, c});
}

} // namespace

// Counts only: the cells are read by the delegate while it paints.
class TCellsetModel : public QAbstractTableModel {
public:
    explicit TCellsetModel(QObject* parent) : QAbstractTableModel(parent) {}

    // A valid parent has no children in a table model, hence 0; Qt asks for this so that a cell is
    // not taken for a subtree.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : FCols; }
    // Nothing is offered for any role, so Qt features that read the model, such as its own
    // tooltips or keyboard search, find no text here.
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !FColumns) return {};
        return FColumns->Get_VisibleCaption(section);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The column source and both counts change inside one reset, so the view never sees new
    // columns with old rows. Callers that want to keep selection, current row or scroll position
    // must save them before and restore them after.
    void SetShape(const Ref<IColumnsAble>& columns, int rows, int cols) {
        beginResetModel();
        FColumns = columns;
        FRows = rows;
        FCols = cols;
        endResetModel();
    }
    // Rows added or removed at the end keep the selection of the others.
    void SetRowCount(int rows) {
        // Qt wants the changed range announced first and the count altered between begin and end.
        // Going from 3 rows to 5 inserts 3..4, going from 5 to 3 removes 3..4; an equal count
        // sends no signal.
        if (rows == FRows) return;
        if (rows > FRows) {
            beginInsertRows({}, FRows, rows - 1);
            FRows = rows;
            endInsertRows();
        } else {
            beginRemoveRows({}, rows, FRows - 1);
            FRows = rows;
            endRemoveRows();
        }
    }
    // The row must exist, which SendViewMessage checks. Because Qt is told which row goes, the
    // selection and current row below it move up by one with their elements.
    void RemoveRow(int row) {
        beginRemoveRows({}, row, row);
        --FRows;
        endRemoveRows();
    }

private:
    Ref<IColumnsAble> FColumns;
    int FRows = 0;
    int FCols = 0;
};

namespace {

// A column whose first row carries this bit may be made wider by InitLVColumns than the usual 260
// pixels.
constexpr uint32_t WideColumnBit = 0x00000020;

// Draws one cell of a row: the row's selection background, then the cell by its style.
class TCellRenderDelegate : public QAbstractItemDelegate {
public:
    explicit TCellRenderDelegate(TCellView* view) : QAbstractItemDelegate(view), FView(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Ref<ICellSet> cells = FView->GetCellset();
        if (!cells) return;
        const Ref<IInterfaceList> elements = cells->Get_Elements();
        // The element list can shrink before the model's row count is refreshed; such a row is
        // left undrawn instead of being read past the end.
        if (!elements || index.row() >= elements->Count()) return;
        QPainter& p = *painter;
        // The view paints its cells with one shared painter, so the font and other settings made
        // here must not reach the next cell.
        TPainterStateSaver saver(p);
        QRect rect = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = FView->hasFocus();
        if (selected) {
            const QColor frame = ToQColor(ColorToRGB(clHighlight));
            if (focused) {
                TCanvasHelper::GradientFill(p, 0xFDFBF6, 0xFDF5E7, TGradientDirection::gdVertical, rect);
            } else {
                p.fillRect(rect, ToQColor(ColorToRGB(clWindow)));
            }
            // Columns can be dragged, so the outer edges of the frame belong to the columns that
            // are visually first and last. With column 2 dragged to the front, column 2 gets the
            // left edge and not column 0.
            const QHeaderView* header = FView->horizontalHeader();
            const int visual = header->visualIndex(index.column());
            p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), frame);
            p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), frame);
            if (visual == 0) p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), frame);
            if (visual == header->count() - 1) p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), frame);
            // The cell is drawn one pixel further in, so that its background does not cover the
            // frame lines.
            rect.adjust(1, 1, -1, -1);
        } else {
            p.fillRect(rect, Qt::white);
        }
        TCellRender render;
        render.CellRect = rect;
        uint32_t style = 0;
        ReadCellSafe(cells.get(), index.column(), index.row(), render.v, style);
        render.nStyle = style;
        render.Focused = focused;
        render.Selected = selected;
        render.Sorted = index.column() == FView->SortColumnIndex();
        // The pointer position and button state come from the view as Hover and the mouse handlers
        // left them. That is why those handlers must update them before they ask for a repaint.
        render.HitPt = FView->ViewportHitTest();
        render.MouseDowned = FView->IsMouseDowned();
        p.setFont(FView->font());
        render.DrawBackground(p);
        render.DrawList(p);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {64, FView->verticalHeader()->defaultSectionSize()};
    }

private:
    TCellView* FView;
};


// The cellset's own menu with the cell view as context; 1 when it has none.
int CellsetMenu(ICellSet* cells, QList<QAction*>& items) {
    // Callers use the items only when the result is 0, so a cellset without a menu of its own
    // simply adds nothing.
    const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(cells);
    return menu ? menu->InitContextMenu(items, ICellView::InterfaceIID) : 1;
}

QAction* Separator(QObject* parent) {
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

} // namespace

TCellView::TCellView(QWidget* parent) : QTableView(parent), FModel(new TCellsetModel(this)) {
    setModel(FModel);
    setItemDelegate(new TCellRenderDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // With per-item scrolling the scroll bar's value is a row number; Load_Cellset relies on this
    // when it sets it to the remembered top row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    // Rows share one fixed height, from which VisibleRowCount derives how many fit. With a font 15
    // pixels high, the next line makes it 21.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // From here on a column's logical number and its place on screen can differ. Cell access uses
    // the logical number; the order arrays and the selection frame use the place.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Without tracking, Qt sends move events only while a button is held, and Hover could not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    // Reading and sorting may throw; an Exception from a header click is shown as status text and
    // leaves the view usable.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, Guarded([this](int column) {
                try {
                    DoColumnClick(column);
                } catch (const Exception& e) {
                    ShowStatusText(e.Message());
                }
            }));
}

TCellView::~TCellView() {
    // The cellset can outlive the view, and it must not go on notifying a view that is gone.
    if (const Ref<IUISilk> silk = CellsetSilk(FCellset.get())) silk->DisConnectView(static_cast<ICellView*>(this));
}

void TCellView::SetOwnerWindow(const Ref<IViewWindow>& value) {
    FOwnerWindow = value;
    if (!value) return;
    // A window without a program falls back to the application's. Passing no window clears the
    // window but leaves the program set earlier in place.
    Ref<IProgram> program = value->Get_OwnerProgram();
    if (!program) program = Ref<IProgram>(GetProgram());
    SetOwnerProgram(program);
}

void TCellView::SetOwnerProgram(const Ref<IProgram>& value) {
    // Refused in every build: a view without its program cannot report progress or errors.
    if (!value) throw Exception(u"Program 不能为空"_qs);
    FOwnerProgram = value;
}

IProgressTaskCallback* TCellView::WindowCallback() {
    // The result is null without a window, so users of the callback test it before they call it.
    if (!FOwnerWindow) return nullptr;
    const Ref<IProgressTaskCallback> callback = FOwnerWindow->Get_ProgressTaskCallback();
    return callback.get(); // the window holds it
}

// ---- loading and remembering ------------------------------------------------------------

TCellView::TLVObjParam* TCellView::FindObjParam(IInterface* obj) {
    // The entries are held by unique_ptr, so the pointer returned here stays valid when
    // LVObjParams grows.
    for (const auto& p : LVObjParams)
        if (SameUniqueObject(p->Obj.get(), obj)) return p.get();
    return nullptr;
}

int TCellView::VisibleRowCount() {
    // One row is added for the part of a row at the lower edge: 200 pixels at 21 a row give 9 + 1
    // = 10. The result is at least 1.
    const int h = verticalHeader()->defaultSectionSize();
    return h > 0 ? std::max(1, viewport()->height() / h + 1) : 1;
}

// The outgoing cellset is disconnected but its position and selection are not recorded;
// ClearCellset does that and has to run first if they are to be found again.
void TCellView::Load_Cellset(const Ref<ICellSet>& Value, IProgressTaskCallback* pTaskCB) {
    if (const Ref<IUISilk> silk = CellsetSilk(FCellset.get())) silk->DisConnectView(static_cast<ICellView*>(this));
    FCellset = Value;
    if (!FCellset) {
        FModel->SetShape({}, 0, 0);
        return;
    }
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    // The columns are set up before their save key and visible count are used below.
    if (columns) columns->IniTCellColumns();
    // A cellset seen before brings its own remembered state, widths included. For a new one, the
    // widths last stored under the same save key are tried, and failing that InitLVColumns
    // measures them.
    const TLVObjParam* param = FindObjParam(FCellset.get());
    const int top = param ? param->TopItemIndex : 0;
    const TLVWidthParam* widths = param ? param->LVWidths
                                        : (columns ? LVWidthParams.Find(columns->Get_SaveKey()) : nullptr);
    const Ref<IInterfaceList> elements = FCellset->Get_Elements();
    const int count = elements ? elements->Count() : 0;
    const int visibleColumns = columns ? columns->Get_VisibleCount() : 0;
    {
        // Reading the first page now lets a lazily computed cellset compute it before the paint.
        TTaskScope task(pTaskCB, FCellset->Caption());
        if (pTaskCB) pTaskCB->ShowText(u"数据准备"_qs);
        // Example: top row 40, 10 visible rows and 45 elements give min(49, 44), so rows 40 to 44
        // are read. An empty cellset gives -1 and the loop does not run.
        const int last = std::min(top + VisibleRowCount() - 1, count - 1);
        // The values are thrown away, as the reading itself is what counts. A cell that fails is
        // passed over and the others are still read; the delegate reads it again when it paints.
        for (int row = std::max(0, top); row <= last; ++row)
            for (int col = 0; col < visibleColumns; ++col) try {
                    (void)FCellset->CellSet_Get_CellValue(col, row);
                } catch (const Exception&) {
                }
    }
    // Painting is held back until the widths are set, so the reset columns do not appear at Qt's
    // default width first.
    setUpdatesEnabled(false);
    FModel->SetShape(columns, count, visibleColumns);
    InitLVColumns(widths, pTaskCB);
    setUpdatesEnabled(true);
    if (param) {
        // The list may have become shorter since it was left, so a top row beyond its end is
        // ignored. This follows the reset, which would undo an earlier scroll.
        if (param->TopItemIndex >= 1 && param->TopItemIndex <= count - 1)
            verticalScrollBar()->setValue(param->TopItemIndex);
        // The selection is restored by element and not by row number, so it stays right when rows
        // have moved in the meantime.
        RestoreSelection(param->SelectRangList.get());
        // NoUpdate moves the current row without touching the selection just restored; the view's
        // own setCurrentIndex would replace it.
        if (param->ItemFocusedIndex >= 0 && param->ItemFocusedIndex < count)
            selectionModel()->setCurrentIndex(FModel->index(param->ItemFocusedIndex, 0), QItemSelectionModel::NoUpdate);
        else
            selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    // Connected last, so that a notice from the cellset finds the model, widths and selection
    // complete.
    if (const Ref<IUISilk> silk = CellsetSilk(FCellset.get())) silk->ConnectView(static_cast<ICellView*>(this));
}

void TCellView::ClearCellset() {
    if (FCellset) {
        TLVObjParam* p = FindObjParam(FCellset.get());
        if (!p) {
            LVObjParams.push_back(std::make_unique<TLVObjParam>());
            p = LVObjParams.back().get();
        }
        // The entry holds a reference, so the remembered cellset stays alive as long as the entry
        // does.
        p->Obj = Ref<IInterface>(FCellset.get());
        // rowAt gives -1 when no row lies at the top, as in an empty list; that is stored as 0.
        p->TopItemIndex = std::max(0, rowAt(0));
        p->ItemFocusedIndex = currentIndex().isValid() ? currentIndex().row() : -1;
        p->SelectRangList = GetSelectedRangeList();
        const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
        // The widths go under the save key, where other cellsets with the same key find them too,
        // and the entry keeps what Store returns for this one.
        p->LVWidths = LVWidthParams.Store(columns ? columns->Get_SaveKey() : QString(), GetColumnWidths());
        if (const Ref<IUISilk> silk = CellsetSilk(FCellset.get())) silk->DisConnectView(static_cast<ICellView*>(this));
    }
    // The reset clears the selection and current row, so it has to come after the lines that
    // record them.
    FModel->SetShape({}, 0, 0);
    FCellset = {};
}

void TCellView::InitLVColumns(const TLVWidthParam* widths, IProgressTaskCallback* callback) {
    if (!FCellset) return;
    const int n = FModel->columnCount();
    // Stored widths are used only if there is one for each present column. After a column was
    // added or hidden their places no longer match, and all columns are measured again.
    if (widths && widths->ColumnWiths.size() == n) {
        for (int i = 0; i < n; ++i) setColumnWidth(i, widths->ColumnWiths[i]);
    } else {
        TTaskScope task(callback, FCellset->Caption());
        if (callback) callback->ShowText(u"布局准备"_qs);
        const TFontMeasurer measurer{QFontMetrics(font())};
        const bool hasRows = FModel->rowCount() > 0;
        for (int i = 0; i < n; ++i) {
            // In a list of two columns in a view 800 wide, a first column measured at 100 becomes
            // 100 + 5 + 400 + 20 = 525. It is then cut to 260, or stays 525 if the wide bit raises
            // the cap to 560.
            int w = MeasureCellsetColumn(FCellset.get(), i, measurer);
            if (i == 0) {
                w += 5;
                if (n < 3) w += width() / 2;
            }
            w += 20;
            int cap = 260;
            // The first row's style stands for the whole column, so rows must exist before it is
            // asked for. The raised cap is half the view but at least 560: 700 for a view of 1400.
            if (hasRows && (CellStyleSafe(FCellset.get(), i, 0) & WideColumnBit)) cap = std::max(560, width() / 2);
            setColumnWidth(i, std::min(w, cap));
        }
    }
    // The arrow is set from the cellset's columns each time the widths are laid out, since a new
    // cellset may be sorted differently.
    DrawSortArrow();
}

void TCellView::ReloadColumns() {
    if (!FCellset) return;
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    // A list that was empty had no row to take its columns from: they are set up now.
    if (columns) columns->IniTCellColumns();
    // The row count is taken over from the model, and passing no widths makes the next line
    // measure the new columns.
    FModel->SetShape(columns, FModel->rowCount(), columns ? columns->Get_VisibleCount() : 0);
    InitLVColumns(nullptr, nullptr);
}

void TCellView::ReView() {
    if (!FCellset) return;
    // The model's reset drops the selection: the same elements are selected again after it.
    const Ref<IInterfaceList> selected = GetSelectedRangeList();
    // The current element is remembered as a reference, like the selection, since its row number
    // may change while the list is read again.
    const Ref<IInterface> focused = IndexRow();
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    const Ref<IInterfaceList> elements = FCellset->Get_Elements();
    FModel->SetShape(columns, elements ? elements->Count() : 0, columns ? columns->Get_VisibleCount() : 0);
    InitLVColumns(nullptr, WindowCallback());
    RestoreSelection(selected.get());
    // The current row follows the selection, with NoUpdate so that the selection stays. If the
    // element has left the list, no current row is set.
    if (const int row = focused ? IndexOfRow(focused.get()) : -1; row >= 0)
        selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void TCellView::RefreshUI() {
    if (FCellset) {
        const Ref<IInterfaceList> elements = FCellset->Get_Elements();
        // The count has to be taken before SetRowCount, because comparing the two is how new or
        // vanished rows are noticed.
        const int before = GetRowCount();
        SetRowCount(elements ? elements->Count() : 0);
        DrawSortArrow();
        // Rows came or went (also one by one as their elements left, before this refresh): the
        // count shown is stale (a sum shown after a sort stays). A list whose read failed says so
        // over the rows it kept.
        const bool changed = GetRowCount() != before || std::exchange(FRowsRemoved, false);
        const bool failed = LastReadFailed();
        // FToldReadFailed causes one more summary after a read has succeeded again; without it the
        // failure text would stay when the row count did not change.
        if ((changed || failed || FToldReadFailed) && isVisible()) ShowStatusSummary(RowsSummary());
        // So is the position of the current row ("第1条/共3条"): it says the new count.
        if (changed && isVisible()) ShowStatusText(SelectStatusText(*this));
        // A failure counts as told only if the view was visible, because the summary is not shown
        // for a hidden one.
        FToldReadFailed = failed && isVisible();
    }
    viewport()->update();
}

bool TCellView::LastReadFailed() {
    const Ref<IReadFailAble> list = CellsetFace<IReadFailAble>(FCellset.get());
    return list && list->IsLastReadFailed();
}

QString TCellView::RowsSummary() {
    // With 3 rows the text is "共 3 条". A failed read puts its notice in front and returns before
    // any sum is asked for; otherwise a cellset that can be summed puts its total there.
    QString summary = Format(u"共 %0:d 条"_qs, {GetRowCount()});
    if (LastReadFailed()) return u"该处内容未能读取"_qs + u"|"_qs + summary;
    if (const Ref<ISumAble> sum = CellsetFace<ISumAble>(FCellset.get()))
        summary = Format(u"合计=%s"_qs, {CurrToWanStr(sum->GetSum())}) + u"|"_qs + summary;
    return summary;
}

// ---- rows and selection -----------------------------------------------------------------

Ref<IInterface> TCellView::ElementAt(int row) {
    // Any row outside the list gives an empty reference, including the -1 that callers pass when
    // there is no current row.
    if (!FCellset || row < 0) return {};
    const Ref<IInterfaceList> elements = FCellset->Get_Elements();
    return elements && row < elements->Count() ? elements->Get(row) : Ref<IInterface>();
}

Ref<IInterface> TCellView::IndexRow() {
    return ElementAt(currentIndex().isValid() ? currentIndex().row() : -1);
}

// Elements are compared by reference alone, unlike in RestoreSelection, which also accepts an
// equal IID. The search is linear and gives -1 when nothing matches.
int TCellView::IndexOfRow(IInterface* element) {
    if (!FCellset) return -1;
    const Ref<IInterfaceList> elements = FCellset->Get_Elements();
    for (int i = 0; elements && i < elements->Count(); ++i)
        if (elements->Get(i).get() == element) return i;
    return -1;
}

// Takes one row out of the model without reading the elements. A row outside the model is ignored,
// and the result is 0 in both cases.
int TCellView::SendViewMessage(int row) {
    if (row < 0 || row >= FModel->rowCount()) return 0;
    FModel->RemoveRow(row);
    FRowsRemoved = true; // the counts are shown at the refresh that follows
    return 0;
}

void TCellView::SetRowCount(int Count) {
    FModel->SetRowCount(std::max(0, Count));
}

int TCellView::GetRowCount() {
    return FModel->rowCount();
}

bool TCellView::IsRowSelected(int Index) {
    return Index >= 0 && Index < FModel->rowCount() && selectionModel()->isRowSelected(Index, {});
}

void TCellView::SetRowSelected(int Index, bool Selected) {
    if (Index < 0 || Index >= FModel->rowCount()) return;
    // The index names column 0 and the Rows flag extends it to the whole row; without it a single
    // cell would be selected, and isRowSelected asks for the full row.
    selectionModel()->select(FModel->index(Index, 0), (Selected ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

Ref<IInterfaceList> TCellView::GetSelectedRangeList() {
    Ref<IInterfaceList> list = GetProgram()->NewInterfaceList();
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows << r;
    // Ranges come in the order they were selected, so the rows are sorted to give the elements in
    // list order: picking 7, then 2 to 3 yields 2, 3, 7. Rows met twice are reduced to one.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int r : rows)
        if (const Ref<IInterface> e = ElementAt(r)) list->Add(e);
    return list;
}

Ref<IInterfaceList> TCellView::GetUnSelectedRows() {
    Ref<IInterfaceList> list = GetProgram()->NewInterfaceList();
    const int count = FModel->rowCount();
    // Goes by the model's rows; a row without an element behind it is left out by the check on
    // ElementAt.
    for (int r = 0; r < count; ++r)
        if (!selectionModel()->isRowSelected(r, {}))
            if (const Ref<IInterface> e = ElementAt(r)) list->Add(e);
    return list;
}

void TCellView::RestoreSelection(IInterfaceList* list) {
    selectionModel()->clearSelection();
    // A null or empty list still clears the selection above, so this also serves to select
    // nothing.
    const int wanted = list ? list->Count() : 0;
    if (!FCellset || wanted == 0) return;
    // Identity: the same reference or the same IID; looked up by hash, so restoring stays
    // linear in the rows however many were selected.
    QSet<IInterface*> references;
    QSet<TGUID> iids;
    for (int i = 0; i < wanted; ++i) {
        const Ref<IInterface> item = list->Get(i);
        references.insert(item.get());
        if (const Ref<IUniqueObject> unique = Supports<IUniqueObject>(item)) iids.insert(unique->IID());
    }
    const Ref<IInterfaceList> elements = FCellset->Get_Elements();
    QItemSelection selection;
    int found = 0;
    // The search ends as soon as as many rows have been found as were wanted: with 3 remembered
    // elements, the last at row 40, row 41 is not read. Elements that left the list make it run to
    // the end.
    for (int r = 0; elements && r < elements->Count() && found < wanted; ++r) {
        const Ref<IInterface> e = elements->Get(r);
        bool same = references.contains(e.get());
        // The IID is asked for only when the reference did not match and some wanted element has
        // one.
        if (!same && !iids.isEmpty())
            if (const Ref<IUniqueObject> unique = Supports<IUniqueObject>(e)) same = iids.contains(unique->IID());
        if (!same) continue;
        selection.select(FModel->index(r, 0), FModel->index(r, 0));
        ++found;
    }
    // One call for all rows means one selectionChanged, and so one status update instead of one
    // per row.
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TCellView::SetSelectedRangeList(IInterfaceList* list) {
    RestoreSelection(list);
}

void TCellView::SelectAll(IProgressTaskCallback* PtaskCB) {
    if (!FCellset) return;
    TTaskScope task(PtaskCB, FCellset->Caption());
    const int count = FModel->rowCount();
    constexpr int Chunk = 4096;
    // 10000 rows are selected in three steps: 0 to 4095, 4096 to 8191 and 8192 to 9999, reported
    // as 0, 40 and 81 percent. A stop between steps keeps the rows selected so far.
    for (int from = 0; from < count; from += Chunk) {
        if (PtaskCB) {
            // The product is formed in 64 bits, because from * 100 leaves the range of a 32-bit
            // int beyond about 21 million rows.
            PtaskCB->ShowPosition(u"选择行"_qs, 0, int(int64_t(from) * 100 / count));
            if (PtaskCB->QueryStoped()) break;
        }
        const int to = std::min(count, from + Chunk) - 1;
        selectionModel()->select(QItemSelection(FModel->index(from, 0), FModel->index(to, 0)),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TCellView::ClearSelection() {
    // This drops the selection but leaves the current row, so IndexRow still answers afterwards.
    selectionModel()->clearSelection();
}

QList<int> TCellView::GetColumnWidths() {
    QList<int> widths;
    // The widths are listed by logical column, the order in which InitLVColumns sets them, so
    // dragging columns about does not mix them up.
    for (int i = 0; i < FModel->columnCount(); ++i) widths << columnWidth(i);
    return widths;
}

QList<int> TCellView::GetColumnOrderArray() {
    QList<int> order;
    // Entry v is the logical column shown at place v: after column 2 was dragged to the front of
    // three, the result is 2, 0, 1.
    for (int v = 0; v < horizontalHeader()->count(); ++v) order << horizontalHeader()->logicalIndex(v);
    return order;
}

void TCellView::SetColumnOrderArray(const QList<int>& order) {
    const int n = horizontalHeader()->count();
    if (order.size() != n) return;
    // Only a permutation of 0 to n - 1 is accepted. A sorted copy must equal its own indices, so a
    // duplicate or foreign number leaves the order untouched.
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i)
        if (sorted[i] != i) return;
    // Places are filled from the left, and a later move never disturbs those already filled. For
    // 2, 0, 1 the first step brings column 2 to the front, and the other two are then in place.
    for (int v = 0; v < n; ++v) horizontalHeader()->moveSection(horizontalHeader()->visualIndex(order[v]), v);
}

void TCellView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // The base class goes first, as it repaints the rows concerned; the status then describes the
    // finished change.
    QTableView::selectionChanged(selected, deselected);
    UpdateSelectStatus();
}

void TCellView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    UpdateSelectStatus();
}

void TCellView::UpdateSelectStatus() {
    if (!FOwnerWindow || !FCellset) return;
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // The current element is pushed to the window's focus route, so the window can follow the row.
    // Both a changed selection and a changed current row lead here, so one click may push the same
    // element twice.
    if (const Ref<IRoute> focus = FOwnerWindow->Get_FocusElements())
        if (const Ref<IInterface> e = ElementAt(row)) focus->Push(e);
    ShowStatusText(SelectStatusText(*this));
}

void TCellView::ShowStatusText(const QString& text) {
    // The text is kept here even without a window to show it; the summary is handled in the same
    // way.
    FStatusText = text;
    if (FOwnerWindow) FOwnerWindow->ShowStatusText(text);
}

void TCellView::ShowStatusSummary(const QString& text) {
    FStatusSummary = text;
    if (FOwnerWindow) FOwnerWindow->ShowStatusSummary(text);
}

// ---- sorting ----------------------------------------------------------------------------

int TCellView::SortColumnIndex() {
    if (!FCellset) return -1;
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    return columns ? columns->GetVisibleSortIndex() : -1;
}

void TCellView::SetSortColumnIndex(int index) {
    if (!FCellset) return;
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    if (!columns) return;
    // This notes the sort column and moves the arrow but does not reorder the rows; DoColumnClick
    // does that afterwards.
    columns->SetVisibleSortIndex(index);
    DrawSortArrow();
}

void TCellView::DrawSortArrow() {
    const int column = SortColumnIndex();
    const Ref<IColumnsAble> columns = FCellset ? FCellset->GetColumnsAble() : Ref<IColumnsAble>();
    const TUpDownDirection direction = columns ? columns->GetSortDirection() : updNone;
    // A missing column or a missing direction is enough to hide the arrow, which Qt does for
    // section -1.
    if (column < 0 || direction == updNone)
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    else
        horizontalHeader()->setSortIndicator(column, direction == updUp ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TCellView::DoColumnClick(int column) {
    // A click that arrives while an earlier one is still being worked on is dropped, so two sorts
    // of the same list cannot overlap.
    if (!FCellset || FisColClicking) return;
    FisColClicking = true;
    // The flag is cleared by a destructor, so an exception on the way does not leave the headers
    // dead to later clicks.
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FisColClicking};
    // Selection and current row are taken as elements before the sort, since the same row numbers
    // hold other elements after it.
    const Ref<IInterfaceList> selectedList = GetSelectedRangeList();
    const Ref<IInterface> focused = IndexRow();
    const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
    const QString caption = columns ? columns->Get_VisibleCaption(column) : QString();
    IProgressTaskCallback* callback = WindowCallback();
    {
        TTaskScope task(callback, caption);
        SetSortColumnIndex(column);
        const Ref<ICellsetFunc> func = FCellset->GetFunc();
        const int count = FModel->rowCount();
        Variant sum;
        // Starting from failure treats a cellset without functions like one whose evaluation
        // failed or threw: the summary shows the row count and no sort is run.
        HRESULT hr = E_FAIL;
        try {
            if (func) hr = func->Evaluate(0, column, sum, callback);
        } catch (const Exception&) {
            hr = E_FAIL;
        }
        if (hr != S_OK) {
            ShowStatusSummary(Format(u"共 %0:d 条", {count}));
        } else {
            // The sum is formatted in the style of the column's first row, and with style 0 when
            // the list is empty.
            const uint32_t style = count > 0 ? CellStyleSafe(FCellset.get(), column, 0) : 0;
            ShowStatusSummary(Format(u"求和(%s)=%s|共%d条", {caption, FormatECSValue(style, sum), count}));
            func->SortBySortColumn(callback);
            RestoreSelection(selectedList.get());
            // The element that was current is looked up again and gives -1 if it is gone; the
            // current row is then left as it was.
            const int at = [&] {
                const Ref<IInterfaceList> elements = FCellset->Get_Elements();
                for (int r = 0; focused && elements && r < elements->Count(); ++r)
                    if (SameUniqueObject(elements->Get(r).get(), focused.get())) return r;
                return -1;
            }();
            if (at >= 0) selectionModel()->setCurrentIndex(FModel->index(at, 0), QItemSelectionModel::NoUpdate);
        }
    }
    // Sorting changes neither count, so the model sends no signal; the repaint makes the delegate
    // read the cells in their new order.
    viewport()->update();
}

// ---- painting, links and hints ----------------------------------------------------------

void TCellView::paintEvent(QPaintEvent* event) {
    // The notice is for a cellset that has no rows. With no cellset at all, the table paints
    // itself as usual.
    if (!FCellset || FModel->rowCount() > 0) {
        QTableView::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    p.fillRect(event->rect(), Qt::white);
    p.setFont(font());
    p.setPen(Qt::black);
    const QString text = LastReadFailed() ? u"该处内容未能读取"_qs : u"该处内容为空"_qs;
    // The text is centred across the viewport: 100 pixels of text in 600 start at 250.
    const int w = fontMetrics().horizontalAdvance(text);
    p.drawText(QRect((viewport()->width() - w) / 2, 60, w + 2, fontMetrics().height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

bool TCellView::PtToCellPt(QPoint Pt, QPoint& Cellpt) {
    // Pt counts from the view's corner, headers included, while indexAt counts from the
    // viewport's, hence the mapping. Cellpt holds the column in x and the row in y and is not
    // touched on failure.
    const QModelIndex index = indexAt(viewport()->mapFrom(this, Pt));
    if (!index.isValid() || !FCellset) return false;
    Cellpt = QPoint(index.column(), index.row());
    return true;
}

bool TCellView::PtInHrefArea(QPoint Pt, int ACol, int ARow, uint32_t& nSytle) {
    // Column 0 is never treated as a link or button. nSytle is written only once the point is
    // known to lie in the cell, so callers set it beforehand.
    if (!FCellset || ACol < 1 || ARow < 0 || ARow >= FModel->rowCount()) return false;
    TCellRender render;
    // visualRect is relative to the viewport and is shifted to the view's coordinates, in which Pt
    // is given.
    render.CellRect = visualRect(FModel->index(ARow, ACol)).translated(viewport()->pos());
    // The grid line takes the lowest pixel row, so it is not counted as part of the cell.
    if (showGrid()) render.CellRect.setBottom(render.CellRect.bottom() - 1);
    render.HitPt = Pt;
    if (!render.HitInCell()) return false;
    ReadCellSafe(FCellset.get(), ACol, ARow, render.v, nSytle);
    render.nStyle = nSytle;
    // A link reacts on its text alone and a button on its own area, so the rest of the cell stays
    // an ordinary part of the row. A cell with both styles is tested as a link.
    if (nSytle & ecsHref) return render.HitOnHrefText(TFontMeasurer(QFontMetrics(font())));
    if (nSytle & ecsButton) return render.HitInButton();
    return false;
}

bool TCellView::TryPtToLinkValue(QPoint Pt, Ref<IInterface>& LinkElement, uint32_t& nSytle) {
    QPoint cell;
    if (!PtToCellPt(Pt, cell) || !PtInHrefArea(Pt, cell.x(), cell.y(), nSytle)) return false;
    uint32_t kind = 0;
    if (nSytle & ecsHref) kind = 0x8000;
    else if (nSytle & ecsButton) kind = 0x200;
    else return false;
    // True means that a link or button was hit; the element itself can still be empty, so callers
    // have to test it.
    LinkElement = FCellset->Cellset_Get_RichValue(cell.x(), cell.y(), kind).ToInterface();
    return true;
}

int TCellView::GetColumnHight() {
    return FModel->columnCount() == 0 ? 16 : horizontalHeader()->height();
}

bool TCellView::NeedsHoverPaint(QPoint cell) {
    // A negative column is the mark for no cell that Hover stores when the pointer is off the
    // rows. Other cells look the same with and without the pointer and need no repaint.
    if (!FCellset || cell.x() < 0) return false;
    return CellStyleSafe(FCellset.get(), cell.x(), cell.y()) & (ecsHref | ecsButton | ecsComment);
}

void TCellView::InvalidateCell(QPoint cell) {
    if (cell.x() < 0) return;
    viewport()->update(visualRect(FModel->index(cell.y(), cell.x())));
}

void TCellView::Hover(QPoint client) {
    // The point is stored before any repaint is requested, because the delegate reads it while it
    // draws.
    FHitTest = client;
    if (!FCellset) return;
    QPoint cell;
    // The pointer is off the rows: the cell it left is drawn once more without its highlight, and
    // hint and hand cursor go.
    if (!PtToCellPt(client, cell)) {
        FOldCellHit = FCurrCellHit;
        FCurrCellHit = {-1, -1};
        if (NeedsHoverPaint(FOldCellHit)) InvalidateCell(FOldCellHit);
        QToolTip::hideText();
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    uint32_t style = 0;
    const bool onHref = PtInHrefArea(client, cell.x(), cell.y(), style);
    viewport()->setCursor(onHref ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // In a new cell the pressed state is dropped, so a button does not look pressed when the press
    // began elsewhere. Both the old and the new cell may have to change their look.
    if (cell != FCurrCellHit) {
        FMouseDowned = false;
        FCurrMouseOnHref = onHref; // a pointer that enters a cell right on its link is on it
        FOldCellHit = FCurrCellHit;
        FCurrCellHit = cell;
        if (NeedsHoverPaint(FOldCellHit)) InvalidateCell(FOldCellHit);
        if (NeedsHoverPaint(cell)) InvalidateCell(cell);
        QToolTip::hideText();
    } else if (onHref != FCurrMouseOnHref) {
        FCurrMouseOnHref = onHref;
        if (!onHref) FMouseDowned = false;
        // Within one cell a repaint is needed only when the pointer crosses the edge of the link
        // or button, not at each move.
        InvalidateCell(cell);
    }
}

void TCellView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The press is recorded before the base class handles it, so a repaint that follows from
        // the new selection already shows the button down.
        FMouseDowned = true;
        FDragFired = false;
        FPressPos = event->position().toPoint();
    }
    QTableView::mousePressEvent(event);
}

void TCellView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse events carry viewport coordinates; adding the viewport's position gives the view
    // coordinates that Hover and PtToCellPt expect. FPressPos stays in viewport coordinates.
    const QPoint client = event->position().toPoint() + viewport()->pos();
    Hover(client);
    // A drag starts once per press, on a row, without Shift or Ctrl, which extend the selection. A
    // move from 10,10 to 16,14 is 6 + 4 = 10 pixels and is enough where the drag distance is 10.
    if ((event->buttons() & Qt::LeftButton) && OnMouseDropDrag && !FDragFired && FPressPos.x() >= 0 &&
        selectionMode() == QAbstractItemView::ExtendedSelection &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        (event->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance() &&
        indexAt(FPressPos).isValid()) {
        // Set before the handler runs, so that moves arriving during the drag do not start a
        // second one.
        FDragFired = true;
        const QPoint at = FPressPos + viewport()->pos();
        OnMouseDropDrag(this, Qt::LeftButton, event->modifiers(), at.x(), at.y());
        return;
    }
    // After a drag has fired, the moves are kept from the table, which would otherwise extend the
    // selection under the pointer.
    if (FDragFired) return;
    QTableView::mouseMoveEvent(event);
}

void TCellView::mouseReleaseEvent(QMouseEvent* event) {
    FMouseDowned = false;
    // A negative position means that no press is pending, so a later move cannot start a drag from
    // an old point.
    FPressPos = {-1, -1};
    QTableView::mouseReleaseEvent(event);
}

void TCellView::leaveEvent(QEvent* event) {
    // A point outside the rows takes Hover through its leaving branch, which clears the highlight,
    // hint and cursor in one place.
    Hover({-1, -1});
    QTableView::leaveEvent(event);
}

bool TCellView::event(QEvent* event) {
    // Menu requests on the headers and on the button that is a direct child of the table are
    // offered here first; once taken, they do not reach the base class.
    if (ForwardPartContextMenu(this, event, {horizontalHeader(), verticalHeader(), findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)}))
        return true;
    return QTableView::event(event);
}

bool TCellView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QPoint cell;
        QString text;
        // Most cells have no comment, so the style is checked first and the text is fetched only
        // for those that do. If fetching it throws, the message becomes the hint.
        if (PtToCellPt(help->pos() + viewport()->pos(), cell) && NeedsHoverPaint(cell)) {
            if (CellStyleSafe(FCellset.get(), cell.x(), cell.y()) & ecsComment) try {
                    text = FCellset->Cellset_Get_RichValue(cell.x(), cell.y(), 0x1).ToString();
                } catch (const Exception& e) {
                    text = e.Message();
                }
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            const QFontMetrics metrics(font());
            QToolTip::showText(help->globalPos(), CommentHintText(text, metrics),
                               viewport(), QRect(), CommentHintHideMs);
        }
        // The event counts as handled even without a text, so the base class does not ask the
        // model for a tooltip.
        return true;
    }
    return QTableView::viewportEvent(event);
}

// ---- context menu and filters -----------------------------------------------------------

Ref<IInterface> TCellView::GetSelectViewElement() {
    // Without an owner program, as in a view that was given no window, the application's own
    // program builds the filter.
    const Ref<IProgram> program = FOwnerProgram ? FOwnerProgram : Ref<IProgram>(GetProgram());
    const Ref<IColumnsAble> columns = FCellset ? FCellset->GetColumnsAble() : Ref<IColumnsAble>();
    return program->NewFilterByCellViewCollection2(u"多选"_qs, FCellset.get(), columns.get(),
                                                   GetSelectedRangeList().get());
}

Ref<IInterface> TCellView::GetUnSelectViewElement() {
    const Ref<IProgram> program = FOwnerProgram ? FOwnerProgram : Ref<IProgram>(GetProgram());
    const Ref<IColumnsAble> columns = FCellset ? FCellset->GetColumnsAble() : Ref<IColumnsAble>();
    // The same call as for the selected rows but with the complement, so the new element stands
    // for what is left after excluding the selection.
    return program->NewFilterByCellViewCollection2(u"排除"_qs, FCellset.get(), columns.get(),
                                                   GetUnSelectedRows().get());
}

Ref<IInterface> TCellView::GetSelectRange() {
    const Ref<IProgram> program = FOwnerProgram ? FOwnerProgram : Ref<IProgram>(GetProgram());
    const Ref<IColumnsAble> columns = FCellset ? FCellset->GetColumnsAble() : Ref<IColumnsAble>();
    return program->NewSelectedRange(u"多选"_qs, FCellset.get(), columns.get(), GetSelectedRangeList().get());
}

void TCellView::StoreWidthsFor(const Ref<IInterface>& result) {
    if (const Ref<ICellSet> cells = Supports<ICellSet>(result))
        if (const Ref<IColumnsAble> columns = cells->GetColumnsAble())
            LVWidthParams.Store(columns->Get_SaveKey(), GetColumnWidths());
}

HRESULT TCellView::DoFilterByValue(Ref<IInterface>& Result) {
    Result = {};
    if (!FCellset) return S_FALSE;
    const Ref<ICellsetFunc> func = FCellset->GetFunc();
    if (!func) return E_NOTIMPL;
    // FilterListItem must have been filled by InitContextMenu for the cell that was clicked.
    // Before this point S_FALSE tells of no cellset and E_NOTIMPL of one without functions.
    const HRESULT hr = func->Execute(FilterListItem, WindowCallback(), Result);
    StoreWidthsFor(Result);
    return hr;
}

HRESULT TCellView::DoFilterBySection(bool FilterBySelected, Ref<IInterface>& Result) {
    Result = FilterBySelected ? GetSelectViewElement() : GetUnSelectViewElement();
    StoreWidthsFor(Result);
    return Result ? S_OK : S_FALSE;
}

int TCellView::InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu) {
    if (!FCellset) return 1;
    // A point above the viewport is on the column header and gets the column menu, which needs the
    // present order of the columns.
    if (MousePos.y() < viewport()->y()) {
        const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
        return columns ? InitColumnMenu(columns.get(), ContextMenu, GetColumnOrderArray()) : 1;
    }
    QPoint cell;
    if (!PtToCellPt(MousePos, cell)) return CellsetMenu(FCellset.get(), ContextMenu);
    int selected = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection()) selected += range.height();
    // With none or one row selected, the menu is about the cell under the pointer; from two rows
    // on it is about the selection, whichever cell was hit.
    if (selected < 2) {
        const Ref<IColumnsAble> columns = FCellset->GetColumnsAble();
        // The filter data is a member because the menu keeps its address and uses it after this
        // method has returned. It is reset so that nothing of the previous cell remains.
        FilterListItem = TCellsetFilterData();
        FilterListItem.ColumnIndex = cell.x();
        uint32_t style = 0;
        bool read = true;
        try {
            style = FCellset->Cellset_Get_CellStyle(cell.x(), cell.y());
            FilterListItem.FilterValue = FCellset->CellSet_Get_CellValue(cell.x(), cell.y());
            // The rich value is fetched only for cells that carry both styles; for others the
            // plain value is all the filter gets.
            if ((style & ecsLines) && (style & ecsText))
                FilterListItem.RichValue = FCellset->Cellset_Get_RichValue(cell.x(), cell.y(), 0x100);
        } catch (const Exception&) {
            // The cell's value is not known: no filter by a value it may not hold is offered.
            read = false;
        }
        FilterListItem.ECSStyle = style;
        if (read)
            ContextMenu << TCellFilterMenu::Build(TCellFilterMenu::TNumberItems::List, &FilterListItem,
                                                  columns ? columns->Get_VisibleCaption(cell.x()) : QString(),
                                                  this, [this] {
                                                      // This runs when an item is chosen, not while the
                                                      // menu is built, so it works with the widths and
                                                      // window of that moment.
                                                      Ref<IInterface> result;
                                                      DoFilterByValue(result);
                                                      OpenFilterResult(FOwnerWindow.get(), result);
                                                  });
        QList<QAction*> own;
        // The cellset's items follow behind a separator. If it reports failure, whatever it had
        // already created is deleted here, as no menu will take it.
        if (CellsetMenu(FCellset.get(), own) == 0 && !own.isEmpty()) ContextMenu << Separator(this) << own;
        else qDeleteAll(own);
        return 0;
    }
    // The range is kept in a member because the items it creates are used after this method has
    // returned.
    FSelectContext = GetSelectRange();
    const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(FSelectContext);
    QList<QAction*> own;
    const int code = menu ? menu->InitContextMenu(own, GUID_NULL) : 1;
    if (code != 0) {
        qDeleteAll(own);
        return code;
    }
    // Makes one handler for both items: true filters by the selected rows, false by the others.
    // The choice is copied into the inner lambda, which outlives this call.
    auto bySection = [this](bool selected) {
        return [this, selected] {
            Ref<IInterface> result;
            DoFilterBySection(selected, result);
            OpenFilterResult(FOwnerWindow.get(), result);
        };
    };
    auto* take = new QAction(u"按选定内容筛选(&S)"_qs, this);
    connect(take, &QAction::triggered, this, Guarded(bySection(true)));
    auto* leave = new QAction(u"内容排除筛选(&X)"_qs, this);
    connect(leave, &QAction::triggered, this, Guarded(bySection(false)));
    ContextMenu << take << leave << Separator(this) << own;
    return 0;
}

void TCellView::contextMenuEvent(QContextMenuEvent* event) {
    QList<QAction*> items;
    // The position is taken from the global one and converted to the view's coordinates, because
    // InitContextMenu decides between header and rows by them.
    const QPoint client = mapFromGlobal(event->globalPos());
    // A result other than 0 or a list with nothing to offer shows no menu, and the items created
    // so far are deleted at once instead of staying with the view that is their parent.
    if (InitContextMenu(client, items) != 0 || !HasOfferedItems(items)) {
        qDeleteAll(items);
        return;
    }
    PopupContextMenu(this, items, event->globalPos());
}

} // namespace kv
