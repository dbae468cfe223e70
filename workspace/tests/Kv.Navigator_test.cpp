// The navigator's tree on a real book: the root's groups and catalogs in their order for the
// administrator, what a user without rights loses, and the organisation managers searching
// through their children in child order.
#include "workspace/Kv.Navigator.h"

#include "core/velm.XMLWriter.h"
#include "elements/Velm.Cellset.def.h"
#include "workspace/B.Organ.h"
#include "workspace/uDraft.h"
#include "workspace/tests/TestTaskPanel.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The names come back in list order, so comparing two of these lists checks order as well as
// content. A null list gives an empty QStringList, and a child that is no IElement would break the
// unchecked dereference.
QStringList Captions(IInterfaceList* List) {
    QStringList captions;
    for (int i = 0; List && i < List->Count(); ++i) captions << Supports<IElement>(List->Get(i))->Caption();
    return captions;
}

// The children of a folder, read.
Ref<IInterfaceList> ChildrenOf(IInterface* Folder) {
    // An object that is no folder gives a null list, which Captions and ChildCaptioned both accept
    // as empty.
    Ref<ISimpleFolder> folder = Supports<ISimpleFolder>(Folder);
    if (!folder) return {};
    // The read comes before Folders() so that the list handed out holds what this call has just
    // loaded. The result of Synchronization is not looked at; a failed read would show up in the
    // callers' comparisons.
    Supports<ISynchronizationAble>(Folder)->Synchronization(0, nullptr);
    return folder->Folders();
}

// The first child with exactly this caption wins, and no match gives a null reference. Callers
// that use the result directly therefore depend on the caption being present.
Ref<IInterface> ChildCaptioned(IInterfaceList* List, const QString& Caption) {
    for (int i = 0; List && i < List->Count(); ++i)
        if (Supports<IElement>(List->Get(i))->Caption() == Caption) return List->Get(i);
    return {};
}

} // namespace

TEST(TRootTreeNode, ListsTheGroupsAndCatalogsTheBookRegisteredInOrder) {
    TTaskPanelScope scope;
    // What the tree lists depends on the logged-in account, so the login has to come before the
    // root's children are read.
    scope.LoginAs(scope.Admin.get());
    Ref<IInterface> root = scope.Book->QuerySyntaxObject(KvNavigatorRootIID.ToString());
    ASSERT_TRUE(Supports<ISimpleFolder>(root));
    EXPECT_EQ(Supports<IElement>(root)->Caption(), u"我的办公室"_qs);

    const Ref<IInterfaceList> children = ChildrenOf(root.get());
    QStringList captions = Captions(children.get());
    // The stock catalog, the receivables and the link men are what their libraries call them.
    const QString stock = Supports<IElement>(scope.Book->QuerySyntaxObject(KvStockCatalogPathIID.ToString()))->Caption();
    const QString linkMen = Supports<IElement>(scope.Book->QuerySyntaxObject(KvLinkManTypeIID.ToString()))->Caption();
    // These first six entries are fixed. The stock caption is taken from the catalog itself, so a
    // renamed catalog does not break the order check.
    QStringList expected{u"销售管理"_qs, u"进货管理"_qs, u"调拨管理"_qs, u"凭证草稿"_qs, stock, u"配件应收报表"_qs};
    // With the settlement log registered, the entry at index 6 is copied from the actual list:
    // this checks that one entry sits between the receivables and the base information, not how it
    // is worded.
    if (scope.Book->QuerySyntaxObject(KvSettlementLogIID.ToString())) expected << captions[expected.size()];
    expected << u"基本信息"_qs << linkMen;
    // A further entry is optional, but it must be the system group. With eight names expected so
    // far, a ninth caption is compared against it, while a tenth would still make the lists
    // differ.
    if (captions.size() > expected.size()) expected << u"系统管理"_qs;
    EXPECT_EQ(captions, expected);
    EXPECT_FALSE(captions.contains(u"资金管理"_qs)) << "no book registers the general money vouchers";

    // The groups list the registered voucher kinds in their order; sale and order groups open
    // expanded.
    Ref<IInterface> sale = ChildCaptioned(children.get(), u"销售管理"_qs);
    EXPECT_EQ(Captions(ChildrenOf(sale.get()).get()), QStringList({u"报价单"_qs, u"出库单"_qs, u"配件收款单"_qs}));
    EXPECT_TRUE(Supports<IExpandFolder>(sale));
    EXPECT_EQ(Captions(ChildrenOf(ChildCaptioned(children.get(), u"进货管理"_qs).get()).get()),
              QStringList({u"订购单"_qs, u"入库单"_qs, u"配件付款单"_qs}));
    EXPECT_FALSE(Supports<IExpandFolder>(ChildCaptioned(children.get(), u"调拨管理"_qs)));

    // Base information: the wares, the organisations, the store rooms, the capital accounts.
    const Ref<IInterfaceList> base = ChildrenOf(ChildCaptioned(children.get(), u"基本信息"_qs).get());
    // The count is asserted, not just expected, because the four Get calls below would otherwise
    // run past the end of a shorter list.
    ASSERT_EQ(base->Count(), 4);
    EXPECT_EQ(Supports<IUniqueObject>(base->Get(0))->IID(), KvWareTypeIID);
    EXPECT_EQ(Supports<IUniqueObject>(base->Get(1))->IID(), KvOrganManagerIID);
    EXPECT_EQ(Supports<IUniqueObject>(base->Get(2))->IID(), KvStoreRoomsIID);
    EXPECT_EQ(Supports<IUniqueObject>(base->Get(3))->IID(), KvCapitalAccountsIID);

    // The organisations: providers then customers.
    const Ref<IInterfaceList> organs = ChildrenOf(base->Get(1).get());
    ASSERT_EQ(organs->Count(), 2);
    EXPECT_EQ(Supports<IUniqueObject>(organs->Get(0))->IID(), KvProviderTypeIID);
    EXPECT_EQ(Supports<IUniqueObject>(organs->Get(1))->IID(), KvCustTypeIID);
    // The second organisation manager has a third child, the store rooms, after the two that the
    // plain one lists. Just that third place is compared here.
    const Ref<IInterfaceList> withRooms =
        ChildrenOf(scope.Book->QuerySyntaxObject(KvOrganWithStoreRoomManagerIID.ToString()).get());
    ASSERT_EQ(withRooms->Count(), 3);
    EXPECT_EQ(Supports<IUniqueObject>(withRooms->Get(2))->IID(), KvStoreRoomsIID);

    // The drafts list only the draft folders that their voucher managers give.
    Ref<IInterface> drafts = scope.Book->QuerySyntaxObject(KvDraftManagerIID.ToString());
    ASSERT_TRUE(Supports<IHrefElement>(drafts));
    // GetElements is called on the concrete class, so the interface reference is cast down first.
    // The drafts are then synchronized before the list is counted, so that zero means nothing was
    // found rather than nothing was read.
    auto* draftManager = dynamic_cast<TDraftManager*>(drafts.get());
    ASSERT_TRUE(draftManager);
    draftManager->Synchronization(0, nullptr);
    EXPECT_EQ(draftManager->GetElements()->Count(), 0) << "these voucher managers keep no draft folders";
}

