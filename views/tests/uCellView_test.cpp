// The cell view as a user works it: opening a large list, sorting by header clicks with the
// status texts, a stopped sum, returning to a list, widths of a filtered list, the context
// menu, the empty list and the selection status.
#include "views/uCellView.h"

#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/Exception.h"
#include "core/tests/TestShots.h"
#include "core/Velm.Prog.h"
#include "elements/Velm.CellsetOp.h"
#include "views/tests/TestViews.h"

#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Members are destroyed in reverse order, so the program and helper scopes outlive the view and
// the window. TearDown still drops the view by hand, before the filter slot is emptied and while
// both scopes are in force.
struct CellViewTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    std::unique_ptr<TCellView> View;
    Ref<TRecordingWindow> Window = MakeRef<TRecordingWindow>();

    void SetUp() override {
        View = std::make_unique<TCellView>();
        QFont font(u"WenQuanYi Micro Hei"_qs);
        // A fixed pixel size and a fixed view size keep text widths and the number of visible rows
        // steady, which the width and read-count checks depend on.
        font.setPixelSize(13);
        View->setFont(font);
        View->resize(700, 400);
        View->SetOwnerWindow(Window);
    }
    void TearDown() override {
        View.reset();
        // The slot outlives a test, and the filters put there capture locals of the test body by
        // reference. Emptying it keeps a later test from calling into variables that are gone.
        CellsetFilterSlot() = {};
    }

    void Load(const Ref<TCellList>& list) { View->Load_Cellset(Supports<ICellSet>(list), nullptr); }
    // Takes the logical column, so the point still hits the right header after a column has been
    // moved. The result is in the coordinates of the header's viewport.
    QPoint HeaderAt(int column) {
        QHeaderView* h = View->horizontalHeader();
        return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    }
    void ClickHeader(int column) { QTest::mouseClick(View->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderAt(column)); }
    // Gives viewport coordinates, and for a row scrolled out of sight a point outside the
    // viewport, so scroll first. InitContextMenu wants view coordinates, which is why its callers
    // map the point.
    QPoint CellCenter(int row, int column) {
        return View->visualRect(View->model()->index(row, column)).center();
    }
    // Reads the first column from the list and not from the view, so a check on it shows that
    // sorting reordered the list itself.
    QStringList Names(const Ref<TCellList>& list) { return ColumnTexts(Supports<ICellSet>(list).get(), 0); }
};

TEST_F(CellViewTest, HundredThousandRowsOpenAtOnceAndPaintReadsOnlyVisibleRows) {
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeCountedList(100000, &shape);
    ShowActive(View.get());
    Load(list);
    View->viewport()->repaint();
    EXPECT_EQ(View->GetRowCount(), 100000);
    // The division drops a partly shown row, and scrolling can cut one at the top as well as at
    // the bottom, hence the 2. A viewport of 370 pixels with rows of 24 would give 15 + 2 = 17.
    const int visible = View->viewport()->height() / View->verticalHeader()->defaultSectionSize() + 2;
    // At once, on a busy machine too: the opening reads the rows shown, not a column of the list.
    EXPECT_GT(shape->Reads, 0);
    EXPECT_LT(shape->Reads, 100000);
    for (int top : {0, 99980}) {
        SCOPED_TRACE(top);
        View->verticalScrollBar()->setValue(top);
        // Lets the repaint caused by scrolling run before the counter is noted, so that the
        // difference below belongs to the one explicit repaint.
        QCoreApplication::processEvents();
        const int64_t before = shape->Reads;
        View->viewport()->repaint();
        EXPECT_GT(shape->Reads - before, 0);
        // A counted list has three columns, so the bound allows one read for each visible cell.
        // With 17 visible rows that is 51 reads, both at the top and near the end of the list.
        EXPECT_LE(shape->Reads - before, visible * 3);
    }
    View->grab().save(ShotPath(QStringLiteral("cellview.png")));
}

