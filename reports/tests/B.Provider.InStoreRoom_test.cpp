// A provider's in-store vouchers and bought ware lines on a real book: which vouchers and rows
// each list keeps, in which order, its exact queries, and the bars of the lists and of the
// partner pages under each set of rights, with every link followed to its list.
#include "reports/B.Provider.InStoreRoom.h"

#include "reports/B.Cust.OutStoreRoom.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/tests/TestReports.h"
#include "vouchers/Vr.InStoreRomm.List.h"
#include "vouchers/Vr.OutStoreRoom.List.h"

#include "basedata/B.Cust.h"
#include "basedata/B.Provider.h"
#include "product/Kv.AccountBook.Buff.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

struct TProviderVoucherListTest : ::testing::Test {
    TReportFixture f;
    QString Prov = CreateRandomGUID().ToString();
    Ref<TFakePartner> ProvElement = f.Partner(u"华达配件"_qs, Prov);

    TProviderVoucherListTest() { RegisterPartnerVoucherLists(); }
    ~TProviderVoucherListTest() override {
        RptBuilderSlots() = {};
        PartnerPageSlots() = {};
    }

    TRptBuilder Builder() { return TRptBuilder{GUID_NULL, f.Book}; }
    QString G(const QString& IID) { return u"{guid "_qs + IID + u"}"_qs; }
    // A stock row of the kind's view (VType) for the partner at the date and posting time.
    void Line(const QString& Table, const QString& VType, const QString& Organ, const QString& Date,
              const QString& Posted, double Amount) {
        f.Rows.Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, EstablishTime, "
                          u"VTypeIID, OrganIID) values ('%s', '%s', %s, 2, '%s', '%s', '%s', '%s', '%s');",
                          {Table, CreateRandomGUID().ToString(), CreateRandomGUID().ToString(), QString::number(Amount),
                           BuiltInStoreRoomIID.ToString(), Date, Posted, VType, Organ}));
    }
};

template <class R> QList<double> Amounts(const Ref<IInterface>& List) {
    QList<double> out;
    for (const Ref<IInterface>& row : ReadRows(Ref<TDBSyncList>(dynamic_cast<TDBSyncList*>(List.get())))) {
        const Ref<R> line = As<R>(row);
        EXPECT_TRUE(line);
        if (line) out << line->detail.Amount.ToDouble();
    }
    return out;
}

} // namespace

TEST_F(TProviderVoucherListTest, InStoreVouchersAreTheValidOnesAndLinesTheProvidersNewestFirst) {
    for (int status : {0, 1, -1, -2, -3, -4, -5, -6})
        f.Rows.Sql(Format(u"insert into V_InStoreRoom (IID, Status, VrDate, Provider_IID, CatalogIID) "
                          u"values ('%s', %d, '2015-06-01 00:00:00', '%s', '%s');",
                          {CreateRandomGUID().ToString(), status, Prov, CreditPurchase}));
    f.Rows.Sql(Format(u"insert into V_InStoreRoom (IID, Status, VrDate, Provider_IID) "
                      u"values ('%s', 0, '2015-06-01 00:00:00', '%s');",
                      {CreateRandomGUID().ToString(), CreateRandomGUID().ToString()}));
    const Ref<IInterface> vouchers = Builder().Build_ProviderInStoreRoom(ProvElement.get());
    auto* list = dynamic_cast<TProviderInStoreRoom*>(vouchers.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Refresh(), S_OK);
    QStringList statuses;
    for (int i = 0; i < list->GetElements()->Count(); ++i)
        statuses << QString::number(As<TAdVInStoreRoomElement>(list->GetElements()->Get(i))->PremDetail.Status);
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{u"-3"_qs, u"-4"_qs, u"0"_qs, u"1"_qs}));
    EXPECT_EQ(list->Caption(), u"华达配件 配件入库单"_qs);
    EXPECT_EQ(list->IID(), GUID_NULL);
    EXPECT_EQ(list->CntSql(), u"select Count(1) From V_InStoreRoom Where (status in (0,-3,-4,1)) and (Provider_IID="_qs +
                                  G(Prov) + u");"_qs);
    EXPECT_EQ(list->ReadSql(), u"select "_qs + TInStoreRoomBuff::ColumnList() +
                                   u" From V_InStoreRoom Where (status in (0,-3,-4,1)) and (Provider_IID="_qs + G(Prov) +
                                   u") order by VrDate desc ,EstablishTime desc;"_qs);

    // Rows of the in-store view only, of this provider, by date and then posting time.
    Line(u"RWareIn"_qs, InStoreType, Prov, u"2015-06-01 00:00:00"_qs, u"2015-06-05 10:00:00"_qs, 1);
    Line(u"RWareIn"_qs, InStoreType, Prov, u"2015-06-02 00:00:00"_qs, u"2015-06-02 09:00:00"_qs, 2);
    Line(u"RWareIn"_qs, InStoreType, Prov, u"2015-06-02 00:00:00"_qs, u"2015-06-02 11:00:00"_qs, 3);
    Line(u"RWareIn"_qs, InStoreType, CreateRandomGUID().ToString(), u"2015-06-03 00:00:00"_qs,
         u"2015-06-03 00:00:00"_qs, 4);
    Line(u"RWareIn"_qs, u"{B1A89666-FB75-4804-A405-1D70A556A902}"_qs, Prov, u"2015-06-03 00:00:00"_qs,
         u"2015-06-03 00:00:00"_qs, 5); // a transfer's row
    const Ref<IInterface> lines = Builder().Build_ProviderInWare(ProvElement.get());
    auto* wares = dynamic_cast<TProviderInWare*>(lines.get());
    ASSERT_TRUE(wares);
    EXPECT_EQ(Amounts<TInWareOneRow>(lines), (QList<double>{3, 2, 1}));
    EXPECT_EQ(wares->Caption(), u"华达配件 配件入库清单"_qs);
    EXPECT_EQ(wares->IID(), GUID_NULL);
    EXPECT_EQ(wares->CntSql(), u"select Count(1) From RWareIn_ByIn Where OrganIID="_qs + G(Prov) + u";"_qs);
    EXPECT_EQ(wares->ReadSql(), u"select "_qs + RWareInColumnList() + u" From RWareIn_ByIn Where OrganIID="_qs +
                                    G(Prov) + u" order by VrDate desc,EstablishTime desc;"_qs);
}

