// The navigator's folder tree.
#include "workspace/Kv.Navigator.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "workspace/B.Organ.h"
#include "workspace/Kv.TaskBar.h"
#include "workspace/uDraft.h"

namespace kv {

// A book that does not answer IVelmAccountBookElement gives null, the same result as a path that
// does not resolve.
Ref<IInterface> ResolveInBook(ISqlAccountBookElement* Book, const QString& Path) {
    Ref<IVelmAccountBookElement> book = Supports<IVelmAccountBookElement>(Book);
    return book ? book->QuerySyntaxObject(Path) : Ref<IInterface>();
}

void AddResolved(IInterfaceList* List, ISqlAccountBookElement* Book, const QString& Path) {
    if (Ref<IInterface> element = ResolveInBook(Book, Path)) List->Add(element);
}

// One operation is enough, since any nonzero GetOPs counts. Without a book or a logged-in account
// the answer is false, so entries that depend on rights stay hidden.
bool HoldsRightsOn(ISqlAccountBookElement* Book, const TGUID& Item) {
    Ref<IAccountElement> account = Book ? Book->Get_ActiveAccountElement() : Ref<IAccountElement>();
    return account && account->GetOPs(Item);
}

TNavTreeNode::TNavTreeNode(QString Caption, QString Hint, const TGUID& TypeIID)
    : FCaption(std::move(Caption)), FHint(std::move(Hint)), FTypeIID(TypeIID) {}

// Paths that do not resolve are skipped silently and the result is still 0, so a caller learns
// what was added only from List.
HRESULT TNavTreeNode::AddPaths(IInterfaceList* List, std::initializer_list<TGUID> Paths) {
    for (const TGUID& path : Paths) AddResolved(List, Get_AccountBook().get(), path.ToString());
    return 0;
}

namespace {

const QString GroupHint = u"包括：\r\n"_qs;

// A new group bound to the root's book and read once; null when it lists nothing.
template <class TNode> Ref<IInterface> ReadGroup(ISqlAccountBookElement* Book, IProgressTaskCallback* PtaskCB) {
    // The book has to be set before Synchronization, because the node's ReadList resolves its
    // paths through Get_AccountBook. HasChildren is meaningful only after that read.
    Ref<TNode> node = MakeRef<TNode>();
    node->Set_AccountBook(Book);
    node->Synchronization(0, PtaskCB);
    if (!node->HasChildren()) return {};
    return Ref<IInterface>(static_cast<ISimpleFolder*>(node.get()));
}

} // namespace

// The unique IID is the GUID under which RegisterNavigator registers the root, so the node and its
// path in the book agree.
TRootTreeNode::TRootTreeNode()
    : TNavTreeNode(u"我的办公室"_qs, u"我的办公室"_qs, TGUID::FromLiteral("{7E0C48DD-125C-421F-8A4F-5E024AD2DAA6}")) {
    SetUniqueIID(KvNavigatorRootIID);
}

// Builds new group nodes on every read and reads each at once to learn whether it has children.
// If, say, none of the three paths of TSaleTreeNode resolves, ReadGroup returns null and the root
// shows no such group. The order of the calls is the order of the tree, which is why the single
// paths are added in between and not gathered in one call.
HRESULT TRootTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    const auto addGroup = [&](Ref<IInterface> group) {
        if (group) List->Add(group);
    };
    addGroup(ReadGroup<TSaleTreeNode>(book, PtaskCB));
    addGroup(ReadGroup<TOrderTreeNode>(book, PtaskCB));
    addGroup(ReadGroup<TMoveTreeNode>(book, PtaskCB));
    addGroup(ReadGroup<TMoneyTreeNode>(book, PtaskCB));
    AddPaths(List, {KvDraftManagerIID, KvStockCatalogPathIID, TGUID::FromLiteral("{913857D6-C1DF-48CF-B657-28C5D2852135}"),
                    KvSettlementLogIID});
    addGroup(ReadGroup<TBaseInfTreeNode>(book, PtaskCB));
    AddPaths(List, {KvLinkManTypeIID});
    addGroup(ReadGroup<TSysTreeNode>(book, PtaskCB));
    return 0;
}

