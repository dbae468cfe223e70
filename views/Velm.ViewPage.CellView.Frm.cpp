// The cell-view page: loading a cellset, opening the row's element, link cells, dragging the
// selected rows out, and the window's commands.
#include "views/Velm.ViewPage.CellView.Frm.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.CellsetClipboard.h"
#include "views/uCellView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kv {

// Hosts one TCellView as the page's main control and turns its gestures into page actions.
// LoadData fills the list from a cellset; double click and Enter then lead to OpenIndexRow, a left
// release on a link cell to OpenLinkCell, and a drag to DragRows. Rows, focus and selection live
// in LView alone and are asked for again at each call, so nothing here can go stale after a
// reload. The filter sits on the list for keys and on its viewport for the mouse, because Qt
// delivers item-view mouse events to the viewport.
TFrmViewPage_CellView::TFrmViewPage_CellView(QWidget* AOwner, IViewWindow* ViewWindow)
    : TViewPageFrame(AOwner, ViewWindow), LView(new TCellView(this)), DoDragDrop(DragCellset) {
    setObjectName(u"FrmViewPage_CellView"_qs);
    LView->setObjectName(u"LView"_qs);
    SetMainControl(LView);
    LView->installEventFilter(this);
    LView->viewport()->installEventFilter(this);
    connect(LView, &QAbstractItemView::doubleClicked, this,
            [this] { RunGuarded([this] { OpenIndexRow(); }); });
    LView->OnMouseDropDrag = [this](QWidget*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Guard([this] { DragRows(); });
    };
}

void TFrmViewPage_CellView::Clear() {
    LView->ClearCellset();
    LView->ForgetCellsets();
}

// The element itself is not used: the old rows go, and new ones come with LoadData. Unlike Clear,
// this does not call ForgetCellsets.
void TFrmViewPage_CellView::SetNavtiveElement(IInterface*) {
    LView->ClearCellset();
}

bool TFrmViewPage_CellView::DockTo(QWidget* Parent) {
    TViewPageFrame::DockTo(Parent);
    // An explicit font on the list wins over the one it would inherit from the new parent.
    LView->setFont(QApplication::font());
    return true;
}

HRESULT TFrmViewPage_CellView::LoadData(const Variant& Data, IProgressTaskCallback* Callback) {
    const Ref<ICellSet> cells = Data.AsInterface<ICellSet>();
    // Data without a cellset leaves the rows already shown in place and answers S_FALSE.
    if (!cells) {
        if (ViewWindow()) ViewWindow()->ShowStatusSummary(u"未正确载入数据"_qs);
        return S_FALSE;
    }
    LView->Load_Cellset(cells, Callback);
    if (ViewWindow()) ViewWindow()->ShowStatusSummary(LView->RowsSummary());
    return S_OK;
}

Ref<IInterface> TFrmViewPage_CellView::Get_IndexRow() {
    return LView->IndexRow();
}

// Null, not an empty list, when no cellset is loaded.
Ref<IInterfaceList> TFrmViewPage_CellView::Get_Rows() {
    const Ref<ICellSet> cells = LView->GetCellset();
    return cells ? cells->Get_Elements() : Ref<IInterfaceList>();
}

Ref<IInterfaceList> TFrmViewPage_CellView::Get_SelectedRangeList() {
    return LView->GetSelectedRangeList();
}

// Does not look at selection or focus; ExecuteCmd answers S_FALSE when Copy or Refresh finds
// nothing to work on.
bool TFrmViewPage_CellView::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdSelectAll || Cmd == CmdCopy || Cmd == CmdBestColumnWidth || Cmd == CmdRefresh;
}

HRESULT TFrmViewPage_CellView::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd == CmdSelectAll) {
        LView->SelectAll(WindowCallback().get());
        return S_OK;
    }
    if (Cmd == CmdCopy) {
        const Ref<ICopyToClipboardAAble> copy =
            Supports<ICopyToClipboardAAble>(LView->GetSelectRange().get());
        return copy && copy->CopyToClipboard() == S_OK ? S_OK : S_FALSE;
    }
    if (Cmd == CmdBestColumnWidth) {
        LView->ReView();
        return S_OK;
    }
    if (Cmd == CmdRefresh) {
        const Ref<ISynchronizationAble> able = Supports<ISynchronizationAble>(LView->IndexRow().get());
        // Refresh concerns the focused row alone; a row that cannot synchronize, or whose status
        // is 4, is left as it is.
        if (!able || able->Get_Synstatus() == 4) return S_FALSE;
        able->Synchronization(0, WindowCallback().get());
        return S_OK;
    }
    return S_FALSE;
}

void TFrmViewPage_CellView::OpenIndexRow() {
    const Ref<IInterface> row = LView->IndexRow();
    if (!row) return;
    // The order matters: a row that can be viewed itself wins over what it points to. A shortcut
    // ends the search even when its target cannot be viewed, so the link branch is not tried for
    // it.
    if (Supports<IViewElement>(row.get())) {
        GoTo(row.get());
        return;
    }
    if (const Ref<IShortCutElement> shortcut = Supports<IShortCutElement>(row.get())) {
        const Ref<IInterface> linked = shortcut->QueryLinkElement();
        if (Supports<IViewElement>(linked.get())) GoTo(linked.get());
        return;
    }
    if (const Ref<ILinkElement> link = Supports<ILinkElement>(row.get())) {
        const Ref<IVelmAccountBookElement> book = ActiveAccountBook();
        const Ref<IInterface> source = book ? book->QuerySyntaxObject(link->ComeFrom()) : Ref<IInterface>();
        if (Supports<IViewElement>(source.get())) GoTo(source.get());
    }
}

void TFrmViewPage_CellView::DragRows() {
    const Ref<IInterface> range = LView->GetSelectRange();
    if (!Supports<ICellSet>(range.get()) || !DoDragDrop) return;
    const Qt::DropAction action = DoDragDrop(range.get(), LView);
    // A cancelled drag changes nothing; a copy keeps the selection, and a move drops it before the
    // view is refreshed.
    if (action == Qt::IgnoreAction) return;
    if (action == Qt::MoveAction) LView->ClearSelection();
    LView->ReView();
}

bool TFrmViewPage_CellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([this] { OpenIndexRow(); });
            // Consumes the key, so the list does not handle Enter as well.
            return true;
        }
    } else if (watched == LView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The event is relative to the viewport, the hit test to the whole list: with the
            // viewport 30 pixels down, y 10 becomes 40.
            const QPoint client = LView->viewport()->mapTo(LView, mouse->position().toPoint());
            RunGuarded([this, client] {
                Ref<IInterface> target;
                uint32_t style = 0;
                if (LView->TryPtToLinkValue(client, target, style)) OpenLinkCell(target, style);
            });
        }
    }
    return TViewPageFrame::eventFilter(watched, event);
}

} // namespace kv
