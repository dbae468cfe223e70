// The editable grid: range selection by Shift, column moving, the cell editor's write-back and
// keys, the foot band's height, rows past the data, the fixed lines, and a picture.
#include "Core.UI/Velm.Grids.h"

#include "Core.UI/tests/GridFixtures.h"
#include "core/tests/TestShots.h"

#include <QInputMethodEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kv;

namespace {

using G = TVelmCustomGrid;

std::unique_ptr<TTestEditGrid> EditGrid(G::TGridOptions extra = {}, int32_t rows = 100) {
    auto grid = MakeGrid<TTestEditGrid>(400, 300);
    grid->Source.Rows = rows;
    grid->SetBorderStyle(TVelmGridCore::bsNone);
    grid->SetScrollBars(TVelmGridCore::ssNone);
    grid->SetOptions(grid->Options() | extra);
    return grid;
}

void ProcessPosted() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(TVelmCustomGrid, ShiftExtendsTheSelection) {
    auto grid = EditGrid();
    ShowActive(grid.get());
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 3}));
    QTest::keyClick(grid.get(), Qt::Key_Down); // without Shift the anchor follows
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4}));

    ClickAt(*grid, grid->CellRect(1, 1).center());
    ClickAt(*grid, grid->CellRect(3, 5).center(), Qt::ShiftModifier);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 3, 5}));
    EXPECT_EQ(grid->Col(), 1); // Shift moves the anchor, not the current cell

    DragAt(*grid, grid->CellRect(2, 2).center(), grid->CellRect(4, 6).center());
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 2, 4, 6}));

    grid->SetOptions(grid->Options() & ~G::goRangeSelect);
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));
}

TEST(TVelmCustomGrid, ColumnDraggedToAnotherPlace) {
    auto grid = EditGrid(G::goColMoving);
    std::vector<std::pair<int32_t, int32_t>> moved;
    grid->OnColumnMoved = [&](int32_t from, int32_t to) { moved.emplace_back(from, to); };
    grid->SetColWidths(1, 80);
    grid->SetTabStops(1, false);
    ShowActive(grid.get());
    DragAt(*grid, grid->CellRect(1, 0).center(), grid->CellRect(3, 0).center());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], std::make_pair(1, 3));
    EXPECT_EQ(grid->ColWidths(3), 80);
    EXPECT_FALSE(grid->TabStops(3));
    EXPECT_TRUE(grid->TabStops(1));
    EXPECT_EQ(grid->Col(), 3); // the current column went with it
    EXPECT_EQ(grid->GridState(), gsNormal);

    grid->SetOptions(grid->Options() & ~G::goColMoving);
    DragAt(*grid, grid->CellRect(1, 0).center(), grid->CellRect(3, 0).center());
    EXPECT_EQ(moved.size(), 1u);
}

TEST(TVelmCustomGrid, TypedTextIsWrittenBack) {
    auto grid = EditGrid(G::goEditing);
    ShowActive(grid.get());
    QTest::keyClick(grid.get(), Qt::Key_1); // opens the editor on (1, 1) and types there
    ProcessPosted();
    TVelmInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->geometry(), grid->ClientToViewport(grid->CellRect(1, 1)));
    QTest::keyClick(editor, Qt::Key_2);
    EXPECT_EQ(editor->text(), u"12");
    EXPECT_EQ(editor->cursorPosition(), 2);
    ASSERT_FALSE(grid->Written.empty());
    EXPECT_EQ(grid->Written.back(), std::make_tuple(1, 1, QStringLiteral("12")));
    // Down in the editor goes to the grid; hiding writes back once more, never a loaded text.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(grid->hasFocus());
    for (const auto& w : grid->Written) EXPECT_EQ(std::get<1>(w), 1);
    EXPECT_EQ(grid->Source.Edits[std::make_pair(1, 1)], u"12");
}

