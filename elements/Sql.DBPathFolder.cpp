// Path folders: the folder row and its statements, the child lists and the shown rows, the
// folder commands, the drop of documents, sort, sums, subtree search and path lookup.
#include "elements/Sql.DBPathFolder.h"

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/Velm.Power.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.Silk.h"
#include "elements/Velm.CellsetFilter.h"
#include "elements/Velm.ListItemCollection.h"

#include <QAction>
#include <QHash>

#include <algorithm>
#include <utility>

namespace kv {

namespace {

// The single-row read and the child list both select this one column list, so a row has the same
// column order whichever statement fetched it.
const QString FolderColumns = QString::fromUtf16(PathFolderColumnList);
// Frequency decides and EstablishTime breaks ties. NativeSetChildSequence hands each row its shown
// position through SetFrequency, which is how a saved order comes back at the next read.
const QString ChildOrder = QStringLiteral("Frequency Asc,EstablishTime Asc");
const QString NewFolderName = QStringLiteral("新建文件夹");

// Never returns, so callers treat the code after a Refuse as the case where the condition did not
// hold.
[[noreturn]] void Refuse(QStringView Text, std::initializer_list<Variant> Args) {
    throw Exception(Format(Text, Args));
}

// The cellset comparison of cell values (natural text order, numbers by value).
int PlainCompare(const Variant& A, const Variant& B, bool& Comparable) {
    // Maps the codes 1, 2 and 3 to the -1, 1 and "not comparable" that Sort expects. Code 1 gives
    // -1, code 2 gives 1, and code 3 gives 0 with Comparable false, so a caller must look at
    // Comparable before it trusts a 0.
    const int c = CompareCellValues(A, B);
    Comparable = c != 3;
    return c == 1 ? -1 : c == 2 ? 1 : 0;
}

// Progress of a loop over rows: the text shown at most every Every ms, and the user's stop.
struct TLoopProgress {
    IProgressTaskCallback* PtaskCB;
    uint32_t Every;
    // Starts at the time of construction, so a loop shorter than Every ms shows no text at all.
    // Start copies this value and must stay declared after it, because members are initialised in
    // order of declaration.
    uint32_t Last = GetTickCount();
    uint32_t Start = Last;

    // True when the user stopped.
    bool Step(const QString& Text, int Done, int Count) {
        // Without a callback there is nobody to show to and nobody who can stop, so the loop runs
        // to its end.
        if (!PtaskCB) return false;
        const uint32_t now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps round to zero. The stop is
        // asked for only past this line, so a user's stop is noticed up to Every ms late.
        if (now - Last < Every) return false;
        Last = now;
        // Whole percent rounded down: 3 of 8 rows shows 37. A Count of zero shows 0 instead of
        // dividing by it.
        PtaskCB->ShowPosition(Text, now - Start, Count > 0 ? Done * 100 / Count : 0);
        return PtaskCB->QueryStoped();
    }
};

} // namespace

// A process-wide slot handed out by reference, so a comparer can be put in from outside. Sort
// copies it once at its start and falls back to PlainCompare while it is empty.
TCellValueCompare& CellValueCompareSlot() {
    static TCellValueCompare slot;
    return slot;
}

// ---- The folder ----

TDBPathFolder::TDBPathFolder()
    : FSQLFolderOP(std::make_unique<TSQLPathFolderOP>(static_cast<ISqlPathFolder*>(this))),
      FElements(MakeRef<TInterfaceList>()) {}

TDBPathFolder::~TDBPathFolder() = default;

TFolderOp& TDBPathFolder::Table() {
    // Made on first use and owned by the folder. The table keeps a plain pointer back to the
    // folder, so it must not outlive it.
    if (!FTable) FTable = std::make_unique<TFolderOp>(this);
    return *FTable;
}

Variant TDBPathFolder::Data() {
    return Variant(Ref<ICellSet>(&Table()));
}

// Answers first for the faces that live in helper objects and leaves the rest to the base class.
// The helpers are made when first asked for, so a folder that is never shown as a table does not
// carry them.
HRESULT TDBPathFolder::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    IInterface* self = static_cast<IPathFolder*>(this);
    auto answer = [&](IInterface* Face) {
        Out = Ref<IInterface>(Face);
        return S_OK;
    };
    if (IID == ICellSet::InterfaceIID) return answer(static_cast<ICellSet*>(&Table()));
    if (IID == ICellsetFunc::InterfaceIID) return answer(static_cast<ICellsetFunc*>(&Table()));
    if (IID == IFilterAble::InterfaceIID) return answer(static_cast<IFilterAble*>(&Table()));
    // Columns() runs on each request and selects the column set for the present layout, so the
    // face handed out matches the rows the folder holds now.
    if (IID == IColumnsAble::InterfaceIID) return answer(static_cast<IColumnsAble*>(&Table().Columns()));
    // These faces share one TCellsetOP, which works on the folder through its interface. The two
    // print faces are offered only while a ToWMF function is installed; without it the question
    // goes on to the base class.
    if (IID == ITextAble::InterfaceIID || IID == ICSVAble::InterfaceIID || IID == IHtmlAble::InterfaceIID ||
        IID == IExcelHtmlAble::InterfaceIID || IID == ICopyToClipboardAAble::InterfaceIID ||
        ((IID == IPaperWMF::InterfaceIID || IID == IPaperWMF2::InterfaceIID) && CellsetPrintSlots().ToWMF)) {
        if (!FCellsetOP) FCellsetOP = std::make_unique<TCellsetOP>(self);
        return answer(static_cast<ITextAble*>(FCellsetOP.get()));
    }
    if (IID == ISimpleFolder::InterfaceIID) {
        if (!FSimpleFolder) FSimpleFolder = std::make_unique<TSimpleFolderFace>(this);
        return answer(static_cast<ISimpleFolder*>(FSimpleFolder.get()));
    }
    if (IID == IFolder::InterfaceIID) {
        // The row operator is made in the constructor, so this face needs no creation on demand.
        // It is the same object that Synchronization and ReadAgain use to read the folder's row.
        return answer(static_cast<IFolder*>(FSQLFolderOP.get()));
    }
    return TDbPathAtomFolder::QueryInterface(IID, Out);
}

void TDBPathFolder::Set_Value(int Index, const Variant& Value) {
    // A null leaves the field as it was, so loading a row with nulls over a filled folder keeps
    // the earlier values of those columns.
    if (Value.IsNull()) return;
    // Column 0 is the row's key. It goes through SetUniqueIID and must convert to a GUID; a value
    // that does not raises before anything is stored.
    if (Index == 0) {
        TGUID iid;
        if (!TVarOp{Value}.AsGUID(iid)) throw Exception(Format(u"'%s' is not a valid GUID value", {Value.ToString()}));
        SetUniqueIID(iid);
        return;
    }
    PathFolderSetValue(Detail, Index, Value);
}

HRESULT TDBPathFolder::LoadVArry(const QList<Variant>& VArry) {
    // The position in the list is the column index, so the values must come in column order. The
    // key at index 0 is taken first, and if it is no GUID the later columns are not touched.
    for (int i = 0; i < VArry.size(); ++i)
        Set_Value(i, VArry[i]);
    return S_OK;
}

