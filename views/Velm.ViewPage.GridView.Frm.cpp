// The grid-view page: loading a cellset into the line grid, the window's commands, and the
// double click on the row numbers.
#include "views/Velm.ViewPage.GridView.Frm.h"

#include "core/SysUtils.h"
#include "views/Velm.GridView.h"

#include <QMouseEvent>

namespace kv {

// Shows a cellset in a line grid and gives clicks on it their meaning. An event filter on the
// grid's child widgets stores each mouse point in FMousePos, in the grid's client coordinates, and
// the click callbacks then look up the link or cell at that point. Loading swaps the cellset and
// reports its row count to the window; clearing takes the cellset away.
TFrmViewPage_GridView::TFrmViewPage_GridView(QWidget* AOwner, IViewWindow* ViewWindow)
    : TViewPageFrame(AOwner, ViewWindow), EGridView(new TGridViewer(this)) {
    setObjectName(u"FrmViewPage_GridView"_qs);
    EGridView->setObjectName(u"EGridView"_qs);
    EGridView->setFrameShape(QFrame::NoFrame);
    EGridView->SetOptions(TVelmLineGrid::goFixedVertLine | TVelmLineGrid::goFixedHorzLine |
                          TVelmLineGrid::goVertLine | TVelmLineGrid::goHorzLine | TVelmLineGrid::goRowSizing |
                          TVelmLineGrid::goColSizing | TVelmLineGrid::goTabs |
                          TVelmLineGrid::goThumbTracking);
    EGridView->SetShowFoot(true);
    SetMainControl(EGridView);
    // Reaches only the children that exist now, so it follows the option and foot set-up; a part
    // created later would leave FMousePos unchanged.
    for (QWidget* part : EGridView->findChildren<QWidget*>())
        part->installEventFilter(this);
    EGridView->OnClick = [this] {
        RunGuarded([this] {
            Ref<IInterface> target;
            uint32_t style = 0;
            if (EGridView->TryPtToLinkValue(FMousePos, target, style)) OpenLinkCell(target, style);
        });
    };
    EGridView->OnDblClick = [this] {
        RunGuarded([this] {
            int32_t col = -1, row = -1;
            // Only column 0, the row numbers, counts: a double click in column 3 changes no
            // height.
            if (EGridView->MouseToCell(FMousePos.x(), FMousePos.y(), col, row) && col == 0)
                EGridView->SetDefaultRowHeight(BestRowHeight);
        });
    };
}

void TFrmViewPage_GridView::Clear() {
    EGridView->SetCellset(nullptr);
}

void TFrmViewPage_GridView::SetNavtiveElement(IInterface*) {
    EGridView->SetCellset(nullptr);
}

HRESULT TFrmViewPage_GridView::LoadData(const Variant& Data, IProgressTaskCallback*) {
    const Ref<ICellSet> cells = Data.AsInterface<ICellSet>();
    // Data of another type leaves the grid and the status summary as they were.
    if (!cells) return S_FALSE;
    EGridView->SetCellset(cells);
    EGridView->update();
    const Ref<IInterfaceList> rows = cells->Get_Elements();
    if (ViewWindow()) ViewWindow()->ShowStatusSummary(Format(u"共 %0:d 条"_qs, {rows ? rows->Count() : 0}));
    return S_OK;
}

bool TFrmViewPage_GridView::QueryCmdEnabled(const TGUID& Cmd) {
    return Cmd == CmdBestColumnWidth;
}

HRESULT TFrmViewPage_GridView::ExecuteCmd(const TGUID& Cmd) {
    if (Cmd != CmdBestColumnWidth) return S_FALSE;
    EGridView->SetDefaultRowHeight(BestRowHeight);
    return S_OK;
}

bool TFrmViewPage_GridView::eventFilter(QObject* watched, QEvent* event) {
    // The grid's click handlers take no point: remember it on its way to the grid's parts.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // mapTo needs the grid to be an ancestor of the part, hence the check before the point is
        // converted.
        if (auto* part = qobject_cast<QWidget*>(watched); part && EGridView->isAncestorOf(part)) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            FMousePos = EGridView->WidgetToClient(part->mapTo(EGridView, at));
        }
        break;
    default:
        break;
    }
    // The event is only observed here; the base class decides whether it goes on to the grid.
    return TViewPageFrame::eventFilter(watched, event);
}

} // namespace kv
