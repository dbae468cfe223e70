// The grid view as a user works it: rows and foot, reading only what shows, row selection
// by clicks on the row numbers, the value-filter menu, the wheel and returning to a list.
#include "views/Velm.GridView.h"

#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/tests/TestShots.h"
#include "core/Velm.Prog.h"
#include "elements/Velm.CellsetOp.h"
#include "views/tests/TestViews.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The grid tests work one real TGridViewer: a list goes in through Show, At turns a grid column
// and row into a point to click, and Paint forces the reads that the counting tests measure.
// Column 0 holds the row numbers and row 0 the headers, so the data begins at column 1, row 1.
struct GridViewTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    std::unique_ptr<TGridViewer> Grid = MakeGrid<TGridViewer>(600, 24 * 23 + 4);
    Ref<TRecordingWindow> Window = MakeRef<TRecordingWindow>();

    void SetUp() override { Grid->SetOwnerWindow(Window); }
    // The filter function a test puts here captures that test's locals by reference; left in place
    // it would reach into a finished test.
    void TearDown() override { CellsetFilterSlot() = {}; }

    void Show(const Ref<TCellList>& list) { Grid->SetCellset(Supports<ICellSet>(list)); }
    // The client point in the middle of a cell.
    QPoint At(int32_t col, int32_t row) { return Grid->CellRect(col, row).center(); }
    // repaint() paints at once, where update() would wait for the event loop, so the reads can be
    // counted right after the call.
    void Paint() {
        for (QWidget* w : Grid->findChildren<QWidget*>()) w->repaint(); // the viewport and the parts
    }
};

TEST_F(GridViewTest, FiftyRowsScrollToMiddleAndShowCountAndSumInFoot) {
    std::shared_ptr<TViewRowShape> shape;
    Show(MakeCountedList(50, &shape, ecsCurrency | ecsSum | ecsAlignRight));
    ShowActive(Grid.get());
    const int page = Grid->Get_PageRowCount();
    // Half a page of empty rows follows the data, so that the last data row can be scrolled up to
    // the middle. With a page of 20 the count is 50 + 10 = 60.
    EXPECT_EQ(Grid->Get_RowCount(), 50 + page / 2);
    EXPECT_TRUE(Grid->ShowFoot());
    // 0 + 1.5 + ... + 49 x 1.5
    EXPECT_EQ(Grid->FootSum(1).ToCurrency(), Currency::FromDouble(1.5 * 49 * 50 / 2));
    Grid->grab().save(ShotPath(QStringLiteral("gridview.png")));

    // The sum is computed once and painted from then on.
    Paint();
    // The paint before this line takes whatever reads the sum still needs, so the difference below
    // counts those of a plain repaint.
    const int64_t before = shape->Reads;
    Paint();
    EXPECT_LT(shape->Reads - before, 3 * (page + 2));

    // The current cell goes down to the last row the grid reports.
    QTest::keyClick(Grid.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Grid.get(), Qt::Key_Down);
    // The presses go on at the end, where the current cell has to stay. Rows count from the
    // header's 0: of 60 rows the last is 59, nine below the last amount in row 50.
    for (int i = 0; i < 80; ++i) QTest::keyClick(Grid.get(), Qt::Key_Down);
    EXPECT_EQ(Grid->Row(), Grid->Get_RowCount() - 1);
}

TEST_F(GridViewTest, ListWithoutSumColumnHidesFootAndEmptyListShowsText) {
    Show(MakeCountedList(5, nullptr));
    EXPECT_FALSE(Grid->ShowFoot());
    Show(MakeCountedList(0, nullptr));
    ShowActive(Grid.get());
    Grid->grab().save(ShotPath(QStringLiteral("gridview-empty.png")));
    QList<QAction*> items;
    // The answer 0 means that items were filled in, 1 that the point has no menu. A list without
    // rows still offers one, a grid without a cellset does not.
    EXPECT_EQ(Grid->InitContextMenu(At(1, 3), items), 0); // the cellset's menu
    qDeleteAll(items);
    Grid->SetCellset({});
    EXPECT_EQ(Grid->Get_RowCount(), 10);
    EXPECT_EQ(Grid->InitContextMenu(At(1, 3), items), 1);
}