QString TDBPathFolder::Get_DocFdList() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_BFdList(GetBtypeIID());
}

QString TDBPathFolder::Get_DocTbName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_BTbName(GetBtypeIID());
}

QString TDBPathFolder::Get_FolderTbName() {
    // The folder table is looked up by the document type, as the document table is. That is why
    // the insert statements also pass GetBtypeIID for the row.
    return Get_AccountBook()->Get_DataBaseModel()->Get_FolderTbName(GetBtypeIID());
}

QString TDBPathFolder::Get_DocName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_BName(GetBtypeIID());
}

bool TDBPathFolder::HasDeletePower() {
    return TPower{Get_AccountBook()}.CanDelete(GetBtypeIID());
}

bool TDBPathFolder::HasRenamePower() {
    // Renaming, saving the order and creating folders all rest on the edit right for the document
    // type; only deletion has a right of its own.
    return TPower{Get_AccountBook()}.CanEdit(GetBtypeIID());
}

bool TDBPathFolder::HasNewPower() {
    return TPower{Get_AccountBook()}.CanEdit(GetBtypeIID());
}

// ---- Statements ----

QString TDBPathFolder::IIDSql() {
    // The key is written in the dialect of the open connection. Statements that point at this
    // folder take it from here, so a change of dialect needs no change in them.
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(Detail.IID);
}

QString TDBPathFolder::InsertSQL() {
    return TPathFolderBuff{Get_SqlDataConn(), Detail}.InsertSqlWithType(Get_FolderTbName(), GetBtypeIID());
}

TVelmDataView::PathFolder TDBPathFolder::ChildFolderRow(const TGUID& IID, const QString& FolderName) {
    // Only key, parent and name are set; the other fields keep the defaults of a new row. PathIID
    // is this folder's own key, which makes the new row its child.
    TVelmDataView::PathFolder row;
    row.IID = IID;
    row.PathIID = Detail.IID;
    row.FolderName = FolderName;
    return row;
}

QString TDBPathFolder::NewChildFolderSQL(const TGUID& IID, const QString& FolderName) {
    return TPathFolderBuff{Get_SqlDataConn(), ChildFolderRow(IID, FolderName)}.InsertSqlWithType(Get_FolderTbName(),
                                                                                                 GetBtypeIID());
}

QString TDBPathFolder::ReadSql() {
    return TVelmSqlMaker::SelectOneRowSql(FolderColumns, Get_FolderTbName(),
                                          TVelmSqlMaker::WhereSql(u"IID"_qs, IIDSql()));
}

QString TDBPathFolder::DeleteSql() {
    // Removes the folder's own row and nothing below it. Delete therefore counts child folders and
    // documents first, since their rows would otherwise keep a PathIID that leads nowhere.
    return TVelmSqlMaker::DelSql(Get_FolderTbName(), Format(u"IID=%0:s", {IIDSql()}));
}

QString TDBPathFolder::RenameSql(const QString& NewName) {
    const Ref<ISqlMaker> maker = Get_SqlDataConn()->Get_SqlMaker();
    // EstablishTime is set to the database's current time along with the name. As it is the second
    // key of ChildOrder, a renamed folder comes after siblings of equal Frequency established
    // earlier once the list is read again.
    return TVelmSqlMaker::Build_updateSql(Get_FolderTbName(), {u"FolderName"_qs, u"EstablishTime"_qs},
                                          {maker->StrToSql(NewName), maker->NowFunc()},
                                          Format(u"IID=%s", {IIDSql()}));
}

QString TDBPathFolder::ChildFolderCountSql() {
    return TVelmSqlMaker::SelectCntSql(Get_FolderTbName(), Format(u"PathIID =%0:s", {IIDSql()}));
}

QString TDBPathFolder::ChildFoldersSql() {
    return TVelmSqlMaker::SelectRowSql(FolderColumns, Get_FolderTbName(), ChildOrder,
                                       Format(u"PathIID=%0:s", {IIDSql()}));
}

QString TDBPathFolder::ChildDocumentCountSql() {
    // Counts without regard to Status, unlike the count for display below. Delete needs this one:
    // documents hidden from the user still make the folder non-empty.
    return TVelmSqlMaker::SelectCntSql(Get_DocTbName(), TVelmSqlMaker::WhereSql(u"PathIID"_qs, IIDSql()));
}

QString TDBPathFolder::EnabledChildDocumentCountSql() {
    const QString inFolder = Format(u"PathIID =%0:s", {IIDSql()});
    // Uses the same right and the same Status condition as ChildDocumentsSql, so the count agrees
    // with the list. With 5 documents of which 2 have another Status than 0, a user without the
    // right gets 3, one with it 5.
    if (TPower{Get_AccountBook()}.CanViewDisabled(GetBtypeIID()))
        return TVelmSqlMaker::SelectCntSql(Get_DocTbName(), inFolder);
    return TVelmSqlMaker::SelectCntSql(Get_DocTbName(), QStringList{inFolder, u"Status=0"_qs});
}

QString TDBPathFolder::ChildDocumentsSql() {
    const QString inFolder = Format(u"PathIID=%0:s", {IIDSql()});
    if (TPower{Get_AccountBook()}.CanViewDisabled(GetBtypeIID()))
        return TVelmSqlMaker::SelectRowSql(Get_DocFdList(), Get_DocTbName(), ChildOrder, inFolder);
    return TVelmSqlMaker::SelectRowSql(Get_DocFdList(), Get_DocTbName(), ChildOrder,
                                       QStringList{inFolder, u"Status=0"_qs});
}

QString TDBPathFolder::MoveDocumentSql(const TGUID& Document) {
    const Ref<ISqlMaker> maker = Get_SqlDataConn()->Get_SqlMaker();
    // Here this folder's key is the new value of PathIID, while the row is picked by the
    // document's key. The source folder is not part of the condition, so the move works wherever
    // the document lies at that moment.
    return TVelmSqlMaker::Build_updateSql(Get_DocTbName(), {u"PathIID"_qs, u"ModifiedTime"_qs},
                                          {IIDSql(), maker->NowFunc()},
                                          TVelmSqlMaker::WhereSql(u"IID"_qs, maker->GUIDToSql(Document)));
}

QString TDBPathFolder::NameTakenSql(const QString& Name) {
    const Ref<ISqlMaker> maker = Get_SqlDataConn()->Get_SqlMaker();
    // Looks for another folder of the same name under the same parent. Leaving out this folder's
    // own key lets a user confirm the dialog with the name unchanged without being told that it is
    // taken.
    return TVelmSqlMaker::SelectCntSql(Get_FolderTbName(),
                                       QStringList{TVelmSqlMaker::WhereNoEqulSql(u"IID"_qs, IIDSql()),
                                                   TVelmSqlMaker::WhereSql(u"FolderName"_qs, maker->StrToSql(Name)),
                                                   TVelmSqlMaker::WhereSql(u"PathIID"_qs,
                                                                           maker->GUIDToSql(Detail.PathIID))});
}

// ---- Lists and the shown rows ----