TEST(TRootTreeNode, AUserWithoutRightsSeesNoGuardedEntries) {
    TTaskPanelScope scope;
    Ref<TFakeAccount> clerk = scope.Clerk();
    // The right is granted before the login, so the account already carries it when the tree is
    // built.
    clerk->Grant(KvQuotationTypeIID, 1); // looks at quotations only
    scope.LoginAs(clerk.get());

    const Ref<IInterfaceList> children = ChildrenOf(scope.Book->QuerySyntaxObject(KvNavigatorRootIID.ToString()).get());
    const QStringList captions = Captions(children.get());
    EXPECT_TRUE(captions.contains(u"销售管理"_qs));
    EXPECT_FALSE(captions.contains(u"进货管理"_qs)) << captions.join(u',').toStdString();
    EXPECT_FALSE(captions.contains(u"配件应收报表"_qs)) << "without the reports' first two operations";
    // A group stays as long as one of its kinds may be seen: quotations keep the sales group,
    // reduced from three kinds to one, while the purchase group has none left and disappears.
    EXPECT_EQ(Captions(ChildrenOf(ChildCaptioned(children.get(), u"销售管理"_qs).get()).get()), QStringList{u"报价单"_qs});

    // Base information keeps the organisations, which list nothing the user may not see.
    Ref<IInterface> base = ChildCaptioned(children.get(), u"基本信息"_qs);
    ASSERT_TRUE(base);
    const Ref<IInterfaceList> baseChildren = ChildrenOf(base.get());
    ASSERT_EQ(baseChildren->Count(), 1);
    EXPECT_EQ(Supports<IUniqueObject>(baseChildren->Get(0))->IID(), KvOrganManagerIID);
    // The organisation manager itself is still listed, but providers and customers are both
    // filtered out beneath it.
    EXPECT_EQ(ChildrenOf(baseChildren->Get(0).get())->Count(), 0);
}