TSaleTreeNode::TSaleTreeNode() : TNavTreeNode(u"销售管理"_qs, GroupHint, KvGroupNodeTypeIID) {}

HRESULT TSaleTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    return AddPaths(List, {KvQuotationTypeIID, KvOutStoreTypeIID, KvReceiptTypeIID});
}

TOrderTreeNode::TOrderTreeNode() : TNavTreeNode(u"进货管理"_qs, GroupHint, KvGroupNodeTypeIID) {}

HRESULT TOrderTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    return AddPaths(List, {KvOrderTypeIID, KvInStoreTypeIID, KvPaymentTypeIID});
}

TMoveTreeNode::TMoveTreeNode() : TNavTreeNode(u"调拨管理"_qs, GroupHint, KvGroupNodeTypeIID) {}

HRESULT TMoveTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    return AddPaths(List, {KvTransferTypeIID});
}

TMoneyTreeNode::TMoneyTreeNode() : TNavTreeNode(u"资金管理"_qs, GroupHint, KvGroupNodeTypeIID) {}

HRESULT TMoneyTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    return AddPaths(List, {KvCommJournalTypeIID});
}

TBaseInfTreeNode::TBaseInfTreeNode()
    : TNavTreeNode(u"基本信息"_qs, u"基本信息\r"_qs + QChar(1), TGUID::FromLiteral("{A9903E5A-5CDF-4DE3-B7FB-A250774C1DED}")) {}

// Wares, store rooms and capital accounts need both a right and a path that resolves: a user with
// no operation on KvWareTypeIID gets no ware entry even if the element is registered.
// KvOrganManagerIID has no rights test here, so the group appears whenever that path resolves.
HRESULT TBaseInfTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    if (HoldsRightsOn(book, KvWareTypeIID)) AddPaths(List, {KvWareTypeIID});
    AddPaths(List, {KvOrganManagerIID});
    if (HoldsRightsOn(book, KvStoreRoomsIID)) AddPaths(List, {KvStoreRoomsIID});
    if (HoldsRightsOn(book, KvCapitalAccountsIID)) AddPaths(List, {KvCapitalAccountsIID});
    return 0;
}

TSysTreeNode::TSysTreeNode()
    : TNavTreeNode(u"系统管理"_qs, GroupHint, TGUID::FromLiteral("{E4EA423F-7B17-4250-9F00-DAF1A0F969F1}")) {}

HRESULT TSysTreeNode::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    return AddPaths(List, {KvUserAccountsIID, KvLoginLogsIID});
}

// Has to run before a login registers its top elements, since only kinds registered by then are
// given one.
void RegisterNavigator() {
    // New is captured by value because the stored function outlives this call. The book argument
    // is ignored, so the factories below create their objects without binding them to a book.
    const auto top = [](const TGUID& IID, std::function<Ref<IInterface>()> New) {
        TKvBookKind kind;
        kind.NewManager = [New](IKvAccountBookElement*) { return New(); };
        RegisterKvBookKind(IID, std::move(kind));
    };
    // The temporary from MakeRef lives until the end of the full expression, so the returned Ref
    // takes its hold before the temporary lets go. The cast names the interface through which the
    // object is handed out as IInterface.
    top(KvNavigatorRootIID, [] { return Ref<IInterface>(static_cast<ISimpleFolder*>(MakeRef<TRootTreeNode>().get())); });
    top(KvDraftManagerIID, [] { return Ref<IInterface>(static_cast<IViewElement*>(MakeRef<TDraftManager>().get())); });
    top(KvOrganManagerIID, [] { return Ref<IInterface>(static_cast<ISimpleFolder*>(MakeRef<TOrganManager>().get())); });
    top(KvOrganWithStoreRoomManagerIID,
        [] { return Ref<IInterface>(static_cast<ISimpleFolder*>(MakeRef<TOrganWithStoreRoomManager>().get())); });
    RegisterKvTaskBars();
}

} // namespace kv