HRESULT TDBPathFolder::SyncByStatus(TFolderChildList& List, IProgressTaskCallback* PtaskCB) {
    // A list that was read and has not been marked dirty since is left alone, which lets the
    // searches call this on every folder they pass without reading it again.
    if (List.Get_Synstatus() == SynStatusSynced && !List.QueryIsDirty()) return S_OK;
    return List.Synchronization(0, PtaskCB);
}

HRESULT TDBPathFolder::Synchronization(int Direction, IProgressTaskCallback* PtaskCB) {
    // Only direction 0, the read, is handled here; another direction answers S_FALSE and changes
    // nothing.
    if (Direction != 0) return S_FALSE;
    // The folder's own row is read only until it has been read once; later changes to it are
    // fetched by ReadAgain.
    if (FSQLFolderOP->Get_Synstatus() != SynStatusSynced) {
        try {
            FSQLFolderOP->Synchronization(0, PtaskCB);
        } catch (const Exception&) {
            // The row's read does not decide the lists' read: not known, the folder keeps the
            // caption it showed and its lists say whether they were read; nothing is written.
        }
    }
    // Child folders are read only when unread or dirty, whereas the documents on the next line are
    // read on every call.
    const HRESULT folders = SyncByStatus(ChildFolders(), PtaskCB);
    const HRESULT documents = Documents().Synchronization(0, PtaskCB);
    // A failed read (negative) outweighs a stopped one (S_FALSE): either leaves the folder unread.
    const HRESULT result = std::min(folders, documents) < 0 ? std::min(folders, documents) : std::max(folders, documents);
    // S_OK is 0, S_FALSE is 1 and failures are negative. Folders S_FALSE with documents S_OK gives
    // S_FALSE, and folders S_FALSE with documents E_FAIL gives E_FAIL. Unless both lists were
    // read, the shown rows stay as they were.
    if (result == S_OK) {
        Rebuild();
        FSynstatus = SynStatusSynced;
    }
    return result;
}

bool TDBPathFolder::IsLastReadFailed() {
    return ChildFolders().IsLastReadFailed() || Documents().IsLastReadFailed();
}

void TDBPathFolder::Rebuild() {
    // The shown rows are made anew from the two lists without any read. An order made by Sort
    // exists only in FElements, so it is lost here unless it was saved and the lists were read
    // again since.
    FElements->Clear();
    // Child folders come before documents; this order fixes the row numbers that the cell methods
    // and NativeSetChildSequence work with.
    for (TFolderChildList* list : {&ChildFolders(), &Documents()}) {
        const Ref<IInterfaceList> elements = list->GetElements();
        for (int i = 0; i < elements->Count(); ++i) {
            const Ref<IInterface> element = elements->Get(i);
            FElements->Add(element);
            JoinTeam(element.get(), this);
        }
    }
}

void TDBPathFolder::RemoveElement(IInterface* Element) {
    // Takes the element out of the shown rows only; the child lists are not touched here.
    RemoveFromList(FElements.get(), Element);
}

void TDBPathFolder::AppendChild(TFolderChildList& List, const Ref<IInterface>& Element) {
    // The element must go into both its list and the shown rows: Layout and the counts look at the
    // lists, while the cells come from FElements. It lands at the very end, so a new folder stands
    // below the documents until the next Rebuild. Refreshing the views is left to the caller.
    List.Append(Element);
    FElements->Add(Element);
    JoinTeam(Element.get(), this);
}

void TDBPathFolder::RefreshViews(bool ReloadColumns) {
    // ReloadColumns is for the moment a list gets its first element, because that can change the
    // layout and with it the set of columns.
    RefreshRowViews(Silk(), ReloadColumns);
}

void TDBPathFolder::ForEachTreeView(const std::function<void(IFolderTreeView*)>& Proc) {
    TSilkElement* silk = Silk();
    // Without a silk there are no viewers to visit, so nothing is called. Viewers that are not
    // folder trees are passed over.
    if (!silk) return;
    silk->DoForInUI([&Proc](IViewer* Viewer) {
        if (const Ref<IFolderTreeView> tree = Supports<IFolderTreeView>(Viewer)) Proc(tree.get());
    });
}

// ---- Commands ----

