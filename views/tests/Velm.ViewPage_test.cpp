// The page contract as the main window drives it: pages made per view kind, docking, the
// command table, and the link cells of the list pages; the cell-view and grid pages as a
// user works them: status texts, opening rows by Enter and double click, dragging rows out,
// copying, refreshing, and rows brought back to their height.
#include "views/Velm.ViewPage.AnnexImage.Frm.h"
#include "views/Velm.ViewPage.CellView.Frm.h"
#include "views/Velm.ViewPage.Chart.Frm.h"
#include "views/Velm.ViewPage.Clue.Frm.h"
#include "views/Velm.ViewPage.Factory.h"
#include "views/Velm.ViewPage.GridView.Frm.h"
#include "views/Velm.ViewPage.Html.Frm.h"
#include "views/Velm.ViewPage.Pivot.Frm.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "core/uCommFunc.h"
#include "views/Velm.GridView.h"
#include "views/tests/TestPages.h"
#include "views/uCellView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// gtest builds a new PageTest object for each test, so whatever the fixture holds as members
// starts over. Within one test, though, Pushed and the Window counters add up, and tests with
// several rounds clear them themselves.
struct PageTest : ::testing::Test, TPageFixture {};

// A list row that is itself a view element, a short-cut to one, or a row made from one.
class TViewElementRow : public TViewRow, public virtual IViewElement {
public:
    using TViewRow::TViewRow;
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int ViewBy() override { return 1; }
    Variant Data() override { return {}; }
    QString Caption() override { return u"行"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
};

class TShortCutRow : public TViewRow, public virtual IShortCutElement {
public:
    TShortCutRow(QList<Variant> values, std::shared_ptr<TViewRowShape> shape, Ref<IInterface> target)
        : TViewRow(std::move(values), std::move(shape)), Target(std::move(target)) {}
    // The Enter test expects this target to be pushed, while Get_IndexRow still returns the row
    // itself.
    Ref<IInterface> QueryLinkElement() override { return Target; }
    QString Caption() override { return u"快捷"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterface> Target;
};

// A row whose data the page's refresh reads again.
class TSyncRow : public TViewRow, public virtual ISynchronizationAble {
public:
    using TViewRow::TViewRow;
    // The refresh test sets this to 4 to make the page refuse to read the row again.
    int Status = 1;
    int Reads = 0;
    // Ignores both arguments and only counts the call, so a test can tell a refresh that reached
    // the row from one that was turned down before it.
    HRESULT Synchronization(int, IProgressTaskCallback*) override {
        ++Reads;
        return S_OK;
    }
    int Get_Synstatus() override { return Status; }
    void Set_SynStatus(int Value) override { Status = Value; }
    bool QueryIsDirty() override { return false; }
};

// A row with an amount that the list adds up.
class TSumRow : public TCellRow, public virtual ISumAble {
public:
    using TCellRow::TCellRow;
    // Three such rows add up to 3 × 411.5 = 1234.5, the sum the status test expects.
    Currency GetSum() override { return Currency::FromDouble(411.5); }
};

// A link target that is a view element and an action at once.
class TViewAction : public TCellList, public virtual IActionEvent {
public:
    // The test's separate plain action counts here too, so each link case checks one counter
    // whichever target it uses.
    int Runs = 0;
    HRESULT Result = S_OK;
    HRESULT DoAction() override {
        ++Runs;
        return Result;
    }
};

// The command test asks every page about each entry, so a command missing here is not checked as
// enabled or disabled on any page.
const QList<TGUID> AllCommands = {CmdCut,          CmdCopy,      CmdPaste,           CmdSelectAll, CmdPrint,
                                  CmdPrintPreview, CmdPageSetup, CmdBestColumnWidth, CmdRefresh};

TEST_F(PageTest, FactoryMakesOnePagePerKindAndNoneForKindsWithout) {
    EXPECT_TRUE(Make<TFrmViewPage_Html>(0));
    EXPECT_TRUE(Make<TFrmViewPage_CellView>(1));
    EXPECT_TRUE(Make<TFrmViewPage_GridView>(2));
    EXPECT_TRUE(Make<TFrmViewPage_Chart>(5));
    EXPECT_TRUE(Make<TFrmViewPage_Chart>(6));
    EXPECT_TRUE(Make<TFrmViewPage_Clue>(7));
    // Checks just that a page comes back, not its class, unlike the lines that go through Make.
    EXPECT_TRUE(Factory->CreateViewPage(Host.get(), Window.get(), 3));
    EXPECT_TRUE(Make<TFrmViewPage_Pivot>(10));
    EXPECT_TRUE(Make<TFrmViewPage_AnnexImage>(11));
    // These kinds give an empty reference rather than an exception. 9 is among them because
    // nothing is registered for it yet.
    for (int kind : {-1, 4, 8, 9, 12}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Factory->CreateViewPage(Host.get(), Window.get(), kind));
    }
    // A library above registers the page of its kind; the own kinds stay.
    int made = 0;
    // The creator captures made by reference, so it has to be unregistered before this test
    // returns, or a later call for kind 9 would write to a dead variable.
    RegisterViewPageCreator(9, [&](QWidget* owner, IViewWindow* window) {
        ++made;
        return Ref<IViewPage>(new TFrmViewPage_GridView(owner, window));
    });
    // This creator yields no page. If it took precedence over the built-in kind, the Make for kind
    // 1 below would fail.
    RegisterViewPageCreator(1, [&](QWidget*, IViewWindow*) { return Ref<IViewPage>(); });
    EXPECT_TRUE(Factory->CreateViewPage(Host.get(), Window.get(), 9));
    EXPECT_TRUE(Make<TFrmViewPage_CellView>(1));
    EXPECT_EQ(made, 1);
    // An empty function takes the registration away, and kind 9 goes back to giving no page.
    RegisterViewPageCreator(9, {});
    EXPECT_FALSE(Factory->CreateViewPage(Host.get(), Window.get(), 9));
}

TEST_F(PageTest, CommandTableOfEachPage) {
    struct TRow {
        int Kind;
        QList<TGUID> Enabled;
    };
    // The pages are asked right after creation, with no data loaded, so a row lists what is
    // enabled on an empty page. Commands not named in a row are expected to be disabled.
    const QList<TRow> table = {
        {0, {CmdSelectAll, CmdCopy}},
        {1, {CmdSelectAll, CmdCopy, CmdBestColumnWidth, CmdRefresh}},
        {2, {CmdBestColumnWidth}},
        {5, {}}, // copy only while a chart is shown
        {6, {}},
        {7, {}},
        {10, {CmdBestColumnWidth}},
        {11, {CmdCopy}},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Kind);
        const Ref<IViewPage> page = Factory->CreateViewPage(Host.get(), Window.get(), row.Kind);
        const Ref<ICmdTarget> target = Supports<ICmdTarget>(page.get());
        ASSERT_TRUE(target);
        // contains gives the expected answer in both directions: a command enabled without being
        // listed fails just as a listed one that is disabled does.
        for (const TGUID& cmd : AllCommands)
            EXPECT_EQ(target->QueryCmdEnabled(cmd), row.Enabled.contains(cmd))
                << cmd.ToString().toStdString();
        // Paste and cut are in no row of the table. Executing them anyway must answer S_FALSE,
        // which is a success code in COM terms, so callers that test for failure see none.
        EXPECT_EQ(target->ExecuteCmd(CmdPaste), S_FALSE);
        EXPECT_EQ(target->ExecuteCmd(CmdCut), S_FALSE);
        EXPECT_EQ(Supports<IViewPage2>(page.get()) != nullptr, row.Kind == 1);
    }
}

