// The SQL operators of a folder: its own row and its two child lists.
#include "elements/Sql.PathFolderOP.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlCmder.h"
#include "elements/Sql.DBElement.h"
#include "elements/Sql.DbAtomBeElement.h"

namespace kv {

// ---- Child lists ----

TFolderChildList::TFolderChildList(ISqlPathFolder* Folder) : FFolder(Folder) {
    SetCompacted(true);
}

TFolderChildList::~TFolderChildList() = default;

HRESULT TFolderChildList::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == IDesignAbleCellset::InterfaceIID) {
        // Made on the first request and then kept, so later requests get the same source. The
        // constructor could not do this, since NewTableSource is pure virtual there. The list owns
        // the source.
        if (!FSource) FSource = NewTableSource();
        Out = Ref<IInterface>(static_cast<IDesignAbleCellset*>(FSource.get()));
        return S_OK;
    }
    return TDbReadAbleCollection::QueryInterface(IID, Out);
}

Ref<IFilterAble> TFolderChildList::GetFilterAble() {
    return Supports<IFilterAble>(static_cast<IViewElement*>(this));
}

TGUID TFolderChildList::IID() {
    // Both child lists answer with the folder's own IID, so an IID alone does not tell the folder,
    // its folders list and its documents list apart.
    return FFolder->IID();
}

QString TFolderChildList::Caption() {
    return FFolder->Caption();
}

Ref<ISqlAccountBookElement> TFolderChildList::Get_AccountBook() {
    return FFolder->GetAccountBookSyntax()->Get_AccountBook();
}

void TFolderChildList::Append(const Ref<IInterface>& Element) {
    GetElements()->Add(Element);
    // An element without ITeamSilk is still listed, only without the link. The team here is the
    // list itself, whereas Listed joins a row that was read to the folder.
    if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(Element)) silk->RegTeam(this);
}

// Both VarArryToElement overrides pass their new element through here, so a row of either kind is
// tied to the folder before the list receives it.
Ref<IInterface> TFolderChildList::Listed(const Ref<IInterface>& Element) {
    JoinTeam(Element.get(), Supports<ITeam>(FFolder).get());
    return Element;
}

Ref<IInterface> TSqlPathFolderChildFolderOP::VarArryToElement(const QList<Variant>& ArrList, int) {
    return Listed(FFolder->F_VarArryToElement(ArrList));
}

std::unique_ptr<TLIstItemCollectionOP> TSqlPathFolderChildFolderOP::NewTableSource() {
    // Child folders get a table source class of their own, while documents use the general
    // TLIstItemCollectionOP.
    return std::make_unique<TChildFolderCollectionOP>(static_cast<IViewElement*>(this));
}

Ref<IInterface> TSqlPathFolderChildDocumentOP::VarArryToElement(const QList<Variant>& ArrList, int) {
    return Listed(FFolder->D_VarArryToElement(ArrList));
}

std::unique_ptr<TLIstItemCollectionOP> TSqlPathFolderChildDocumentOP::NewTableSource() {
    return std::make_unique<TLIstItemCollectionOP>(static_cast<IViewElement*>(this));
}

// ---- The folder's own row ----

TSQLPathFolderOP::TSQLPathFolderOP(ISqlPathFolder* Folder)
    : TContainedUniqueElement(Folder), FFolder(Folder),
      FChildFolderOP(MakeRef<TSqlPathFolderChildFolderOP>(Folder)),
      FChildDocumentOP(MakeRef<TSqlPathFolderChildDocumentOP>(Folder)) {}

TSQLPathFolderOP::~TSQLPathFolderOP() = default;

Ref<IFolder> TSQLPathFolderOP::Get_ParentFolder() {
    const Ref<IPathFolder> folder = Supports<IPathFolder>(Controller());
    // The root is answered with null before its parent is asked for, which ends a walk up the
    // tree.
    if (!folder || folder->IsRootFolder()) return {};
    return Supports<IFolder>(folder->Get_PathFolder());
}

Ref<IFolderChildCollection> TSQLPathFolderOP::Get_ChildFolders() {
    return Ref<IFolderChildCollection>(FChildFolderOP.get());
}

Ref<IFolderChildCollection> TSQLPathFolderOP::Get_ChildDocuments() {
    return Ref<IFolderChildCollection>(FChildDocumentOP.get());
}

HRESULT TSQLPathFolderOP::Synchronization(int Direction, IProgressTaskCallback*) {
    // Only direction 0 reads. Any other gives S_FALSE, the same answer as a missing row, and runs
    // no query.
    if (Direction != 0) return S_FALSE;
    const Ref<ISqlDataConn> conn = FFolder->GetAccountBookSyntax()->Get_AccountBook()->Get_SqlDataConn();
    // The row is loaded into the folder itself, not into this object, which keeps only the status.
    const HRESULT result = TSqlVar{conn, FFolder->ReadSql()}.Query_OneRow([this](const QList<Variant>& Values) {
        FFolder->LoadVArry(Values);
        return true;
    });
    // Set only after a row was loaded: a missing row or a raised failure leaves the earlier status
    // standing.
    if (result == S_OK) FSynstatus = SynStatusSynced;
    return result;
}

} // namespace kv