void TDBPathFolder::CheckCommand(const QString& OpName, bool Root, bool (TDBPathFolder::*HasPower)()) {
    // The guards run from the cheapest to the connection check, and the first that fails raises,
    // so the user sees one reason. Later guards and the command itself can rely on a real key.
    if (IID() == GUID_NULL) Refuse(u"索引ID为空,无法进行%s", {OpName});
    // Root tells whether the command is barred for the built-in root folder; for other folders
    // this guard does nothing.
    if (Root && IsRootFolder()) Refuse(u"%s为系统内置数据,无法进行%s", {Caption(), OpName});
    if (!(this->*HasPower)()) Refuse(u"无权限对%s进行%s", {TypeName(), OpName});
    if (!Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法对%s进行%s!", {Caption(), OpName});
}

HRESULT TDBPathFolder::Delete(bool IsSlience) {
    const Ref<IInterface> self(static_cast<IPathFolder*>(this)); // its teams may hold the last reference
    const QString op = u"删除"_qs;
    // The steps are handed over as callbacks and Run drives them. Several capture locals of this
    // method by reference, so the command must not outlive the call.
    TElementCommand command;
    command.AbortCaption = u"删除中断"_qs;
    command.IsSlience = IsSlience;
    command.Guards = [&] {
        // A guard refuses by raising. The emptiness counts below come after this check because
        // they need the connection it has tested.
        CheckCommand(op, true, &TDBPathFolder::HasDeletePower);
        // Every document counts, whatever its status and whatever the user may see.
        if (TSqlVar{Get_SqlDataConn(), ChildFolderCountSql()}.Query_IntValue(0) > 0 ||
            TSqlVar{Get_SqlDataConn(), ChildDocumentCountSql()}.Query_IntValue(0) > 0)
            Refuse(u"文件夹%s不为空,无法进行%s", {Caption(), op});
        QString reason;
        // The last word belongs to Check_Delete, which supplies the text shown when it says no.
        if (!Check_Delete(reason)) throw Exception(reason);
    };
    command.Question = [this] {
        return TCmdQuestion{Format(u"确认%s删除", {TypeName()}), Format(u"确认要删除%s\r\n", {Caption()})};
    };
    command.DataConn = [this] { return Get_SqlDataConn(); };
    command.Batch = [this] { return DeleteSql(); };
    // Leaving the views is a separate step from the batch, so that a folder whose deletion was
    // refused or declined can stay on screen.
    command.Refreshed = [this] { LeaveViews(); };
    return command.Run();
}

void TDBPathFolder::LeaveViews() {
    const Ref<IInterface> self(static_cast<IPathFolder*>(this)); // its teams may hold the last reference
    // The teams are left first and the tree nodes removed after. The tree call still needs the
    // folder's pointer then, which is why self is held across both steps.
    if (TSilkElement* silk = Silk()) silk->LeaveandRefreshTeamsView();
    ForEachTreeView([&](IFolderTreeView* Tree) { Tree->DeleteFolderNode(self.get()); });
}

void TDBPathFolder::ReadAgain() {
    const Ref<IInterface> self(static_cast<IPathFolder*>(this));
    // Any answer but S_OK is treated as the row being gone, and the folder leaves its views.
    // Otherwise the caption just read is passed to the trees and the lists.
    if (FSQLFolderOP->Synchronization(0, nullptr) != S_OK) return LeaveViews();
    ForEachTreeView([&](IFolderTreeView* Tree) { Tree->SetFolderNodeText(self.get(), Caption()); });
    if (TSilkElement* silk = Silk()) silk->RefreshTeamsUI();
}

HRESULT TDBPathFolder::Rename() {
    const QString abort = u"重命名中断"_qs;
    const Ref<IInterface> self(static_cast<IPathFolder*>(this)); // its teams may hold the last reference
    return RunCaught(abort, false, [&]() -> HRESULT {
        CheckCommand(u"重命名"_qs, true, &TDBPathFolder::HasNewPower);
        // The dialog opens with the present name. Cancelling returns S_FALSE before any statement
        // has run.
        QString name = Caption();
        if (!UIService().InputQuery(u"文件夹名称"_qs, u"请输入新的文件夹名称"_qs, name)) return S_FALSE;
        // The database is asked, not the loaded list, so a sibling created elsewhere since the
        // last read counts as well.
        if (TSqlVar{Get_SqlDataConn(), NameTakenSql(name)}.Query_IntValue(0) > 0)
            Refuse(u"文件名%s已存在,重命名取消", {name});
        // The statement changes the row by its IID: none changed means the folder went meanwhile.
        if (ExecuteRowChange(Get_SqlDataConn().get(), RenameSql(name), abort) == 0) {
            // The old caption is kept for the message because ReadAgain may replace it. The
            // exception comes last, so the views already show the stored state when the user reads
            // the text.
            const QString caption = Caption();
            ReadAgain();
            throw Exception(ChangedMeanwhileText(caption, abort));
        }
        // The name in memory changes only after the row did; a refused or failed write leaves the
        // old name showing.
        Detail.FolderName = name;
        ForEachTreeView([&](IFolderTreeView* Tree) { Tree->SetFolderNodeText(self.get(), name); });
        if (TSilkElement* silk = Silk()) silk->RefreshTeamsUI();
        return S_OK;
    });
}

QString TDBPathFolder::ProposeFolderName() {
    // Only the loaded child folders are compared, so the proposal costs no query. It is a
    // suggestion that the user can edit, not a guarantee that the name is free in the database.
    const Ref<IInterfaceList> folders = ChildFolders().GetElements();
    auto taken = [&](const QString& Name) {
        for (int i = 0; i < folders->Count(); ++i)
            if (const Ref<IElement> folder = Supports<IElement>(folders->Get(i)); folder && folder->Caption() == Name)
                return true;
        return false;
    };
    // Tries the plain name, then numbers from 2 upwards. With the plain name and the one numbered
    // (2) present, the result ends in (3); a gap left by a deleted folder is used again.
    QString name = NewFolderName;
    for (int n = 2; taken(name); ++n)
        name = Format(u"%s(%d)", {NewFolderName, n});
    return name;
}

HRESULT TDBPathFolder::NewFolder() {
    const QString abort = u"新建文件夹中断"_qs;
    return RunCaught(abort, false, [&]() -> HRESULT {
        // Must be noted before AppendChild, which makes the count non-zero; it decides whether the
        // views reload their columns.
        const bool first = ChildFolders().GetElements()->Count() == 0;
        QString name = ProposeFolderName();
        if (!UIService().InputQuery(u"文件夹名称"_qs, u"请输入新的文件夹名称"_qs, name)) return S_FALSE;
        // The key is made here rather than by the database, so the new row can be read back by it
        // right after the insert.
        const TGUID iid = CreateRandomGUID();
        if (Get_SqlDataConn()->ExecuteBatchSql(NewChildFolderSQL(iid, name)) != S_OK)
            RaiseWriteFailure(Get_SqlDataConn().get(), abort);
        // The folder shown is the one read back, with the values as stored. If none comes back,
        // the method ends with S_FALSE and neither the rows nor the trees change.
        const Ref<IPathFolder> folder = F_IIDToElement(iid);
        if (!folder) return S_FALSE;
        AppendChild(ChildFolders(), folder);
        const Ref<IInterface> self(static_cast<IPathFolder*>(this));
        // The trees are told after the folder has joined the rows, so a tree that looks at this
        // folder's children already finds the new one.
        ForEachTreeView([&](IFolderTreeView* Tree) { Tree->AddFolderNode(self.get(), folder.get()); });
        RefreshViews(first);
        return S_OK;
    });
}

HRESULT TDBPathFolder::NewElementEvent() {
    return RunCaught(QString(), false, [&]() -> HRESULT {
        // Each saved document shows in the views at once, while the dialog asks for the next.
        bool first = Documents().GetElements()->Count() == 0;
        const QList<Ref<IInterface>> added = D_New([&](const Ref<IInterface>& Element) {
            AppendChild(Documents(), Element);
            // The exchange yields the noted value once and false from then on. In an empty folder
            // the first saved document reloads the columns, and the second and third only refresh
            // the rows.
            RefreshViews(std::exchange(first, false));
        });
        return added.isEmpty() ? S_FALSE : S_OK;
    });
}

HRESULT TDBPathFolder::NativeSetChildSequence(bool IsSlience, IProgressTaskCallback* PtaskCB) {
    const QString op = u"设置顺序"_qs;
    return RunCaught(op, IsSlience, [&]() -> HRESULT {
        // The root folder is not refused here, so the order of its children can be saved too.
        if (IID() == GUID_NULL) Refuse(u"索引ID为空,无法进行%s", {op});
        if (!HasRenamePower()) Refuse(u"无权限对%s进行%s", {TypeName(), op});
        if (!Get_SqlDataConn()->ConnectOK()) Refuse(u"账套连接失败,无法对%s进行%s!", {Caption(), op});
        // A silent call skips the question but not the guards above it.
        if (!IsSlience && !AskYesNo({Format(u"确认%s保存顺序", {TypeName()}), Format(u"确认要保存顺序%s\r\n", {Caption()})}))
            return S_FALSE;
        TTaskScope task(PtaskCB, Caption());
        TLoopProgress progress{PtaskCB, 20};
        const int count = FElements->Count();
        for (int i = 0; i < count; ++i) {
            // The number is the row's position among all shown rows. With 2 folders above 3
            // documents the folders get 0 and 1 and the documents 2 to 4, which keeps the order
            // within each kind. A row that cannot take a frequency leaves a gap, which does no
            // harm to the order.
            if (const Ref<IFrequencyBaseElement> row = Supports<IFrequencyBaseElement>(FElements->Get(i)))
                row->SetFrequency(i);
            // A stop ends the numbering in the middle: rows before it have their new number, those
            // after it keep the old one.
            if (progress.Step(op, i + 1, count)) return S_FALSE;
        }
        return S_OK;
    });
}

HRESULT TDBPathFolder::ImportInFolder(IInterfaceList* Alist, IProgressTaskCallback* PtaskCB) {
    // The count before the loop tells afterwards whether anything was added and whether the folder
    // had no documents until then.
    const int before = Documents().GetElements()->Count();
    QStringList failed;
    HRESULT result = S_OK;
    {
        TTaskScope task(PtaskCB, Caption());
        TLoopProgress progress{PtaskCB, 20};
        // A null list counts as empty, so the import ends at once with S_OK.
        const int count = Alist ? Alist->Count() : 0;
        for (int i = 0; i < count; ++i) {
            const Ref<IRow> row = Supports<IRow>(Alist->Get(i));
            const Ref<ISynchronizationAble> writer = Supports<ISynchronizationAble>(row);
            // Entries that are not rows, cannot be written or are not assigned are passed over
            // without being reported as failures.
            if (row && writer && row->QueryIsAssigned()) {
                QString reason;
                HRESULT written = E_FAIL;
                // Caught for each row, so one row that cannot be written does not end the import;
                // its message goes into the report.
                try {
                    written = writer->Synchronization(1, nullptr);
                } catch (const Exception& e) {
                    reason = e.Message();
                }
                Ref<IInterface> saved;
                bool unread = false;
                if (written == S_OK) try {
                        // The written row is read back as a document element; that element, not
                        // the import row, is what joins the folder.
                        saved = D_IIDToElement(row->IID());
                    } catch (const Exception&) {
                        // Stored: not a failed row; the folder's next read shows it.
                        unread = true;
                    }
                // Three outcomes: a document read back joins the rows, a read that raised only
                // marks the list as unread so that it is fetched again, and anything else is
                // reported. The row number in the report counts from 1, so index 2 appears as row
                // 3.
                if (saved)
                    AppendChild(Documents(), saved);
                else if (unread)
                    Documents().Set_SynStatus(SynStatusBlank);
                else
                    failed << Format(u"第%d行 %s %s", {i + 1, row->Caption(), reason}).trimmed();
            }
            // A stop keeps the rows written so far; S_FALSE tells the caller that the rest was
            // left out.
            if (progress.Step(u"导入"_qs, i + 1, count)) {
                result = S_FALSE;
                break;
            }
        }
    }
    // One refresh after the loop instead of one per row. The columns are reloaded only when these
    // are the folder's first documents.
    if (Documents().GetElements()->Count() != before) RefreshViews(before == 0);
    if (!failed.isEmpty())
        UIService().MessageBox(TUIKind::Error, u"导入"_qs, u"以下数据导入失败:\r\n"_qs + failed.join(u"\r\n"_qs));
    // The result tells only whether the user stopped. Failed rows are made known by the message
    // above and leave it at S_OK.
    return result;
}

// ---- Drop ----

Qt::DropAction TDBPathFolder::DragOver(const QMimeData* Data) {
    const Ref<IInterfaceList> list = InterfaceListOf(Data);
    // Only the first entry is tested, to give a quick answer while the pointer moves. DropElements
    // tests each entry again, so a mixed list may be accepted here and moved in part.
    if (!list || list->Count() == 0 || !Supports<IPathElement>(list->Get(0))) return Qt::IgnoreAction;
    return Qt::MoveAction;
}

HRESULT TDBPathFolder::Drop(const QMimeData* Data, Qt::DropAction& Effect) {
    const Ref<IInterfaceList> list = InterfaceListOf(Data);
    // Data without an element list is no error: S_OK is returned and Effect stays as it came in.
    if (!list) return S_OK;
    const HRESULT result = DropElements(list.get(), NewWindowProgressCallback().get());
    Effect = Qt::MoveAction;
    return result;
}

namespace {

// Reads a document again after its move changed no row: the lists that show it drop it when
// its row went, and show it as stored otherwise.
void ReadDocumentAgain(TDbAtomBeElement& Document, const Ref<IInterface>& Entry) {
    const Ref<ITeamSilk> silk = Supports<ITeamSilk>(Entry);
    if (Document.Refresh() != S_OK) {
        if (silk) silk->LeaveandRefreshTeamsView();
    } else {
        RefreshTeamsAndHtmlViews(dynamic_cast<TSilkElement*>(silk.get()));
    }
}

} // namespace

HRESULT TDBPathFolder::DropElements(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    const QString abort = u"移动中断"_qs;
    const int count = List->Count();
    const int before = Documents().GetElements()->Count();
    HRESULT result = S_OK;
    QStringList failures;
    {
        TTaskScope task(PtaskCB, u"移动"_qs);
        TLoopProgress progress{PtaskCB, 20};
        try {
            // Runs from the last entry to the first, so should an entry drop out of List while it
            // is moved, the indexes still to come remain valid. The moved documents are appended
            // in reverse: a, b, c arrive as c, b, a.
            for (int i = count - 1; i >= 0; --i) {
                // This reference keeps the document alive between leaving its old folder's rows
                // and joining this one.
                const Ref<IInterface> entry = List->Get(i);
                const Ref<IPathElement> element = Supports<IPathElement>(entry);
                // Only a document of this folder's table moves: the element of another kind, or a
                // folder, keeps its own folder.
                auto* document = dynamic_cast<TDbAtomBeElement*>(entry.get());
                // A document that already lies in this folder is passed over, so dropping it on
                // its own folder writes nothing. Table names are compared without regard to case.
                if (element && document && element->GetPathIID() != IID() &&
                    document->Get_TbName().compare(Get_DocTbName(), Qt::CaseInsensitive) == 0) {
                    // The statement changes the row by its IID: none changed means the document
                    // went meanwhile.
                    if (ExecuteRowChange(Get_SqlDataConn().get(), MoveDocumentSql(element->IID()), abort) > 0) {
                        element->SetPathIID(IID());
                        // Must come before AppendChild: that joins the document to this folder,
                        // and leaving the teams afterwards would take it out again.
                        if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(entry)) silk->LeaveandRefreshTeamsView();
                        AppendChild(Documents(), entry);
                    } else {
                        // Taken before the document is read again, since that may change the
                        // caption the user knows. A document that went meanwhile is noted and the
                        // loop goes on with the next.
                        const QString caption = document->Caption();
                        ReadDocumentAgain(*document, entry);
                        failures << ChangedMeanwhileText(caption, abort);
                    }
                }
                // Counts upwards although i runs down: with 4 entries the first pass has i = 3 and
                // reports 1 of 4.
                if (progress.Step(u"执行"_qs, count - i, count)) {
                    result = S_FALSE; // the documents moved so far stay moved and are shown
                    break;
                }
            }
        } catch (const EAbort&) {
            // An abort ends the drop as a failure but adds no text, so it causes no message box by
            // itself.
            result = E_FAIL;
        } catch (const Exception& e) {
            // A write the book did not do ends the drop; the documents moved so far stay moved.
            failures << e.Message();
        }
    }
    // Runs after failures and stops too, because documents moved before that point must appear.
    if (Documents().GetElements()->Count() != before) RefreshViews(before == 0);
    // Any noted failure turns the result into E_FAIL, even when the user also stopped or other
    // documents were moved.
    if (failures.isEmpty()) return result;
    UIService().MessageBox(TUIKind::Error, abort, failures.join(u"\r\n"_qs));
    return E_FAIL;
}

