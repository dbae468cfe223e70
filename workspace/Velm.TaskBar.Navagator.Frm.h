// The navigator bar's frame: the folder tree of the account book's navigator, opening the
// element of a chosen node in the main window and following the element the window shows.
// Only the tree moves into the main window; the frame keeps it while no window holds it.
// Elements dropped on a node go to that node's element when it takes drops (a folder of a
// base-data tree moves dropped documents into itself).
#pragma once

#include "workspace/Kv.Navigator.def.h"

#include <QPointer>
#include <QWidget>

class QTabWidget;
class QTreeWidgetItem;

namespace kv {

class TFolderView;

class TFrmTaskPanel_Navagator : public QWidget {
public:
    explicit TFrmTaskPanel_Navagator(QWidget* parent = nullptr);
    ~TFrmTaskPanel_Navagator() override;

    QTabWidget* PageControl1;
    QWidget* TabSheet1; // "导航"
    TFolderView* TViewByNavigator;

    // The main window (IAccountBookWindow, IViewWindow); null disconnects first.
    void SetAccountBookWindow(IInterface* Window);
    IInterface* AccountBookWindow() const { return FAccountBookWindow; }
    ISimpleFolder* Navigator() const { return FNavigator.get(); }

    // Builds the tree of the window's account book and lets its nodes take drops.
    void init_Bar();
    // Builds the tree of the book's navigator root; an empty tree when there is none.
    void LoadNavigator(IVelmAccountBookElement* AccountBook);
    // Selects the node of the window's current element without opening it; the selection
    // stays when no node shows it.
    void LocTVSeleted();
    // Opens the node's element in the window unless the window shows it already (then a view
    // whose read did not come, its server's wait stopped, reads again); a folder node without
    // children gets its child folders.
    void ViewTreeNode(QTreeWidgetItem* Node);
    // Stops taking drops, empties the tree, puts it back on the frame's sheet and drops the
    // window; 0.
    int disConnectUI();
    // Whether the tree takes drops now.
    bool HasDropTarget() const { return FDropTarget; }

protected:
    // A press in the tree starts a click that has opened nothing yet.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    Ref<IInterface> CurrentElement();
    void ShowContextMenu(const QPoint& Pos);

    IInterface* FAccountBookWindow = nullptr;
    Ref<ISimpleFolder> FNavigator;
    bool FLocating = false;
    // The press of the click under way selected a node and opened it.
    bool FOpenedAtPress = false;
    // The tree while it lives: a window page that holds it may delete it.
    QPointer<TFolderView> FTree;
    // The tree's drop target between init_Bar and disConnectUI.
    QPointer<QObject> FDropTarget;
};

} // namespace kv