TEST_F(CellViewTest, HeaderClicksSumAndSortKeepingFocusedElement) {
    Ref<TCellList> list = MakeViewList({{Variant(u"b"_qs), Variant(Currency::FromDouble(2))},
                                        {Variant(u"c"_qs), Variant(Currency::FromDouble(3))},
                                        {Variant(u"a"_qs), Variant(Currency::FromDouble(1.5))}},
                                       {ecsText, ecsCurrency});
    ShowActive(View.get());
    Load(list);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, CellCenter(1, 0)); // "c"
    // One click does both jobs: the sum 2 + 3 + 1.5 = 6.50 goes to the status, and the rows are
    // sorted ascending to 1.5, 2, 3, which puts the names in the order a, b, c.
    ClickHeader(1);
    EXPECT_EQ(Window->Summaries.last(), u"求和(列1)=6.50|共3条"_qs);
    EXPECT_EQ(Names(list), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(View->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The focus belongs to the element and not to the row number. "c" was clicked in row 1, holds
    // the largest amount and so ends in row 2; the descending sort below brings it to row 0.
    EXPECT_EQ(View->currentIndex().row(), 2);
    EXPECT_TRUE(View->IsRowSelected(2));
    ClickHeader(1);
    EXPECT_EQ(Names(list), (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
    EXPECT_EQ(View->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(View->currentIndex().row(), 0);
    // Changing to another column starts ascending again, although the last sort on column 1 was
    // descending.
    ClickHeader(0); // a text column sums to 0
    EXPECT_EQ(Window->Summaries.last(), u"求和(列0)=0|共3条"_qs);
    EXPECT_EQ(Names(list), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(Window->Callback->Open, 0);
    View->grab().save(ShotPath(QStringLiteral("cellview-sorted.png")));
}

TEST_F(CellViewTest, StoppedSumLeavesOrderAndShowsRowCount) {
    Ref<TCellList> list = MakeCountedList(2000, nullptr);
    ShowActive(View.get());
    Load(list);
    const QStringList before = Names(list);
    // The callback asks for a stop from the first question on, so the sum cannot finish. The click
    // must then leave the sort undone as well, and the status falls back to the plain row count
    // instead of showing a partial sum.
    Window->Callback->StopWhen = [] { return true; };
    ClickHeader(2);
    EXPECT_EQ(Window->Summaries.last(), u"共 2000 条"_qs);
    EXPECT_EQ(Names(list), before);
}

TEST_F(CellViewTest, ReturningToListRestoresTopRowSelectionFocusAndWidths) {
    Ref<TCellList> a = MakeCountedList(500, nullptr);
    // The second list has its own layout name and a single row, so neither its widths nor its
    // scroll position can be mistaken for those of the first.
    Ref<TCellList> b = MakeViewList({{Variant(u"x"_qs)}}, {ecsText}, nullptr, u"OtherLayout"_qs);
    ShowActive(View.get());
    Load(a);
    View->verticalScrollBar()->setValue(200);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, CellCenter(203, 0));
    // The Ctrl click adds row 205 and moves the focus there while 203 stays selected. Row 204
    // between them stays out, which tells a restored selection from a restored range.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCenter(205, 0));
    View->setColumnWidth(0, 91);
    // The view is cleared before each change of list, as in the other tests that change lists. The
    // position, selection, focus and widths of the first list have to survive this call and the
    // showing of another list.
    View->ClearCellset();
    Load(b);
    EXPECT_EQ(View->verticalScrollBar()->value(), 0);
    View->ClearCellset();
    Load(a);
    EXPECT_EQ(View->verticalScrollBar()->value(), 200);
    EXPECT_EQ(View->currentIndex().row(), 205);
    EXPECT_TRUE(View->IsRowSelected(203));
    EXPECT_TRUE(View->IsRowSelected(205));
    EXPECT_FALSE(View->IsRowSelected(204));
    EXPECT_EQ(View->columnWidth(0), 91);
    EXPECT_EQ(View->GetSelectedRangeList()->Count(), 2);
    // With more than one row selected the status gives the number selected over the total, here 2
    // of 500. A single selected row is reported by its position instead.
    EXPECT_EQ(Window->Texts.last(), u"2条纪录被选择/500"_qs);
}

TEST_F(CellViewTest, FilteredListOpensWithWidthsOfItsSource) {
    Ref<TCellList> source = MakeCountedList(20, nullptr);
    // The result carries a layout name of its own and no widths set by hand, so the 133 pixels
    // found at the end can only have come from the source list.
    Ref<TCellList> result = MakeViewList({{Variant(u"名1"_qs), Variant(1), Variant(1)}},
                                         {ecsText, ecsCurrency, ecsNumber}, nullptr, u"FilterResult"_qs);
    // Takes the place of the filter: whatever condition the view passes, it hands back the
    // prepared result with S_OK. The condition itself is checked afterwards through
    // FilterListItem.
    CellsetFilterSlot() = [&](IInterface*, ICellSet*, IColumnsAble*, const TCellsetFilterData&, const QString&,
                              IProgressTaskCallback*,
                              Ref<IInterface>& out) {
        out = Ref<IInterface>(Supports<ICellSet>(result).get());
        return S_OK;
    };
    ShowActive(View.get());
    Load(source);
    View->setColumnWidth(1, 133);
    QList<QAction*> items;
    ASSERT_EQ(View->InitContextMenu(View->viewport()->mapTo(View.get(), CellCenter(1, 1)), items), 0);
    // The first three entries are skipped. The next ones are built from the clicked cell, whose
    // value is 1.50, followed by the two comparisons with zero.
    EXPECT_EQ(ItemTexts(items).mid(3, 4),
              (QStringList{u"> 1.50"_qs, u"< 1.50"_qs, u">=0"_qs, u"<=0"_qs}));
    ItemNamed(items, u">=0"_qs)->trigger();
    EXPECT_EQ(View->FilterListItem.Op, FilterOP_GreateEqual);
    EXPECT_EQ(View->FilterListItem.ECSStyle, ecsNumber);
    // The view does not load the result itself but hands it to its window. The test then plays the
    // window's part by clearing the view and loading what was routed.
    ASSERT_TRUE(Window->Route->Current());
    View->ClearCellset();
    View->Load_Cellset(Supports<ICellSet>(Window->Route->Current()), nullptr);
    EXPECT_EQ(View->columnWidth(1), 133);
}

TEST_F(CellViewTest, MultiLineCellOffersItsFirstThreeValues) {
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeViewList({{Variant(u"甲"_qs)}, {Variant(u"乙"_qs)}}, {ecsText | ecsLines}, &shape);
    auto row = [&](int i) { return dynamic_cast<TViewRow*>(list->GetElements()->Get(i).get()); };
    // Blank lines are no values: the third line of this text is empty, so "c" on the fourth line
    // becomes the third offer. The other row has five values and shows that the offers stop after
    // three.
    row(0)->Rich[0] = u"a\r\nb\r\n\r\nc"_qs;
    row(1)->Rich[0] = u"a\r\nb\r\nc\r\nd\r\ne"_qs;
    ShowActive(View.get());
    Load(list);
    for (int r : {0, 1}) {
        SCOPED_TRACE(r);
        QList<QAction*> items;
        ASSERT_EQ(View->InitContextMenu(View->viewport()->mapTo(View.get(), CellCenter(r, 0)), items), 0);
        EXPECT_EQ(ItemTexts(items).mid(3, 3), (QStringList{u"= a"_qs, u"= b"_qs, u"= c"_qs}));
        EXPECT_FALSE(ItemTexts(items).contains(u"= d"_qs));
    }
}

TEST_F(CellViewTest, EmptyListShowsTextAndOffersListMenu) {
    ShowActive(View.get());
    Load(MakeCountedList(0, nullptr));
    View->grab().save(ShotPath(QStringLiteral("cellview-empty.png")));
    QList<QAction*> items;
    const int code = View->InitContextMenu(View->viewport()->mapTo(View.get(), QPoint(50, 80)), items);
    // Both codes are accepted for an empty list, whereas a view with no list at all must answer 1,
    // as checked below.
    EXPECT_TRUE(code == 0 || code == 1);
    // The actions handed out by InitContextMenu have no menu to own them here, so the test deletes
    // them.
    qDeleteAll(items);
    View->ClearCellset();
    EXPECT_EQ(View->InitContextMenu(QPoint(50, 80), items), 1);
    EXPECT_EQ(View->SortColumnIndex(), -1);
    EXPECT_EQ(View->IndexOfRow(nullptr), -1);
}

// A stock list whose names differ in length opens with its name column wide enough for the
// longest name of the rows read, as a user drags it: no name ends in "…".
TEST_F(CellViewTest, AColumnOpensAsWideAsItsWidestText) {
    // Ten names of two characters come before one of nine. With the long name last, a width
    // measured on the first row alone would be too small and the check would fail.
    const QStringList names{u"机油"_qs, u"雨刮"_qs, u"灯泡"_qs, u"皮带"_qs, u"轮胎"_qs, u"链条"_qs,
                            u"轴承"_qs, u"垫片"_qs, u"螺栓"_qs, u"油封"_qs, u"机油滤清器总成进口"_qs};
    QList<QList<Variant>> rows;
    for (const QString& name : names) rows << QList<Variant>{Variant(name), Variant(u"件"_qs), Variant(u"x"_qs)};
    ShowActive(View.get());
    Load(MakeViewList(rows, {ecsText, ecsText, ecsText}, nullptr, u"Stock"_qs));
    const QFontMetrics metrics(View->font());
    const QRect cell = View->visualRect(View->model()->index(names.size() - 1, 0));
    // The cell must hold the whole text plus 8 pixels, as a column exactly as wide as its text
    // would leave no room for the margins.
    EXPECT_GE(cell.width(), metrics.horizontalAdvance(names.last()) + 8);
    EXPECT_TRUE(View->grab().save(ShotPath(u"views_cellview_widest_name.png"_qs)));
}

TEST_F(CellViewTest, ColumnWidthsGrowForFewColumnsAndStayCapped) {
    Ref<TCellList> two = MakeViewList({{Variant(QString(200, u'x')), Variant(u"y"_qs)}}, {ecsText, ecsText});
    ShowActive(View.get());
    Load(two);
    // The 200 characters would need far more room, so the width stops at exactly 260.
    EXPECT_EQ(View->columnWidth(0), 260);
    View->ClearCellset();
    // The same long text again, now with a third column and with the 0x20 bit set on the first.
    // Here the width may pass 260 but must stay within 560.
    Ref<TCellList> wide = MakeViewList({{Variant(QString(200, u'x')), Variant(u"y"_qs), Variant(u"z"_qs)}},
                                       {ecsText | 0x20, ecsText, ecsText}, nullptr, u"Wide"_qs);
    Load(wide);
    EXPECT_GT(View->columnWidth(0), 260);
    EXPECT_LE(View->columnWidth(0), 560);
}

TEST_F(CellViewTest, SelectionStatusAndSelectAll) {
    ShowActive(View.get());
    Load(MakeCountedList(10, nullptr));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, CellCenter(4, 0));
    // Rows count from 0 in the view and from 1 in the status, so row 4 reads as the fifth of ten.
    EXPECT_EQ(Window->Texts.last(), u"第5条/共10条"_qs);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(6, 0));
    // The Shift click extends the selection from row 4 to row 6, both ends included, which makes
    // three rows.
    EXPECT_EQ(Window->Texts.last(), u"3条纪录被选择/10"_qs);
    ASSERT_TRUE(Window->Focus->Current());
    View->SelectAll(Window->Callback.get());
    EXPECT_EQ(View->GetSelectedRangeList()->Count(), 10);
    EXPECT_EQ(View->GetUnSelectedRows()->Count(), 0);
    View->ClearSelection();
    // With nothing selected the status gives the total alone.
    EXPECT_EQ(Window->Texts.last(), u"10条纪录"_qs);
}

} // namespace

namespace {

TEST_F(CellViewTest, OtherObjectWithSameIIDCountsAsSameList) {
    Ref<TCellList> a = MakeCountedList(500, nullptr);
    ShowActive(View.get());
    Load(a);
    View->verticalScrollBar()->setValue(100);
    View->ClearCellset();
    Ref<TCellList> again = MakeCountedList(500, nullptr);
    // The identifier is copied before loading, because the view has to recognise the list when it
    // is opened. The object differs, so a comparison by pointer would open it at the top and not
    // at row 100.
    again->SetUniqueIID(a->IID());
    Load(again);
    EXPECT_EQ(View->verticalScrollBar()->value(), 100);
}

TEST_F(CellViewTest, LinksAnswerOnlyInColumnsAfterTheFirst) {
    Ref<TCellList> target = MakeCountedList(1, nullptr);
    Ref<TCellList> list = MakeViewList({{Variant(u"链接"_qs), Variant(u"链接"_qs)}}, {ecsHref, ecsHref});
    auto* row = dynamic_cast<TViewRow*>(list->GetElements()->Get(0).get());
    // Both cells link to the same target, so the column is the only thing that can make the
    // answers differ.
    row->Rich[0] = Variant(Ref<IInterface>(target.get()));
    row->Rich[1] = Variant(Ref<IInterface>(target.get()));
    ShowActive(View.get());
    Load(list);
    for (int col : {0, 1}) {
        SCOPED_TRACE(col);
        // The text starts a few pixels in from the cell's left edge.
        const QRect cell = View->visualRect(View->model()->index(0, col));
        const QPoint onText = View->viewport()->mapTo(View.get(), QPoint(cell.left() + 8, cell.center().y()));
        // TryPtToLinkValue takes view coordinates while the mouse event goes to the viewport, so
        // the point is mapped back. The move is needed for the cursor check, as the cursor follows
        // the mouse and not the query.
        QTest::mouseMove(View->viewport(), View->viewport()->mapFrom(View.get(), onText));
        Ref<IInterface> link;
        uint32_t style = 0;
        EXPECT_EQ(View->TryPtToLinkValue(onText, link, style), col == 1);
        EXPECT_EQ(View->viewport()->cursor().shape(), col == 1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (col == 1) {
            EXPECT_EQ(link.get(), static_cast<IInterface*>(target.get()));
        }
    }
}

} // namespace

namespace {

TEST_F(CellViewTest, MovedColumnsStayMovedAndTheHeaderMenuFollowsThem) {
    Ref<TCellList> list = MakeCountedList(20, nullptr);
    ShowActive(View.get());
    Load(list);
    // The user drags the third column to the front.
    View->horizontalHeader()->moveSection(2, 0);
    // The array lists logical columns from left to right: the third column first, then the first
    // and the second. Refreshing the view and reloading its columns must both keep this order.
    ASSERT_EQ(View->GetColumnOrderArray(), (QList<int>{2, 0, 1}));
    View->ReView();
    EXPECT_EQ(View->GetColumnOrderArray(), (QList<int>{2, 0, 1}));
    View->ReloadColumns();
    EXPECT_EQ(View->GetColumnOrderArray(), (QList<int>{2, 0, 1}));
    View->grab().save(ShotPath(QStringLiteral("cellview-moved.png")));

    QList<QAction*> items;
    ASSERT_EQ(View->InitContextMenu(HeaderAt(1), items), 0);
    QStringList texts;
    for (int i = 0; i < 3; ++i) texts << items[i]->text();
    // The header menu lists the columns as they stand on screen, so its first entry is the moved
    // column and triggering it hides that one.
    EXPECT_EQ(texts, (QStringList{u"列2"_qs, u"列0"_qs, u"列1"_qs}));
    // Hiding a column changes the columns: the view shows the model's order again.
    items[0]->trigger();
    qDeleteAll(items);
    EXPECT_EQ(View->model()->columnCount(), 2);
    EXPECT_EQ(View->GetColumnOrderArray(), (QList<int>{0, 1}));
}

// A right click on the column header opens the column menu, one on a cell the cell's menu.
TEST_F(CellViewTest, RightClickOnTheHeaderOpensTheColumnMenu) {
    Load(MakeCountedList(5, nullptr));
    ShowActive(View.get());
    const QStringList header = RightClickMenu(View->horizontalHeader()->viewport(), HeaderAt(1));
    for (const QString& item : {u"显示所有列(&A)"_qs, u"重置显示列(&D)"_qs, u"自定义显示列(&O)"_qs})
        EXPECT_TRUE(header.contains(item)) << item.toStdString();
    EXPECT_TRUE(RightClickMenu(View->viewport(), CellCenter(1, 1)).contains(u"按选定内容筛选(&S)"_qs));
    View->SetOwnerProgram(Ref<IProgram>(GetProgram()));
    EXPECT_THROW(View->SetOwnerProgram(nullptr), Exception) << "refused in every build";
    // The refused null must leave the program set before it in place.
    EXPECT_EQ(View->OwnerProgram().get(), GetProgram());
}

// A filter runs under a progress window, which lets events through while it reads: the menu it
// was chosen in, and the item under the click, must still be there when it returns.
TEST_F(CellViewTest, AMenuOutlivesTheCommandChosenInIt) {
    Load(MakeCountedList(5, nullptr));
    ShowActive(View.get());
    QPointer<QMenu> menu;
    bool menuAlive = false;
    CellsetFilterSlot() = [&](IInterface*, ICellSet*, IColumnsAble*, const TCellsetFilterData&, const QString&,
                              IProgressTaskCallback*, Ref<IInterface>& out) {
        QCoreApplication::processEvents();
        // A plain processEvents does not deliver deletions requested with deleteLater by code
        // further up the stack. Sending them explicitly destroys a menu that was marked for
        // deletion too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The pointer turns null once the menu is destroyed. The flag starts as false, so the test
        // also fails if the filter was never called.
        menuAlive = !menu.isNull();
        out = nullptr;
        return S_FALSE;
    };
    const QPoint at = CellCenter(1, 1);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, View->viewport()->mapToGlobal(at));
    // The event is handled before this call returns, and the menu is then still open. It must
    // therefore be shown without waiting for a choice, or the lines below would not be reached.
    QApplication::sendEvent(View->viewport(), &click);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* take = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == u"按选定内容筛选(&S)"_qs) take = action;
    ASSERT_TRUE(take);
    // A real click and not trigger(), so that the menu's own mouse handling is still running while
    // the filter works. Destroying the menu at that point would pull it from under its own code.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(take).center());
    EXPECT_TRUE(menuAlive);
    // The next menu takes its place.
    EXPECT_FALSE(RightClickMenu(View->viewport(), at).isEmpty());
    // Once another menu has been opened the first is no longer needed. Its pending deletion is
    // carried out here, which shows that menus do not pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

TEST_F(CellViewTest, ListThatChangesRefreshesItsView) {
    std::shared_ptr<TViewRowShape> shape;
    Ref<TCellList> list = MakeCountedList(3, &shape);
    ShowActive(View.get());
    Load(list);
    list->AddRow(MakeRef<TViewRow>(QList<Variant>{Variant(u"新"_qs), Variant(1), Variant(1)}, shape));
    const Ref<IUISilk> silk = Supports<IUISilk>(list);
    ASSERT_TRUE(silk);
    // Adding a row is followed by an explicit refresh on the list, which passes it on to the view
    // showing it. After ClearCellset the same call must leave the view at 0 rows.
    silk->RefreshUI();
    EXPECT_EQ(View->GetRowCount(), 4);
    View->ClearCellset();
    list->AddRow(MakeRef<TViewRow>(QList<Variant>{Variant(u"新"_qs), Variant(1), Variant(1)}, shape));
    silk->RefreshUI(); // no longer connected
    EXPECT_EQ(View->GetRowCount(), 0);
}

// A list read from the book by the test: its rows, or a failure while Fails.
class TReadList : public TCellList {
public:
    QStringList Rows;
    bool Fails = false;

protected:
    // Names TDBSyncList outright, so that reading goes through that class and its call to ReadList
    // below.
    HRESULT Read(IProgressTaskCallback* PtaskCB) override { return TDBSyncList::Read(PtaskCB); }
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        // Fails before adding a row, so a failed read brings nothing that could be taken for new
        // content.
        if (Fails) return E_FAIL;
        for (const QString& row : Rows) List->Add(MakeRef<TCellRow>(QList<Variant>{Variant(row)}));
        return S_OK;
    }
};

// Regression: once the hosted book's server was lost, "刷新" emptied a shown list and it read
// "该处内容为空". The list keeps its rows and the view says that it could not be read, until a
// read succeeds; a list that never read says so where the rows would be.
TEST_F(CellViewTest, AListWhoseReadFailsKeepsItsRowsAndSaysItCouldNotBeRead) {
    ShowActive(View.get());
    const Ref<TReadList> rooms = MakeRef<TReadList>();
    rooms->Rows = {u"一号库"_qs, u"二号库"_qs};
    ASSERT_EQ(rooms->Refresh(), S_OK);
    Load(rooms);
    ASSERT_EQ(View->GetRowCount(), 2);

    rooms->Fails = true;
    EXPECT_EQ(rooms->Refresh(), E_FAIL);
    View->RefreshUI();
    EXPECT_EQ(View->GetRowCount(), 2);
    EXPECT_EQ(Names(rooms), (QStringList{u"一号库"_qs, u"二号库"_qs}));
    ASSERT_FALSE(Window->Summaries.isEmpty());
    EXPECT_EQ(Window->Summaries.last(), u"该处内容未能读取|共 2 条"_qs);
    View->grab().save(ShotPath(QStringLiteral("cellview-read-failed.png")));

    rooms->Fails = false;
    rooms->Rows << u"三号库"_qs;
    // One room is added and one removed, so the count stays at 2. The status can then differ from
    // the failed one only by the missing failure text.
    rooms->Rows.removeFirst();
    EXPECT_EQ(rooms->Refresh(), S_OK);
    View->RefreshUI();
    EXPECT_EQ(Window->Summaries.last(), u"共 2 条"_qs) << "the failure is no longer told";

    const Ref<TReadList> never = MakeRef<TReadList>();
    never->Fails = true;
    EXPECT_EQ(never->Refresh(), E_FAIL);
    Load(never);
    EXPECT_EQ(View->GetRowCount(), 0);
    EXPECT_TRUE(View->LastReadFailed());
    View->grab().save(ShotPath(QStringLiteral("cellview-never-read.png")));
    never->Fails = false;
    EXPECT_EQ(never->Refresh(), S_OK);
    // The view is not refreshed after the successful read, so its answer has to follow the state
    // of the list. Zero rows from a read that succeeded are not a failure.
    EXPECT_FALSE(View->LastReadFailed()) << "an empty list read is empty";
}

} // namespace

// A list shown empty gets its first row (a new element entered from its menu): its columns are
// set up from that row when the list tells its views to reload them.
TEST_F(CellViewTest, AListShownEmptyTakesItsColumnsFromItsFirstRow) {
    const Ref<TCellList> list = MakeRef<TCellList>(u"EmptyAtFirst"_qs);
    Load(list);
    // Without a row there is nothing to derive columns from, so the model starts with none. The
    // two values of the row added below give it two.
    EXPECT_EQ(View->model()->columnCount(), 0);
    list->AddRow(MakeRef<TCellRow>(QList<Variant>{u"一号库"_qs, u"王五"_qs}));
    View->RefreshUI();
    View->ReloadColumns();
    EXPECT_EQ(View->GetRowCount(), 1);
    EXPECT_EQ(View->model()->columnCount(), 2);
}