// ---- Operators ----

int TDBPathFolder::Layout() {
    // The answer is also the index into the column sets of TFolderOp::Columns: 0 for documents, 1
    // for folders, -1 when there is neither. A single document is enough for the document layout,
    // however many folders stand beside it.
    if (Documents().GetElements()->Count() > 0) return 0;
    if (ChildFolders().GetElements()->Count() > 0) return 1;
    return -1;
}

Variant TDBPathFolder::InnerCell(int Column, int Row) {
    // Column is an absolute index here, not a visible one; TFolderOp translates before it calls.
    // Outside the rows the answer is an empty Variant, while a cell that exists but has nothing to
    // show gives an empty string.
    if (Row < 0 || Row >= FElements->Count() || Column < 0) return {};
    const Ref<IInterface> row = FElements->Get(Row);
    const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(row);
    const Ref<IPathFolder> folder = Supports<IPathFolder>(row);
    if (Layout() == 1) {
        // In the folder layout a folder answers its caption whatever the column.
        if (folder) return folder->Caption();
        if (item && Column == 0) return item->Values(0);
        return QString();
    }
    // In the document layout a folder row fills only column 0. Beside documents of 6 columns it
    // shows its caption there and empty strings in columns 1 to 5.
    if (item) return Column < item->ColumnCount() ? item->Values(Column) : Variant(QString());
    if (folder && Column == 0) return folder->Caption();
    return QString();
}