TEST_F(PageTest, DockedPageIsTheHostsOnlyShownChildAndFreesTheGuard) {
    // Created before the host is shown, so that show() makes the label visible too. A child added
    // to a visible parent stays hidden until shown itself, and the isHidden check below would then
    // pass without docking having done anything.
    auto* other = new QLabel(u"旧页"_qs, Host.get());
    Host->show();
    auto* page = Make<TFrmViewPage_CellView>(1);
    ASSERT_TRUE(page);
    ShowActive(Host.get());
    EXPECT_TRUE(other->isHidden());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), Host->rect());
    // Holds the guard as an unfinished click handler would. Docking the page again must release
    // it, otherwise the page would stay busy and ignore clicks.
    ASSERT_TRUE(page->SmartBarRunCtr.TryEnter());
    EXPECT_TRUE(page->IsBusy());
    page->DockTo(Host.get());
    EXPECT_FALSE(page->IsBusy());
    EXPECT_EQ(page->LView->font(), QApplication::font());
    // The focus goes to the inner list, not to the page widget, and Focused must still answer
    // true.
    page->LView->setFocus();
    EXPECT_TRUE(page->Focused());
}

TEST_F(PageTest, ListPagesShowTheirStatusTexts) {
    auto* cells = Make<TFrmViewPage_CellView>(1);
    auto* grid = Make<TFrmViewPage_GridView>(2);
    Ref<TCellList> summed = MakeRef<TCellList>();
    for (int i = 0; i < 3; ++i)
        summed->AddRow(MakeRef<TSumRow>(QList<Variant>{Variant(i)}));

    // The element is set before LoadData, and cleared before the next loads, so that no load sees
    // the element of the one before.
    cells->SetNavtiveElement(summed.get());
    EXPECT_EQ(cells->LoadData(Variant(Ref<IInterface>(summed.get())), nullptr), S_OK);
    // The sum comes first, formatted by CurrToWanStr, then a bar and the count. The next load,
    // with rows that have no amount, shows the count alone.
    EXPECT_EQ(Window->Summaries.last(),
              u"合计="_qs + CurrToWanStr(Currency::FromDouble(1234.5)) + u"|共 3 条"_qs);
    EXPECT_EQ(cells->Get_Rows()->Count(), 3);

    cells->SetNavtiveElement(nullptr);
    EXPECT_EQ(cells->LoadData(Variant(Ref<IInterface>(MakeCountedList(3, nullptr).get())), nullptr), S_OK);
    EXPECT_EQ(Window->Summaries.last(), u"共 3 条"_qs);

    // Data of another kind: nothing shown, and the status says so.
    cells->SetNavtiveElement(nullptr);
    // A string is no list. The three rows loaded before must go as well, so that the view does not
    // show old rows beside the failure text.
    EXPECT_EQ(cells->LoadData(Variant(u"<b>x</b>"_qs), nullptr), S_FALSE);
    EXPECT_EQ(Window->Summaries.last(), u"未正确载入数据"_qs);
    EXPECT_EQ(cells->LView->GetRowCount(), 0);
    EXPECT_FALSE(cells->Get_Rows());

    // An empty list is a valid load: S_OK and a count of 0, not the failure text.
    EXPECT_EQ(grid->LoadData(Variant(Ref<IInterface>(MakeCountedList(0, nullptr).get())), nullptr), S_OK);
    EXPECT_EQ(Window->Summaries.last(), u"共 0 条"_qs);
    // The grid also answers S_FALSE to data of another kind but keeps its current list, whereas
    // the cell-view page drops its own.
    EXPECT_EQ(grid->LoadData(Variant(7), nullptr), S_FALSE);
    EXPECT_TRUE(grid->EGridView->Cellset()); // the list shown before stays
}

