// Grid geometry, scroll mapping and the navigation key table.
#include "Core.UI/Velm.GridLayout.h"

#include "core/velm.Progress.types.h"

#include <algorithm>

namespace kv {

namespace {

// Works out where a grid's cells lie along one axis, how the first shown cell maps onto a
// scroll-bar position, and where a navigation key sends the current cell. CalcAxis has to run
// first on an axis, because AxisCellAt, AxisCellStart and AxisMaxFirstCell read the boundaries it
// fills. The scroll and key functions keep no state: they take plain numbers or a TGridNavigation
// and return a clamped result for the caller to apply.
int CellSpan(const TGridAxisDrawInfo& axis, int32_t i) {
    return axis.GetExtent(i) + axis.EffectiveLineWidth;
}

// Clamps without asserting lo <= hi: an empty range gives lo.
int32_t Bound(int32_t v, int32_t lo, int32_t hi) {
    return std::max(lo, std::min(v, hi));
}

} // namespace

void RaiseGridError(const char* message) {
    throw EInvalidGridOperation(QString::fromLatin1(message));
}

void CalcAxis(TGridAxisDrawInfo& axis) {
    int fixed = 0;
    for (int32_t i = 0; i < axis.FixedCellCount; ++i) fixed += CellSpan(axis, i);
    axis.FixedBoundary = fixed;
    axis.GridBoundary = fixed;
    axis.FullVisBoundary = fixed;
    // With no cell fully shown this stays at FirstGridCell, so callers get a usable index even
    // when the first cell is wider than the room left.
    axis.LastFullVisibleCell = axis.FirstGridCell;
    for (int32_t i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        const int span = CellSpan(axis, i);
        // Without this stop the walk would run through about two billion indexes, as an empty cell
        // never brings GridBoundary nearer to GridExtent.
        if (span <= 0 && axis.GridCellCount == GridUnboundedCells) break; // an endless axis of empty cells
        axis.GridBoundary += span;
        // A cell cut off by the edge moves GridBoundary but not FullVisBoundary. With GridExtent
        // 100, FixedBoundary 20 and spans of 31 the ends are 51, 82 and 113: GridBoundary becomes
        // 100, FullVisBoundary stays 82 and the second scrolling cell is the last full one.
        if (axis.GridBoundary > axis.GridExtent) {
            axis.GridBoundary = axis.GridExtent;
            break;
        }
        axis.LastFullVisibleCell = i;
        axis.FullVisBoundary = axis.GridBoundary;
    }
}

int32_t AxisCellAt(const TGridAxisDrawInfo& axis, int p, int uniformExtent) {
    if (p < 0) return -1;
    if (p < axis.FixedBoundary) {
        int end = 0;
        for (int32_t i = 0; i < axis.FixedCellCount; ++i) {
            end += CellSpan(axis, i);
            if (end > p) return i;
        }
        return -1;
    }
    if (uniformExtent > 0) {
        const int64_t step = int64_t(uniformExtent) + axis.EffectiveLineWidth;
        const int64_t i = axis.FirstGridCell + (p - axis.FixedBoundary) / step;
        return i < axis.GridCellCount ? int32_t(i) : -1;
    }
    int end = axis.FixedBoundary;
    for (int32_t i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        end += CellSpan(axis, i);
        if (end > p) return i;
    }
    return -1;
}

int AxisCellStart(const TGridAxisDrawInfo& axis, int32_t i) {
    if (i < 0) return -1;
    int start = 0;
    if (i < axis.FixedCellCount) {
        for (int32_t k = 0; k < i; ++k) start += CellSpan(axis, k);
        return start;
    }
    // One cell past the last full one is still accepted because it may be partly shown. The limit
    // also keeps the walk below short.
    if (i < axis.FirstGridCell || i > axis.LastFullVisibleCell + 1) return -1;
    start = axis.FixedBoundary;
    for (int32_t k = axis.FirstGridCell; k < i; ++k) start += CellSpan(axis, k);
    return start;
}

int32_t AxisMaxFirstCell(const TGridAxisDrawInfo& axis, int32_t cell) {
    int32_t result = cell;
    // The extra line width lets the trailing line of the last cell fall beyond the edge. With
    // GridExtent 100, FixedBoundary 20 and cells of 30 + 1 the count runs 101, 70, 39, 8: two
    // cells fit, so the answer is cell - 1.
    int line = axis.GridExtent + axis.EffectiveLineWidth;
    for (int32_t i = cell; i >= axis.FixedCellCount; --i) {
        const int extent = axis.GetExtent(i);
        if (extent <= 0) continue;
        line -= extent + axis.EffectiveLineWidth;
        if (line < axis.FixedBoundary) {
            // When `cell` has no extent and the nearest cell with one does not fit either, that
            // nearer cell is taken, so that the view does not start on an empty cell.
            if (result == cell && axis.GetExtent(cell) <= 0) result = i;
            break;
        }
        result = i;
    }
    return result;
}

int AxisScrollDistance(const TGridAxisDrawInfo& axis, int32_t from, int32_t to, int limit) {
    if (from == to) return 0;
    const int sign = from < to ? -1 : 1;
    int sum = 0;
    for (int32_t i = std::min(from, to); i < std::max(from, to); ++i) {
        sum += CellSpan(axis, i);
        // Stops as soon as the distance exceeds the limit. With limit 100 and spans of 31, going
        // from 5 to 9 reaches 124 and returns -101, however far away `to` is.
        if (sum > limit) return sign * (limit + 1);
    }
    return sign * sum;
}

int GridScrollPage(int visibleCells, int cellCount) {
    if (cellCount <= 0) return 0;
    // 10 visible cells of 40 give 127 x 10 / 40 = 31.75, rounded to 32. The bound matters when
    // more cells are visible than exist.
    return Bound(MulDiv(GridScrollRange, visibleCells, cellCount), 0, GridScrollRange);
}

int GridScrollPosition(int32_t first, int32_t fixedCells, int32_t maxFirst, int page) {
    // Nothing can scroll here, and the early return also keeps the divisor below above zero.
    if (maxFirst <= fixedCells) return 0;
    // With one fixed cell, maxFirst 31 and page 32, first cell 11 gives 10 x 95 / 30, rounded to
    // 32.
    return Bound(MulDiv(first - fixedCells, GridScrollRange - page, maxFirst - fixedCells), 0,
                 GridScrollRange - page);
}

int32_t GridScrollTarget(TGridScrollRequest request, int32_t first, int32_t fixedCells, int32_t maxFirst,
                         int32_t pageUpFirst, int32_t lastFullVisible, int position, int page) {
    // 64 bits, so that a step from either end of the int32_t range cannot overflow before the
    // final clamp.
    int64_t target = first;
    switch (request) {
    case TGridScrollRequest::LineUp: target = int64_t(first) - 1; break;
    case TGridScrollRequest::LineDown: target = int64_t(first) + 1; break;
    // Moves at least one cell, otherwise a cell that fills the whole view would block paging.
    // PageDown does the same.
    case TGridScrollRequest::PageUp: target = int64_t(first) - std::max(1, first - pageUpFirst); break;
    case TGridScrollRequest::PageDown: target = int64_t(first) + std::max(1, lastFullVisible - first); break;
    case TGridScrollRequest::Thumb:
        // Reverses GridScrollPosition, but truncates: position 32 with page 32, one fixed cell and
        // maxFirst 31 gives 1 + 960 / 95 = 11. A page that fills the range leaves nothing to
        // divide by and goes to the start.
        target = GridScrollRange - page > 0
                     ? fixedCells + int64_t(position) * (maxFirst - fixedCells) / (GridScrollRange - page)
                     : fixedCells;
        break;
    case TGridScrollRequest::Top: target = fixedCells; break;
    case TGridScrollRequest::Bottom: target = maxFirst; break;
    }
    return int32_t(std::max<int64_t>(fixedCells, std::min<int64_t>(target, std::max(fixedCells, maxFirst))));
}

namespace {

// The next (or previous) column that is a Tab stop, wrapping row by row through the data rows.
TGridCoord TabTarget(const TGridNavigation& g, bool backwards) {
    auto isStop = [&](int32_t col) { return !g.TabStop || g.TabStop(col); };
    bool anyStop = false;
    for (int32_t c = g.FixedCols; c < g.ColCount && !anyStop; ++c) anyStop = isStop(c);
    // With no stop at all the loop below would pass through all the rows before coming back to
    // Current.
    if (!anyStop) return g.Current;
    // At least FixedRows, so a grid without data rows wraps within one row.
    const int32_t lastRow = std::max(g.FixedRows, g.RowCount - 1);
    TGridCoord c = g.Current;
    do {
        if (!backwards) {
            // With four columns, one of them fixed, and stops at 1 and 3, Tab from column 3 of row
            // 5 goes to column 1 of row 6.
            if (++c.X >= g.ColCount) {
                c.X = g.FixedCols;
                if (++c.Y > lastRow) c.Y = g.FixedRows;
            }
        } else {
            if (--c.X < g.FixedCols) {
                c.X = g.ColCount - 1;
                if (--c.Y < g.FixedRows) c.Y = lastRow;
            }
        }
    } while (!isStop(c.X) && !(c == g.Current));
    return c;
}

} // namespace

TGridKeyMove GridKeyMove(const TGridNavigation& g, int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    // At least 1, so a paging key still moves when only one cell fits.
    const int32_t pageWidth = std::max(1, g.LastFullVisibleCol - g.TopLeft.X);
    const int32_t pageHeight = std::max(1, g.LastFullVisibleRow - g.TopLeft.Y);
    TGridKeyMove m;
    m.Handled = true;
    TGridCoord cur = g.Current;
    TGridCoord top = g.TopLeft;
    switch (key) {
    case Qt::Key_Up:
        if (ctrl) --top.Y;
        else --cur.Y;
        break;
    case Qt::Key_Down:
        if (ctrl) ++top.Y;
        else ++cur.Y;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter counts as handled but moves nothing.
        if (!ctrl) ++cur.Y;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int32_t step = key == Qt::Key_Left ? -1 : 1;
        if (g.RowSelect) {
            if (!ctrl) cur.Y += step;
        } else if (ctrl) {
            // Moving both by the same amount keeps the current cell at its place in the view, as
            // long as neither is clamped.
            cur.X += step * pageWidth;
            top.X += step * pageWidth;
        } else {
            cur.X += step;
        }
        break;
    }
    case Qt::Key_PageUp:
        if (ctrl) {
            cur.Y = g.TopLeft.Y;
        } else {
            cur.Y -= pageHeight;
            top.Y -= pageHeight;
        }
        break;
    case Qt::Key_PageDown:
        if (ctrl) {
            cur.Y = g.LastFullVisibleRow;
        } else {
            cur.Y += pageHeight;
            top.Y += pageHeight;
        }
        break;
    case Qt::Key_Home:
        if (ctrl) cur = {g.FixedCols, g.FixedRows};
        else if (g.RowSelect) cur.Y = g.FixedRows;
        else cur.X = g.FixedCols;
        break;
    case Qt::Key_End:
        if (ctrl) cur = {g.ColCount - 1, g.RowCount - 1};
        else if (g.RowSelect) cur.Y = g.RowCount - 1;
        else cur.X = g.ColCount - 1;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!ctrl && !(modifiers & Qt::AltModifier))
            cur = TabTarget(g, key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        break;
    case Qt::Key_F2:
        m.Handled = g.EditorKey;
        m.OpenEditor = g.EditorKey && !ctrl;
        break;
    default: m.Handled = false; break;
    }
    // Clamping comes last, so the cases above may overshoot freely. Where MaxTopLeft lies before
    // the fixed cells, Bound gives the first scrolling cell.
    m.TopLeft = {Bound(top.X, g.FixedCols, g.MaxTopLeft.X), Bound(top.Y, g.FixedRows, g.MaxTopLeft.Y)};
    // The current row may go below the data on a short grid: with RowCount 3 and PageRowCount 20
    // the last reachable row is 18.
    m.Current = {Bound(cur.X, g.FixedCols, g.ColCount - 1),
                 Bound(cur.Y, g.FixedRows, std::max(g.PageRowCount - 2, g.RowCount - 1))};
    return m;
}

} // namespace kv
