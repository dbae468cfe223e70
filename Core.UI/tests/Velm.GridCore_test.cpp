// The grid core, through the line grid: layout figures for a given size, the parts in the
// viewport margins, hit tests to the last of 100,000 rows, paints that read only the visible
// cells, the scroll bar's mapping, and sizing with the mouse.
#include "Core.UI/Velm.GridCore.h"

#include "Core.UI/tests/GridFixtures.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// 400 x 300 pixels of client area: no frame, no scroll bars.
std::unique_ptr<TTestLineGrid> PlainGrid(int32_t rows = 100) {
    auto grid = MakeGrid<TTestLineGrid>(400, 300);
    grid->Source.Rows = rows;
    grid->SetBorderStyle(TVelmGridCore::bsNone);
    grid->SetScrollBars(TVelmGridCore::ssNone);
    return grid;
}

} // namespace

TEST(TVelmGridCore, LayoutFigures) {
    auto grid = PlainGrid();
    ShowActive(grid.get());
    ASSERT_EQ(grid->ClientSize(), QSize(400, 300));
    TGridDrawInfo info;
    grid->CalcDrawInfo(info);
    EXPECT_EQ(info.Horz.FixedBoundary, 65);
    EXPECT_EQ(info.Horz.LastFullVisibleCell, 4);
    EXPECT_EQ(info.Horz.GridBoundary, 325);
    EXPECT_EQ(info.Vert.FixedBoundary, 25);
    EXPECT_EQ(info.Vert.LastFullVisibleCell, 11);
    EXPECT_EQ(info.Vert.GridBoundary, 300);
    EXPECT_EQ(grid->VisibleRowCount(), 11);
    EXPECT_EQ(grid->CellRect(0, 0), QRect(0, 0, 64, 24));
    EXPECT_EQ(grid->CellRect(2, 3), QRect(130, 75, 64, 24));
    EXPECT_TRUE(grid->CellRect(2, 13).isEmpty()); // beyond the last whole row + 1
    EXPECT_EQ(grid->viewport()->geometry(), QRect(65, 25, 335, 275));

    // The foot band takes 24 pixels off the rows; row 11 no longer fits whole.
    grid->SetShowFoot(true);
    grid->CalcDrawInfo(info);
    EXPECT_EQ(info.Vert.GridExtent, 276);
    EXPECT_EQ(info.Vert.LastFullVisibleCell, 10);
    EXPECT_EQ(grid->Get_PageRowCount(), 11);
    QRect foot;
    ASSERT_TRUE(grid->CalcFootRect(foot));
    EXPECT_EQ(foot, QRect(0, 276, 400, 24));
    EXPECT_EQ(grid->viewport()->geometry(), QRect(65, 25, 335, 251));
    EXPECT_EQ(grid->childAt(QPoint(5, 290))->geometry(), QRect(0, 276, 400, 24));

    // Scrolled by three rows, row 2 is gone and row 4 sits under the header.
    grid->SetTopRow(4);
    EXPECT_TRUE(grid->CellRect(1, 2).isEmpty());
    EXPECT_EQ(grid->CellRect(1, 4), QRect(65, 25, 64, 24));
    EXPECT_EQ(grid->CellRect(0, 4), QRect(0, 25, 64, 24));
}

