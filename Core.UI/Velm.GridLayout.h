// The geometry and keyboard logic of the program's grids, apart from any widget: the layout of
// an axis, the cell under a point, the first cell that keeps a cell in view, the scroll-bar
// mapping onto positions 0..127 with a proportional page, and the table of navigation keys.
// The grid controls paint and route events through these. Nothing here walks more cells than
// fit on the screen, so a grid of 100,000 rows costs what a grid of 10 does.
#pragma once

#include "Core.UI/Velm.Griddef.h"

#include <QList>
#include <QtCore/qnamespace.h>

#include <climits>
#include <cstdint>
#include <functional>

namespace kv {

// The row axis of a grid is a sheet that runs on to the bottom of the window whatever the
// number of data rows: its cell count has no bound.
inline constexpr int32_t GridUnboundedCells = INT32_MAX;

// Fills FixedBoundary, GridBoundary, LastFullVisibleCell and FullVisBoundary of an axis whose
// EffectiveLineWidth, FixedCellCount, FirstGridCell, GridCellCount, GridExtent and GetExtent
// are set. The walk stops at the first cell that passes GridExtent.
void CalcAxis(TGridAxisDrawInfo& axis);

// The cell whose span (extent and line) holds position p: a fixed cell before FixedBoundary,
// else a scrolling cell from FirstGridCell on; -1 before 0 or past the last cell. With
// uniformExtent > 0 every scrolling cell is that high and the answer is one division.
int32_t AxisCellAt(const TGridAxisDrawInfo& axis, int p, int uniformExtent = 0);

// Where cell i starts on the axis; -1 when it is scrolled off before FirstGridCell or lies
// beyond LastFullVisibleCell + 1.
int AxisCellStart(const TGridAxisDrawInfo& axis, int32_t i);

// The smallest first scrolling cell from which the cells through `cell` are still fully
// shown; `cell` itself when not even it fits. Cells of zero extent do not count.
int32_t AxisMaxFirstCell(const TGridAxisDrawInfo& axis, int32_t cell);

// The pixels between first cells `from` and `to` (extent and line of each cell in between),
// negative when `to` lies after `from`; beyond `limit` the walk stops and limit + 1 (or
// -(limit + 1)) is the answer.
int AxisScrollDistance(const TGridAxisDrawInfo& axis, int32_t from, int32_t to, int limit);

// The messages of a grid's argument errors.
inline constexpr const char* SGridIndexOutOfRange = "Grid index out of range";
inline constexpr const char* SFixedColTooBig = "Fixed column count must be less than column count";
inline constexpr const char* SFixedRowTooBig = "Fixed row count must be less than row count";
inline constexpr const char* STooManyDeleted = "Too many rows or columns deleted";
inline constexpr const char* SGridTooLarge = "Grid too large for operation";
[[noreturn]] void RaiseGridError(const char* message);

// A per-column list (widths, Tab stops) holds at most this many entries.
inline constexpr int64_t MaxGridListCount = 134217725;

// Resizes a per-column list, new entries taking `fill`.
template <class T>
void ResizeGridList(QList<T>& list, int64_t count, const T& fill) {
    if (count < 0) RaiseGridError(STooManyDeleted);
    if (count > MaxGridListCount) RaiseGridError(SGridTooLarge);
    if (count < list.size()) list.resize(count);
    while (list.size() < count) list.append(fill);
}

// Scroll-bar positions run over 0..GridScrollRange with a page that keeps the thumb
// proportional; the highest position is GridScrollRange - page.
inline constexpr int GridScrollRange = 127;

// The page of a bar: range x visible cells / all cells, rounded; 0 without cells.
int GridScrollPage(int visibleCells, int cellCount);
// The thumb position of first cell `first` between the fixed cells and maxFirst.
int GridScrollPosition(int32_t first, int32_t fixedCells, int32_t maxFirst, int page);

enum class TGridScrollRequest { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom };

// The first scrolling cell after a scroll request, clamped to fixedCells..maxFirst.
// `pageUpFirst` is the first cell from which the present first cell is the last one shown,
// `lastFullVisible` the last cell shown whole now, `position` the thumb's for Thumb.
int32_t GridScrollTarget(TGridScrollRequest request, int32_t first, int32_t fixedCells, int32_t maxFirst,
                         int32_t pageUpFirst, int32_t lastFullVisible, int position, int page);

// What the navigation keys need to know of a grid.
struct TGridNavigation {
    TGridCoord Current;
    TGridCoord TopLeft;
    TGridCoord MaxTopLeft; // the first cells that still show the last column and row
    int32_t ColCount = 0;
    int32_t RowCount = 0; // data rows, fixed ones included
    int32_t FixedCols = 0;
    int32_t FixedRows = 0;
    int32_t LastFullVisibleCol = 0;
    int32_t LastFullVisibleRow = 0;
    int32_t PageRowCount = 0; // rows of the default height that fit the scrolling area
    bool RowSelect = false;   // whole rows are selected: Left and Right move rows
    bool EditorKey = false;   // F2 asks for the cell editor
    std::function<bool(int32_t col)> TabStop; // empty: every column is a stop
};

struct TGridKeyMove {
    bool Handled = false; // the key is one of the navigation keys
    TGridCoord Current;   // clamped to the scrolling columns and the reachable rows
    TGridCoord TopLeft;   // clamped to the fixed cells .. MaxTopLeft
    bool OpenEditor = false;
};

// The one key table of the grids: where the current cell and the top-left corner go.
TGridKeyMove GridKeyMove(const TGridNavigation& grid, int key, Qt::KeyboardModifiers modifiers);

} // namespace kv
