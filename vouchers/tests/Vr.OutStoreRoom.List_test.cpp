// The out-store manager's lists in their order, with and without settled periods, what they
// read, the convert's row classes, and the registration through which the book and the
// navigator reach the kind.
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/tests/TestOutStore.h"

#include "elements/Sql.DbSyncElement.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A settled period with the one before it.
class TChainedPeriod : public TFakePeriod {
public:
    using TFakePeriod::TFakePeriod;
    Ref<IPeriodElement> Prior;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
};

class TOutStoreRoomListTest : public TOutStoreTestBase {
protected:
    ~TOutStoreRoomListTest() override { KvAccountBookSlots() = {}; }

    Ref<TOutStoreRoomManager> Manager() {
        const Ref<TOutStoreRoomManager> manager = MakeRef<TOutStoreRoomManager>();
        manager->Set_AccountBook(Book.get());
        EXPECT_EQ(manager->Refresh(), S_OK);
        return manager;
    }
    static QList<TGUID> Children(const Ref<TOutStoreRoomManager>& Manager) {
        const Ref<IInterfaceList> list = Manager->Get_Elements();
        QList<TGUID> iids;
        for (int i = 0; list && i < list->Count(); ++i) {
            const Ref<IUniqueObject> child = Supports<IUniqueObject>(list->Get(i));
            iids << (child ? child->IID() : GUID_NULL);
        }
        return iids;
    }
    // The numbers of the vouchers a child list reads, sorted.
    static QStringList Read(const Ref<IInterface>& List) {
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_TRUE(list);
        if (!list) return {};
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList sns;
        for (int i = 0; i < list->GetElements()->Count(); ++i) {
            auto* row = dynamic_cast<TAdVOutStoreRoomElement*>(list->GetElements()->Get(i).get());
            sns << (row ? row->GetSN() : u"?"_qs);
        }
        sns.sort();
        return sns;
    }
};

TEST_F(TOutStoreRoomListTest, WithoutPeriodsTheManagerListsTheDateRangesAndTheListsReadTheKindsVouchers) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const TGUID room = AddRoom(u"一号库"_qs);
    Stock(ware, room, 10);
    Book->BusinessDate = Now();
    const Ref<TOutStoreRoomElement> draft = NewOutVoucher(u"D-1"_qs, -1, {{ware, 1, 1}}, GUID_NULL, room);
    draft->PremDetail.VrDate = Book->BusinessDate;
    ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);
    const Ref<TOutStoreRoomElement> posted = NewOutVoucher(u"P-1"_qs, 0, {{ware, 1, 1}}, GUID_NULL, room);
    posted->PremDetail.VrDate = Book->BusinessDate;
    ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
    // An in-store voucher is not listed.
    ASSERT_EQ(NewVoucher(u"I-1"_qs, 0, {{ware, 1, 1}}, GUID_NULL, room)->Synchronization(1, nullptr), S_OK);

    const Ref<TOutStoreRoomManager> manager = Manager();
    EXPECT_EQ(manager->IID(), OutStoreRoomVTypeIID);
    const QList<TGUID> iids = Children(manager);
    ASSERT_EQ(iids.size(), 7);
    EXPECT_EQ(iids.mid(0, 5), (QList<TGUID>{OutStoreDraftsIID, OutStoreThisWeekIID, OutStoreThisMonthIID,
                                            OutStorePriorMonthIID, OutStoreThisYearIID}));
    EXPECT_EQ(iids[6], OutStoreAllIID);
    const Ref<IInterfaceList> lists = manager->Get_Elements();
    EXPECT_EQ(Read(lists->Get(0)), QStringList{u"D-1"_qs});
    EXPECT_EQ(Read(lists->Get(2)), QStringList{u"P-1"_qs});
    EXPECT_EQ(Read(lists->Get(6)), QStringList{u"P-1"_qs});
}

TEST_F(TOutStoreRoomListTest, WithASettledPeriodTheManagerListsTheUnsettledAndTheLastThreePeriods) {
    Ref<TChainedPeriod> current = MakeRef<TChainedPeriod>(CreateRandomGUID());
    Ref<TChainedPeriod> prior = MakeRef<TChainedPeriod>(CreateRandomGUID());
    current->Prior = prior;
    Book->CurrentPeriod = current;
    const QList<TGUID> iids = Children(Manager());
    ASSERT_EQ(iids.size(), 7) << "only two periods exist";
    EXPECT_EQ(iids[0], OutStoreDraftsIID);
    EXPECT_EQ(iids[1], OutStoreNoPeriodIID);
    EXPECT_EQ(iids[4], OutStoreThisYearIID);
    EXPECT_EQ(iids[6], OutStoreAllIID);
    EXPECT_NE(iids[2], iids[3]);
    Book->CurrentPeriod = {};
    current->Prior = {};
}

TEST_F(TOutStoreRoomListTest, TheConvertMakesSearchRowsOnlyWhenAskedAndFindsAVoucherByIID) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, {{ware, 1, 1}});
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
    convert->Set_AccountBook(Book.get());
    QList<Variant> row{Variant(v->IID().ToString())};
    EXPECT_TRUE(dynamic_cast<TSrchOutStoreRoomElement*>(convert->VarArryToElement(row, 1).get()));
    const Ref<IInterface> listRow = convert->VarArryToElement(row, 0);
    EXPECT_TRUE(dynamic_cast<TAdVOutStoreRoomElement*>(listRow.get()));
    EXPECT_FALSE(dynamic_cast<TSrchOutStoreRoomElement*>(listRow.get()));
    EXPECT_EQ(Supports<IUniqueObject>(convert->QueryVoucher(v->IID()))->IID(), v->IID());
    EXPECT_FALSE(convert->QueryVoucher(GUID_NULL));
    EXPECT_EQ(convert->Get_VTypeIID(), OutStoreRoomVTypeIID);
    EXPECT_EQ(convert->ElementType(), Book->Get_DataBaseModel()->Get_VrName(OutStoreRoomVTypeIID));
}

TEST_F(TOutStoreRoomListTest, TheRegisteredKindGivesTheManagerTheVoucherAndTheConvert) {
    RegisterOutStoreRoomKind();
    const TKvBookKind* kind = KvBookKind(KvOutStoreTypeIID);
    ASSERT_TRUE(kind);
    EXPECT_TRUE(dynamic_cast<TOutStoreRoomManager*>(kind->NewManager(Book.get()).get()));
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, {{ware, 1, 1}});
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_TRUE(dynamic_cast<TAdVOutStoreRoomElement*>(kind->ElementByIID(Book.get(), v->IID()).get()));
    EXPECT_FALSE(kind->ElementByIID(Book.get(), CreateRandomGUID()));
    EXPECT_TRUE(dynamic_cast<TOutStoreRoomConvert*>(kind->NewVoucherConvert(Book.get()).get()));
}

} // namespace