TEST_F(GridViewTest, PaintReadsOnlyVisibleCellsOfHundredThousandRows) {
    std::shared_ptr<TViewRowShape> shape;
    Show(MakeCountedList(100000, &shape));
    ShowActive(Grid.get());
    // Three reads for each row of a page and for one row more: a page of 20 allows 63, however
    // long the list is.
    const int perPaint = (Grid->Get_PageRowCount() + 1) * 3;
    for (int32_t top : {1, 99990}) {
        SCOPED_TRACE(top);
        Grid->SetTopRow(top);
        QCoreApplication::processEvents();
        const int64_t before = shape->Reads;
        Paint();
        // Without this lower bound a grid that painted nothing would pass.
        EXPECT_GT(shape->Reads - before, 0);
        EXPECT_LE(shape->Reads - before, perPaint);
    }
}

TEST_F(GridViewTest, RowNumberClicksSelectRowsWithCtrlAndShift) {
    Show(MakeCountedList(30, nullptr));
    ShowActive(Grid.get());
    ClickAt(*Grid, At(0, 3));
    EXPECT_EQ(Grid->Row(), 3);
    ClickAt(*Grid, At(0, 7), Qt::ShiftModifier);
    EXPECT_EQ(Grid->RowSelection(), (QList<int>{3, 4, 5, 6, 7}));
    // Row 3 is still the anchor after the first Shift click, so this one replaces 3 to 7 by the
    // run from 3 up to 1, listed in that direction.
    ClickAt(*Grid, At(0, 1), Qt::ShiftModifier);
    EXPECT_EQ(Grid->RowSelection(), (QList<int>{3, 2, 1}));
    EXPECT_EQ(Grid->GetSelectedRangeList()->Count(), 3);

    // Ctrl toggles: the second click leaves a free slot and no selected row.
    ClickAt(*Grid, At(0, 9));
    ClickAt(*Grid, At(0, 9), Qt::ControlModifier);
    // A freed slot holds -1 and stays in the list, so the list's size does not tell whether a row
    // is selected; HasRowSelection does.
    EXPECT_EQ(Grid->RowSelection(), (QList<int>{-1}));
    EXPECT_FALSE(Grid->HasRowSelection());
    // Row 4 takes the free slot and row 6 gets a new one, hence {4, 6} with no -1 left over.
    ClickAt(*Grid, At(0, 4), Qt::ControlModifier);
    ClickAt(*Grid, At(0, 6), Qt::ControlModifier);
    EXPECT_EQ(Grid->RowSelection(), (QList<int>{4, 6}));
    // Shift with all slots free starts from the clicked row.
    ClickAt(*Grid, At(0, 4), Qt::ControlModifier);
    ClickAt(*Grid, At(0, 6), Qt::ControlModifier);
    ClickAt(*Grid, At(0, 5), Qt::ShiftModifier);
    EXPECT_EQ(Grid->RowSelection(), (QList<int>{5, -1}));

    ClickAt(*Grid, At(0, 0));
    EXPECT_EQ(Grid->RowSelection().size(), 30);
    ClickAt(*Grid, At(2, 0)); // a header keeps the selection and moves the column
    EXPECT_EQ(Grid->RowSelection().size(), 30);
    EXPECT_EQ(Grid->Col(), 2);
    Grid->grab().save(ShotPath(QStringLiteral("gridview-selection.png")));
    ClickAt(*Grid, At(1, 2));
    EXPECT_TRUE(Grid->RowSelection().isEmpty());
}

