// The task bars of a login as the main window works them, offscreen on a real book: the four
// bars and their list, the navigator tree opening and following elements, its folders growing
// on opening and taking dropped documents, the search panel's remembered page and searches,
// the voucher-making buttons and shortcuts by rights, and every control back on its frame
// after logout.
#include "workspace/Kv.TaskBar.h"

#include "accountbook/velm.SqlCmder.h"
#include "core/UIService.h"
#include "core/Velm.Prog.h"
#include "core/tests/TestShots.h"
#include "core/velm.Notify.h"
#include "elements/Velm.Cellset.def.h"
#include "elements/Velm.ListItemCollection.h"
#include "Core.UI/Mneyedit.h"
#include "basedata/B.CapitalAccount.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.DbSyncElement.h"
#include "reports/Rpt.PayAbleList.RealTime.h"
#include "vouchers/Vr.InStoreRoom.List.h"
#include "vouchers/Vr.MoneyVoucher.Frm.h"
#include "workspace/ActiveLabel.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/Velm.NotifyView.h"
#include "workspace/Velm.TaskBar.Navagator.Frm.h"
#include "workspace/Velm.TaskBar.Navagator.h"
#include "workspace/Velm.TaskBar.Notify.Frm.h"
#include "workspace/tests/TestTaskPanel.h"
#include "workspace/uFolderView.h"
#include "workspace/uFrmTaskPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QButtonGroup>
#include <QTabBar>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The fixture of these tests: a book with its window and a host widget standing for the main
// window. The calls go in order: rows and rights first, then Login, then Show for each bar under
// test. Bars and Host are members, so they go only after the destructor's body has run and before
// the base part.
struct TBarScope : TTaskPanelScope {
    Ref<ITaskBarList> Bars;
    QWidget Host;

    // The window logs out before it goes.
    ~TBarScope() {
        // Logging out puts shown controls back on their frames. It has to happen while Host still
        // exists: a Qt parent deletes its children, so controls still lying on a page would go
        // with Host. A test that has already logged out has no active account, and the step is
        // skipped.
        if (Book && Book->Get_ActiveAccountElement()) Book->Logout();
    }

    // Call it once per scope, since Host can hold only one layout. The bars are asked from the
    // book after the login, so Bars, List and Panel are of use only from then on.
    void Login(IAccountElement* Account) {
        LoginAs(Account);
        Bars = Supports<ITaskBarList>(Book->Get_BarList());
        Host.resize(220, 480);
        new QVBoxLayout(&Host);
    }
    // The bar's control shown in a page of the host, as the window does on a tab.
    QWidget* Show(int Index) {
        // Each call makes a new page under the former ones in the host's column; Host owns it.
        // ShowIn moves the bar's control onto the page. The check is an EXPECT because an ASSERT
        // can't be used in a function that returns a value.
        QWidget* page = NewPage(&Host);
        Host.layout()->addWidget(page);
        EXPECT_TRUE(Bars->Get_Item(Index)->ShowIn(page));
        Host.show();
        return page;
    }
    // Reaches the concrete list behind the interface; null if Bars is empty or of another class.
    // Panel follows it unchecked, so it needs a Login before it.
    TKvBarList* List() { return dynamic_cast<TKvBarList*>(Bars.get()); }
    TFrmTaskPanel* Panel() { return List()->TaskPanel(); }
};

// Goes through the categories in order and gives the first button with exactly this text, or null,
// which the callers must check before clicking.
QToolButton* ButtonCaptioned(TCategoryButtons* Buttons, const QString& Caption) {
    for (int c = 0; c < Buttons->Categories().size(); ++c)
        for (QToolButton* button : Buttons->ButtonsOf(c))
            if (button->text() == Caption) return button;
    return nullptr;
}

// Renders the widget into a picture, "navigator" giving task-bar-navigator.png. The result of the
// save is dropped, so a picture that can't be written fails no test.
void SaveShot(QWidget* Widget, const char* Name) {
    Widget->grab().save(ShotPath(u"task-bar-"_qs + QString::fromLatin1(Name) + u".png"_qs));
}

} // namespace

