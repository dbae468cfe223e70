// Grid geometry without a widget: axis layout, hit tests, the first cell that keeps a cell in
// view, scroll mapping, and the navigation key table.
#include "Core.UI/Velm.GridLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kv;

namespace {

// Columns 42, 64, 64, 64, 64 with one fixed column, lines of 1 pixel.
TGridAxisDrawInfo Columns(int32_t first, int extent) {
    // The lambda below uses this vector without capturing it, which works only because it is
    // static. GetExtent also outlives the call inside the returned struct, so a plain local would
    // leave it dangling.
    static const std::vector<int> widths{42, 64, 64, 64, 64};
    TGridAxisDrawInfo a;
    a.EffectiveLineWidth = 1;
    a.FixedCellCount = 1;
    a.FirstGridCell = first;
    // Taken from the vector's size, so a walk that stops at the cell count never indexes past the
    // last width.
    a.GridCellCount = int32_t(widths.size());
    a.GridExtent = extent;
    a.GetExtent = [](int32_t i) { return widths[i]; };
    // The boundaries are worked out from the fields above, so this call has to follow them all.
    CalcAxis(a);
    return a;
}

// A header row of 24 and endless rows of `height`, lines of 1 pixel.
TGridAxisDrawInfo Rows(int32_t first, int extent, int height = 24) {
    TGridAxisDrawInfo a;
    a.EffectiveLineWidth = 1;
    a.FixedCellCount = 1;
    a.FirstGridCell = first;
    // With no real last cell, the extent is what ends the walk; compare Columns, which can run out
    // of cells first.
    a.GridCellCount = GridUnboundedCells;
    a.GridExtent = extent;
    // The height is captured by copy because the function is kept in the returned struct after
    // this call ends.
    a.GetExtent = [height](int32_t i) { return i < 1 ? 24 : height; };
    CalcAxis(a);
    return a;
}

} // namespace

