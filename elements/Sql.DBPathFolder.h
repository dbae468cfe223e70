// A folder of a base-data tree (wares, customers, providers, link men) as an element: its own
// row in the kind's folder table, its child folders and its documents read by SQL and shown as
// one list (folders first), the folder commands (new folder, rename, delete when empty, save
// the shown order, new document, import of prepared rows, moving dropped documents into it),
// sums, sort and search through the whole subtree, and the path parts "items[...]" and
// "folders[...]" below it. The folder does not know its kind: a subclass supplies the base type
// and turns rows and IIDs into child folders and documents.
#pragma once

#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Sql.PathFolderOP.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.CollectionOp.h"
#include "elements/Velm.ColumnsAble.h"
#include "elements/Velm.Element.def.h"

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "core/uTypedef.h"
#include "core/velm.Silk.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace kv {

class TDBPathFolder;

// The folder tree view asks for a folder's menu with this GUID.
inline constexpr TGUID FolderViewUIGUID = TGUID::FromLiteral("{630D5607-772B-4B2B-B4A6-574D9B008053}");

// Compares two cell values: -1, 0 or 1; Comparable false when the two cannot be ordered.
// Empty: the cellset comparison (CompareCellValues). Tests fill it to force an order.
using TCellValueCompare = std::function<int(const Variant& A, const Variant& B, bool& Comparable)>;
TCellValueCompare& CellValueCompareSlot();

// The folder's combined table as a cellset: visible columns go through the column model of
// the layout shown (the documents' columns while there are documents, else the child folders'
// name column) to the folder's inner cells; sums, sorts, the value filter and the search
// through the subtree are the folder's. It lives inside the folder.
class TFolderOp : public TContainedObject,
                  public virtual ICellSet,
                  public virtual ICellsetFunc,
                  public virtual IFilterAble {
public:
    explicit TFolderOp(TDBPathFolder* Folder);
    ~TFolderOp() override;

    // The folder's menu for IContextMenuAble.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    TGUID IID() override;
    QString Caption() override;
    Ref<IInterfaceList> Get_Elements() override;
    Variant CellSet_Get_CellValue(int VisibleColumn, int Row) override;
    Variant Cellset_Get_RichValue(int VisibleColumn, int Row, uint32_t Kind) override;
    uint32_t Cellset_Get_CellStyle(int VisibleColumn, int Row) override;
    Ref<ICellsetFunc> GetFunc() override { return Ref<ICellsetFunc>(this); }
    Ref<IColumnsAble> GetColumnsAble() override { return Ref<IColumnsAble>(&Columns()); }

    HRESULT Evaluate(int Reserved, int Column, Variant& Sum, IProgressTaskCallback* Callback) override;
    HRESULT EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) override;
    // Columns are absolute.
    HRESULT Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) override;
    HRESULT SortBySortColumn(IProgressTaskCallback* Callback) override;
    // The filter's column is visible.
    HRESULT Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback,
                    Ref<IInterface>& Result) override;

    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) override;
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override;

    // The model with the layout of what the folder shows now chosen.
    TMutiColumnsAbleOp& Columns();

private:
    int Absolute(int VisibleColumn);

    TDBPathFolder* FFolder;
    std::unique_ptr<TDesignAbleCellsetColumnsAbleOp> FDocumentColumns;
    std::unique_ptr<TDesignAbleCellsetColumnsAbleOp> FFolderColumns;
    std::unique_ptr<TMutiColumnsAbleOp> FColumns;
};

// The folder as a node of a folder tree: its child folders and their read. It lives inside
// the folder.
class TSimpleFolderFace : public TContainedObject, public virtual ISimpleFolder {
public:
    explicit TSimpleFolderFace(TDBPathFolder* Folder);
    TGUID IID() override { return ControllerIID(Controller()); }
    QString Caption() override;
    QString Hint() override;
    QString TypeName() override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override;
    Ref<IInterfaceList> Folders() override;
    bool HasChildren() override { return true; }

private:
    TDBPathFolder* FFolder;
};