// Walks the list by index, counts notices, then shows all four bars at once so that a single
// logout has to bring every control home.
TEST(TKvBarList, FourBarsInOrderAndNothingOutsideThem) {
    TBarScope scope;
    scope.Login(scope.Admin.get());
    ASSERT_TRUE(scope.Bars);
    ASSERT_EQ(scope.Bars->Get_Count(), 4);
    const QStringList captions{u"导航"_qs, u"搜索"_qs, u"制单"_qs, u"关注"_qs};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scope.Bars->Get_Item(i)->Get_Caption(), captions[i]);
        EXPECT_EQ(scope.Bars->Get_Item(i)->Get_Index(), i);
    }
    // One step outside either end, -1 and 4 with four bars, must answer null.
    EXPECT_FALSE(scope.Bars->Get_Item(-1));
    EXPECT_FALSE(scope.Bars->Get_Item(4));

    // Only the notice bar counts, and only notices not yet seen.
    TNotifyCenter::Clear();
    // The notice centre is reached by static calls and so is shared by the whole program. It is
    // emptied first, or notices left by another test would spoil the exact count of 3.
    TMSNMSG msg;
    msg.Title = u"提醒"_qs;
    // The same message goes in three times and counts as three: equal notices are not merged.
    for (int i = 0; i < 3; ++i) TNotifyCenter::Add(msg);
    EXPECT_EQ(scope.Bars->Get_Item(3)->Get_NoticeNum(), 3);
    EXPECT_EQ(scope.Bars->Get_Item(0)->Get_NoticeNum(), 0);

    // Every control shown, then logout: all are back on their frames and the notices gone.
    auto* nav = dynamic_cast<TTaskBar_Navagator*>(scope.Bars->Get_Item(0).get());
    // Both casts keep plain pointers that are used after the logout. scope.Bars, held to the end
    // of the test, keeps the list they came from.
    auto* notify = dynamic_cast<TTaskBar_Notify*>(scope.Bars->Get_Item(3).get());
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) pages[i] = scope.Show(i);
    EXPECT_EQ(scope.Panel()->PlSearch->parentWidget(), pages[1]);
    EXPECT_EQ(notify->Frame()->NotifyView1->Items().size(), 3);
    scope.Book->Logout();
    // Each control must have its own tab sheet as parent again, not merely have left the page. The
    // tree must also be empty, as its nodes belong to the login.
    EXPECT_EQ(nav->Frame()->TViewByNavigator->parentWidget(), nav->Frame()->TabSheet1);
    EXPECT_EQ(nav->Frame()->TViewByNavigator->topLevelItemCount(), 0);
    EXPECT_EQ(scope.Panel()->PlSearch->parentWidget(), scope.Panel()->SheetSearch);
    EXPECT_EQ(scope.Panel()->CategoryButtons1->parentWidget(), scope.Panel()->SheetInput);
    EXPECT_EQ(notify->Frame()->PlNotify->parentWidget(), notify->Frame()->TabSheet1);
    EXPECT_EQ(TNotifyCenter::GetNoticeNum(TDateTime()), 0);
}

