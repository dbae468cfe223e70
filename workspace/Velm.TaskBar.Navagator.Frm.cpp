// The navigator bar's frame.
#include "workspace/Velm.TaskBar.Navagator.Frm.h"

#include "core/Velm.Prog.h"
#include "core/UIService.h"
#include "core/uCommClass.h"
#include "core/velm.XMLWriter.h"
#include "views/Velm.ViewParams.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/Velm.AccountBook.BarList.h"
#include "workspace/uFolderView.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv {

// Keeps the folder tree and the main window in step both ways: a node the user picks opens its
// element through ViewTreeNode, and LocTVSeleted selects the node of the element the window shows.
// SetAccountBookWindow stores the window, init_Bar then builds the tree from its account book, and
// disConnectUI undoes both. FLocating and FOpenedAtPress let the signal handlers tell a selection
// made by code from the user's, and a click that has already opened its node from one that has
// not.
TFrmTaskPanel_Navagator::TFrmTaskPanel_Navagator(QWidget* parent)
    : QWidget(parent), PageControl1(new QTabWidget(this)), TabSheet1(new QWidget),
      TViewByNavigator(new TFolderView(TabSheet1)), FTree(TViewByNavigator) {
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(PageControl1);
    PageControl1->addTab(TabSheet1, u"导航"_qs);
    auto* sheetLayout = new QVBoxLayout(TabSheet1);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(TViewByNavigator);

    // A choice made by the user in the focused tree opens its element; a selection made by
    // code does not.
    connect(TViewByNavigator, &QTreeWidget::itemSelectionChanged, this, Guarded([this] {
        // FLocating covers what the focus test cannot: LocTVSeleted moving the selection while the
        // user's focus is still in the tree.
        if (FLocating || !TViewByNavigator->hasFocus()) return;
        QTreeWidgetItem* node = TViewByNavigator->currentItem();
        if (!node || !node->isSelected()) return;
        // Set before the opening, so that the itemClicked of the same click finds it true. A
        // selection by keyboard sets it too; the next press clears it in eventFilter.
        FOpenedAtPress = true;
        ViewTreeNode(node);
    }));
    // A click on the node already selected opens it again (not the click whose press opened it).
    TViewByNavigator->viewport()->installEventFilter(this);
    connect(TViewByNavigator, &QTreeWidget::itemClicked, this, Guarded([this](QTreeWidgetItem* Node) {
        // The exchange reads and clears the flag at once. First click on a node: the press selects
        // and opens it, the flag is true, nothing happens here. Second click: the press changes no
        // selection, the flag is false, and the node opens again.
        if (!std::exchange(FOpenedAtPress, false) && Node && Node->isSelected() &&
            Node == TViewByNavigator->currentItem())
            ViewTreeNode(Node);
    }));
    connect(TViewByNavigator, &QWidget::customContextMenuRequested, this,
            Guarded([this](const QPoint& Pos) { ShowContextMenu(Pos); }));
}

TFrmTaskPanel_Navagator::~TFrmTaskPanel_Navagator() {
    // A tree on TabSheet1 is deleted with the frame's child widgets; one lent to another parent
    // has to be deleted here. FTree is null when that parent has already deleted it.
    if (FTree && FTree->parentWidget() != TabSheet1) delete FTree.data();
}

void TFrmTaskPanel_Navagator::SetAccountBookWindow(IInterface* Window) {
    if (!Window) disConnectUI();
    FAccountBookWindow = Window;
}

void TFrmTaskPanel_Navagator::init_Bar() {
    LoadNavigator(WindowAccountBook(FAccountBookWindow).get());
    // A repeated init_Bar rebuilds the tree but keeps the one drop target. The QPointer turns null
    // when disConnectUI deletes the target, so the next init_Bar makes a new one.
    if (!FDropTarget) FDropTarget = new TTreeViewControlDropTarget(TViewByNavigator);
}

void TFrmTaskPanel_Navagator::LoadNavigator(IVelmAccountBookElement* AccountBook) {
    if (IProgram* program = GetProgram()) TViewByNavigator->SetImageListManager(program->Get_ImageListManager().get());
    TViewByNavigator->setUpdatesEnabled(false);
    FNavigator.reset();
    // The old tree goes before the new root is looked up, so a null book or a missing root leaves
    // it empty.
    TViewByNavigator->SetRoot(nullptr, nullptr);
    try {
        Ref<ISimpleFolder> root = AccountBook ? Supports<ISimpleFolder>(AccountBook->QuerySyntaxObject(KvNavigatorRootIID.ToString()))
                                              : Ref<ISimpleFolder>();
        if (root) {
            FNavigator = root;
            const Ref<IProgressTaskCallback> progress = WindowProgress(FAccountBookWindow);
            TViewByNavigator->SetRoot(root.get(), progress.get());
            if (QTreeWidgetItem* top = TViewByNavigator->topLevelItem(0)) top->setExpanded(true);
        }
    } catch (...) {
        // Without this a failed read would leave the tree unpainted for good; the caller still
        // gets the exception.
        TViewByNavigator->setUpdatesEnabled(true);
        throw;
    }
    TViewByNavigator->setUpdatesEnabled(true);
}

