// Records shared by the line grid and the editable grid: cell coordinates and ranges, what a
// mouse drag is doing, the drawing state of a cell, the layout of one axis, and the exception
// of a grid's argument errors. Each grid keeps its own option set beside them.
#pragma once

#include "core/Exception.h"

#include <QFlags>

#include <cstdint>
#include <functional>

namespace kv {

struct TGridCoord {
    int32_t X = 0; // column index
    int32_t Y = 0; // row index
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// Cell indexes, inclusive on all four sides.
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    TGridCoord TopLeft() const { return {Left, Top}; }
    TGridCoord BottomRight() const { return {Right, Bottom}; }
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// What a mouse drag is doing.
enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

enum TGridDrawStateItem : uint8_t { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// The layout of one axis, in pixels along it.
struct TGridAxisDrawInfo {
    int32_t EffectiveLineWidth = 0;  // the grid-line width, or 0 when the axis draws no lines
    int32_t FixedBoundary = 0;       // end of the fixed cells
    int32_t GridBoundary = 0;        // end of the last painted cell, at most GridExtent
    int32_t GridExtent = 0;          // usable pixels
    int32_t LastFullVisibleCell = 0;
    int32_t FullVisBoundary = 0;     // end of LastFullVisibleCell
    int32_t FixedCellCount = 0;
    int32_t FirstGridCell = 0;       // first scrolled cell shown
    int32_t GridCellCount = 0;
    std::function<int32_t(int32_t index)> GetExtent; // width or height of a cell
};

// Declared for a footer layout; no grid fills it yet.
struct TGridFootDrawInfo {};

struct TGridDrawInfo {
    TGridAxisDrawInfo Horz;
    TGridAxisDrawInfo Vert;
    TGridFootDrawInfo Foot;
};

// A grid's argument error; each grid words its own messages.
class EInvalidGridOperation : public Exception {
public:
    using Exception::Exception;
};

} // namespace kv
