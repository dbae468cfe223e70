// Period voucher lists on a real book with vouchers in two settled periods and unsettled ones:
// what each reads, its queries, and how their bars walk the chain of periods.
#include "elements/Kv.Collections.h"

#include "TestVoucher.h"
#include "elements/Sql.VrCollections.Builder.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A finance period in a chain the test links.
class TChainPeriod : public TFakePeriod {
public:
    // The caller gives the id, under which the test stores the period's vouchers.
    TChainPeriod(const TGUID& IID, QString YM) : TFakePeriod(IID), FYM(std::move(YM)) {}
    Ref<IPeriodElement> Prior, Next;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
    Ref<IPeriodElement> Get_NextPeriod() override { return Next; }
    // The two captions serve different places: "2015-06期" starts the list's caption "2015-06期入库单",
    // while the bar shows the bare "2015-06" in "账2015-06 明细".
    QString Get_ShortCaption() override { return FYM + u"期"_qs; }
    QString Get_YMCaption() override { return FYM; }

private:
    QString FYM;
};

struct TPeriodListTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TDbVoucherConvert<TTestInStore>> Convert = MakeRef<TDbVoucherConvert<TTestInStore>>();
    Ref<TChainPeriod> June = MakeRef<TChainPeriod>(CreateRandomGUID(), u"2015-06"_qs);
    Ref<TChainPeriod> July = MakeRef<TChainPeriod>(CreateRandomGUID(), u"2015-07"_qs);
    TVrCollectionBuilder Builder;

    TPeriodListTest() {
        TestApp();
        // The convert is given the same book that the builder gets on the next line.
        Convert->Set_AccountBook(Program.Book.get());
        Builder = TVrCollectionBuilder{CreateRandomGUID(), Convert, Program.Book};
        // June has no Prior and July no Next; the bar test walks off both ends of this chain.
        June->Next = July;
        July->Prior = June;
        // Break the cycle at teardown.
    }
    // One link is enough: with June no longer holding July, July goes with the fixture's reference
    // and lets go of June in turn.
    ~TPeriodListTest() override { June->Next = nullptr; }

    // Returns the numbers of the vouchers read, sorted, so that the query's order by date and time
    // does not matter to the expectations.
    static QStringList Read(const Ref<IInterface>& List) {
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList sns;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            sns << dynamic_cast<TTestInStore*>(list->GetElements()->Get(i).get())->GetSN();
        sns.sort();
        return sns;
    }
    static TExtRangeVoucherCollection* AsList(const Ref<IInterface>& List) {
        return dynamic_cast<TExtRangeVoucherCollection*>(List.get());
    }
};

} // namespace

// The states decide which vouchers are read: of those stored here 0, 1 and -3 are in the query's
// list (0,-3,-4,1), while -1 and -2 are not. So June gives two of its four vouchers and the open
// list one of two.
TEST_F(TPeriodListTest, EachListReadsItsValidVouchers) {
    AddInStore(*Program.Conn, u"J1"_qs, 0, June->IID());
    AddInStore(*Program.Conn, u"J2"_qs, 1, June->IID());
    AddInStore(*Program.Conn, u"J-draft"_qs, -1, June->IID());
    AddInStore(*Program.Conn, u"J-void"_qs, -2, June->IID());
    AddInStore(*Program.Conn, u"L1"_qs, -3, July->IID());
    AddInStore(*Program.Conn, u"N1"_qs, 0);
    AddInStore(*Program.Conn, u"N-draft"_qs, -1);

    const Ref<IInterface> june = Builder.CreatePeriodCollection(June.get(), false);
    EXPECT_EQ(Read(june), QStringList({u"J1"_qs, u"J2"_qs}));
    EXPECT_EQ(Read(Builder.CreatePeriodCollection(July.get(), false)), QStringList({u"L1"_qs}));
    const Ref<IInterface> open = Builder.CreateNoPeriodCollection(false);
    EXPECT_EQ(Read(open), QStringList({u"N1"_qs}));

    // The field list is taken from the book's data model rather than written out, so a field added
    // there does not break this expectation; the conditions and the sorting are compared
    // literally.
    EXPECT_EQ(AsList(june)->ReadSql(), u"select "_qs + Program.Book->Get_DataBaseModel()->Get_VrFdList(InStoreTypeIID) +
                                           u" From V_InStoreRoom Where (status in (0,-3,-4,1)) and (VPeriodIID ={guid "_qs +
                                           June->IID().ToString() + u"}) order by VrDate desc ,EstablishTime desc;"_qs);
    EXPECT_EQ(AsList(open)->CntSql(),
              u"select Count(1) From V_InStoreRoom Where (status in (0,-3,-4,1)) and (VPeriodIID is NULL);"_qs);
    EXPECT_EQ(AsList(june)->Caption(), u"2015-06期入库单"_qs);
    EXPECT_EQ(AsList(open)->Caption(), u"本期待结入库单"_qs);
    // Lists made straight from the builder carry its id; those reached through a bar have
    // GUID_NULL, as the next test expects.
    EXPECT_EQ(AsList(june)->IID(), Builder.UnqueIID);
    EXPECT_EQ(AsList(open)->IID(), Builder.UnqueIID);
}

// FollowNavLink counts the bar's parts from 0, with "[主页]" as 0: ">" is 2 on June's bar, and 3 on
// July's, where "[<]" comes before the caption.
TEST_F(TPeriodListTest, BarsWalkTheChainOfPeriods) {
    Ref<IInterfaceList> bar;
    // The first period has no "<"; its ">" leads to the next period.
    EXPECT_EQ(NavBarText(Builder.CreatePeriodCollection(June.get(), false), &bar), u"[主页]|账2015-06 明细|[>]"_qs);
    const Ref<IInterface> next = FollowNavLink(bar, 2);
    EXPECT_EQ(AsList(next)->Caption(), u"2015-07期入库单"_qs);
    EXPECT_EQ(AsList(next)->IID(), GUID_NULL);

    // The latest period leads back and on to the unsettled vouchers.
    EXPECT_EQ(NavBarText(next, &bar), u"[主页]|[<]|账2015-07 明细|[>]"_qs);
    EXPECT_EQ(AsList(FollowNavLink(bar, 1))->Caption(), u"2015-06期入库单"_qs);
    // Taken while bar still holds July's parts; the later NavBarText with &bar replaces them.
    const Ref<IInterface> open = FollowNavLink(bar, 3);
    EXPECT_EQ(AsList(open)->Caption(), u"本期待结入库单"_qs);
    EXPECT_EQ(AsList(open)->IID(), GUID_NULL);

    // The unsettled list leads to the book's current period, when it has one.
    EXPECT_EQ(NavBarText(open), u"[主页]|本期待结"_qs);
    // Changes only the book, not the list: the "<" that appears on the next line comes from the
    // current period as it is when the bar is built.
    Program.Book->CurrentPeriod = July;
    EXPECT_EQ(NavBarText(open, &bar), u"[主页]|[<]|本期待结"_qs);
    EXPECT_EQ(AsList(FollowNavLink(bar, 1))->Caption(), u"2015-07期入库单"_qs);
    // Leaves the book without a current period before the fixture releases July.
    Program.Book->CurrentPeriod = nullptr;
}