// The bars of the partner lists and pages under each set of rights: the ledger and statement
// need the report right (and their page makers), the ware and voucher links a right on the
// voucher kind; a provider's lists hold the report right always, as the right lists only two
// operations.
TEST_F(TProviderVoucherListTest, BarsFollowTheRightsAndLeadToEachOther) {
    const QString Cust = f.Rows.Customer(0);
    const Ref<TFakePartner> CustElement = f.Partner(u"北京汽修"_qs, Cust);
    const Ref<IInterface> ledger = Ref<IInterface>(MakeRef<TInterfaceList>());
    const Ref<IInterface> statement = Ref<IInterface>(MakeRef<TInterfaceList>());
    struct TRow {
        const char* Name;
        int32_t Report, InStore, OutStore;
        bool Statements; // the ledger and statement makers are there
        const char16_t *ProvVouchers, *ProvWares, *CustVouchers, *CustWares;
    } rows[] = {
        {"no statement pages yet", 1, 1, 1, false, u"[华达配件]|[配件]|入库", u"[华达配件]|配件|[入库]",
         u"[北京汽修]|[配件]|出库", u"[北京汽修]|配件|[出库]"},
        {"no rights", 0, 0, 0, true, u"[华达配件]|[总账]|[往来]|[配件]|入库", u"[华达配件]|[总账]|[往来]|配件",
         u"[北京汽修]|[配件]|出库", u"[北京汽修]|配件"},
        {"receivables and both kinds", 1, 1, 1, true, u"[华达配件]|[总账]|[往来]|[配件]|入库",
         u"[华达配件]|[总账]|[往来]|配件|[入库]", u"[北京汽修]|[总账]|[往来]|[配件]|出库",
         u"[北京汽修]|[总账]|[往来]|配件|[出库]"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        f.User->Grant(TRptAuthorityElement::ClassIID, row.Report);
        f.User->Grant(KvInStoreTypeIID, row.InStore);
        f.User->Grant(KvOutStoreTypeIID, row.OutStore);
        TPartnerPageSlots& pages = PartnerPageSlots();
        pages.ProviderLedger = pages.ProviderCA = {};
        pages.CustLedger = pages.CustCA = {};
        if (row.Statements) {
            pages.ProviderLedger = [ledger](IProviderElement2*) { return ledger; };
            pages.ProviderCA = [statement](IProviderElement2*) { return statement; };
            pages.CustLedger = [ledger](ICustElement2*) { return ledger; };
            pages.CustCA = [statement](ICustElement2*) { return statement; };
        }
        EXPECT_EQ(NavBarText(Builder().Build_ProviderInStoreRoom(ProvElement.get())), QString::fromUtf16(row.ProvVouchers));
        EXPECT_EQ(NavBarText(Builder().Build_ProviderInWare(ProvElement.get())), QString::fromUtf16(row.ProvWares));
        EXPECT_EQ(NavBarText(Builder().Build_CustOutStoreRoom(CustElement.get())), QString::fromUtf16(row.CustVouchers));
        EXPECT_EQ(NavBarText(Builder().Build_CustOutWare(CustElement.get())), QString::fromUtf16(row.CustWares));
    }

    // With every right, each link leads where it says.
    Ref<IInterfaceList> bar;
    NavBarText(Builder().Build_ProviderInStoreRoom(ProvElement.get()), &bar);
    EXPECT_EQ(FollowNavLink(bar, 0).get(), static_cast<IInterface*>(static_cast<ICustElement2*>(ProvElement.get())));
    EXPECT_EQ(FollowNavLink(bar, 1), ledger);
    EXPECT_EQ(FollowNavLink(bar, 2), statement);
    auto* wares = dynamic_cast<TProviderInWare*>(FollowNavLink(bar, 3).get());
    ASSERT_TRUE(wares);
    EXPECT_EQ(wares->FProviderElement->IID(), TGUID::Parse(Prov));
    NavBarText(Ref<IInterface>(static_cast<ICollection*>(wares)), &bar);
    auto* vouchers = dynamic_cast<TProviderInStoreRoom*>(FollowNavLink(bar, 4).get());
    ASSERT_TRUE(vouchers);
    EXPECT_EQ(vouchers->FProviderELement->IID(), TGUID::Parse(Prov));

    NavBarText(Builder().Build_CustOutStoreRoom(CustElement.get()), &bar);
    auto* sold = dynamic_cast<TCustOutWare*>(FollowNavLink(bar, 3).get());
    ASSERT_TRUE(sold);
    EXPECT_EQ(sold->FCustElement->IID(), TGUID::Parse(Cust));
    NavBarText(Ref<IInterface>(static_cast<ICollection*>(sold)), &bar);
    auto* out = dynamic_cast<TCustOutStoreRoom*>(FollowNavLink(bar, 4).get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->FCustELement->IID(), TGUID::Parse(Cust));
    // Each customer voucher list is a list of its own.
    EXPECT_NE(out->IID(), GUID_NULL);
    EXPECT_NE(out->IID(), dynamic_cast<TCustOutStoreRoom*>(Builder().Build_CustOutStoreRoom(CustElement.get()).get())->IID());
}

// The partner pages' ware and voucher links: made by the lists' builder, shown with a right on
// the voucher kind.
TEST_F(TProviderVoucherListTest, PartnerPagesLinkToTheirWaresAndVouchersWithTheKindsRight) {
    const Ref<TProviderElement> provider = MakeRef<TProviderElement>();
    provider->Set_AccountBook(f.Book.get());
    provider->PremDetail.IID = TGUID::Parse(Prov);
    provider->Detail.ProviderName = u"华达配件"_qs;
    const Ref<TCustElement> cust = MakeRef<TCustElement>();
    cust->Set_AccountBook(f.Book.get());
    cust->Detail.CustName = u"北京汽修"_qs;

    EXPECT_EQ(NavBarText(provider.get()), u"华达配件"_qs);
    EXPECT_EQ(NavBarText(cust.get()), u"北京汽修"_qs);
    f.User->Grant(KvInStoreTypeIID, 1);
    f.User->Grant(KvOutStoreTypeIID, 4);
    Ref<IInterfaceList> bar;
    EXPECT_EQ(NavBarText(provider.get(), &bar), u"华达配件|[配件]|[入库]"_qs);
    auto* wares = dynamic_cast<TProviderInWare*>(FollowNavLink(bar, 1).get());
    ASSERT_TRUE(wares);
    EXPECT_EQ(wares->FProviderElement->IID(), TGUID::Parse(Prov));
    EXPECT_TRUE(dynamic_cast<TProviderInStoreRoom*>(FollowNavLink(bar, 2).get()));
    EXPECT_EQ(NavBarText(cust.get(), &bar), u"北京汽修|[配件]|[出库]"_qs);
    EXPECT_TRUE(dynamic_cast<TCustOutWare*>(FollowNavLink(bar, 1).get()));
    auto* out = dynamic_cast<TCustOutStoreRoom*>(FollowNavLink(bar, 2).get());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Caption(), u"北京汽修 配件出库单"_qs);

    // Until the lists are registered the pages offer no such link.
    PartnerPageSlots() = {};
    EXPECT_EQ(NavBarText(cust.get()), u"北京汽修"_qs);
}

} // namespace kv::test