Variant TDBPathFolder::InnerRichValue(int Column, int Row, uint32_t Kind) {
    // Rich values exist only in the document layout. The face that understands Kind is preferred
    // to the one that does not, and rows with neither fall back to the plain cell.
    if (Row >= 0 && Row < FElements->Count() && Column >= 0 && Layout() == 0) {
        const Ref<IInterface> row = FElements->Get(Row);
        if (const Ref<IExRichListItem> rich = Supports<IExRichListItem>(row)) return rich->RichValue(Column, Kind);
        if (const Ref<IRichListItem> rich = Supports<IRichListItem>(row)) return rich->RichValue(Column);
    }
    return InnerCell(Column, Row);
}

uint32_t TDBPathFolder::InnerStyle(int Column, int Row) {
    constexpr uint32_t PlainText = 0x10000000;
    // Cells outside the rows, the folder layout and rows without styles of their own share one
    // style, so a caller needs no check of its own.
    if (Row < 0 || Row >= FElements->Count() || Column < 0 || Layout() == 1) return PlainText;
    const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(FElements->Get(Row));
    return item ? item->ColumnStyle(Column) : PlainText;
}

Ref<IInterfaceList> TDBPathFolder::FilterByCellValue(const TCellsetFilterData& Filter, IProgressTaskCallback* PtaskCB) {
    const Ref<IInterfaceList> result = MakeRef<TInterfaceList>();
    TTaskScope task(PtaskCB, u"过滤"_qs);
    TLoopProgress progress{PtaskCB, 20};
    const int count = FElements->Count();
    const int column = Filter.ColumnIndex;
    for (int r = 0; r < count; ++r) {
        if (CellValueMatchFilter(InnerCell(column, r), InnerStyle(column, r), Filter)) result->Add(FElements->Get(r));
        // A stop ends the scan and the rows found up to then are returned, so the result may be
        // incomplete without saying so.
        if (progress.Step(u"进行"_qs, r + 1, count)) break;
    }
    return result;
}

Ref<IInterface> TDBPathFolder::FilterCollection(const TCellsetFilterData& Filter, IColumnsAble* Columns,
                                                IProgressTaskCallback* PtaskCB) {
    // The filter's column must already be absolute, as TFolderOp::Execute makes it. The result is
    // a collection of the matching rows that uses the columns passed in.
    const Ref<IInterfaceList> rows = FilterByCellValue(Filter, PtaskCB);
    const Ref<TFilterByCellViewCollection> list = NewListItemCollection<TFilterByCellViewCollection>(rows.get(), Columns);
    list->FNavtiveElement = Ref<IInterface>(static_cast<IPathFolder*>(this));
    list->FilterStr = Filter.Text();
    return Ref<IInterface>(static_cast<IViewElement*>(list.get()));
}

HRESULT TDBPathFolder::Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* PtaskCB) {
    TCellValueCompare compareCells = CellValueCompareSlot();
    if (!compareCells) compareCells = PlainCompare;
    // The sort works on this copy, which also holds a reference to each row; the cell table and
    // the pivot can therefore use plain pointers.
    QList<Ref<IInterface>> rows;
    for (int i = 0; i < FElements->Count(); ++i)
        rows << FElements->Get(i);
    // Each row's cells of the sort columns, read once.
    QHash<IInterface*, QList<Variant>> cells;
    // Reading the cells up front means the many comparisons do not fetch them again. They are kept
    // by element and not by position, because positions change with each swap.
    for (int r = 0; r < rows.size(); ++r) {
        QList<Variant> values;
        for (int column : Columns)
            values << InnerCell(column, r);
        cells.insert(rows[r].get(), values);
    }
    auto compare = [&](IInterface* A, IInterface* B) {
        const QList<Variant>& a = cells[A];
        const QList<Variant>& b = cells[B];
        // Columns count in the order given: the second is looked at only when the first is equal.
        for (int k = 0; k < a.size(); ++k) {
            bool comparable = true;
            const int c = compareCells(a[k], b[k], comparable);
            // For cells that cannot be compared, an empty left one comes first. Empty against
            // "abc" gives -1 and the reverse gives 1, but two filled ones give 1 both ways round.
            if (!comparable) return a[k].ToString().isEmpty() ? -1 : 1;
            if (c != 0) return c;
        }
        return 0;
    };
    // The sign a row must have against the pivot to stay on the left side. The scans test for
    // equality with it, so a comparer put into the slot has to answer exactly -1, 0 or 1.
    const int expected = Descending ? 1 : -1;
    TTaskScope task(PtaskCB, u"数据排序"_qs);
    uint32_t last = GetTickCount();
    bool stopped = false;
    auto stop = [&] {
        // Once set, stopped stays set, so the outer levels of the recursion end as well without
        // asking the user again.
        if (!PtaskCB || stopped) return stopped;
        const uint32_t now = GetTickCount();
        if (now - last < 100) return false;
        last = now;
        PtaskCB->ShowText(u"排序中"_qs);
        stopped = PtaskCB->QueryStoped();
        return stopped;
    };
    // A Hoare quicksort. The comparison need not be a strict order (rows that cannot be
    // compared answer by their text alone), so the scans stop at the ends of the range: each
    // pass then still leaves two strictly smaller ranges and never reads outside the rows.
    std::function<void(int, int)> sort = [&](int L, int R) {
        while (L < R && !stopped) {
            int i = L;
            int j = R;
            // The pivot is remembered as an element, not as a position, so it stays the same when
            // a swap moves it.
            IInterface* pivot = rows[(L + R) >> 1].get();
            while (i <= j) {
                while (i < R && compare(rows[i].get(), pivot) == expected && !stop()) ++i;
                while (j > L && compare(rows[j].get(), pivot) == -expected && !stop()) --j;
                if (stopped) return;
                // Rows equal to the pivot are swapped too, which makes both indexes advance. Equal
                // rows can therefore lose their earlier order among themselves.
                if (i <= j) {
                    std::swap(rows[i], rows[j]);
                    ++i;
                    --j;
                }
            }
            // The smaller side first, the larger one in this loop: the depth stays logarithmic.
            if (j - L < R - i) {
                // With L = 0 and R = 9, scans ending at j = 2 and i = 4 sort 0 to 2 by a call and
                // go on with 4 to 9 in this loop.
                if (L < j) sort(L, j);
                L = i;
            } else {
                if (i < R) sort(i, R);
                R = j;
            }
        }
    };
    // Without rows the range is 0 to -1 and the loop is not entered.
    sort(0, int(rows.size()) - 1);
    // The rows go back even after a stop. They were only swapped, so none is lost or doubled; they
    // are just partly in order. The child lists keep their own order.
    FElements->Clear();
    for (const Ref<IInterface>& row : rows)
        FElements->Add(row);
    RefreshViews();
    return stopped ? S_FALSE : S_OK;
}