// Its rows keep a plain link to it as their team (and their folder); as a TSilkPeer it drops
// those links when it dies, so a row that outlives it never calls it.
class TDBPathFolder : public TDbPathAtomFolder,
                      public virtual IPathFolder,
                      public virtual ISqlPathFolder,
                      public virtual IColumnUniqueElement,
                      public virtual IViewElement,
                      public virtual ICollection,
                      public virtual ISynchronizationAble,
                      public virtual IReadFailAble,
                      public virtual IVArryPersistence,
                      public virtual ITeam,
                      public virtual ISyntax,
                      public virtual IDropTargetContainer,
                      public virtual IContextMenuAble,
                      public TSilkPeer {
public:
    TDBPathFolder();
    ~TDBPathFolder() override;

    TVelmDataView::PathFolder Detail;

    // ---- Identity and row ----
    TGUID IID() override { return Detail.IID; }
    QString Caption() override { return Detail.FolderName; }
    QString Hint() override { return Detail.FolderName; }
    QString TypeName() override { return u"文件夹"_qs; }
    TGUID GetPathIID() override { return Detail.PathIID; }
    void SetPathIID(const TGUID& Value) override { Detail.PathIID = Value; }
    bool IsRootFolder() override { return Detail.PathIID == GUID_NULL; }
    Ref<IPathFolder> Get_PathFolder() override { return TDbPathAtomFolder::Get_PathFolder(); }
    // The layouts of a tree's folder views are kept once per kind.
    QString Get_ColumnUniqueString() override { return TDbPathAtomFolder::Get_ColumnUniqueString(); }
    void SetUniqueIID(const TGUID& Value) { Detail.IID = Value; }
    // Column Index of the folder row (IID, PathIID, FolderName, Comments, EstablishTime,
    // ModifiedTime, Internal, Frequency); Null is ignored; index 0 raises for a text that is
    // no GUID.
    void Set_Value(int Index, const Variant& Value);
    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    QString Get_FolderName() override { return Detail.FolderName; }
    void Set_FolderName(const QString& Value) override { Detail.FolderName = Value; }
    QString Get_FolderKind() override { return TypeName(); }
    Ref<IAccountBookSyntax> GetAccountBookSyntax() override { return TDbPathAtomFolder::GetAccountBookSyntax(); }
    // The folder's own row and its two child lists.
    TSQLPathFolderOP& SQLFolderOP() { return *FSQLFolderOP; }

    // ---- Kind (a subclass supplies the children) ----
    TGUID GetBtypeIID() override = 0;
    Ref<IPathFolder> F_IIDToElement(const TGUID& IID) override = 0;
    Ref<IInterface> D_VarArryToElement(const QList<Variant>& ArrList) override = 0;
    Ref<IInterface> D_IIDToElement(const TGUID& IID) override = 0;
    Ref<IInterface> F_VarArryToElement(const QList<Variant>& ArrList) override = 0;
    // The new-document dialog loop; the saved documents, each told to Saved at once.
    virtual QList<Ref<IInterface>> D_New(const TSavedEvent&) { return {}; }
    virtual QString Get_DocFdList();
    virtual QString Get_DocTbName();
    virtual QString Get_FolderTbName();
    QString Get_DocName() override;
    virtual bool HasDeletePower();
    virtual bool HasRenamePower();
    virtual bool HasNewPower();
    // False with the reason when the folder may not be deleted.
    virtual bool Check_Delete(QString&) { return true; }

    // ---- Statements ----
    QString InsertSQL() override;
    QString NewChildFolderSQL(const TGUID& IID, const QString& FolderName) override;
    // The row of a new child folder: its IID and name below this folder, no comments.
    TVelmDataView::PathFolder ChildFolderRow(const TGUID& IID, const QString& FolderName);
    QString ReadSql() override;
    QString DeleteSql() override;
    QString RenameSql(const QString& NewName) override;
    QString ChildFolderCountSql();
    QString ChildFoldersSql() override;
    QString ChildDocumentCountSql();
    // Without the right to see disabled rows only documents with Status=0.
    QString EnabledChildDocumentCountSql() override;
    QString ChildDocumentsSql() override;
    QString MoveDocumentSql(const TGUID& Document);
    QString NameTakenSql(const QString& Name);

    // ---- Lists ----
    TFolderChildList& ChildFolders() { return FSQLFolderOP->ChildFolders(); }
    TFolderChildList& Documents() { return FSQLFolderOP->ChildDocuments(); }
    // The shown rows: child folders, then documents.
    Ref<IInterfaceList> Get_Elements() override { return FElements; }
    // Reads the own row and the child folders unless read, the documents always, and rebuilds
    // the shown rows when the result is 0. The result is the largest of 0 and the two lists'
    // results, so a failed read (negative) still rebuilds from what the lists hold.
    HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) override;
    // The shown rows are those of the read before while the last read of either list failed
    // (also one whose wait the user stopped).
    bool IsLastReadFailed() override;
    int Get_Synstatus() override { return FSynstatus; }
    void Set_SynStatus(int Value) override { FSynstatus = Value; }
    bool QueryIsDirty() override { return false; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return this; }
    int ViewBy() override { return 1; }
    // The combined table's ICellSet.
    Variant Data() override;
    TFolderOp& Table();
    void RemoveElement(IInterface* Element) override;

    // ---- Commands: 0 done, 1 declined, E_FAIL after an error box ----
    HRESULT Delete(bool IsSlience);
    // Asks the new name and writes it; a statement that changed no row (the folder went
    // meanwhile) is not done: the folder reads its row again (ReadAgain) and the box says so
    // (ChangedMeanwhileText).
    HRESULT Rename();
    // Asks the name and writes the new child folder; a write the book did not do is told in a
    // box captioned "新建文件夹中断" (E_FAIL), and no folder is added.
    HRESULT NewFolder();
    HRESULT NewElementEvent();
    // Writes each shown row's position as its Frequency.
    HRESULT NativeSetChildSequence(bool IsSlience, IProgressTaskCallback* PtaskCB);
    // Writes every filled-in prepared row (IRow, written by Synchronization direction 1) and
    // adds the saved documents; rows that fail are named to the user in one box afterwards.
    // 0 done, 1 stopped.
    HRESULT ImportInFolder(IInterfaceList* Alist, IProgressTaskCallback* PtaskCB);
    // "新建文件夹", or "新建文件夹(n)" with the first n from 2 that no loaded child folder has.
    QString ProposeFolderName();

    // ---- Drop of element lists: documents of this kind move here ----
    Qt::DropAction DragOver(const QMimeData* Data) override;
    HRESULT Drop(const QMimeData* Data, Qt::DropAction& Effect) override;
    // From the last entry to the first; 0 done, 1 stopped, E_FAIL after one error box. Only
    // documents of the folder's table move. A move whose statement changed no row (the
    // document went meanwhile) is not done: the document is read again, the others go on, and
    // the box names it (ChangedMeanwhileText); a write the book did not do ends the drop.
    // Documents moved before stay moved.
    HRESULT DropElements(IInterfaceList* List, IProgressTaskCallback* PtaskCB);

    // ---- Operators over the shown rows ----
    // The cell of absolute column Column of row Row; Unassigned out of range.
    Variant InnerCell(int Column, int Row);
    // The style word of that cell: the row's own, or plain text.
    uint32_t InnerStyle(int Column, int Row);
    // The rich value of a list row's cell; otherwise the cell itself.
    Variant InnerRichValue(int Column, int Row, uint32_t Kind);
    // 0 documents shown, 1 only child folders, -1 none.
    int Layout();
    // Sorts the shown rows by the columns in order; 0 done, 1 stopped (rows partly sorted).
    HRESULT Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* PtaskCB);
    // Adds the numeric cells of the column (integers and money exactly); true when the user
    // stopped (Sum partial).
    bool SumColumn(int Column, Variant& Sum, IProgressTaskCallback* PtaskCB);
    // The shown rows whose cell of the filter's column (absolute) matches the filter; a stop
    // keeps the rows found so far.
    Ref<IInterfaceList> FilterByCellValue(const TCellsetFilterData& Filter, IProgressTaskCallback* PtaskCB);
    // The same rows as a filter list whose source is this folder and whose condition is the
    // filter's text, with the columns of Columns (may be null).
    Ref<IInterface> FilterCollection(const TCellsetFilterData& Filter, IColumnsAble* Columns,
                                     IProgressTaskCallback* PtaskCB);
    // The documents matching the text in this folder and every folder below it.
    Ref<IInterfaceList> FilterByText(const QString& Text, IProgressTaskCallback* PtaskCB);
    // The documents passing the value test in this folder and every folder below it.
    Ref<IInterfaceList> FilterByValue(const Variant& Value, IProgressTaskCallback* PtaskCB);
    // The document of that IID in this folder or below it, reading lists not yet read.
    Ref<IInterface> FindByIID(const TGUID& IID, IProgressTaskCallback* PtaskCB);
    // The same among what is loaded, reading nothing.
    Ref<IInterface> FindLoadedByIID(const TGUID& IID);

    // ---- Paths ----
    // "items[<IID>]": the document; "folders[<IID>]": the folder; any case.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return FLastTouchTickCount; }

    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