// Each cell takes its width plus the line. At extent 200 the fixed column ends at 42 + 1 = 43,
// column 1 at 108 and column 2 at 173; column 3 would need 238, so column 2 is the last whole one.
TEST(GridLayout, AxisFigures) {
    const TGridAxisDrawInfo h = Columns(1, 200);
    EXPECT_EQ(h.FixedBoundary, 43);
    EXPECT_EQ(h.LastFullVisibleCell, 2);
    EXPECT_EQ(h.FullVisBoundary, 173);
    EXPECT_EQ(h.GridBoundary, 200); // the third column is cut at the extent

    const TGridAxisDrawInfo all = Columns(1, 1000);
    EXPECT_EQ(all.LastFullVisibleCell, 4);
    EXPECT_EQ(all.GridBoundary, 43 + 4 * 65); // ends after the last column

    // Starting deep in the sheet changes only the cell numbers: the rows end at 50, 75 and 100,
    // and the third passes 96.
    const TGridAxisDrawInfo v = Rows(99'990, 96);
    EXPECT_EQ(v.FixedBoundary, 25);
    EXPECT_EQ(v.LastFullVisibleCell, 99'991);
    EXPECT_EQ(v.FullVisBoundary, 75);
    EXPECT_EQ(v.GridBoundary, 96);
}

TEST(GridLayout, EndlessAxisOfEmptyCellsEnds) {
    TGridAxisDrawInfo a = Rows(1, 100, 0);
    // Without the line width, rows of height 0 no longer advance the position, so the extent alone
    // can never end the walk. The figures don't follow the field by themselves, hence the second
    // CalcAxis. Only the header's 24 pixels remain.
    a.EffectiveLineWidth = 0;
    CalcAxis(a);
    EXPECT_EQ(a.GridBoundary, 24);
}

TEST(GridLayout, CellAtPoint) {
    // Column 1 is scrolled off, so column 2 starts right after the fixed column: 2 covers 43 to
    // 107, 3 covers 108 to 172 and 4 covers 173 to 237. A line pixel belongs to the cell before
    // it, and -1 means no cell. Pixel 237 still hits although the extent is 200, so hit tests
    // don't stop there.
    const TGridAxisDrawInfo h = Columns(2, 200);
    struct Row {
        const char* name;
        int p;
        int32_t cell;
    } rows[] = {
        {"before the grid", -1, -1},     {"fixed column", 0, 0},           {"fixed column's line", 42, 0},
        {"first scrolled column", 43, 2}, {"its line", 107, 2},            {"next column", 108, 3},
        {"last column", 237, 4},          {"past the last column", 238, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AxisCellAt(h, row.p), row.cell);
    }
    // Rows by one division agree with the walk, at the top and at the end of 100,000 rows.
    for (int32_t first : {1, 99'980}) {
        const TGridAxisDrawInfo v = Rows(first, 600);
        // The points run on past the extent of 600. Since 7 and 25 share no factor, they also land
        // on each offset within a 25-pixel row, the line pixel included.
        for (int p = 0; p < 700; p += 7) {
            SCOPED_TRACE(p);
            // The third argument is the row height without its line. It is valid only where all
            // scrolled rows are equally high, as the division relies on that.
            EXPECT_EQ(AxisCellAt(v, p, 24), AxisCellAt(v, p));
        }
    }
    // Pixel 253 lies 228 below the header, and 228 / 25 = 9 whole rows, so the hit is 99,990 + 9.
    EXPECT_EQ(AxisCellAt(Rows(99'990, 600), 25 + 9 * 25 + 3, 24), 99'999);
}

TEST(GridLayout, CellStartAndMaxFirstCell) {
    const TGridAxisDrawInfo h = Columns(2, 200);
    EXPECT_EQ(AxisCellStart(h, 0), 0);
    EXPECT_EQ(AxisCellStart(h, 1), -1); // scrolled off
    EXPECT_EQ(AxisCellStart(h, 3), 43 + 65);
    EXPECT_EQ(AxisCellStart(h, 4), 43 + 130); // the cut column still has a start

    const TGridAxisDrawInfo v = Rows(1, 96); // two rows of 25 fit under the header
    // Under the header 96 - 25 = 71 pixels remain, room for two rows of 25, so 99,998 is the first
    // row that still shows 99,999 whole.
    EXPECT_EQ(AxisMaxFirstCell(v, 99'999), 99'998);
    // The result never goes back into the fixed rows, even with room to spare.
    EXPECT_EQ(AxisMaxFirstCell(v, 1), 1);
    // Here 25 pixels remain for a row of 61, and the answer is the cell itself rather than one
    // past it.
    EXPECT_EQ(AxisMaxFirstCell(Rows(1, 50, 60), 7), 7); // not even the cell fits
}

TEST(GridLayout, ScrollDistanceStopsAtTheLimit) {
    const TGridAxisDrawInfo v = Rows(1, 96);
    // The distance is how far the content shifts: two rows of 25, negative when moving on to later
    // rows and positive when moving back.
    EXPECT_EQ(AxisScrollDistance(v, 1, 3, 1000), -50);
    EXPECT_EQ(AxisScrollDistance(v, 3, 1, 1000), 50);
    // The full distance would be 99,998 * 25 = 2,499,950 pixels. It is cut to one more than the
    // limit of 71, which still tells a jump beyond the limit from one that just fits.
    EXPECT_EQ(AxisScrollDistance(v, 1, 99'999, 71), -72);
}

TEST(GridLayout, ScrollMapping) {
    // 100 rows, 20 visible: the page is 25 and positions 0..102 cover the first rows.
    const int page = GridScrollPage(20, 100);
    EXPECT_EQ(page, 25);
    EXPECT_EQ(GridScrollPosition(1, 1, 81, page), 0);
    // With 20 of 100 rows shown, the first row runs from 1 to 81, and its last value has to land
    // exactly on the last position.
    EXPECT_EQ(GridScrollPosition(81, 1, 81, page), 102);
    EXPECT_EQ(GridScrollPosition(5, 1, 1, page), 0); // nothing to scroll
    // No rows at all must give 0 and not divide by the count.
    EXPECT_EQ(GridScrollPage(20, 0), 0);
    // A share this small rounds down to 0, so callers have to cope with a page of 0 even when
    // there are rows to scroll.
    EXPECT_EQ(GridScrollPage(20, 100'000), 0);

    // Pages overlap by one row: from 10 the rows 10 to 29 are shown, and page down starts at 29.
    // The thumb maps back in proportion: position 51 of 102 is half of the 80 steps, giving 1 + 40
    // = 41.
    struct Row {
        const char* name;
        TGridScrollRequest request;
        int32_t first;
        int position;
        int32_t expected;
    } rows[] = {
        {"line up", TGridScrollRequest::LineUp, 10, 0, 9},
        {"line up at the top stays", TGridScrollRequest::LineUp, 1, 0, 1},
        {"line down", TGridScrollRequest::LineDown, 10, 0, 11},
        {"line down at the bottom stays", TGridScrollRequest::LineDown, 81, 0, 81},
        {"page down by the whole rows shown", TGridScrollRequest::PageDown, 10, 0, 29},
        {"page up makes the first row the last shown", TGridScrollRequest::PageUp, 30, 0, 11},
        {"thumb at 0", TGridScrollRequest::Thumb, 40, 0, 1},
        {"thumb at the end", TGridScrollRequest::Thumb, 40, 102, 81},
        {"thumb in the middle", TGridScrollRequest::Thumb, 40, 51, 41},
        {"top", TGridScrollRequest::Top, 40, 0, 1},
        {"bottom", TGridScrollRequest::Bottom, 40, 0, 81},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // pageUpFirst: the first row from which `first` is the last one of 20 shown.
        EXPECT_EQ(GridScrollTarget(row.request, row.first, 1, 81, row.first - 19, row.first + 19, row.position, page),
                  row.expected);
    }
}

TEST(GridLayout, ListsGrowAndRefuse) {
    QList<int> widths{1, 2};
    ResizeGridList(widths, 4, 64);
    EXPECT_EQ(widths, (QList<int>{1, 2, 64, 64}));
    // A refused count throws and leaves the list as it was, which the size check at the end
    // confirms.
    EXPECT_THROW(ResizeGridList(widths, MaxGridListCount + 1, 64), EInvalidGridOperation);
    EXPECT_THROW(ResizeGridList(widths, -1, 64), EInvalidGridOperation);
    EXPECT_EQ(widths.size(), 4);
}

TEST(GridLayout, KeyTable) {
    // 5 columns and 100 data rows under one fixed column and row; (2, 10) is current,
    // (1, 5) is the top-left cell, columns through 3 and rows through 14 are shown whole.
    auto base = [] {
        TGridNavigation g;
        g.Current = {2, 10};
        g.TopLeft = {1, 5};
        // Ten rows are shown whole, 5 to 14, so the last of the rows 0 to 100 comes into view from
        // row 91.
        g.MaxTopLeft = {3, 91};
        g.ColCount = 5;
        g.RowCount = 101;
        g.FixedCols = 1;
        g.FixedRows = 1;
        g.LastFullVisibleCol = 3;
        g.LastFullVisibleRow = 14;
        g.PageRowCount = 10;
        return g;
    };
    using M = Qt::KeyboardModifier;
    // An expected topLeft changes only for scrolling and paging keys. Ctrl+End moves to (4, 100)
    // but keeps (1, 5), so the move itself doesn't bring the current cell into view. A page is the
    // last whole cell less the top-left one: 14 - 5 = 9 rows takes 10 to 19 and 5 to 14. In a
    // sheet shorter than its page, Down stops at the page less 2, so 20 rows give 18 although the
    // data ends at row 10.
    struct Row {
        const char* name;
        std::function<void(TGridNavigation&)> setup;
        int key;
        Qt::KeyboardModifiers mods;
        TGridCoord current, topLeft;
    } rows[] = {
        {"up", {}, Qt::Key_Up, {}, {2, 9}, {1, 5}},
        {"ctrl up scrolls only", {}, Qt::Key_Up, M::ControlModifier, {2, 10}, {1, 4}},
        {"down", {}, Qt::Key_Down, {}, {2, 11}, {1, 5}},
        {"ctrl down scrolls only", {}, Qt::Key_Down, M::ControlModifier, {2, 10}, {1, 6}},
        {"enter moves down like down", {}, Qt::Key_Return, {}, {2, 11}, {1, 5}},
        {"ctrl enter does nothing", {}, Qt::Key_Return, M::ControlModifier, {2, 10}, {1, 5}},
        {"left", {}, Qt::Key_Left, {}, {1, 10}, {1, 5}},
        {"left stops at the first scrolling column", [](auto& g) { g.Current = {1, 10}; }, Qt::Key_Left, {}, {1, 10}, {1, 5}},
        {"right", {}, Qt::Key_Right, {}, {3, 10}, {1, 5}},
        {"ctrl right pages the columns", {}, Qt::Key_Right, M::ControlModifier, {4, 10}, {3, 5}},
        {"page down", {}, Qt::Key_PageDown, {}, {2, 19}, {1, 14}},
        {"page up clamps the top row", {}, Qt::Key_PageUp, {}, {2, 1}, {1, 1}},
        {"ctrl page up goes to the top row", {}, Qt::Key_PageUp, M::ControlModifier, {2, 5}, {1, 5}},
        {"ctrl page down goes to the last whole row", {}, Qt::Key_PageDown, M::ControlModifier, {2, 14}, {1, 5}},
        {"home", {}, Qt::Key_Home, {}, {1, 10}, {1, 5}},
        {"end", {}, Qt::Key_End, {}, {4, 10}, {1, 5}},
        {"ctrl home", {}, Qt::Key_Home, M::ControlModifier, {1, 1}, {1, 5}},
        {"ctrl end reaches the last of 100 rows", {}, Qt::Key_End, M::ControlModifier, {4, 100}, {1, 5}},
        {"tab", {}, Qt::Key_Tab, {}, {3, 10}, {1, 5}},
        {"tab wraps to the next row", [](auto& g) { g.Current = {4, 10}; }, Qt::Key_Tab, {}, {1, 11}, {1, 5}},
        {"tab from the last cell wraps to the first", [](auto& g) { g.Current = {4, 100}; }, Qt::Key_Tab, {}, {1, 1}, {1, 5}},
        {"shift tab from the first cell wraps to the last", [](auto& g) { g.Current = {1, 1}; }, Qt::Key_Backtab,
         M::ShiftModifier, {4, 100}, {1, 5}},
        {"tab skips columns that are no stops", [](auto& g) { g.TabStop = [](int32_t c) { return c != 3; }; },
         Qt::Key_Tab, {}, {4, 10}, {1, 5}},
        {"tab without any stop stays", [](auto& g) { g.TabStop = [](int32_t) { return false; }; }, Qt::Key_Tab, {},
         {2, 10}, {1, 5}},
        {"alt tab is left alone", {}, Qt::Key_Tab, M::AltModifier, {2, 10}, {1, 5}},
        {"down past the data stops at the page", [](auto& g) { g.RowCount = 11; g.PageRowCount = 20; g.Current = {2, 18}; },
         Qt::Key_Down, {}, {2, 18}, {1, 5}},
        {"down in few rows reaches the page", [](auto& g) { g.RowCount = 11; g.PageRowCount = 20; g.Current = {2, 17}; },
         Qt::Key_Down, {}, {2, 18}, {1, 5}},
        {"row select: right moves a row", [](auto& g) { g.RowSelect = true; }, Qt::Key_Right, {}, {2, 11}, {1, 5}},
        {"row select: end goes to the last row", [](auto& g) { g.RowSelect = true; }, Qt::Key_End, {}, {2, 100}, {1, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh base for each row keeps one setup from leaking into the next.
        TGridNavigation g = base();
        // Most rows leave setup empty, and calling an empty std::function throws.
        if (row.setup) row.setup(g);
        const TGridKeyMove m = GridKeyMove(g, row.key, row.mods);
        // Handled holds even where nothing moves, as for Ctrl+Enter, so it says the key was
        // claimed and not that the cell changed.
        EXPECT_TRUE(m.Handled);
        EXPECT_EQ(m.Current, row.current);
        EXPECT_EQ(m.TopLeft, row.topLeft);
    }

    TGridNavigation g = base();
    EXPECT_FALSE(GridKeyMove(g, Qt::Key_F2, {}).Handled); // the line grid has no editor
    EXPECT_FALSE(GridKeyMove(g, Qt::Key_A, {}).Handled);
    // F2 is claimed only with this flag set; the same key was refused just above.
    g.EditorKey = true;
    EXPECT_TRUE(GridKeyMove(g, Qt::Key_F2, {}).OpenEditor);
}
