// The navigator's tree: the whole folder tree below a root, read when the root is set, one
// node per folder or linked element, each with the element's icon. Folders that ask for it are
// shown expanded; a folder of a base-data tree gets its child folders when it is first opened.
// Every element shown stays connected to the tree as a view until the root changes or its node
// goes; a folder made, renamed or deleted changes its node through IFolderTreeView.
#pragma once

#include "core/uBaseClass.h"
#include "workspace/Kv.Navigator.def.h"

#include <QTreeWidget>

namespace kv {

class TFolderView : public QTreeWidget, public TUncountedObject, public virtual IFolderView, public virtual IFolderTreeView {
public:
    explicit TFolderView(QWidget* parent = nullptr);
    ~TFolderView() override;

    // Replaces the whole tree by Value and everything below it, reading each folder that was
    // never read under the callback; null clears the tree.
    void SetRoot(ISimpleFolder* Value, IProgressTaskCallback* PtaskCB);
    ISimpleFolder* Root() const { return FRoot.get(); }
    // Keeps the manager; the nodes take their icons from its list.
    void SetImageListManager(IImageListManager* Value);
    // The first node, in node order, showing the same folder as the element; null when none.
    QTreeWidgetItem* FindFolderNode(IInterface* Element);
    // The element a node shows.
    static Ref<IInterface> NodeElement(QTreeWidgetItem* Node);
    // A node without children showing a folder of a base-data tree gets one child node per
    // child folder, read under the callback, with the node's icon. Nothing for another node.
    void AddChildFolderNodes(QTreeWidgetItem* Node, IProgressTaskCallback* PtaskCB);

    // A node for Child, with the icon of its siblings, below the first node of Parent. A
    // parent node of a base-data folder never opened reads all its child folders instead.
    void AddFolderNode(IInterface* Parent, IInterface* Child) override;
    // Every node showing the folder.
    void SetFolderNodeText(IInterface* Folder, const QString& Caption) override;
    // Every node showing the folder goes, with the nodes below it; none stays connected.
    void DeleteFolderNode(IInterface* Folder) override;

    void RefreshUI() override {}
    Ref<IImageListManager> Get_ImageListManager() override { return FImageListManager; }

private:
    // Every element a node shows lets the tree go as a view.
    void DisconnectTree();
    QTreeWidgetItem* NewNode(QTreeWidgetItem* Parent, IInterface* Element, const QString& Caption);
    // A node of a child folder below a base-data folder's node, with that node's icon.
    QTreeWidgetItem* NewChildFolderNode(QTreeWidgetItem* Parent, IInterface* Folder, const QString& Caption);
    // The nodes showing the same folder as the element, in node order.
    QList<QTreeWidgetItem*> FolderNodes(IInterface* Element);
    void AddChildNodes(QTreeWidgetItem* Node, ISimpleFolder* Folder, IProgressTaskCallback* PtaskCB, bool Expand);

    Ref<ISimpleFolder> FRoot;
    Ref<IImageListManager> FImageListManager;
};

} // namespace kv