TEST(TVelmCustomGrid, EditorKeys) {
    auto grid = EditGrid(G::goEditing | G::goAlwaysShowEditor | G::goTabs);
    grid->SetTabStops(3, false);
    ShowActive(grid.get());
    ProcessPosted();
    TVelmInplaceEdit* editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), u"1:1");
    EXPECT_EQ(editor->selectedText(), u"1:1"); // loaded with the whole text selected
    EXPECT_TRUE(grid->Written.empty());      // and nothing written back

    QTest::keyClick(editor, Qt::Key_Return); // Enter in the editor takes the selection away
    EXPECT_FALSE(editor->hasSelectedText());
    QTest::keyClick(editor, Qt::Key_Right); // the caret at the right end: the grid moves
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(editor->text(), u"1.50"); // the money column's text
    QTest::keyClick(editor, Qt::Key_Tab); // column 3 is no Tab stop
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Left, Qt::ControlModifier); // a page of columns back
    EXPECT_EQ(grid->Col(), 1);
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(editor->cursorPosition(), editor->text().size());
}

TEST(TVelmCustomGrid, EnterMovesDownAndOpensTheEditor) {
    auto grid = EditGrid(G::goEditing);
    ShowActive(grid.get());
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(grid->Row(), 2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->isVisible());
    EXPECT_EQ(grid->InplaceCol(), 1);
    EXPECT_EQ(grid->InplaceRow(), 2);
    // A click on another cell moves there with the editor hidden; on the current cell it shows.
    ClickAt(*grid, grid->CellRect(3, 4).center());
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_FALSE(grid->InplaceEditor()->isVisible());
    ClickAt(*grid, grid->CellRect(3, 4).center());
    EXPECT_TRUE(grid->InplaceEditor()->isVisible());
    EXPECT_EQ(grid->InplaceRow(), 4);
}

TEST(TVelmCustomGrid, ChineseInputOpensTheEditor) {
    auto grid = EditGrid(G::goEditing);
    ShowActive(grid.get());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("刹车片"));
    QCoreApplication::sendEvent(grid.get(), &commit);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->text(), u"刹车片");
    EXPECT_EQ(grid->Source.Edits[std::make_pair(1, 1)], u"刹车片");
}

TEST(TVelmCustomGrid, FootBandCoversItsOwnHeight) {
    auto grid = EditGrid();
    grid->SetShowFoot(true);
    grid->SetDefaultRowHeight(20);
    ShowActive(grid.get());
    QRect foot;
    ASSERT_TRUE(grid->CalcFootRect(foot));
    EXPECT_EQ(foot.height(), 24);
    TGridDrawInfo info;
    grid->CalcDrawInfo(info);
    EXPECT_EQ(info.Vert.GridExtent, 300 - 24);
    // Every row counted as shown lies whole above the band.
    EXPECT_LE(grid->CellRect(1, info.Vert.LastFullVisibleCell).bottom(), foot.top() - 1);
    EXPECT_EQ(grid->viewport()->geometry().bottom(), foot.top() - 1);
}

TEST(TVelmCustomGrid, RowsPastTheData) {
    auto grid = EditGrid({}, 9); // 10 rows with the header
    ShowActive(grid.get());
    ClickAt(*grid, grid->CellRect(1, 11).center());
    EXPECT_EQ(grid->Row(), 11); // the mouse reaches the sheet below the data
    // The keyboard stops at the page: 276 / 24 = 11 rows, less 2.
    grid->SetShowFoot(true);
    grid->FocusCell(1, 7, true);
    for (int i = 0; i < 5; ++i) QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 9);
    EXPECT_EQ(grid->Get_PageRowCount(), 11);
}