// One link cell in the first data column; a click on its text.
struct TLinkCase {
    const char* Name;
    // Style flags of the clicked cell; they can be combined, as in ecsHref | ecsButton. The second
    // cell is plain text in every case.
    uint32_t Style;
    bool ViewTarget; // the target is a view element (and an action)
    // S_OK makes the page ask the window for a refresh; S_FALSE leaves the window alone.
    HRESULT Result;  // what the action answers
    // When set, the test enters SmartBarRunCtr before the click, so the page finds a click already
    // being handled.
    bool GuardHeld;
    bool Navigates;
    int Runs;
    int Refreshes;
};

TEST_F(PageTest, LinkCellsNavigateOrRunTheirAction) {
    const QList<TLinkCase> table = {
        {"link and button to a view element only navigate", ecsHref | ecsButton, true, S_OK, false, true, 0,
         0},
        {"button runs its action and refreshes on 0", ecsButton, false, S_OK, false, false, 1, 1},
        {"button whose action answers 1 does not refresh", ecsButton, false, S_FALSE, false, false, 1, 0},
        {"link to an action that is no view element does nothing", ecsHref, false, S_OK, false, false, 0, 0},
        {"a click while another is handled does nothing", ecsHref | ecsButton, true, S_OK, true, false, 0, 0},
    };
    // One page serves all the cases, so each round has to reset Pushed, the refresh count and the
    // guard. The run count starts at 0 because the target is made anew.
    auto* grid = Make<TFrmViewPage_GridView>(2);
    ShowActive(Host.get());
    for (const TLinkCase& c : table) {
        SCOPED_TRACE(c.Name);
        Ref<TViewAction> target = MakeRef<TViewAction>();
        target->Result = c.Result;
        // An action that is not a view element. It adds to target->Runs, so the check after the
        // click is the same for both sorts of target.
        Ref<TFuncActionEvent> plain = MakeRef<TFuncActionEvent>([&] {
            ++target->Runs;
            return c.Result;
        });
        Ref<TCellList> list = MakeViewList({{Variant(u"链接"_qs), Variant(u"文字"_qs)}}, {c.Style, ecsText});
        // The target goes into the Rich slot of the same index as the cell, beside the text in
        // Values, and before the list is loaded.
        dynamic_cast<TViewRow*>(list->GetElements()->Get(0).get())->Rich[0] =
            c.ViewTarget ? Variant(Ref<IInterface>(static_cast<IActionEvent*>(target.get())))
                         : Variant(Ref<IInterface>(plain.get()));
        grid->SetNavtiveElement(list.get());
        ASSERT_EQ(grid->LoadData(Variant(Ref<IInterface>(list.get())), nullptr), S_OK);
        Pushed.clear();
        Window->Refreshes = 0;
        if (c.GuardHeld) grid->SmartBarRunCtr.TryEnter();
        // CellRect takes the column first, then the row. Column 0 holds the row numbers and row 0
        // the headings, so (1, 1) is the first data cell.
        const QRect cell = grid->EGridView->CellRect(1, 1);
        ClickAt(*grid->EGridView, QPoint(cell.left() + 8, cell.center().y()));
        // Runs after every case, so that a guard held for one click does not block the next one.
        grid->SmartBarRunCtr.Leave();
        EXPECT_EQ(Pushed.size(), c.Navigates ? 1 : 0);
        if (c.Navigates) {
            // Compares through the same IActionEvent cast that was used to store the target in
            // Rich, so both sides name the same interface pointer.
            EXPECT_EQ(Pushed.last().get(),
                      static_cast<IInterface*>(static_cast<IActionEvent*>(target.get())));
        }
        EXPECT_EQ(target->Runs, c.Runs);
        EXPECT_EQ(Window->Refreshes, c.Refreshes);
    }
    // The cell-view page follows the same rule.
    auto* cells = Make<TFrmViewPage_CellView>(1);
    ShowActive(Host.get());
    Ref<TCellList> target = MakeCountedList(1, nullptr);
    // Both cells are styled as links but only the second gets a target. The click goes to column
    // 1, so a page that read the wrong Rich slot would push nothing.
    Ref<TCellList> list = MakeViewList({{Variant(u"链接"_qs), Variant(u"链接"_qs)}}, {ecsHref, ecsHref});
    dynamic_cast<TViewRow*>(list->GetElements()->Get(0).get())->Rich[1] =
        Variant(Ref<IInterface>(target.get()));
    ASSERT_EQ(cells->LoadData(Variant(Ref<IInterface>(list.get())), nullptr), S_OK);
    Pushed.clear();
    // Here the model index takes the row first, then the column, the reverse of the grid's
    // CellRect. visualRect is in viewport coordinates, which is why the click is sent to the
    // viewport and not to the view.
    const QRect rect = cells->LView->visualRect(cells->LView->model()->index(0, 1));
    QTest::mouseClick(cells->LView->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 8, rect.center().y()));
    ASSERT_EQ(Pushed.size(), 1);
    EXPECT_EQ(Pushed.last().get(), static_cast<IInterface*>(target.get()));
}

