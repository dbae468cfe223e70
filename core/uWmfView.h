// The vertical scroll state of the controls that scroll a tall drawing page by page (the
// notice view, the print preview): positions in content pixels, the scroll bar in its own
// units, and the line and page steps. Sets only the bar it is given; never paints.
#pragma once

#include <cstdint>

class QScrollBar;

namespace kv {

// ViewSize is the visible height, AllSize the content height, BarSize the bar's range.
struct TScrollPage {
    static constexpr int LineSize = 48;

    int32_t ViewSize = 0;
    int32_t AllSize = 0;
    int32_t BarSize = 0;

    bool NeedScroll() const { return ViewSize < AllSize; }
    int MaxPos() const { return AllSize > ViewSize ? AllSize - ViewSize : 0; }
    // One line, kept within 0 and MaxPos.
    int LineDown(int y) const;
    int LineUp(int y) const;
    // A view less an overlap of at most two thirds of a line, kept within 0 and MaxPos.
    int PageDown(int y) const;
    int PageUp(int y) const;
    int BarToPos(int b) const; // AllSize × b / BarSize
    int PosToBar(int y) const; // BarSize × y / AllSize
    int BarPage() const;       // BarSize × ViewSize / AllSize

    // Range, page and position from y when scrolling is needed; else the bar is hidden.
    void UpdateScrollBar(QScrollBar* bar, int y) const;
    // Only the position, and only when scrolling is needed.
    void SetScrollPos(QScrollBar* bar, int y) const;
    void SetBarPos(QScrollBar* bar, int b) const;
};

void HideVertScrollBar(QScrollBar* bar);

} // namespace kv
