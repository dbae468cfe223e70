// The line grid: the foot band and the row behind it, clicks, keys routed through the widget,
// and a picture.
#include "Core.UI/Velm.LineGrid.h"

#include "Core.UI/tests/GridFixtures.h"
#include "core/tests/TestShots.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

std::unique_ptr<TTestLineGrid> FootedGrid(int32_t rows) {
    auto grid = MakeGrid<TTestLineGrid>(400, 300);
    grid->Source.Rows = rows;
    grid->SetBorderStyle(TVelmGridCore::bsNone);
    grid->SetScrollBars(TVelmGridCore::ssNone);
    grid->SetShowFoot(true);
    return grid;
}

} // namespace

TEST(TVelmLineGrid, RowReachingIntoTheFootIsNotDrawn) {
    auto grid = FootedGrid(100);
    ShowActive(grid.get());
    QCoreApplication::processEvents();
    grid->Source.Reads = 0;
    (void)grid->grab();
    EXPECT_EQ(grid->Source.LastRowRead, 10); // row 11 would reach into the band
    EXPECT_EQ(grid->Source.Reads, 10 * 4);
}

TEST(TVelmLineGrid, ClickInTheFootHitsTheRowBehindIt) {
    auto grid = FootedGrid(100);
    int clicks = 0;
    grid->OnClick = [&] { ++clicks; };
    ShowActive(grid.get());
    EXPECT_EQ(grid->MouseCoord(100, 290), (TGridCoord{1, 11}));
    ClickAt(*grid, {100, 290});
    EXPECT_EQ(grid->Row(), 11);
    EXPECT_EQ(grid->TopRow(), 2); // scrolled into view above the band
    EXPECT_EQ(clicks, 1);
    ClickAt(*grid, {10, 10}); // the corner: no cell becomes current, no click
    EXPECT_EQ(grid->Row(), 11);
    EXPECT_EQ(clicks, 1);
}

// Right after a message box closes, the grid's window is not active yet when the user clicks a
// link in it: that first click is a click, not only a selection.
TEST(TVelmLineGrid, TheFirstClickIntoAnInactiveWindowIsAClick) {
    auto grid = FootedGrid(5);
    int clicks = 0;
    grid->OnClick = [&] { ++clicks; };
    ShowActive(grid.get());
    QWidget box;
    box.resize(200, 100);
    ShowActive(&box);
    ASSERT_FALSE(grid->isActiveWindow());
    ClickAt(*grid, {100, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grid->Row(), grid->MouseCoord(100, 50).Y);
}

TEST(TVelmLineGrid, KeysThroughTheWidget) {
    auto grid = FootedGrid(3);
    grid->SetOptions(grid->Options() | TVelmLineGrid::goTabs);
    ShowActive(grid.get());
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(grid->Row(), 2);
    grid->FocusCell(4, 3, true);
    QTest::keyClick(grid.get(), Qt::Key_Tab); // the last cell wraps to the first
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 3);
    // The wheel moves the current row within the data rows.
    grid->FocusCell(1, 1, true);
    QWheelEvent down(QPointF(100, 100), QPointF(100, 100), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    for (int i = 0; i < 5; ++i) QCoreApplication::sendEvent(grid->viewport(), &down);
    EXPECT_EQ(grid->Row(), 3);
}

TEST(TVelmLineGrid, Picture) {
    auto grid = MakeGrid<TTestLineGrid>(420, 260);
    grid->Source.Rows = 99'999;
    grid->SetShowFoot(true);
    grid->SetColWidths(0, 56);
    grid->SetColWidths(2, 110);
    ShowActive(grid.get());
    grid->FocusCell(2, 3, true);
    const QImage image = grid->grab().toImage();
    image.save(ShotPath(QStringLiteral("velm_linegrid.png")));
    // The foot band's fill and its top line in the fixed-cell line colour.
    QRect foot;
    ASSERT_TRUE(grid->CalcFootRect(foot));
    const QPoint origin = grid->ClientToWidget(QPoint(0, 0));
    EXPECT_EQ(image.pixel(origin + QPoint(20, foot.top() + 12)), qRgb(239, 235, 222));
    EXPECT_EQ(image.pixel(origin + QPoint(20, foot.top())), qRgb(126, 125, 104));
}