namespace {

// A searchable child that finds the names holding the text.
class TFakeSearchable : public TLifeObject, public virtual IFilterAble, public virtual IUniqueObject {
public:
    explicit TFakeSearchable(QStringList Names) {
        // The cast chooses the interface under which the element is stored. The temporary made by
        // MakeRef lives until the whole statement ends, so the list holds its own reference before
        // the temporary lets go.
        for (const QString& name : Names) Items->Add(Ref<IInterface>(static_cast<IViewElement*>(MakeRef<TFakeViewElement>(name).get())));
    }
    TGUID IID() override { return FIID; }
    // Each search puts a new list into List, so hits of an earlier call never remain. No match
    // gives an empty list and still returns 0; an empty Text matches every item.
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback*, Ref<IInterfaceList>& List) override {
        List = MakeRef<TInterfaceList>();
        for (int i = 0; i < Items->Count(); ++i)
            if (Supports<IElement>(Items->Get(i))->Caption().contains(Text)) List->Add(Items->Get(i));
        return 0;
    }
    // The value test: the caption is the value.
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback*, Ref<IInterfaceList>& List) override {
        List = MakeRef<TInterfaceList>();
        for (int i = 0; i < Items->Count(); ++i)
            if (Supports<IElement>(Items->Get(i))->Caption() == Value.ToString()) List->Add(Items->Get(i));
        return 0;
    }
    // All items are in memory from construction, so the full search and the search of loaded items
    // are the same thing here.
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback*, Ref<IInterface>& Element) override {
        return FindLoadedByIID(IID, Element);
    }
    // A miss clears Element and still returns 0, so the caller has to test Element and not the
    // result.
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override {
        const int i = IndexOfIID(IID, Items.get());
        Element = i < 0 ? Ref<IInterface>() : Items->Get(i);
        return 0;
    }
    // Drawn once per object, so the identity stays the same for the object's lifetime but differs
    // between instances.
    TGUID FIID = CreateRandomGUID();
    // Member initializers run before the constructor body, which is why the constructor can
    // already add to this list.
    Ref<IInterfaceList> Items = MakeRef<TInterfaceList>();
};

// Supplies a fixed set of children to the search inherited from TDbManager: two searchable ones
// with an unsearchable one between them. First and Second stay public so that the test can reach
// their items.
class TTwoChildManager : public TDbManager {
public:
    Ref<TFakeSearchable> First = MakeRef<TFakeSearchable>(QStringList{u"东风供货"_qs, u"西风供货"_qs});
    Ref<TFakeSearchable> Second = MakeRef<TFakeSearchable>(QStringList{u"东方客户"_qs});

protected:
    // The test never synchronizes the manager itself, so the search has to bring about this read
    // before it can find anything.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override {
        List->Add(Ref<IInterface>(static_cast<IFilterAble*>(First.get())));
        List->Add(Ref<IInterface>(MakeRef<TInterfaceList>().get())); // not searchable: skipped
        List->Add(Ref<IInterface>(static_cast<IFilterAble*>(Second.get())));
        return 0;
    }
};

} // namespace

TEST(TDbManager, SearchesItsChildrenInChildOrder) {
    TestApp();
    Ref<TTwoChildManager> manager = MakeRef<TTwoChildManager>();
    Ref<IFilterAble> filter = Supports<IFilterAble>(static_cast<ISimpleFolder*>(manager.get()));
    ASSERT_TRUE(filter) << "the manager answers its own search, not a list's";

    Ref<IInterfaceList> hits;
    // The text occurs in the first name of First and in the sole name of Second, but not in 西风供货.
    // One hit from each child shows that the results are joined and keep child order.
    ASSERT_EQ(filter->FilterByText(u"东"_qs, nullptr, hits), 0);
    EXPECT_EQ(Captions(hits.get()), QStringList({u"东风供货"_qs, u"东方客户"_qs}));
    // The same hits variable is passed again; a single entry afterwards shows that the two earlier
    // hits were replaced, not added to.
    ASSERT_EQ(filter->FilterByValue(Variant(u"东方客户"_qs), nullptr, hits), 0);
    EXPECT_EQ(Captions(hits.get()), QStringList({u"东方客户"_qs}));

    // The wanted item belongs to the second child, so the lookup must carry on after First misses
    // and pass over the unsearchable child.
    const TGUID customer = Supports<IUniqueObject>(manager->Second->Items->Get(0))->IID();
    Ref<IInterface> found;
    filter->FindByIID(customer, nullptr, found);
    EXPECT_EQ(Supports<IElement>(found)->Caption(), u"东方客户"_qs);
    // found still holds the customer from the call before, so the null expected below proves that
    // a miss clears it.
    filter->FindLoadedByIID(CreateRandomGUID(), found);
    EXPECT_FALSE(found);
}
