// The provider lists on a real book: the manager found and searched as the account book does,
// a disabled provider's row not greyed, and an import row whose name another provider has.
#include "basedata/B.Provider.List.h"
#include "basedata/tests/TestPartners.h"

namespace kv::test {
namespace {

struct TProviderListTest : TPartnerFixture {
    TProviderListTest() { RegisterProviderKind(); }
    ~TProviderListTest() override { KvAccountBookSlots() = {}; }

    // Writes the row by SQL, past the provider element, so a test can set any status or name
    // directly. The opening amount is fixed at 3.
    TGUID AddProvider(const QString& Name, int Status = 0) {
        const TGUID iid = CreateRandomGUID();
        // StrToSql quotes the name. The import test uses one with an apostrophe, which would end a
        // plain literal early.
        Run(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName,InitPayAble) "
                   u"values (%s,%s,%d,'P1',%s,3);",
                   {G(iid), G(KvProviderTypeIID), Status, Conn->Get_SqlMaker()->StrToSql(Name)}));
        return iid;
    }
};

TEST_F(TProviderListTest, ManagerFindsProvidersAndShowsDisabledOnesPlain) {
    const TGUID a = AddProvider(u"停用供货商"_qs, -1);
    const Ref<IInterface> top = KvBookKind(KvProviderTypeIID)->NewManager(Book.get());
    const Ref<TProviderManager> manager = Ref<TProviderManager>(dynamic_cast<TProviderManager*>(top.get()));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->IID(), KvProviderTypeIID);
    EXPECT_EQ(manager->Hint(), u"供货商"_qs);
    Ref<IInterface> found;
    ASSERT_EQ(manager->FindByIID(a, nullptr, found), S_OK);
    const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(found);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ColumnCount(), 16);
    // The 3 that AddProvider wrote as InitPayAble, shown in a column with the currency style.
    EXPECT_EQ(row->Values(8), Variant(Currency(3)));
    EXPECT_EQ(row->ColumnStyle(8), ecsCurrency);
    EXPECT_EQ(row->ColumnStyle(14), ecsDate);
    // A disabled provider's row must not answer IRichListItem; this is how the test sees that it
    // is shown plain.
    EXPECT_FALSE(Supports<IRichListItem>(found));
    EXPECT_EQ(Supports<IProviderElement2>(KvBookKind(KvProviderTypeIID)->ElementByIID(Book.get(), a))->Get_OrganType(),
              OrganTypeProvider);
}

TEST_F(TProviderListTest, ImportRowWithATakenNameIsKeptOut) {
    AddProvider(u"重名'配件"_qs);
    TProviderImportConvert convert(KvProviderTypeIID);
    // The converter is made directly and not by a manager, so it must be given the book before it
    // can compare names with the stored providers.
    convert.Set_AccountBook(Book.get());
    // Only two values are given; the converter has to accept a row that ends early.
    const QList<Variant> values = {u"P9"_qs, u"重名'配件"_qs};
    const Ref<IInterface> row = convert.VarArryToElement(values, 0);
    // Kind 3 marks a row that cannot be imported and kind 2, below, one that can. The hint carries
    // the reason, and QueryIsAssigned answers false.
    EXPECT_EQ(Supports<ITypedElement>(row)->Get_TypeKind(), 3);
    EXPECT_EQ(Supports<IElement>(row)->Hint(), u"不能导入原因如下：\r\n供货商名称重复"_qs);
    EXPECT_FALSE(Supports<IRow>(row)->QueryIsAssigned());

    const Ref<IInterface> fresh = convert.VarArryToElement({u"P10"_qs, u"新家"_qs, Variant::Null()}, 0);
    EXPECT_EQ(Supports<ITypedElement>(fresh)->Get_TypeKind(), 2);
    // With no reason to report, the hint is the name and a line break with nothing after it.
    EXPECT_EQ(Supports<IElement>(fresh)->Hint(), u"新家\r\n"_qs);
}

} // namespace
} // namespace kv::test
