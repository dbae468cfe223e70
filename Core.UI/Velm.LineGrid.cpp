// The line grid: its options, its foot cells and its mouse.
#include "Core.UI/Velm.LineGrid.h"

#include "core/velm.ECS.h"

#include <QMouseEvent>
#include <QPainter>

namespace kv {

TVelmLineGrid::TVelmLineGrid(QWidget* parent) : TVelmGridCore(parent) {
    Initialize();
    UpdateMargins();
}

void TVelmLineGrid::SetOptions(TGridOptions value) {
    if (value == FOptions) return;
    FOptions = value;
    UpdateMargins();
    InvalidateGrid();
}

bool TVelmLineGrid::HasCoreOption(TCoreOption option) const {
    static const TGridOption map[] = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                                      goRowSizing,     goColSizing,     goTabs,     goThumbTracking};
    return FOptions.testFlag(map[option]);
}

void TVelmLineGrid::DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState) {
    QPainter& canvas = *Canvas();
    canvas.fillRect(ARect, ToQColor(FootFillColor()));
    QRect text = ARect.adjusted(3, 3, -3, -3);
    DrawTextFlags(canvas, text, QString::number(ACol), DT_LEFT | DT_SINGLELINE);
}

void TVelmLineGrid::MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) {
    setFocus(Qt::MouseFocusReason);
    // Focus held elsewhere in the active window (an editor that refused to let go) stops the
    // click; a window that is not active yet (a message box just closed) is being activated by
    // this very click, which counts.
    if (isActiveWindow() && !IsActiveControl()) return;
    if (event->button() != Qt::LeftButton) return;
    if (doubleClick) {
        if (OnDblClick) OnDblClick();
        return;
    }
    if (TryStartSizing(client)) return;
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    if (cell.X >= FixedCols() && cell.Y >= FixedRows()) {
        FGridState = gsSelecting;
        FocusCell(cell.X, cell.Y, true);
    }
}

void TVelmLineGrid::MouseUp(QMouseEvent* event, QPoint client) {
    const TGridState state = FGridState;
    FGridState = gsNormal;
    if (state == gsColSizing || state == gsRowSizing) {
        FGridState = state;
        EndSizing();
    } else if (state == gsSelecting) {
        MouseMove(event, client);
        if (OnClick) OnClick();
    }
    FGridState = gsNormal;
}

} // namespace kv