TEST(TVelmCustomGrid, FixedLinesAlwaysDrawn) {
    auto grid = EditGrid();
    grid->SetOptions(G::goVertLine | G::goHorzLine);
    ShowActive(grid.get());
    const QImage image = grid->grab().toImage();
    // The line right of the number column, in the header row and beside the rows.
    EXPECT_EQ(image.pixel(64, 10), qRgb(0x7E, 0x7D, 0x68));
    EXPECT_EQ(image.pixel(64, 40), qRgb(0x7E, 0x7D, 0x68));
    EXPECT_EQ(image.pixel(129, 40), qRgb(0xC0, 0xC0, 0xC0)); // a data line in silver
}

TEST(TVelmCustomGrid, Picture) {
    auto grid = MakeGrid<TTestEditGrid>(420, 260);
    grid->Source.Rows = 99'999;
    grid->SetShowFoot(true);
    grid->SetOptions(grid->Options() | G::goEditing | G::goColSizing);
    grid->SetColWidths(2, 110);
    ShowActive(grid.get());
    ClickAt(*grid, grid->CellRect(1, 2).center());
    QTest::keyClick(grid.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid.get(), Qt::Key_F2);
    ProcessPosted();
    grid->grab().save(ShotPath(QStringLiteral("velm_drawgrid.png")));
    EXPECT_TRUE(grid->InplaceEditor()->isVisible());
}

TEST(TVelmCustomGrid, OneColumnScrollsByPixels) {
    auto grid = MakeGrid<TTestEditGrid>(400, 300);
    grid->SetBorderStyle(TVelmGridCore::bsNone);
    grid->SetColCount(1);
    grid->SetColWidths(0, 900);
    ShowActive(grid.get());
    QScrollBar* bar = grid->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int visible = grid->ClientSize().width();
    EXPECT_EQ(bar->maximum(), 900 - visible);
    EXPECT_EQ(bar->pageStep(), visible);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const int step = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(grid->ColOffset(), step);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid->ColOffset(), 900 - visible);
    // The column's right end now meets the client's right edge, and hits still find it.
    EXPECT_EQ(grid->CellRect(0, 1), QRect(0, 25, visible, 24));
    EXPECT_EQ(grid->MouseCoord(visible - 1, 30), (TGridCoord{0, 1}));
    grid->SetColCount(2); // whole columns again
    EXPECT_EQ(grid->ColOffset(), 0);
}

TEST(TVelmCustomGrid, DragBelowTheGridScrollsTheSelection) {
    auto grid = EditGrid();
    ShowActive(grid.get());
    const TGridSpot s = SpotAt(*grid, grid->CellRect(2, 2).center());
    QTest::mousePress(s.Widget, Qt::LeftButton, {}, s.Local);
    QMouseEvent below(QEvent::MouseMove, QPointF(s.Local.x(), 400), QPointF(s.Local.x(), 400), Qt::NoButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(s.Widget, &below);
    // The selection timer ticks every 60 ms.
    (void)QTest::qWaitFor([&] { return grid->Anchor().Y > 11 && grid->TopRow() > 1; }, 60000);
    QTest::mouseRelease(s.Widget, Qt::LeftButton, {}, s.Local + QPoint(0, 400));
    EXPECT_GT(grid->Anchor().Y, 11);       // past the last row shown when the drag began
    EXPECT_GT(grid->TopRow(), 1);          // and scrolled along
    EXPECT_EQ(grid->Selection().Top, 2);   // from the pressed row
    EXPECT_EQ(grid->GridState(), gsNormal);
}

TEST(TVelmCustomGrid, RowSelect) {
    auto grid = EditGrid(G::goRowSelect);
    ShowActive(grid.get());
    ClickAt(*grid, grid->CellRect(3, 4).center());
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 4, 4, 4}));
    QTest::keyClick(grid.get(), Qt::Key_Right); // Left and Right move whole rows
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 5, 4, 5}));
    grid->SetOptions(grid->Options() | G::goEditing);
    QTest::keyClick(grid.get(), Qt::Key_F2);
    EXPECT_TRUE(grid->InplaceEditor() == nullptr || !grid->InplaceEditor()->isVisible()); // no editor on rows
}