TEST(TVelmGridCore, HitTestsReachTheLastOf100000Rows) {
    auto grid = PlainGrid(99'999); // rows 1..99,999 under the header: 100,000 in all
    ShowActive(grid.get());
    QTest::keyClick(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->Row(), 99'999);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->TopRow(), 99'989);
    const QRect last = grid->CellRect(2, 99'999);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_EQ(grid->MouseCoord(last.center().x(), last.center().y()), (TGridCoord{2, 99'999}));
    EXPECT_EQ(grid->MouseCoord(10, last.center().y()), (TGridCoord{0, 99'999}));
    EXPECT_EQ(grid->MouseCoord(399, last.center().y()), (TGridCoord{-1, -1})); // right of the last column
    ClickAt(*grid, grid->CellRect(1, 99'995).center());
    EXPECT_EQ(grid->Row(), 99'995);
    ClickAt(*grid, last.center());
    EXPECT_EQ(grid->Row(), 99'999);
    EXPECT_EQ(grid->Col(), 2);
}

TEST(TVelmGridCore, PaintReadsOnlyVisibleCells) {
    auto grid = PlainGrid(99'999);
    ShowActive(grid.get());
    // 11 whole rows of 4 scrolling columns, at the top and at the end.
    for (int32_t top : {1, 99'989}) {
        SCOPED_TRACE(top);
        grid->SetTopRow(top);
        grid->Source.Reads = 0;
        grid->Source.LastRowRead = -1;
        (void)grid->grab();
        EXPECT_EQ(grid->Source.Reads, 11 * 4);
        EXPECT_EQ(grid->Source.LastRowRead, top + 10);
    }
    // A repaint of one cell reads that cell only.
    QCoreApplication::processEvents(); // pending repaints first
    grid->Source.Reads = 0;
    grid->viewport()->repaint(grid->ClientToViewport(grid->CellRect(3, 99'990)));
    EXPECT_EQ(grid->Source.Reads, 1);
}

TEST(TVelmGridCore, ScrollBarMapsOntoPositions) {
    // 100 rows with 20 whole rows shown: a page of 25 and positions 0..102.
    auto grid = MakeGrid<TTestLineGrid>(400, 525);
    grid->Source.Rows = 99;
    grid->SetBorderStyle(TVelmGridCore::bsNone);
    grid->SetScrollBars(TVelmGridCore::ssVertical);
    ShowActive(grid.get());
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(grid->VisibleRowCount(), 20);
    EXPECT_EQ(bar->pageStep(), 25);
    EXPECT_EQ(bar->maximum(), 102);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid->TopRow(), 80);
    EXPECT_EQ(bar->value(), 102);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub); // row 80 becomes the last one shown
    EXPECT_EQ(grid->TopRow(), 61);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid->TopRow(), 1);
    EXPECT_EQ(bar->value(), 0);

    grid->Source.Rows = 5; // all rows fit: the bar goes
    grid->InvalidateGrid();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST(TVelmGridCore, TallScrollBarLooksAsTheStyleDrawsIt) {
    // The bar is painted in bands; at the top, in the middle and at the end of 100,000 rows its
    // picture is the application style's own, pixel for pixel.
    auto grid = MakeGrid<TTestLineGrid>(400, 525);
    grid->Source.Rows = 99'999;
    ShowActive(grid.get());
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->height(), 300);
    for (int32_t row : {1, 50'000, 99'999}) {
        SCOPED_TRACE(row);
        grid->FocusCell(1, row, true);
        ASSERT_NE(bar->style(), QApplication::style());
        const QImage banded = bar->grab().toImage();
        QStyle* own = bar->style();
        bar->setStyle(QApplication::style());
        EXPECT_EQ(banded, bar->grab().toImage());
        bar->setStyle(own);
    }
}

TEST(TVelmGridCore, FootStaysWhileRowsScroll) {
    auto grid = MakeGrid<TTestLineGrid>(400, 300);
    grid->Source.Rows = 99'999;
    grid->SetShowFoot(true);
    ShowActive(grid.get());
    QWidget* foot = grid->childAt(grid->viewport()->geometry().bottomLeft() + QPoint(0, 10));
    ASSERT_NE(foot, nullptr);
    const QRect before = foot->geometry();
    for (int i = 0; i < 500; ++i) grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->TopRow(), 501);
    EXPECT_EQ(foot->geometry(), before);
    // One line down moves the rows on screen and paints only the row it uncovers.
    grid->Source.Reads = 0;
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
    EXPECT_GT(grid->Source.Reads, 0);
    EXPECT_LE(grid->Source.Reads, 2 * 4);
}

TEST(TVelmGridCore, SizingWithTheMouse) {
    auto grid = PlainGrid();
    grid->SetOptions(grid->Options() | TVelmLineGrid::goRowSizing | TVelmLineGrid::goColSizing);
    grid->SetTextMeasurer(std::make_shared<TFixedTextMeasurer>(8, 16)); // "a" is 16 pixels high
    ShowActive(grid.get());
    // Row 1's bottom border in the fixed column lies at y = 25 + 24.
    DragAt(*grid, {10, 49}, {10, 25 + 200});
    EXPECT_EQ(grid->DefaultRowHeight(), 64);
    DragAt(*grid, {10, 25 + 64}, {10, 25 + 5});
    EXPECT_EQ(grid->DefaultRowHeight(), 16);
    EXPECT_EQ(grid->GridState(), gsNormal);

    // Column 1's right border in the header lies at x = 65 + 64.
    DragAt(*grid, {129, 10}, {165, 10});
    EXPECT_EQ(grid->ColWidths(1), 100);
    DragAt(*grid, {165, 10}, {66, 10}); // a width of 1 is ignored
    EXPECT_EQ(grid->ColWidths(1), 100);
    DragAt(*grid, {165, 100}, {200, 100}); // outside the header rows: no sizing
    EXPECT_EQ(grid->ColWidths(1), 100);
}

TEST(TVelmGridCore, SettersRefuseBadArguments) {
    auto grid = PlainGrid(3);
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    } rows[] = {
        {"fixed columns as many as columns", [&] { grid->SetFixedCols(5); }, SFixedColTooBig},
        {"negative fixed columns", [&] { grid->SetFixedCols(-1); }, SGridIndexOutOfRange},
        {"fixed rows as many as rows", [&] { grid->SetFixedRows(4); }, SFixedRowTooBig},
        {"width of a column past the last", [&] { grid->SetColWidths(5, 10); }, SGridIndexOutOfRange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.message));
        }
    }
    EXPECT_EQ(grid->FixedCols(), 1);
    EXPECT_EQ(grid->FixedRows(), 1);
}

TEST(TVelmGridCore, ColumnsAndFixedCells) {
    auto grid = PlainGrid();
    grid->SetColWidths(2, 90);
    grid->SetDefaultColWidth(50); // drops the dragged widths
    EXPECT_EQ(grid->ColWidths(2), 50);

    grid->SetColWidths(1, 70);
    grid->MoveColumn(1, 3);
    EXPECT_EQ(grid->ColWidths(3), 70);
    EXPECT_EQ(grid->ColWidths(1), 50);

    grid->SetCol(4);
    grid->SetColCount(3); // the current column is cut back
    EXPECT_EQ(grid->Col(), 2);
    grid->SetColCount(0);
    EXPECT_EQ(grid->ColCount(), 1);
    EXPECT_EQ(grid->FixedCols(), 0);

    grid->SetColCount(5);
    grid->SetFixedRows(0);
    EXPECT_EQ(grid->Row(), 0);
    EXPECT_EQ(grid->TopRow(), 0);
}
