// The navigator's tree.
#include "workspace/uFolderView.h"

#include "core/Velm.Prog.h"
#include "core/uUIdef.h"
#include "core/velm.XMLWriter.h"

#include <QPixmap>

namespace kv {

namespace {

// The elements of the node and of every node below it.
void CollectNodeElements(QTreeWidgetItem* Node, QList<Ref<IInterface>>& Elements) {
    // Parents come before their children, and an element shown by two nodes is listed twice. The
    // list holds its own references, so DeleteFolderNode can still ask the elements for interfaces
    // after the nodes are gone.
    Elements.append(TFolderView::NodeElement(Node));
    for (int i = 0; i < Node->childCount(); ++i) CollectNodeElements(Node->child(i), Elements);
}

} // namespace

TFolderView::TFolderView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setIndentation(19);
    setRootIsDecorated(true);
    // The user cannot type into a node; captions change through SetFolderNodeText.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

TFolderView::~TFolderView() {
    // The nodes must still exist here, because the elements to disconnect are found through them.
    // The base destructor would delete the nodes without telling any element.
    SetRoot(nullptr, nullptr);
}

Ref<IInterface> TFolderView::NodeElement(QTreeWidgetItem* Node) {
    // A null node gives an empty reference, so callers such as AddChildFolderNodes need no test of
    // their own. The stored type must stay exactly the Ref that NewNode puts in, or value()
    // answers an empty one.
    return Node ? Node->data(0, NodeDataRole).value<Ref<IInterface>>() : Ref<IInterface>();
}

void TFolderView::DisconnectTree() {
    // Walks the nodes rather than the folders: links and child folders added on opening are
    // connected too, and none may keep a view that is gone.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (Ref<IUISilk> silk = Supports<IUISilk>(NodeElement(*it))) silk->DisConnectView(this);
}

void TFolderView::SetRoot(ISimpleFolder* Value, IProgressTaskCallback* PtaskCB) {
    // Before clear(), since after it there are no nodes left to lead to the connected elements.
    DisconnectTree();
    FRoot = Value;
    clear();
    if (!Value) return;
    if (PtaskCB) PtaskCB->BeginTask(Value->Caption());
    try {
        QTreeWidgetItem* node = NewNode(nullptr, Value, Value->Caption());
        // The root is expanded whether or not it supports IExpandFolder. If reading a folder
        // throws, the handler below ends the task and passes the exception on; the nodes made so
        // far stay connected until the next SetRoot.
        AddChildNodes(node, Value, PtaskCB, true);
    } catch (...) {
        if (PtaskCB) PtaskCB->EndTask();
        throw;
    }
    if (PtaskCB) PtaskCB->EndTask();
}

void TFolderView::SetImageListManager(IImageListManager* Value) {
    // Nodes already made keep their icons, so the manager has to be set before SetRoot.
    FImageListManager = Value;
}

QTreeWidgetItem* TFolderView::NewNode(QTreeWidgetItem* Parent, IInterface* Element, const QString& Caption) {
    auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    node->setText(0, Caption);
    node->setData(0, NodeDataRole, QVariant::fromValue(Ref<IInterface>(Element)));
    if (Ref<IElement> element = Supports<IElement>(Element)) node->setToolTip(0, element->Hint().trimmed());
    if (FImageListManager && Supports<ITypedElement>(Element)) {
        const int index = FImageListManager->GetImageIndex(Element);
        TImageList* images = FImageListManager->Get_ImageList();
        // An index outside the list leaves the node without an icon; with 10 images only 0 to 9
        // are used.
        if (index >= 0 && images && index < images->Count()) node->setIcon(0, QPixmap::fromImage(images->Image(index)));
    }
    if (Ref<IUISilk> silk = Supports<IUISilk>(Element)) silk->ConnectView(this);
    return node;
}

void TFolderView::AddChildNodes(QTreeWidgetItem* Node, ISimpleFolder* Folder, IProgressTaskCallback* PtaskCB,
                                bool Expand) {
    if (Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(Folder)) {
        // Status 0 or 2 brings a synchronization before Folders() is asked; with another status
        // the list is taken as it stands.
        const int status = sync->Get_Synstatus();
        if (status == 0 || status == 2) sync->Synchronization(0, PtaskCB);
    }
    const Ref<IInterfaceList> children = Folder->Folders();
    for (int i = 0; children && i < children->Count(); ++i) {
        const Ref<IInterface> child = children->Get(i);
        // The folder test comes first, so a child that is both a folder and a link gets a folder
        // node with its subtree. A child that is neither gets no node.
        if (Ref<ISimpleFolder> folder = Supports<ISimpleFolder>(child)) {
            QTreeWidgetItem* node = NewNode(Node, child.get(), folder->Caption());
            AddChildNodes(node, folder.get(), PtaskCB, bool(Supports<IExpandFolder>(child)));
        } else if (Ref<IHrefElement> href = Supports<IHrefElement>(child)) {
            NewNode(Node, child.get(), href->Caption());
        }
    }
    if (Expand) Node->setExpanded(true);
}

void TFolderView::AddChildFolderNodes(QTreeWidgetItem* Node, IProgressTaskCallback* PtaskCB) {
    Ref<IFolder> folder = Supports<IFolder>(NodeElement(Node));
    // A node that has children is left alone, so opening it again adds no duplicates.
    if (!folder || Node->childCount() > 0) return;
    const Ref<IFolderChildCollection> children = folder->Get_ChildFolders();
    if (!children) return;
    // The collection is synchronized first, so that Get_Elements lists what was read.
    SynchronizeAble::Run(children->GetSynchronizationAble().get(), PtaskCB);
    const Ref<IInterfaceList> list = children->Get_Elements();
    for (int i = 0; list && i < list->Count(); ++i)
        if (const Ref<IFolder> child = Supports<IFolder>(list->Get(i)))
            NewChildFolderNode(Node, list->Get(i).get(), child->Caption());
}

QTreeWidgetItem* TFolderView::NewChildFolderNode(QTreeWidgetItem* Parent, IInterface* Folder, const QString& Caption) {
    QTreeWidgetItem* node = NewNode(Parent, Folder, Caption);
    // Replaces the icon NewNode may have taken from the image list, so the whole branch looks like
    // its top node.
    node->setIcon(0, Parent->icon(0));
    return node;
}

void TFolderView::AddFolderNode(IInterface* Parent, IInterface* Child) {
    QTreeWidgetItem* parent = FindFolderNode(Parent);
    const Ref<IFolder> folder = Supports<IFolder>(Child);
    // A child already shown somewhere in the tree is not added again, so a repeated notice does no
    // harm.
    if (!parent || !folder || FindFolderNode(Child)) return;
    // A node never opened would otherwise keep the new folder alone and never read its
    // siblings: it reads them all now, the new one among them.
    if (parent->childCount() == 0) {
        AddChildFolderNodes(parent, nullptr);
        // Without this test the new folder would get a second node when the reading above already
        // brought it.
        if (FindFolderNode(Child)) return;
    }
    NewChildFolderNode(parent, Child, folder->Caption());
}

void TFolderView::SetFolderNodeText(IInterface* Folder, const QString& Caption) {
    for (QTreeWidgetItem* node : FolderNodes(Folder))
        node->setText(0, Caption);
}

void TFolderView::DeleteFolderNode(IInterface* Folder) {
    // The tree is searched afresh each round, since deleting a node also deletes matching nodes
    // below it and pointers collected beforehand could dangle.
    while (QTreeWidgetItem* node = FindFolderNode(Folder)) {
        QList<Ref<IInterface>> shown;
        CollectNodeElements(node, shown);
        delete node;
        // An element that another node still shows stays connected.
        for (const Ref<IInterface>& element : shown) {
            // Compares the element pointers themselves, not SameUniqueObject as the folder search
            // does, because the connection was made on that very object.
            bool elsewhere = false;
            for (QTreeWidgetItemIterator it(this); *it && !elsewhere; ++it)
                elsewhere = NodeElement(*it).get() == element.get();
            if (!elsewhere)
                if (const Ref<IUISilk> silk = Supports<IUISilk>(element)) silk->DisConnectView(this);
        }
    }
}

QList<QTreeWidgetItem*> TFolderView::FolderNodes(IInterface* Element) {
    QList<QTreeWidgetItem*> nodes;
    if (!Element) return nodes;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const Ref<IInterface> data = NodeElement(*it);
        if (data && SameUniqueObject(data.get(), Element)) nodes.append(*it);
    }
    return nodes;
}

QTreeWidgetItem* TFolderView::FindFolderNode(IInterface* Element) {
    if (!Element) return nullptr;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const Ref<IInterface> data = NodeElement(*it);
        if (data && SameUniqueObject(data.get(), Element)) return *it;
    }
    return nullptr;
}

} // namespace kv