bool TDBPathFolder::SumColumn(int Column, Variant& Sum, IProgressTaskCallback* PtaskCB) {
    TColumnSum sum{[&](int Row) { return InnerCell(Column, Row); }, FElements->Count(), PtaskCB, u"求和"_qs,
                   u"运算"_qs};
    // True stands for S_FALSE from the run, and TFolderOp::Evaluate turns it back into S_FALSE for
    // its callers.
    return sum.Run(Sum) == S_FALSE;
}

namespace {

// Child folders of a folder that are folders of this kind.
template <class F> void ForEachChildFolder(TFolderChildList& List, const F& Visit) {
    // Works on what the list holds now, so callers that want unread folders included must read the
    // list first. Visit ends the walk by returning true.
    const Ref<IInterfaceList> folders = List.GetElements();
    for (int i = 0; i < folders->Count(); ++i)
        if (auto* folder = dynamic_cast<TDBPathFolder*>(folders->Get(i).get()))
            if (Visit(*folder)) return;
}

Ref<IInterface> FindInList(IInterfaceList* List, const TGUID& IID) {
    for (int i = 0; i < List->Count(); ++i)
        if (const Ref<IUniqueObject> unique = Supports<IUniqueObject>(List->Get(i)); unique && unique->IID() == IID)
            return List->Get(i);
    return {};
}

} // namespace

Ref<IInterfaceList> TDBPathFolder::FilterByText(const QString& Text, IProgressTaskCallback* PtaskCB) {
    // Every blank-separated word must find a document, as in the documents' own filter.
    return FilterSubtree(WordsTest(Text), PtaskCB);
}

Ref<IInterfaceList> TDBPathFolder::FilterByValue(const Variant& Value, IProgressTaskCallback* PtaskCB) {
    return FilterSubtree(ValueTest(Value), PtaskCB);
}

Ref<IInterfaceList> TDBPathFolder::FilterSubtree(const TFilterTest& Test, IProgressTaskCallback* PtaskCB) {
    const Ref<IInterfaceList> result = MakeRef<TInterfaceList>();
    // The answer of the read is not looked at: when it fails or is stopped, the search goes on
    // with the documents the list holds.
    SyncByStatus(Documents(), PtaskCB);
    const Ref<IInterfaceList> found = FilterByTest(Documents().GetElements().get(), Test);
    for (int i = 0; i < found->Count(); ++i)
        result->Add(found->Get(i));
    SyncByStatus(ChildFolders(), PtaskCB);
    // Depth first: this folder's documents come before those of its child folders, in list order.
    // Each level reads its own lists when needed, so a search from the top may load the whole
    // tree.
    ForEachChildFolder(ChildFolders(), [&](TDBPathFolder& Folder) {
        const Ref<IInterfaceList> found = Folder.FilterSubtree(Test, PtaskCB);
        for (int i = 0; i < found->Count(); ++i)
            result->Add(found->Get(i));
        return false;
    });
    return result;
}

Ref<IInterface> TDBPathFolder::FindByIID(const TGUID& IID, IProgressTaskCallback* PtaskCB) {
    // This folder's documents are searched before its child folders are even read, so a near hit
    // saves the reads below. Only documents are compared; the key of a folder finds nothing.
    SyncByStatus(Documents(), PtaskCB);
    Ref<IInterface> found = FindInList(Documents().GetElements().get(), IID);
    if (found) return found;
    SyncByStatus(ChildFolders(), PtaskCB);
    ForEachChildFolder(ChildFolders(), [&](TDBPathFolder& Folder) {
        // The hit is stored outside the lambda and its truth ends the walk, so the remaining
        // folders are not read.
        found = Folder.FindByIID(IID, PtaskCB);
        return bool(found);
    });
    return found;
}

Ref<IInterface> TDBPathFolder::FindLoadedByIID(const TGUID& IID) {
    // The same search without a single read: what was not loaded before is not found, even if the
    // database has it.
    Ref<IInterface> found = FindInList(Documents().GetElements().get(), IID);
    if (found) return found;
    ForEachChildFolder(ChildFolders(), [&](TDBPathFolder& Folder) {
        found = Folder.FindLoadedByIID(IID);
        return bool(found);
    });
    return found;
}

// ---- Paths and menu ----

Ref<IInterface> TDBPathFolder::GetAttrbute(const QString& Synax) {
    // Marks the folder as used at this moment, even when the path then leads to nothing.
    FLastTouchTickCount = GetTickCount();
    const TGUID key = SyntaxPartKey(Synax);
    const bool items = SyntaxPartNames(Synax, u"items");
    // A part that names neither list or carries no key answers null instead of raising.
    if ((!items && !SyntaxPartNames(Synax, u"folders")) || key == GUID_NULL) return {};
    if (items) return D_IIDToElement(key);
    return F_IIDToElement(key);
}

HRESULT TDBPathFolder::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const Ref<IInterface> self(static_cast<IPathFolder*>(this)); // the items keep the folder alive
    // Each item's closure holds self beside the command, because the commands capture only the
    // plain this and may run long after this method has returned.
    auto item = [&](const QString& Caption, std::function<void()> Run) {
        Items.append(TMenuMaker{Caption, [self, Run = std::move(Run)](QObject*) { Run(); }}.Build());
    };
    auto rename = [&] { item(u"重命名(&M)"_qs, [this] { Rename(); }); };
    auto remove = [&] {
        // The root folder gets no delete item. Delete refuses it as well, since it can be called
        // by other ways than this menu.
        if (!IsRootFolder()) item(u"删除(&D)"_qs, [this] { Delete(false); });
    };
    auto newFolder = [&] { item(u"新建 文件夹 (&W)"_qs, [this] { NewFolder(); }); };
    auto properties = [&] {
        TMenuMaker maker{u"属性  (&R)"_qs, [](QObject*) {}};
        maker.Enabled = false;
        Items.append(maker.Build());
    };
    // UIGUID tells which view asks, and each view gets its own selection of items. An identifier
    // not listed here adds nothing and still returns S_OK.
    if (UIGUID == FolderViewUIGUID) {
        rename();
        remove();
        Items.append(NewSeparatorItem());
        newFolder();
        Items.append(NewSeparatorItem());
        properties();
    } else if (UIGUID == IPriorityListItem::InterfaceIID) {
        rename();
        remove();
        Items.append(NewSeparatorItem());
        properties();
    } else if (UIGUID == ICellView::InterfaceIID) {
        Items.append(NewSeparatorItem());
        item(Format(u"新建 %0:s (&N)", {Get_DocName()}), [this] { NewElementEvent(); });
        newFolder();
        Items.append(NewSeparatorItem());
        // Saves the order the rows have on screen, so this is how a result of Sort is made
        // lasting.
        item(u"保存当前顺序(&Q)"_qs, [this] { NativeSetChildSequence(false, NewWindowProgressCallback().get()); });
    } else if (UIGUID == PaperViewUIGUID) {
        QList<QAction*> columns;
        // Going through Columns() selects the set for the present layout first, so the submenu
        // lists the columns of what is shown.
        Table().Columns().Init(columns);
        Items.append(NewSubMenuItem(u"显示列"_qs, columns));
    }
    return S_OK;
}

