// The navigator's tree following the folders a user makes, renames and deletes from a node's
// menu, offscreen on a real book: the node appears below its parent (with the siblings a parent
// never opened had), takes the new name and goes with its connection to the folder.
#include "workspace/uFolderView.h"

#include "accountbook/velm.SqlCmder.h"
#include "core/UIService.h"
#include "core/tests/TestShots.h"
#include "workspace/Kv.TaskBar.h"
#include "workspace/Velm.TaskBar.Navagator.Frm.h"
#include "workspace/Velm.TaskBar.Navagator.h"
#include "workspace/tests/TestTaskPanel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The navigator bar of the administrator's login shown in a window.
struct TTreeScope : TTaskPanelScope {
    QWidget Host;
    TFolderView* Tree = nullptr;

    void Show() {
        LoginAs(Admin.get());
        const Ref<ITaskBarList> bars = Supports<ITaskBarList>(Book->Get_BarList());
        auto* bar = dynamic_cast<TTaskBar_Navagator*>(bars->Get_Item(0).get());
        Tree = bar->Frame()->TViewByNavigator;
        Host.resize(240, 520);
        new QVBoxLayout(&Host);
        QWidget* page = NewPage(&Host);
        Host.layout()->addWidget(page);
        EXPECT_TRUE(bar->ShowIn(page));
        Host.show();
    }
    ~TTreeScope() {
        if (Book && Book->Get_ActiveAccountElement()) Book->Logout();
    }

    QTreeWidgetItem* Node(const QString& Caption) {
        for (QTreeWidgetItemIterator it(Tree); *it; ++it)
            if ((*it)->text(0) == Caption) return *it;
        return nullptr;
    }
    // Right-clicks the node and chooses the item of its menu.
    void Choose(QTreeWidgetItem* Node, const QString& Item, TScriptedUIService& UI) {
        for (QTreeWidgetItem* up = Node->parent(); up; up = up->parent()) up->setExpanded(true);
        UI.ChooseMenuItem(Item);
        const QPoint at = Tree->visualItemRect(Node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree->viewport(), &event);
    }
    QStringList ChildTexts(QTreeWidgetItem* Node) {
        QStringList texts;
        for (int i = 0; i < Node->childCount(); ++i) texts << Node->child(i)->text(0);
        return texts;
    }
    int FoldersNamed(const QString& Name) {
        return TSqlVar{Book->Get_SqlDataConn(), u"select count(*) from ECustFolder where FolderName='"_qs + Name + u"'"_qs}
            .Query_IntValue(0);
    }
};

bool TreeIsViewOf(IInterface* Element, TFolderView* Tree) {
    bool connected = false;
    Supports<IUISilk>(Element)->DoForInUI([&](IViewer* Viewer) { connected |= Viewer == static_cast<IFolderView*>(Tree); });
    return connected;
}

} // namespace

TEST(TFolderView, FollowsAFolderMadeRenamedAndDeletedFromItsMenu) {
    TTreeScope scope;
    scope.AddCustFolder(u"华北"_qs);
    scope.Show();
    TScriptedUIService ui;

    // The customers were never opened: their new folder comes with the folder already there.
    QTreeWidgetItem* customers = scope.Node(u"客户"_qs);
    ASSERT_TRUE(customers);
    ASSERT_EQ(customers->childCount(), 0);
    ui.AnswerInput(u"华东"_qs);
    scope.Choose(customers, u"新建 文件夹 (&W)"_qs, ui);
    EXPECT_EQ(scope.FoldersNamed(u"华东"_qs), 1);
    EXPECT_EQ(scope.ChildTexts(customers), QStringList({u"华北"_qs, u"华东"_qs}));
    QTreeWidgetItem* east = scope.Node(u"华东"_qs);
    ASSERT_TRUE(east);
    EXPECT_EQ(east->icon(0).cacheKey(), customers->icon(0).cacheKey());
    const Ref<IInterface> folder = TFolderView::NodeElement(east);
    EXPECT_TRUE(TreeIsViewOf(folder.get(), scope.Tree));
    EXPECT_TRUE(TreeIsViewOf(TFolderView::NodeElement(scope.Node(u"华北"_qs)).get(), scope.Tree));

    // A folder below a folder shown; the parent node now has children and opens as it is.
    ui.AnswerInput(u"上海"_qs);
    scope.Choose(east, u"新建 文件夹 (&W)"_qs, ui);
    EXPECT_EQ(scope.ChildTexts(east), QStringList{u"上海"_qs});
    scope.Tree->setCurrentItem(east);
    scope.Host.grab().save(ShotPath(u"fv_folder_new.png"_qs));

    // Renamed, the node takes the name.
    ui.AnswerInput(u"华中"_qs);
    scope.Choose(east, u"重命名(&M)"_qs, ui);
    EXPECT_EQ(east->text(0), u"华中"_qs);
    EXPECT_EQ(scope.FoldersNamed(u"华中"_qs), 1);

    // Deleted, its empty child first: each node goes and the tree is no view of the folder any more.
    const Ref<IInterface> shanghai = TFolderView::NodeElement(scope.Node(u"上海"_qs));
    ui.AnswerQuestion(true);
    scope.Choose(scope.Node(u"上海"_qs), u"删除(&D)"_qs, ui);
    EXPECT_FALSE(scope.Node(u"上海"_qs));
    EXPECT_FALSE(TreeIsViewOf(shanghai.get(), scope.Tree));
    ui.AnswerQuestion(true);
    scope.Choose(scope.Node(u"华中"_qs), u"删除(&D)"_qs, ui);
    EXPECT_EQ(scope.FoldersNamed(u"华中"_qs), 0);
    EXPECT_EQ(scope.ChildTexts(customers), QStringList{u"华北"_qs});
    EXPECT_FALSE(TreeIsViewOf(folder.get(), scope.Tree));
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_EQ(ui.Unused(), 0);
    scope.Host.grab().save(ShotPath(u"fv_folder_deleted.png"_qs));
}
