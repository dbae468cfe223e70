// Converts: the voucher convert on a real book, and the catalog convert's narrowing (its SQL,
// description and the mapping of its groups onto its parent's, one and two levels deep).
#include "elements/Sql.DbConvert.h"

#include "TestVoucher.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A parent convert of four groups "g0".."g3" (each answering its own index) and statistics.
class TGroupedParent : public TLifeObject,
                       public virtual IVoucherConvert,
                       public virtual IGroupConvert,
                       public virtual IStatisticsConvert {
public:
    QString ElementType() override { return u"入库单"_qs; }
    Ref<IInterface> VarArryToElement(const QList<Variant>&, int) override { return {}; }
    Ref<IInterface> QueryVoucher(const TGUID&) override { return {}; }
    Ref<IInterface> NewVoucher() override { return {}; }
    TGUID Get_VTypeIID() override { return InStoreTypeIID; }

    int Get_GroupCount() override { return 4; }
    QString Get_GroupFdName(int Index) override { return u"F"_qs + QString::number(Index); }
    QString Get_GroupName(int Index) override { return u"g"_qs + QString::number(Index); }
    // The key text follows the group's name directly, so index 2 with key 5 gives "g25".
    QString Get_KeyCaption(int Index, const Variant& Key) override { return Get_GroupName(Index) + Key.ToString(); }
    Ref<IInterface> Get_KeyLink(int, const Variant&) override { return {}; }
    // The field comes from the same index as the name in Get_GroupName, so a wrongly mapped index
    // shows in the SQL too: index 2 with key k gives "F2=k".
    QString Get_KeySql(int Index, const Variant& Key) override {
        return Get_GroupFdName(Index) + u"="_qs + Key.ToString();
    }

    int Get_StatisticsCount() override { return 2; }
    QString Get_StatisticsSql(int Index) override { return u"Sum(S"_qs + QString::number(Index) + u")"_qs; }
    QString Get_StatisticsCaption(int Index) override { return u"统计"_qs + QString::number(Index); }
};

// A GroupIndex of -1 hides no group. Tests that look only at the groups pass empty texts for the
// condition and the description.
Ref<TCatalogVoucherConvert> Narrow(const Ref<IVoucherConvert>& Parent, int GroupIndex, const QString& Sql,
                                   const QString& Desc) {
    const Ref<TCatalogVoucherConvert> c = MakeRef<TCatalogVoucherConvert>();
    c->ParentVoucherConvert = Parent;
    c->GroupIndex = GroupIndex;
    c->ThisCatalogSql = Sql;
    c->ThisCatalogDesc = Desc;
    return c;
}

// The group face is used without a check, so Convert has to be one that offers groups. Name and
// condition are joined into one text so that two calls mapping the same index differently would
// show, for example as "g2/F1=k".
QStringList GroupsOf(const Ref<IVoucherConvert>& Convert) {
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(Convert);
    QStringList names;
    for (int i = 0; i < groups->Get_GroupCount(); ++i)
        names << groups->Get_GroupName(i) + u"/"_qs + groups->Get_KeySql(i, Variant(u"k"_qs));
    return names;
}

} // namespace

TEST(TCatalogVoucherConvert, GroupsMapOntoTheParentsWithoutTheNarrowedOne) {
    const Ref<IVoucherConvert> parent = MakeRef<TGroupedParent>();
    const struct {
        const char* name;
        int index;
        QStringList groups;
    } rows[] = {
        {"nothing hidden", -1, {u"g0/F0=k"_qs, u"g1/F1=k"_qs, u"g2/F2=k"_qs, u"g3/F3=k"_qs}},
        {"first hidden", 0, {u"g1/F1=k"_qs, u"g2/F2=k"_qs, u"g3/F3=k"_qs}},
        {"second hidden", 1, {u"g0/F0=k"_qs, u"g2/F2=k"_qs, u"g3/F3=k"_qs}},
        {"last hidden", 3, {u"g0/F0=k"_qs, u"g1/F1=k"_qs, u"g2/F2=k"_qs}},
    };
    // Hiding a group moves the later ones down by one: with index 1 hidden, the catalog's group 1
    // is the parent's group 2 and answers "g2/F2=k", while its group 0 is still the parent's group
    // 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GroupsOf(Narrow(parent, row.index, {}, {})), row.groups);
    }
    // Narrowed twice: each level hides its own group in its parent's numbering.
    const Ref<IVoucherConvert> inner = Narrow(parent, 1, {}, {});
    // The inner convert shows g0, g2 and g3, so index 1 of the outer one means g2 and leaves g0
    // and g3. Were the index taken in the outermost numbering, g1 would be hidden twice and three
    // groups would remain.
    EXPECT_EQ(GroupsOf(Narrow(inner, 1, {}, {})), (QStringList{u"g0/F0=k"_qs, u"g3/F3=k"_qs}));
    // One helper per convert.
    EXPECT_EQ(Supports<IGroupConvert>(inner), Supports<IGroupConvert>(inner));

    // Narrowing takes away a group but no statistic, so the indexes pass through unshifted:
    // statistic 1 is still Sum(S1) although group 1 is hidden.
    const Ref<IStatisticsConvert> stats = Supports<IStatisticsConvert>(inner);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->Get_StatisticsCount(), 2);
    EXPECT_EQ(stats->Get_StatisticsSql(1), u"Sum(S1)"_qs);
    EXPECT_EQ(stats->Get_StatisticsCaption(0), u"统计0"_qs);
}