// ---- The combined table ----

TFolderOp::TFolderOp(TDBPathFolder* Folder)
    : TContainedObject(static_cast<IPathFolder*>(Folder)), FFolder(Folder) {}

TFolderOp::~TFolderOp() = default;

HRESULT TFolderOp::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // The table offers only the context menu face itself and passes that on to the folder; S_FALSE
    // stands for not offered and leaves Out untouched.
    if (IID != IContextMenuAble::InterfaceIID) return S_FALSE;
    Out = Ref<IInterface>(static_cast<IContextMenuAble*>(FFolder));
    return S_OK;
}

TMutiColumnsAbleOp& TFolderOp::Columns() {
    if (!FColumns) {
        // Each layout's defaults come from its list as a table.
        FDocumentColumns = std::make_unique<TDesignAbleCellsetColumnsAbleOp>(
            static_cast<IViewElement*>(&FFolder->Documents()));
        FFolderColumns = std::make_unique<TDesignAbleCellsetColumnsAbleOp>(
            static_cast<IViewElement*>(&FFolder->ChildFolders()));
        FColumns = std::make_unique<TMutiColumnsAbleOp>(Controller());
        // The order must match the numbers of Layout: documents at 0, folders at 1.
        FColumns->FColumnsAbles = {Ref<IColumnsAble>(FDocumentColumns.get()), Ref<IColumnsAble>(FFolderColumns.get())};
    }
    // Set on each call and not just at creation, because adding or removing documents can change
    // the layout. An empty folder selects -1.
    FColumns->Set_ItemIndex(FFolder->Layout());
    return *FColumns;
}

int TFolderOp::Absolute(int VisibleColumn) {
    // Views count visible columns while the folder's cells are addressed absolutely. The columns
    // have to be initialised before the lookup. With the second of three columns hidden, visible 1
    // becomes absolute 2.
    TMutiColumnsAbleOp& columns = Columns();
    columns.IniTCellColumns();
    return columns.Get_AbsolteCounmIndex(VisibleColumn);
}

TGUID TFolderOp::IID() {
    return FFolder->IID();
}

QString TFolderOp::Caption() {
    return FFolder->Caption();
}

Ref<IInterfaceList> TFolderOp::Get_Elements() {
    return FFolder->Get_Elements();
}

Variant TFolderOp::CellSet_Get_CellValue(int VisibleColumn, int Row) {
    return FFolder->InnerCell(Absolute(VisibleColumn), Row);
}

Variant TFolderOp::Cellset_Get_RichValue(int VisibleColumn, int Row, uint32_t Kind) {
    return FFolder->InnerRichValue(Absolute(VisibleColumn), Row, Kind);
}

uint32_t TFolderOp::Cellset_Get_CellStyle(int VisibleColumn, int Row) {
    return FFolder->InnerStyle(Absolute(VisibleColumn), Row);
}

HRESULT TFolderOp::Evaluate(int, int Column, Variant& Sum, IProgressTaskCallback* Callback) {
    return FFolder->SumColumn(Absolute(Column), Sum, Callback) ? S_FALSE : S_OK;
}

HRESULT TFolderOp::EvaluateSortColumn(int Reserved, IProgressTaskCallback* Callback, Variant& Sum) {
    TMutiColumnsAbleOp& columns = Columns();
    columns.IniTCellColumns();
    // Passes the visible index, because Evaluate translates it itself; an absolute one would be
    // translated twice.
    return Evaluate(Reserved, columns.GetVisibleSortIndex(), Sum, Callback);
}

HRESULT TFolderOp::Sort(const QList<int>& Columns, bool Descending, IProgressTaskCallback* Callback) {
    // These columns go to the folder untranslated, so the caller must give absolute indexes,
    // unlike for the cell methods.
    return FFolder->Sort(Columns, Descending, Callback);
}

HRESULT TFolderOp::SortBySortColumn(IProgressTaskCallback* Callback) {
    TMutiColumnsAbleOp& columns = Columns();
    columns.IniTCellColumns();
    // Takes columns and direction from the column settings of the present layout; updDown counts
    // as descending and any other direction as ascending.
    return FFolder->Sort(columns.Get_SortSequence(), columns.GetSortDirection() == updDown, Callback);
}

HRESULT TFolderOp::Execute(const TCellsetFilterData& Filter, IProgressTaskCallback* Callback, Ref<IInterface>& Result) {
    // The caller's filter stays unchanged; only this copy gets the absolute column that the
    // folder's cells need.
    TCellsetFilterData filter = Filter;
    filter.ColumnIndex = Absolute(Filter.ColumnIndex);
    Result = FFolder->FilterCollection(filter, &Columns(), Callback);
    return S_OK;
}

HRESULT TFolderOp::FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    List = FFolder->FilterByText(Text, Callback);
    return S_OK;
}

HRESULT TFolderOp::FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) {
    List = FFolder->FilterByValue(Value, Callback);
    return S_OK;
}

HRESULT TFolderOp::FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) {
    // May read unread lists on its way down, while FindLoadedByIID below stays within what is in
    // memory. Both answer S_FALSE when nothing was found.
    Element = FFolder->FindByIID(IID, Callback);
    return Element ? S_OK : S_FALSE;
}

HRESULT TFolderOp::FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) {
    Element = FFolder->FindLoadedByIID(IID);
    return Element ? S_OK : S_FALSE;
}

// ---- Tree face ----

TSimpleFolderFace::TSimpleFolderFace(TDBPathFolder* Folder)
    : TContainedObject(static_cast<IPathFolder*>(Folder)), FFolder(Folder) {}

QString TSimpleFolderFace::Caption() {
    return FFolder->Caption();
}

QString TSimpleFolderFace::Hint() {
    return FFolder->Hint();
}

QString TSimpleFolderFace::TypeName() {
    return FFolder->TypeName();
}

Ref<ISynchronizationAble> TSimpleFolderFace::GetSynchronizationAble() {
    // Offers the child folder list alone for reading, so a tree can fill a node without fetching
    // the folder's documents.
    return FFolder->ChildFolders().GetSynchronizationAble();
}

Ref<IInterfaceList> TSimpleFolderFace::Folders() {
    // Returns the list as it stands and reads nothing; before the first read through the method
    // above it holds only what was added since.
    return FFolder->ChildFolders().GetElements();
}

} // namespace kv