// Checks both directions between tree and window: a click or key in the tree opens an element, and
// LocateCurrent moves the selection to what the window shows.
TEST(TTaskBar_Navagator, OpensTheChosenNodeAndFollowsTheWindow) {
    TBarScope scope;
    scope.Login(scope.Admin.get());
    auto* bar = dynamic_cast<TTaskBar_Navagator*>(scope.Bars->Get_Item(0).get());
    TFolderView* tree = bar->Frame()->TViewByNavigator;
    QWidget* page = scope.Show(0);
    ASSERT_EQ(tree->parentWidget(), page);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), u"我的办公室"_qs);
    EXPECT_TRUE(top->isExpanded());
    // The sale group is taken by position, so it must stay the first child; the base group below
    // is searched for by caption and may stand anywhere.
    QTreeWidgetItem* sale = top->child(0);
    ASSERT_EQ(sale->text(0), u"销售管理"_qs);
    EXPECT_TRUE(sale->isExpanded()) << "the sale group opens expanded";
    QTreeWidgetItem* base = nullptr;
    for (int i = 0; i < top->childCount(); ++i)
        if (top->child(i)->text(0) == u"基本信息"_qs) base = top->child(i);
    ASSERT_TRUE(base);
    EXPECT_FALSE(base->isExpanded());
    SaveShot(page, "navigator");

    // Showing the bar again builds nothing anew.
    QTreeWidgetItem* before = tree->topLevelItem(0);
    // The first node is compared by address: a rebuilt tree would hold other item objects even
    // with the same captions.
    EXPECT_TRUE(bar->ShowIn(page));
    EXPECT_EQ(tree->topLevelItem(0), before);

    // A click on a voucher kind opens its manager in the window.
    scope.Host.activateWindow();
    // Keyboard focus needs an active window. Without it the key press below would prove nothing,
    // so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope.Host));
    tree->setFocus();
    QTreeWidgetItem* quotation = sale->child(0);
    // visualItemRect answers in viewport coordinates, which is why mouse clicks go to
    // tree->viewport() while keys go to the tree itself.
    const QRect cell = tree->visualItemRect(quotation);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(scope.Window->Route->Current());
    EXPECT_EQ(Supports<IUniqueObject>(scope.Window->Route->Current())->IID(), KvQuotationTypeIID);
    // The arrow key moves to the next node and opens it.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(Supports<IUniqueObject>(scope.Window->Route->Current())->IID(), KvOutStoreTypeIID);
    // A click on the node the window already shows opens nothing more.
    Ref<IInterface> shown = scope.Window->Route->Current();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->currentItem()).center());
    EXPECT_EQ(scope.Window->Route->Current().get(), shown.get());
    EXPECT_TRUE(scope.Window->Route->IsLast());

    // The window shows the quotations: the tree selects their node without opening anything.
    scope.Window->Route->Push(Ref<IInterface>(static_cast<IHrefElement*>(scope.Vouchers[KvQuotationTypeIID].get())));
    tree->setFocus();
    bar->LocateCurrent();
    EXPECT_EQ(tree->currentItem(), quotation);
    // An element no node shows leaves the selection.
    scope.Window->Route->Push(Ref<IInterface>(static_cast<IViewElement*>(MakeRef<TFakeViewElement>(u"别处"_qs).get())));
    bar->LocateCurrent();
    EXPECT_EQ(tree->currentItem(), quotation);
}

namespace {

// The first node, in node order, captioned so.
QTreeWidgetItem* NodeCaptioned(QTreeWidget* Tree, const QString& Caption) {
    // The iterator goes depth first, a parent before its children, and also visits nodes under
    // collapsed parents. A node found here may thus have no place on the screen yet.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->text(0) == Caption) return *it;
    return nullptr;
}

// Drags the elements over the node and drops them there, as a drag from another view does.
bool DropOn(QTreeWidget* Tree, QTreeWidgetItem* Node, IInterface* Element) {
    // The elements travel in the mime data as an interface list, here with a single entry.
    Ref<IInterfaceList> elements = MakeRef<TInterfaceList>();
    elements->Add(Ref<IInterface>(Element));
    // The mime data lives on the stack and the events only point to it. That is enough because
    // sendEvent returns after the handlers have run.
    TInterfaceListMimeData data(elements);
    // The node must be visible: under a collapsed parent it has no rectangle, and the centre would
    // point somewhere else.
    const QPoint at = Tree->visualItemRect(Node).center();
    // The enter event has to come first, as Qt passes a drop on only to a widget that accepted the
    // drag when it entered.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Tree->viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Tree->viewport(), &drop);
    // A drop event starts out ignored, so true means that the tree took the drop.
    return drop.isAccepted();
}

} // namespace