Ref<IInterface> TFrmTaskPanel_Navagator::CurrentElement() {
    Ref<IViewWindow> window = Supports<IViewWindow>(FAccountBookWindow);
    Ref<IRoute> route = window ? window->Get_Route() : Ref<IRoute>();
    return route ? route->Current() : Ref<IInterface>();
}

void TFrmTaskPanel_Navagator::LocTVSeleted() {
    const Ref<IInterface> current = CurrentElement();
    if (!current) return;
    QTreeWidgetItem* selected = TViewByNavigator->currentItem();
    // The current item need not be selected, hence both tests. When it already shows the element
    // it stays, even if FindFolderNode would pick another node for the same element.
    if (selected && selected->isSelected()) {
        const Ref<IInterface> data = TFolderView::NodeElement(selected);
        if (data && SameUniqueObject(data.get(), current.get())) return;
    }
    QTreeWidgetItem* node = TViewByNavigator->FindFolderNode(current.get());
    if (!node) return;
    // setCurrentItem emits itemSelectionChanged before it returns, so the flag is needed only
    // around this call.
    FLocating = true;
    TViewByNavigator->setCurrentItem(node);
    FLocating = false;
}

bool TFrmTaskPanel_Navagator::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter sees the press before the tree does, so the flag is cleared before the selection
    // change that may set it.
    if (Watched == TViewByNavigator->viewport() && Event->type() == QEvent::MouseButtonPress) FOpenedAtPress = false;
    return QWidget::eventFilter(Watched, Event);
}

void TFrmTaskPanel_Navagator::ViewTreeNode(QTreeWidgetItem* Node) {
    const Ref<IInterface> element = TFolderView::NodeElement(Node);
    if (!element) return;
    const Ref<IInterface> current = CurrentElement();
    if (current && SameUniqueObject(element.get(), current.get())) {
        // A view whose read did not come (the wait of a silent server stopped) reads again.
        Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(current);
        // An element that cannot synchronise itself is asked, as a view, for the object that does
        // it.
        if (const Ref<IViewElement> view = Supports<IViewElement>(current); !sync && view)
            sync = view->GetSynchronizationAble();
        // Status 1, or nothing to synchronise, ends here, before the child folders are added.
        if (!sync || sync->Get_Synstatus() == 1) return;
        if (const Ref<IViewWindow> window = Supports<IViewWindow>(FAccountBookWindow)) window->RefreshView();
    } else if (Supports<IViewElement>(element)) {
        OpenInWindow(FAccountBookWindow, element.get());
    }
    // Also reached by a node whose element is no view: nothing opens, but its child folders are
    // still added.
    TViewByNavigator->AddChildFolderNodes(Node, WindowProgress(FAccountBookWindow).get());
}

void TFrmTaskPanel_Navagator::ShowContextMenu(const QPoint& Pos) {
    QTreeWidgetItem* node = TViewByNavigator->itemAt(Pos);
    Ref<IContextMenuAble> menuAble = Supports<IContextMenuAble>(TFolderView::NodeElement(node));
    if (!menuAble) return;
    QList<QAction*> items;
    if (menuAble->InitContextMenu(items, IFolderView::InterfaceIID) != 0 || !HasOfferedItems(items)) {
        // No menu owns the items yet, so they are deleted by hand.
        qDeleteAll(items);
        return;
    }
    QMenu menu;
    for (QAction* item : items) {
        // QMenu::addAction takes no ownership. Items without a parent are given to the menu and
        // die with it when this method ends; the others stay with their owners.
        if (!item->parent()) item->setParent(&menu);
        menu.addAction(item);
    }
    UIService().PopupMenu(menu, TViewByNavigator->viewport()->mapToGlobal(Pos));
}

int TFrmTaskPanel_Navagator::disConnectUI() {
    FNavigator.reset();
    FAccountBookWindow = nullptr;
    // A page that held the tree may have deleted it; the window and navigator are already dropped
    // by then.
    if (!FTree) return 0;
    if (FDropTarget) {
        delete FDropTarget.data();
        TViewByNavigator->viewport()->setAcceptDrops(false);
    }
    TViewByNavigator->SetRoot(nullptr, nullptr);
    // Back on TabSheet1 the tree no longer dies with the page that held it.
    if (TViewByNavigator->parentWidget() != TabSheet1) {
        TViewByNavigator->setParent(TabSheet1);
        TabSheet1->layout()->addWidget(TViewByNavigator);
    }
    return 0;
}

} // namespace kv