TEST(TCatalogVoucherConvert, ConditionsAndDescriptionsJoinFromTheOutermostParent) {
    // No account book is set, as nothing in this test reads: conditions, descriptions and the type
    // are answered from the converts alone.
    const Ref<IVoucherConvert> plain = MakeRef<TDbVoucherConvert<TTestInStore>>();
    const Ref<TCatalogVoucherConvert> customer = Narrow(plain, -1, u"Customer_IID='{A}'"_qs, u"客户甲"_qs);
    // The parent has no condition to add, so the catalog's own text comes back as it is, without
    // brackets or a joining "and".
    EXPECT_EQ(customer->Get_CatalogSql(), u"Customer_IID='{A}'"_qs);
    EXPECT_EQ(customer->Get_CatalogDesc(), u"客户甲"_qs);
    // A parent without groups or statistics: the catalog offers none either.
    EXPECT_FALSE(Supports<IGroupConvert>(customer));
    EXPECT_FALSE(Supports<IStatisticsConvert>(customer));

    const Ref<TCatalogVoucherConvert> key = Narrow(customer, 0, u"Kind=2"_qs, u"类别乙"_qs);
    // With two conditions each gets its own brackets, so that an "or" inside one of them cannot
    // bind across the "and". The parent's part stands first, in the SQL as in the description.
    EXPECT_EQ(key->Get_CatalogSql(), u"(Customer_IID='{A}') and (Kind=2)"_qs);
    EXPECT_EQ(key->Get_CatalogDesc(), u"客户甲.类别乙"_qs);
    key->ThisCatalogManagerIID = InStoreTypeIID;
    key->ThisCatalogLinkName = u"客户"_qs;
    EXPECT_EQ(key->Get_CatalogManagerIID(), InStoreTypeIID);
    EXPECT_EQ(key->Get_CatalogLinkName(), u"客户"_qs);
    // Neither catalog was given a type; the answer comes up through both levels from the voucher
    // convert.
    EXPECT_EQ(key->Get_VTypeIID(), InStoreTypeIID);
}

TEST(TDbVoucherConvert, MakesReadsAndNamesVouchersOfItsKind) {
    TVoucherFile file;
    // The convert is handed the book as a plain pointer; this variable keeps the book alive until
    // the test ends.
    const TVoucherFile::TOpened program = file.Open();
    const Ref<TDbVoucherConvert<TTestInStore>> convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
    convert->Set_AccountBook(program.Book.get());
    EXPECT_EQ(convert->ElementType(), u"入库单"_qs);
    EXPECT_EQ(convert->Get_VTypeIID(), InStoreTypeIID);

    const TGUID iid = AddInStore(*program.Conn, u"201507-007"_qs, 0);
    // The voucher is asked for its number without a refresh in between, so QueryVoucher has to
    // hand it over already read.
    const Ref<IVoucherElement> read = Supports<IVoucherElement>(convert->QueryVoucher(iid));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetSN(), u"201507-007"_qs);
    // An unknown key and the null key both give an empty reference, neither an exception nor a
    // blank voucher.
    EXPECT_FALSE(convert->QueryVoucher(CreateRandomGUID()));
    EXPECT_FALSE(convert->QueryVoucher(GUID_NULL));

    // Values are taken by position: the key as text first, then the status as a 64-bit number. The
    // last argument is the row's index. The element counts as synced at once, as its values came
    // with the row.
    const Ref<IInterface> row = convert->VarArryToElement({Variant(iid.ToString()), Variant(int64_t(1))}, 1);
    auto* voucher = dynamic_cast<TTestInStore*>(row.get());
    ASSERT_TRUE(voucher);
    EXPECT_EQ(voucher->IID(), iid);
    EXPECT_EQ(voucher->GetVrStatus(), 1);
    EXPECT_EQ(voucher->Get_Synstatus(), SynStatusSynced);
    EXPECT_EQ(voucher->Get_AccountBook(), Ref<ISqlAccountBookElement>(program.Book));

    EXPECT_EQ(MakeRef<TVArryPersistenceConvert<TTestInStore>>()->ElementType(), QString());
}