TEST_F(PageTest, EnterAndDoubleClickOpenTheElementBehindTheRow) {
    auto* page = Make<TFrmViewPage_CellView>(1);
    ShowActive(Host.get());
    auto shape = std::make_shared<TViewRowShape>();
    shape->Styles = {ecsText, ecsText};
    Ref<TCellList> target = MakeCountedList(1, nullptr);
    Ref<TViewElementRow> viewRow =
        MakeRef<TViewElementRow>(QList<Variant>{Variant(u"单据"_qs), Variant(1)}, shape);
    Ref<TShortCutRow> shortcut = MakeRef<TShortCutRow>(QList<Variant>{Variant(u"快捷"_qs), Variant(2)}, shape,
                                                       Ref<IInterface>(target.get()));
    Ref<TViewRow> plain = MakeRef<TViewRow>(QList<Variant>{Variant(u"普通"_qs), Variant(3)}, shape);
    Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(viewRow);
    list->AddRow(shortcut);
    list->AddRow(plain);
    ASSERT_EQ(page->LoadData(Variant(Ref<IInterface>(list.get())), nullptr), S_OK);
    page->LView->setFocus();

    // Sets the current index without any click, so that whatever is pushed comes from the key
    // press that follows.
    auto select = [&](int row) { page->LView->setCurrentIndex(page->LView->model()->index(row, 1)); };
    select(0);
    QTest::keyClick(page->LView, Qt::Key_Return);
    select(1);
    // Key_Enter is the keypad key and Key_Return the main one; both must open the row.
    QTest::keyClick(page->LView, Qt::Key_Enter);
    ASSERT_EQ(Pushed.size(), 2);
    EXPECT_EQ(Pushed[0].get(), static_cast<IInterface*>(static_cast<IViewElement*>(viewRow.get())));
    EXPECT_EQ(Pushed[1].get(),
              static_cast<IInterface*>(target.get())); // the linked element, not the short-cut
    // The current row is still the short-cut, although what was opened is the element it points
    // to.
    EXPECT_EQ(page->Get_IndexRow().get(),
              static_cast<IInterface*>(static_cast<IShortCutElement*>(shortcut.get())));

    // A plain row opens nothing; a double click while another is being handled does nothing.
    select(2);
    QTest::keyClick(page->LView, Qt::Key_Return);
    const QPoint first = page->LView->visualRect(page->LView->model()->index(0, 1)).center();
    // With the guard held the double click must push nothing, so Pushed stays at 2 for both the
    // Enter on the plain row and this click. The same click after Leave brings it to 3, which
    // shows that the guard was what stopped it.
    page->SmartBarRunCtr.TryEnter();
    QTest::mouseDClick(page->LView->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(Pushed.size(), 2);
    page->SmartBarRunCtr.Leave();
    QTest::mouseDClick(page->LView->viewport(), Qt::LeftButton, {}, first);
    ASSERT_EQ(Pushed.size(), 3);
    EXPECT_EQ(Pushed[2].get(), static_cast<IInterface*>(static_cast<IViewElement*>(viewRow.get())));
}

TEST_F(PageTest, DraggedRowsLeaveTheSelectionOnlyWhenMoved) {
    auto* page = Make<TFrmViewPage_CellView>(1);
    ShowActive(Host.get());
    ASSERT_EQ(page->LoadData(Variant(Ref<IInterface>(MakeCountedList(4, nullptr).get())), nullptr), S_OK);
    // Copy and ignore leave both rows selected and the move empties the selection. Each round
    // selects rows 1 and 2 again, so its result does not depend on the round before.
    for (Qt::DropAction drop : {Qt::CopyAction, Qt::IgnoreAction, Qt::MoveAction}) {
        SCOPED_TRACE(int(drop));
        page->LView->SetRowSelected(1, true);
        page->LView->SetRowSelected(2, true);
        QStringList dragged;
        // Stands in for the real drag, which would wait for the mouse. It notes the first value of
        // each row it is given and answers with the drop action under test.
        page->DoDragDrop = [&](IInterface* range, QWidget* source) {
            EXPECT_EQ(source, page->LView);
            const Ref<IInterfaceList> rows = Supports<ICollection>(range)->Get_Elements();
            for (int i = 0; i < rows->Count(); ++i)
                dragged << Supports<IPriorityListItem>(rows->Get(i).get())->Values(0).ToString();
            return drop;
        };
        // Calls the handler directly, so no mouse movement has to be simulated to start the drag.
        page->LView->OnMouseDropDrag(page->LView, Qt::LeftButton, {}, 10, 30);
        // The counted list numbers its rows from 0, so the rows at 1 and 2 carry 名1 and 名2, in
        // list order.
        EXPECT_EQ(dragged, QStringList({u"名1"_qs, u"名2"_qs}));
        // Counts the rows still selected: 0 after a move, 2 after a copy or a drag that was
        // dropped nowhere.
        EXPECT_EQ(page->Get_SelectedRangeList()->Count(), drop == Qt::MoveAction ? 0 : 2);
    }
}

TEST_F(PageTest, CopySelectAllAndRefreshCommandsOfTheCellViewPage) {
    auto* page = Make<TFrmViewPage_CellView>(1);
    ShowActive(Host.get());
    auto shape = std::make_shared<TViewRowShape>();
    shape->Styles = {ecsText, ecsText};
    // Just this row can be synchronized; the second one is a plain TViewRow, which refresh has to
    // turn down.
    Ref<TSyncRow> sync = MakeRef<TSyncRow>(QList<Variant>{Variant(u"甲"_qs), Variant(u"一"_qs)}, shape);
    Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(sync);
    list->AddRow(MakeRef<TViewRow>(QList<Variant>{Variant(u"乙"_qs), Variant(u"二"_qs)}, shape));
    ASSERT_EQ(page->LoadData(Variant(Ref<IInterface>(list.get())), nullptr), S_OK);

    EXPECT_EQ(page->ExecuteCmd(CmdSelectAll), S_OK);
    EXPECT_EQ(page->Get_SelectedRangeList()->Count(), 2);
    // Emptied first, so that the text read below can come from this copy alone.
    QApplication::clipboard()->clear();
    EXPECT_EQ(page->ExecuteCmd(CmdCopy), S_OK);
    const QString copied = QApplication::clipboard()->text();
    // The cells of a row are joined by a tab. contains leaves the line breaks and the surrounding
    // text open.
    EXPECT_TRUE(copied.contains(u"甲\t一"_qs)) << copied.toStdString();
    EXPECT_TRUE(copied.contains(u"乙\t二"_qs)) << copied.toStdString();
    QApplication::clipboard()->clear(); // the copied rows live as long as the clipboard holds them

    page->LView->setCurrentIndex(page->LView->model()->index(0, 0));
    EXPECT_EQ(page->ExecuteCmd(CmdRefresh), S_OK);
    EXPECT_EQ(sync->Reads, 1);
    sync->Status = 4; // being read: not again
    EXPECT_EQ(page->ExecuteCmd(CmdRefresh), S_FALSE);
    // The current row cannot be synchronized, so refresh answers S_FALSE. The read count is
    // checked once for both refusals and must still be 1.
    page->LView->setCurrentIndex(page->LView->model()->index(1, 0));
    EXPECT_EQ(page->ExecuteCmd(CmdRefresh), S_FALSE);
    EXPECT_EQ(sync->Reads, 1);
    EXPECT_EQ(page->ExecuteCmd(CmdBestColumnWidth), S_OK);
    EXPECT_EQ(page->LView->GetRowCount(), 2);
}

TEST_F(PageTest, GridRowsComeBackToTheirHeight) {
    auto* page = Make<TFrmViewPage_GridView>(2);
    ShowActive(Host.get());
    ASSERT_EQ(page->LoadData(Variant(Ref<IInterface>(MakeCountedList(5, nullptr).get())), nullptr), S_OK);
    TVelmLineGrid& grid = *page->EGridView;
    // Drags the lower edge of the first data row's number cell down by 20 pixels. From a height of
    // 24 that gives about 44, and the limit of 30 leaves room for where the edge was caught. A
    // failing ASSERT_GT leaves this lambda but not the test.
    auto dragRowHigher = [&] {
        const QRect number = grid.CellRect(0, 1);
        DragAt(grid, QPoint(number.center().x(), number.bottom()),
               QPoint(number.center().x(), number.bottom() + 20));
        ASSERT_GT(grid.DefaultRowHeight(), 30);
    };
    dragRowHigher();
    EXPECT_EQ(page->ExecuteCmd(CmdBestColumnWidth), S_OK);
    EXPECT_EQ(grid.DefaultRowHeight(), 24);

    dragRowHigher();
    const int higher = grid.DefaultRowHeight();
    // SpotAt turns a point of the grid into the widget that lies there and the point within it,
    // since the event has to be sent to that widget.
    const TGridSpot data = SpotAt(grid, grid.CellRect(2, 2).center());
    QTest::mouseDClick(data.Widget, Qt::LeftButton, {}, data.Local);
    EXPECT_EQ(grid.DefaultRowHeight(), higher); // elsewhere than the first column: nothing
    // Row 2 is double-clicked although row 1 was dragged: the height is the grid's default, shared
    // by the rows, so the number cell of another row resets it too.
    const TGridSpot number = SpotAt(grid, grid.CellRect(0, 2).center());
    QTest::mouseDClick(number.Widget, Qt::LeftButton, {}, number.Local);
    EXPECT_EQ(grid.DefaultRowHeight(), 24);
}

} // namespace
