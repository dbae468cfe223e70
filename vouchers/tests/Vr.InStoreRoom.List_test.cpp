// The in-store manager's lists in their order, with and without settled periods, and the
// convert's row classes.
#include "vouchers/Vr.InStoreRoom.List.h"
#include "vouchers/tests/TestInStore.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A settled period with the one before it.
class TChainedPeriod : public TFakePeriod {
public:
    using TFakePeriod::TFakePeriod;
    // Keeps the earlier period alive. Left null, it ends the chain.
    Ref<IPeriodElement> Prior;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
};

class TInStoreRoomListTest : public TInStoreTestBase {
protected:
    // Returns the identities of the manager's lists in their order. A new manager is made at each
    // call, so it sees the current period the test has set on the book beforehand.
    QList<TGUID> Children() {
        const Ref<TInStoreRoomManager> manager = MakeRef<TInStoreRoomManager>();
        manager->Set_AccountBook(Book.get());
        EXPECT_EQ(manager->Refresh(), S_OK);
        const Ref<IInterfaceList> list = manager->Get_Elements();
        QList<TGUID> iids;
        for (int i = 0; list && i < list->Count(); ++i) {
            const Ref<IUniqueObject> child = Supports<IUniqueObject>(list->Get(i));
            // A child without an identity keeps its place as GUID_NULL, so the positions the tests
            // check don't shift.
            iids << (child ? child->IID() : GUID_NULL);
        }
        return iids;
    }
};

TEST_F(TInStoreRoomListTest, WithoutPeriodsTheManagerListsTheDateRanges) {
    const QList<TGUID> iids = Children();
    ASSERT_EQ(iids.size(), 7);
    // The drafts come first, then the ranges from short to long. The list of all vouchers closes
    // the row at index 6.
    EXPECT_EQ(iids.mid(0, 5), (QList<TGUID>{InStoreDraftsIID, InStoreThisWeekIID, InStoreThisMonthIID,
                                            InStorePriorMonthIID, InStoreThisYearIID}));
    EXPECT_EQ(iids[6], InStoreAllIID);
}

TEST_F(TInStoreRoomListTest, WithASettledPeriodTheManagerListsTheUnsettledAndTheLastThreePeriods) {
    Ref<TChainedPeriod> current = MakeRef<TChainedPeriod>(CreateRandomGUID());
    Ref<TChainedPeriod> prior = MakeRef<TChainedPeriod>(CreateRandomGUID());
    Ref<TChainedPeriod> before = MakeRef<TChainedPeriod>(CreateRandomGUID());
    current->Prior = prior;
    prior->Prior = before;
    // A fourth period, one more than the manager may show. Following the chain to its end would
    // give nine lists instead of eight.
    before->Prior = MakeRef<TChainedPeriod>(CreateRandomGUID());
    Book->CurrentPeriod = current;
    const QList<TGUID> iids = Children();
    ASSERT_EQ(iids.size(), 8);
    EXPECT_EQ(iids[0], InStoreDraftsIID);
    EXPECT_EQ(iids[1], InStoreNoPeriodIID);
    for (int i = 2; i < 5; ++i) {
        // The three period lists stand where the week and month lists were, and must not reuse
        // their identities, or a path to one list could open another.
        EXPECT_FALSE(QList<TGUID>({InStoreThisWeekIID, InStoreThisMonthIID, InStorePriorMonthIID}).contains(iids[i]));
        EXPECT_EQ(iids.count(iids[i]), 1) << "each period list has an identity of its own";
    }
    EXPECT_EQ(iids[5], InStoreThisYearIID);
    EXPECT_EQ(iids[7], InStoreAllIID);
}

TEST_F(TInStoreRoomListTest, TheConvertMakesSearchRowsOnlyWhenAskedAndFindsAVoucherByIID) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const Ref<TInStoreRoomElement> v = NewVoucher(u"1"_qs, -1, {{ware, 1, 1}});
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const Ref<TInStoreRoomConvert> convert = MakeRef<TInStoreRoomConvert>();
    convert->Set_AccountBook(Book.get());
    // The identity alone is enough to make a row object, so no other columns are supplied.
    QList<Variant> row{Variant(v->IID().ToString())};
    // The second argument selects the class: 1 gives a search row, 0 the ordinary list row.
    EXPECT_TRUE(dynamic_cast<TSrchInStoreRoomElement*>(convert->VarArryToElement(row, 1).get()));
    const Ref<IInterface> listRow = convert->VarArryToElement(row, 0);
    EXPECT_TRUE(dynamic_cast<TAdVInStoreRoomElement*>(listRow.get()));
    // The ordinary row must also not be a search row, which the cast above alone doesn't rule out.
    EXPECT_FALSE(dynamic_cast<TSrchInStoreRoomElement*>(listRow.get()));
    EXPECT_EQ(Supports<IUniqueObject>(convert->QueryVoucher(v->IID()))->IID(), v->IID());
    // An identity without a voucher gives null, not an empty voucher.
    EXPECT_FALSE(convert->QueryVoucher(GUID_NULL));
    EXPECT_EQ(convert->Get_VTypeIID(), InStoreRoomVTypeIID);
}

} // namespace