// Follows one folder through its life in the tree: a leaf, opened, opened again, its child opened,
// its menu, a drop on the child and the logout. The steps build on each other, so their order
// matters.
TEST(TTaskBar_Navagator, AFolderGetsItsChildFoldersWhenOpenedAndTakesDroppedDocuments) {
    TBarScope scope;
    // The folders and the customer are stored before the login. The customer is put in neither
    // folder, so finding it under north later can only come from the drop.
    const TGUID north = scope.AddCustFolder(u"华北"_qs);
    scope.AddCustFolder(u"华南"_qs);
    const TGUID cust = scope.AddCust(u"张记汽配"_qs);
    scope.Login(scope.Admin.get());
    auto* bar = dynamic_cast<TTaskBar_Navagator*>(scope.Bars->Get_Item(0).get());
    TFolderView* tree = bar->Frame()->TViewByNavigator;
    QWidget* page = scope.Show(0);
    EXPECT_TRUE(bar->Frame()->HasDropTarget());
    scope.Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope.Host));

    // The customers are a leaf until they are opened.
    QTreeWidgetItem* customers = NodeCaptioned(tree, u"客户"_qs);
    ASSERT_TRUE(customers);
    ASSERT_EQ(customers->childCount(), 0);
    // Every ancestor is expanded first, since a node under a collapsed one has no rectangle to
    // click on.
    for (QTreeWidgetItem* up = customers->parent(); up; up = up->parent()) up->setExpanded(true);
    tree->setFocus();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(customers).center());
    EXPECT_EQ(Supports<IUniqueObject>(scope.Window->Route->Current())->IID(), KvCustTypeIID);
    ASSERT_EQ(customers->childCount(), 2);
    // The joined captions check names and order in one step: "华北" and then "华南".
    EXPECT_EQ(customers->child(0)->text(0) + customers->child(1)->text(0), u"华北华南"_qs);
    // Equal cache keys mean that the child folder carries the very icon of its parent, not a
    // similar one.
    EXPECT_EQ(customers->child(0)->icon(0).cacheKey(), customers->icon(0).cacheKey());
    // Opened again, from another node, the folder adds nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(customers->parent()).center());
    // The click on the parent in between is needed: a click on the node already shown opens
    // nothing, so the folder would not be opened a second time.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(customers).center());
    EXPECT_EQ(customers->childCount(), 2);
    // A child folder opens in the window too.
    customers->setExpanded(true);
    QTreeWidgetItem* northNode = NodeCaptioned(tree, u"华北"_qs);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(northNode).center());
    EXPECT_EQ(Supports<IUniqueObject>(scope.Window->Route->Current())->IID(), north);
    SaveShot(page, "navigator_folders");

    // A right click shows the menu of a folder; none on a group or below the last node.
    TScriptedUIService ui;
    // Returns the running total of menus shown, not the number for this click. The three results
    // 1, 1, 1 therefore mean one menu for the folder and none for the group or the empty space.
    const auto rightClick = [&](const QPoint& At) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, At, tree->viewport()->mapToGlobal(At));
        QApplication::sendEvent(tree->viewport(), &event);
        return ui.ShownOf(TUIKind::Menu).size();
    };
    EXPECT_EQ(rightClick(tree->visualItemRect(northNode).center()), 1);
    EXPECT_EQ(rightClick(tree->visualItemRect(NodeCaptioned(tree, u"基本信息"_qs)).center()), 1);
    // Three pixels above the lower edge of the viewport; this counts as empty space only while the
    // nodes don't fill the whole height.
    EXPECT_EQ(rightClick(QPoint(5, tree->viewport()->height() - 3)), 1);

    // The customer dropped on "华北" moves there; a drop on a group node is refused.
    Ref<IInterface> element = scope.Book->GetCustElement(cust);
    ASSERT_TRUE(element);
    // The refused drop comes first, while the customer is still outside the folder, so the
    // accepted one afterwards is the only move.
    EXPECT_FALSE(DropOn(tree, NodeCaptioned(tree, u"基本信息"_qs), element.get()));
    EXPECT_TRUE(DropOn(tree, northNode, element.get()));
    // The folder is read from the table and not from the element, which proves that the move was
    // stored.
    TSqlVar moved{scope.Book->Get_SqlDataConn(), u"select PathIID from ECust where IID="_qs + scope.G(cust)};
    EXPECT_EQ(moved.Query_GUIDValue(), north);

    // Logout takes the drop target and every node away.
    scope.Book->Logout();
    EXPECT_FALSE(bar->Frame()->HasDropTarget());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// Uses one login for the page memory, the base-data search, the window's quick search and the