TEST_F(GridViewTest, ContextMenuOffersFiltersByCellStyle) {
    const TDateTime july = EncodeDateTime(2015, 7, 23, 10, 0, 0, 0);
    Show(MakeViewList({{Variant(u"甲"_qs), Variant(Currency::FromDouble(1234.5)), Variant(july)},
                       {Variant(u"乙"_qs), Variant(Currency::FromDouble(-3)), Variant(july)}},
                      {ecsText, ecsCurrency, ecsDate}));
    ShowActive(Grid.get());
    struct Row {
        const char* name;
        int col;
        QStringList tail;
    };
    // The tail starts at the fourth item; the third is only counted. The text row has an empty
    // tail and so checks just the two filters that each style offers.
    for (const Row& row : {Row{"currency", 2, {u">= 1,234.50"_qs, u"<= 1,234.50"_qs}},
                           Row{"date", 3, {u"= 2015年7月"_qs, u"<>2015年7月"_qs}}, Row{"text", 1, {}}}) {
        SCOPED_TRACE(row.name);
        QList<QAction*> items;
        ASSERT_EQ(Grid->InitContextMenu(At(row.col, 1), items), 0);
        const QStringList texts = ItemTexts(items);
        ASSERT_GE(texts.size(), 3);
        EXPECT_EQ(texts.mid(0, 2), (QStringList{u"按选定内容筛选(&S)"_qs, u"内容排除筛选(&X)"_qs}));
        EXPECT_EQ(texts.mid(3, row.tail.size()), row.tail);
    }

    // An item runs the filter and opens its result through the window's route.
    TCellsetFilterData seen;
    Ref<TCellList> result = MakeCountedList(1, nullptr);
    // Takes the place of the real filtering: it keeps the data it was asked with and hands back a
    // list of one row, so the test covers the menu's request and the opening of the result.
    CellsetFilterSlot() = [&](IInterface*, ICellSet*, IColumnsAble*, const TCellsetFilterData& filter, const QString&,
                              IProgressTaskCallback*, Ref<IInterface>& out) {
        seen = filter;
        out = Ref<IInterface>(Supports<ICellSet>(result).get());
        return S_OK;
    };
    QList<QAction*> items;
    ASSERT_EQ(Grid->InitContextMenu(At(3, 1), items), 0);
    ItemNamed(items, u"<>2015年7月"_qs)->trigger();
    EXPECT_EQ(seen.Op, FilterOP_NotBetweenAnd);
    // Filter columns count from 0 and leave out the row numbers: grid column 3 is 2 here.
    EXPECT_EQ(seen.ColumnIndex, 2);
    EXPECT_EQ(seen.RangeValue.From.ToDateTime().Value, EncodeDateTime(2015, 7, 1, 0, 0, 0, 0).Value);
    // The cell's 23 July, 10:00 is widened to its whole month, and the end is compared exactly:
    // .998, not .999.
    EXPECT_EQ(seen.RangeValue.Too.ToDateTime().Value, EncodeDateTime(2015, 7, 31, 23, 59, 59, 998).Value);
    EXPECT_TRUE(Window->Route->Current());

    // The row number of the last data row offers its element's menu; below the data, none.
    items.clear();
    EXPECT_EQ(Grid->InitContextMenu(At(0, 2), items), 0);
    EXPECT_EQ(ItemTexts(items), QStringList{u"行菜单"_qs});
    qDeleteAll(items);
    items.clear();
    EXPECT_EQ(Grid->InitContextMenu(At(0, 3), items), 1);
}

// A right click on the header, a row number or the corner opens that part's menu, as one on
// the cells does.
TEST_F(GridViewTest, RightClicksOnHeaderRowNumbersAndCornerOpenTheirMenus) {
    Show(MakeViewList({{Variant(u"甲"_qs)}, {Variant(u"乙"_qs)}}, {ecsText}));
    ShowActive(Grid.get());
    auto clickAt = [this](int32_t col, int32_t row) { return RightClickMenu(Grid.get(), Grid->ClientToWidget(At(col, row))); };
    EXPECT_TRUE(clickAt(1, 0).contains(u"显示所有列(&A)"_qs)) << "the column menu";
    EXPECT_EQ(clickAt(0, 2), QStringList{u"行菜单"_qs}) << "the row's own menu";
    EXPECT_FALSE(clickAt(0, 0).isEmpty()) << "the list's menu";
    EXPECT_TRUE(clickAt(1, 1).contains(u"按选定内容筛选(&S)"_qs)) << "the cell's menu";
    Grid->SetOwnerProgram(Ref<IProgram>(GetProgram()));
    // A refused program must leave the owner as it was: the next line still finds the one set
    // before.
    EXPECT_THROW(Grid->SetOwnerProgram(nullptr), Exception) << "refused in every build";
    EXPECT_EQ(Grid->OwnerProgram().get(), GetProgram());
}