protected:
    // Adds an element to a child list and the shown rows and registers both as its teams.
    void AppendChild(TFolderChildList& List, const Ref<IInterface>& Element);
    // Every view connected to the folder redraws; cell views first reload their columns when
    // ReloadColumns (the shown layout may have changed).
    void RefreshViews(bool ReloadColumns = false);
    // Each folder tree connected to the folder.
    void ForEachTreeView(const std::function<void(IFolderTreeView*)>& Proc);

private:
    // The documents passing the test here and in every folder below, each list read first.
    Ref<IInterfaceList> FilterSubtree(const TFilterTest& Test, IProgressTaskCallback* PtaskCB);
    // The guards of the folder commands: IID, the root (when Root), the right, the link.
    void CheckCommand(const QString& OpName, bool Root, bool (TDBPathFolder::*HasPower)());
    // The dialect's literal of the folder's IID.
    QString IIDSql();
    // After the folder's row went: it leaves its teams' lists and the folder trees.
    void LeaveViews();
    // Reads the folder's row again: the trees and teams show the name stored, or, when the
    // row went, the folder leaves them (LeaveViews).
    void ReadAgain();
    void Rebuild();
    // Reads a child list unless it is read.
    HRESULT SyncByStatus(TFolderChildList& List, IProgressTaskCallback* PtaskCB);

    std::unique_ptr<TSQLPathFolderOP> FSQLFolderOP;
    Ref<IInterfaceList> FElements;
    // After the lists: the helpers hold references to them.
    std::unique_ptr<TFolderOp> FTable;
    std::unique_ptr<TCellsetOP> FCellsetOP;
    std::unique_ptr<TSimpleFolderFace> FSimpleFolder;
    int FSynstatus = SynStatusBlank;
    uint32_t FLastTouchTickCount = 0;
};

} // namespace kv