// voucher search. The stored page index is a program option, not part of the panel.
TEST(TTaskBar_Search, RemembersItsPageAndSearchesBaseData) {
    TBarScope scope;
    scope.AddCust(u"张记汽配"_qs);
    scope.AddCust(u"李家修理"_qs);
    scope.AddCust(u"张氏车行"_qs, scope.AddCustFolder(u"华北"_qs));
    Ref<IProgramOption> options = GetProgram()->Get_Option();
    scope.Login(scope.Admin.get());
    auto* bar = scope.Bars->Get_Item(1).get();
    TFrmTaskPanel* panel = scope.Panel();
    QWidget* page = scope.Show(1);

    // A page out of range (never saved, or 5) gives the base-data page and its search.
    for (int stored : {-1, 5, 1}) {
        SCOPED_TRACE(stored);
        // Stored -1 and 5 both lead to page 0, stored 1 to page 1. The valid value comes last, so
        // the panel is left on page 1 and choosing page 0 below is a real change.
        options->Set_CurrentSearchPageIndex(stored);
        bar->LoadState();
        const int expected = stored == 1 ? 1 : 0;
        EXPECT_EQ(panel->NoteBook2->currentIndex(), expected);
        EXPECT_EQ(panel->ComboBox1->currentIndex(), expected);
    }
    panel->ComboBox1->setCurrentIndex(0);
    // The option still held 1 from the loop, so reading 0 back shows that SaveState wrote the page
    // chosen in the combo box.
    bar->SaveState();
    EXPECT_EQ(options->Get_CurrentSearchPageIndex(), 0);
    EXPECT_FALSE(panel->NoteBook2->tabBar()->isVisible());

    // Customers by an index word: the hits under a title of the range and the word, tied to the
    // catalog and in its column layout.
    panel->EBaseRange->button(1)->click();
    panel->EIndexWord->setText(u"张"_qs); // typed through the input method
    QTest::keyClick(panel->EIndexWord, Qt::Key_Return);
    // Held by reference because the list is compared with the quick search further down.
    Ref<TFilterByCellViewCollection> list(dynamic_cast<TFilterByCellViewCollection*>(scope.Window->Route->Current().get()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Caption(), u"客户目录 (张)"_qs);
    EXPECT_EQ(list->FilterStr, u"like 张"_qs);
    Ref<IInterface> customers = scope.Book->QuerySyntaxObject(KvCustTypeIID.ToString());
    EXPECT_EQ(list->FNavtiveElement.get(), customers.get());
    EXPECT_EQ(list->Get_ColumnUniqueString(), Supports<IColumnUniqueElement>(customers)->Get_ColumnUniqueString());
    // Of the three customers two have "张" in their names; "李家修理" drops out. The one inside the
    // folder "华北" is found too, so the search is not limited to the top level.
    ASSERT_EQ(list->Get_Elements()->Count(), 2);
    EXPECT_EQ(Supports<IElement>(list->Get_Elements()->Get(0))->Caption() + Supports<IElement>(list->Get_Elements()->Get(1))->Caption(),
              u"张记汽配张氏车行"_qs);

    // The window's quick search over customers answers a list the window can show.
    QList<QAction*> kinds;
    ASSERT_EQ(scope.Book->Get_AptitudeMenuItems(kinds, {}), S_OK);
    // Triggering the action picks the kind for the next quick search, so it must come before
    // AptitudeSearch. The actions belong to the caller, who deletes them afterwards.
    kinds[1]->trigger(); // "客户"
    qDeleteAll(kinds);
    Ref<IInterfaceList> quick = Supports<IInterfaceList>(scope.Book->AptitudeSearch(u"车行"_qs, nullptr));
    // A null answer is turned into -1, so a failure tells "no list" from "an empty list".
    ASSERT_EQ(quick ? quick->Count() : -1, 1);
    Ref<IViewElement> shown = Supports<IViewElement>(quick);
    ASSERT_TRUE(shown) << "the window opens only a view element";
    EXPECT_EQ(shown->Caption(), u"客户 (车行)"_qs);
    // The quick search must give the same customer as the second hit of the panel's search,
    // "张氏车行", compared by its identifier.
    EXPECT_EQ(Supports<IUniqueObject>(quick->Get(0))->IID(), Supports<IUniqueObject>(list->Get_Elements()->Get(1))->IID());
    SaveShot(page, "search_base");

    // The voucher page: the button and Enter run the voucher search; with the custom range open
    // and nothing ticked it searches nothing.
    panel->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(panel->NoteBook2->currentIndex(), 1);
    // Opens the custom range, where nothing is ticked. The caption then ends in "<<" to show the
    // open state.
    panel->LbSearchRange->Action()->trigger();
    EXPECT_TRUE(panel->clSearchRangeDesign->isVisible());
    EXPECT_EQ(panel->LbSearchRange->text(), u"自定义搜索范围 <<"_qs);
    EXPECT_EQ(panel->LbSearchRange->grab().toImage().pixelColor(150, 3), panel->palette().color(QPalette::Highlight))
        << "the open switch is drawn in the highlight colour";
    // The former list is held so that its memory can't be reused; different addresses below then
    // prove that the button made a new list.
    Ref<IInterface> previous = scope.Window->Route->Current();
    QTest::keyClicks(panel->EVoucherSN, u"RK"_qs);
    QTest::mouseClick(panel->btBeginSearch, Qt::LeftButton);
    Ref<TFilterByCellViewCollection> vouchers(dynamic_cast<TFilterByCellViewCollection*>(scope.Window->Route->Current().get()));
    ASSERT_TRUE(vouchers);
    EXPECT_NE(vouchers.get(), dynamic_cast<TFilterByCellViewCollection*>(previous.get()));
    // Ticking nothing still opens a result list in the window, only without entries.
    EXPECT_EQ(vouchers->Get_Elements()->Count(), 0);
    SaveShot(page, "search_voucher");
}

// The counterpart of the administrator's search: the list and its title still come, but no catalog
// element is attached and the filter text stays empty.
TEST(TTaskBar_Search, AUserWithoutRightsGetsTheHitsWithoutTheCatalog) {
    TBarScope scope;
    Ref<TFakeAccount> clerk = scope.Clerk();
    scope.Login(clerk.get());
    scope.Show(1);
    TFrmTaskPanel* panel = scope.Panel();
    panel->EBaseRange->button(0)->click();
    panel->EIndexWord->setText(u"刹车"_qs);
    QTest::keyClick(panel->EIndexWord, Qt::Key_Return);
    Ref<TFilterByCellViewCollection> list(dynamic_cast<TFilterByCellViewCollection*>(scope.Window->Route->Current().get()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->FTitle, u"配件目录 (刹车)"_qs);
    EXPECT_TRUE(list->FilterStr.isEmpty());
    EXPECT_FALSE(list->FNavtiveElement);
}

// Level 2 on a kind gives a button and level 1 does not, so four grants give three buttons. The
// shortcuts must follow the same rights.
TEST(TTaskBar_Input, ButtonsByTheRightToCreateOpenANewVoucher) {
    TBarScope scope;
    Ref<TFakeAccount> clerk = scope.Clerk();
    clerk->Grant(KvInStoreTypeIID, 2);  // "新建"
    clerk->Grant(KvOutStoreTypeIID, 2);
    clerk->Grant(KvTransferTypeIID, 1); // looks only: no button
    clerk->Grant(KvOrderTypeIID, 2);
    scope.Login(clerk.get());
    QWidget* page = scope.Show(2);
    TCategoryButtons* buttons = scope.Panel()->CategoryButtons1;
    ASSERT_EQ(buttons->parentWidget(), page);

    QStringList shown;
    // Collected over all categories, since only the set of buttons matters here and not how they
    // are grouped.
    for (int c = 0; c < buttons->Categories().size(); ++c)
        for (QToolButton* button : buttons->ButtonsOf(c)) shown << button->text();
    EXPECT_EQ(shown.size(), 3) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(u"配件入库单"_qs));
    EXPECT_TRUE(shown.contains(u"配件出库单"_qs));
    EXPECT_TRUE(shown.contains(u"配件订购单"_qs)) << "the order kind is registered: its button shows";
    EXPECT_FALSE(shown.contains(u"配件调拨单"_qs));
    SaveShot(page, "input");

    // The in-store button opens a new in-store voucher in the window.
    QToolButton* inStore = ButtonCaptioned(buttons, u"配件入库单"_qs);
    ASSERT_TRUE(inStore);
    QTest::mouseClick(inStore, Qt::LeftButton);
    // Made counts the vouchers created through the fixture's kind, so 1 means one click made
    // exactly one.
    EXPECT_EQ(scope.Vouchers[KvInStoreTypeIID]->Made, 1);
    ASSERT_TRUE(scope.Window->Route->Current());
    EXPECT_EQ(Supports<IElement>(scope.Window->Route->Current())->Caption(), u"新单据"_qs);
    // The order's button opens a new order.
    scope.Panel()->AcOrder->trigger();
    EXPECT_EQ(scope.Vouchers[KvOrderTypeIID]->Made, 1);

    // Ctrl+2 makes an out-store voucher; Ctrl+6 would make a transfer, which the user may not.
    scope.Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&scope.Host));
    // Shortcuts are looked up from the focused widget's active window, so the focus is put on a
    // button of the shown page first.
    inStore->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(scope.Vouchers[KvOutStoreTypeIID]->Made, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_6, Qt::ControlModifier);
    // The key press itself gives no answer; the counter staying at 0 shows that the missing right
    // stops the shortcut as well.
    EXPECT_EQ(scope.Vouchers[KvTransferTypeIID]->Made, 0);
}