TEST_F(GridViewTest, WheelMovesViewNotCurrentCell) {
    Show(MakeCountedList(40, nullptr));
    ShowActive(Grid.get());
    const QPoint p = Grid->viewport()->rect().center();
    QTest::mouseMove(Grid->viewport(), p);
    // Qt gives the angle in eighths of a degree, 120 for a usual wheel step. These three steps in
    // one event move the top row by one, from 1 to 2.
    QWheelEvent down(p, Grid->viewport()->mapToGlobal(p), {}, {0, -360}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Grid->viewport(), &down);
    EXPECT_EQ(Grid->TopRow(), 2);
    EXPECT_EQ(Grid->Row(), 1);
}

TEST_F(GridViewTest, ReturningToListRestoresPositionCurrentCellAndWidths) {
    Ref<TCellList> a = MakeCountedList(300, nullptr);
    // A top row of 120 cannot fit a list of one row, so the grid has to start at 1 here and bring
    // back the first list's place from what it kept.
    Ref<TCellList> b = MakeViewList({{Variant(u"x"_qs)}}, {ecsText}, nullptr, u"OtherLayout"_qs);
    ShowActive(Grid.get());
    Show(a);
    Grid->SetTopRow(120);
    ClickAt(*Grid, At(2, 125));
    Grid->SetColWidths(1, 77);
    Show(b);
    EXPECT_EQ(Grid->TopRow(), 1);
    EXPECT_EQ(Grid->Row(), 1);
    Show(a);
    EXPECT_EQ(Grid->TopRow(), 120);
    EXPECT_EQ(Grid->Col(), 2);
    EXPECT_EQ(Grid->Row(), 125);
    EXPECT_EQ(Grid->ColWidths(1), 77);
    // The column design asks for measured widths again.
    Grid->ReloadColumns(true);
    EXPECT_NE(Grid->ColWidths(1), 77);
}

} // namespace

namespace {

TEST_F(GridViewTest, LinkCellShowsHandAndGivesItsTarget) {
    Ref<TCellList> target = MakeCountedList(1, nullptr);
    Ref<TCellList> list = MakeViewList({{Variant(u"链接"_qs), Variant(u"文字"_qs)}}, {ecsHref, ecsText});
    dynamic_cast<TViewRow*>(list->GetElements()->Get(0).get())->Rich[0] = Variant(Ref<IInterface>(target.get()));
    Show(list);
    ShowActive(Grid.get());
    for (int col : {1, 2}) {
        SCOPED_TRACE(col);
        const QRect cell = Grid->CellRect(col, 1);
        // Eight pixels from the left edge the point lies on the text. The second column gets the
        // same point over plain text and must give neither a link nor the hand.
        const QPoint onText(cell.left() + 8, cell.center().y());
        // The cursor is set on the widget under the point, so the move goes to that widget and its
        // cursor is the one read.
        const TGridSpot spot = SpotAt(*Grid, onText);
        QTest::mouseMove(spot.Widget, spot.Local);
        Ref<IInterface> link;
        uint32_t style = 0;
        EXPECT_EQ(Grid->TryPtToLinkValue(onText, link, style), col == 1);
        EXPECT_EQ(spot.Widget->cursor().shape(), col == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (col == 1) {
            EXPECT_EQ(link.get(), static_cast<IInterface*>(target.get()));
        }
    }
}

} // namespace