TEST(TTaskBar_Input, TheInStoreButtonOpensTheInStoreFrame) {
    TBarScope scope;
    // Must come before the login and the click, so that the button makes a real in-store voucher
    // and opens its frame.
    RegisterInStoreRoomKind(); // the book's own in-store vouchers in place of the fixture's
    scope.Login(scope.Admin.get());
    scope.Show(2);
    QToolButton* inStore = ButtonCaptioned(scope.Panel()->CategoryButtons1, u"配件入库单"_qs);
    ASSERT_TRUE(inStore);

    TScriptedUIService ui;
    QString title;
    // The answer is queued before the click, because the dialog is handled during the click. The
    // title stays empty if the dialog holds no in-store frame.
    ui.AnswerDialog([&](QDialog& Dialog) {
        if (Dialog.findChild<QWidget*>(u"FrmInStoreRoom"_qs)) title = Dialog.windowTitle();
    });
    QTest::mouseClick(inStore, Qt::LeftButton);
    EXPECT_FALSE(title.isEmpty()) << "the in-store frame was not shown";
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
}

// Takes one payment from the panel's button through the dialog into two reports: today's payments
// and the payables list.
TEST(TTaskBar_Input, APaymentEnteredFromThePanelIsListedTodayUnderPurchasesAndLowersThePayable) {
    TBarScope scope;
    const TGUID provider = CreateRandomGUID();
    // The provider starts with 800 owed, written straight into the table before the login.
    scope.Exec(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName,InitPayAble) values ("_qs +
               scope.G(provider) + u","_qs + scope.G(KvProviderTypeIID) + u",0,'P1','东风配件',800)"_qs);
    scope.Login(scope.Admin.get());
    scope.Show(2);
    // The payables list: what is owed to the provider now.
    auto payable = [&] {
        // A new list is made and refreshed on each call, so the second call sees the payment. The
        // row is found by the name in column 0, and the caption of column 6 is checked before its
        // amount is read.
        const Ref<TRealTimePayAble> list = MakeRef<TRealTimePayAble>();
        list->Set_AccountBook(scope.Book.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        for (int i = 0; i < list->GetElements()->Count(); ++i) {
            const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(list->GetElements()->Get(i));
            if (row && row->Values(0).ToString() == u"东风配件"_qs) {
                EXPECT_EQ(row->Columns(6), u"应付金额"_qs);
                return row->Values(6).ToCurrency();
            }
        }
        // -1 marks a provider that isn't listed, which 0 could not do, as it may be a real
        // balance.
        return Currency(-1);
    };
    EXPECT_EQ(payable(), Currency(800));

    QToolButton* pay = ButtonCaptioned(scope.Panel()->CategoryButtons1, u"配件付款单"_qs);
    ASSERT_TRUE(pay);
    Ref<IInterface> chosen;
    // The slot answers with whatever chosen holds at the moment of the call. The same slot can so
    // give the provider for the first button and the cash account for the second.
    ProgramSlots().SelectElement = [&](IProgram*, IInterface*, const QString&) { return chosen; };
    TScriptedUIService ui;
    ui.AnswerDialog([&](QDialog& Dialog) {
        TFrmMoneyVoucher* frame = nullptr;
        // Searched by class, taking the first child that is a money voucher frame.
        for (QWidget* child : Dialog.findChildren<QWidget*>())
            if (!frame) frame = dynamic_cast<TFrmMoneyVoucher*>(child);
        // This ASSERT leaves only the lambda, not the test; the checks after the click still run.
        ASSERT_TRUE(frame);
        chosen = Ref<IInterface>(scope.Book->GetProviderElement(provider));
        QTest::mouseClick(frame->bSelectOrgan, Qt::LeftButton);
        chosen = Ref<IInterface>(scope.Book->GetCapitalAccountElement(CashSettlementAccountIID));
        QTest::mouseClick(frame->SpeedButton4, Qt::LeftButton);
        frame->EAmount->setFocus();
        QTest::keyClicks(frame->EAmount, u"300"_qs);
        // OK is pressed last, when provider, account and amount are all filled in.
        QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    QTest::mouseClick(pay, Qt::LeftButton);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty());

    // "进货管理" leads to the payments, whose first list, today's, holds the new one.
    const Ref<TOrderTreeNode> purchases = MakeRef<TOrderTreeNode>();
    purchases->Set_AccountBook(scope.Book.get());
    ASSERT_EQ(purchases->Refresh(), S_OK);
    TKvVoucherManager* payments = nullptr;
    // The children are mixed, so the payments manager is picked by class and kind. The pointer is
    // plain; purchases keeps the element alive.
    for (int i = 0; i < purchases->GetElements()->Count(); ++i)
        if (auto* child = dynamic_cast<TKvVoucherManager*>(purchases->GetElements()->Get(i).get()))
            if (child->IID() == KvPaymentTypeIID) payments = child;
    ASSERT_TRUE(payments);
    // The tree fills level by level: each node is refreshed before its elements are read, first
    // the group, then the manager, then today's list.
    ASSERT_EQ(payments->Refresh(), S_OK);
    ASSERT_GT(payments->Get_Elements()->Count(), 0);
    const Ref<TDBSyncList> today(dynamic_cast<TDBSyncList*>(payments->Get_Elements()->Get(0).get()));
    ASSERT_TRUE(today);
    ASSERT_EQ(today->Refresh(), S_OK);
    // Exactly one row: the payment was stored once and nothing else was paid today.
    ASSERT_EQ(today->GetElements()->Count(), 1);
    const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(today->GetElements()->Get(0));
    EXPECT_EQ(row->Values(1).ToString(), u"东风配件"_qs);
    EXPECT_EQ(row->Values(3).ToCurrency(), Currency(300));
    // 800 owed less 300 paid leaves 500.
    EXPECT_EQ(payable(), Currency(500));
}

// Two separate panels: first a bare one without a book, filled from an account without rights,
// then the one of a logged-in scope.
TEST(TFrmTaskPanel, RightsItemsWithoutCreateGiveNoButtonsAndSharedCatalogsOneCategory) {
    TestApp();
    TFrmTaskPanel panel;
    Ref<TFakeAccount> none = MakeRef<TFakeAccount>(u"甲"_qs, QString());
    panel.InitInputer(none.get());
    EXPECT_TRUE(panel.CategoryButtons1->Categories().isEmpty());

    TBarScope scope;
    Ref<TFakeAccount> both = scope.Clerk();
    both->Grant(KvInStoreTypeIID, 2);
    both->Grant(KvOutStoreTypeIID, 2);
    scope.Login(both.get());
    scope.Show(2);
    QStringList catalogs;
    for (const Ref<IAuthorityELement>& item : both->Items)
        if (item->IID() == KvInStoreTypeIID || item->IID() == KvOutStoreTypeIID) catalogs << item->Catalog();
    ASSERT_EQ(catalogs.size(), 2);
    // The expected number comes from the rights items themselves: equal catalogs share one
    // category, different ones make two. The test thus holds if a kind moves to another catalog.
    EXPECT_EQ(scope.Panel()->CategoryButtons1->Categories().size(), catalogs[0] == catalogs[1] ? 1 : 2);
}

// Measures the label with and without an image, then checks the drawing and that a click reaches
// the action.
TEST(TActiveLabel, DrawsItsCaptionAfterTheImage) {
    TestApp();
    QAction action(u"自定义搜索范围 >>"_qs);
    QPixmap image(20, 20);
    image.fill(Qt::red);
    action.setIcon(QIcon(image));
    TActiveLabel label;
    label.resize(160, 27);
    // Measured before the action is set; the two shifts below are relative to this rectangle.
    const QRect plain = label.TextRect();
    label.SetAction(&action, QSize(20, 20));
    EXPECT_EQ(label.text(), action.text());
    // The image is 20 wide and the text moves by 23, which leaves 3 pixels between them.
    EXPECT_EQ(label.TextRect().left(), plain.left() + 23);
    EXPECT_EQ(label.TextRect().top(), plain.top() + 6);
    const QImage shot = label.grab().toImage();
    // Point (5, 5) lies inside the red image, so red there shows that the icon is drawn at the
    // left.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    bool clicked = false;
    QObject::connect(&action, &QAction::triggered, [&] { clicked = true; });
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_TRUE(clicked);
}
