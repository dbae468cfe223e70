// The in-store ware lines on a real book: a line's figures and looked-up cells, masking by the
// purchase-price rights, a line whose ware is gone, the exact queries of the period lists, and
// the manager's lists before and after a settlement with its bar.
#include "vouchers/Vr.InStoreRomm.List.h"
#include "vouchers/tests/TestInStore.h"

#include "core/velm.ECS.h"
#include "elements/Kv.Collections.Element.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A period whose caption and predecessor the test sets itself. Its random identity lets a line
// carry it in VPeriodIID without matching any other period.
class TYMPeriod : public TFakePeriod {
public:
    TYMPeriod(QString YM) : TFakePeriod(CreateRandomGUID()), FYM(std::move(YM)) {}
    // Left null, the chain ends here, so a manager walking back from this period finds just this
    // one.
    Ref<IPeriodElement> Prior;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
    QString Get_YMCaption() override { return FYM; }

private:
    QString FYM;
};

// The members are initialised in the order they are written, after the base has set up Book. The
// ware, provider and room rows therefore exist before a test adds lines that refer to them.
class TInWareListTest : public TInStoreTestBase {
protected:
    // The 9 is the ware's own price. It comes back in column 8, and times the quantity in column
    // 9.
    TGUID Ware = AddWare(u"W-01"_qs, u"刹车片"_qs, 9);
    TGUID Provider = AddProvider(u"华达配件"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);
    // Just an identity shared by the lines. No voucher row is inserted for it, so a line must be
    // able to name its source from its own columns.
    TGUID Voucher = CreateRandomGUID();
    Ref<TInWareConvert> Convert = [this] {
        const Ref<TInWareConvert> c = MakeRef<TInWareConvert>();
        c->Set_AccountBook(Book.get());
        return c;
    }();

    // A stock-in row of an in-store voucher.
    void AddLine(const TGUID& WareIID, double Amount, double Price, double Discount, const TGUID& Period = GUID_NULL) {
        // Written straight into the table, so no voucher has to be posted first. With GUID_NULL
        // the period becomes a bare NULL, which is what the "VPeriodIID is NULL" condition of the
        // no-period list matches.
        Run(Format(u"insert into RWareIn(IID,EstablishTime,VrDate,Comments,CatalogIID,WareIID,Amount,PerPrice,"
                   u"StoreRoomIID,OrganIID,OrganType,VIID,VTypeIID,VDiscount,VSN,VPeriodIID) values "
                   u"(%s,#2015-07-05 08:00:00#,#2015-07-05#,'急件',%s,%s,%s,%s,%s,%s,2,%s,%s,%s,'RK-1',%s);",
                   {G(CreateRandomGUID()), G(CatalogCreditPurchaseIID), G(WareIID), QString::number(Amount),
                    QString::number(Price), G(Room), G(Provider), G(Voucher), G(InStoreRoomVTypeIID),
                    QString::number(Discount), Period == GUID_NULL ? u"NULL"_qs : G(Period)}));
    }
    // The price of Ware within one period. Only a line carrying that same period picks it up, in
    // columns 10 and 11.
    void SetPeriodPrice(const TGUID& Period, double Price) {
        Run(Format(u"insert into P_PeriodPrice(WareIID,Frequency,Number,PeriodPrice,PeriodIID) values (%s,0,0,%s,%s);",
                   {G(Ware), QString::number(Price), G(Period)}));
    }
    // The rows of a list read now.
    QList<Ref<TInWareOneRow>> Rows(const Ref<IInterface>& List) {
        // The list reads its rows in Refresh, so rows inserted earlier in the test are seen even
        // if the list object was made before them.
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QList<Ref<TInWareOneRow>> rows;
        // An element of another class would enter the result as a null reference, not be dropped,
        // so the size still equals the list's count.
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            rows << Ref<TInWareOneRow>(dynamic_cast<TInWareOneRow*>(list->GetElements()->Get(i).get()));
        return rows;
    }
    TElementCollectionBuilder Builder() { return TElementCollectionBuilder{GUID_NULL, Convert, Book}; }
};

} // namespace

TEST_F(TInWareListTest, LineShowsItsFiguresAndLookedUpCells) {
    const Ref<TYMPeriod> july = MakeRef<TYMPeriod>(u"2015年7月"_qs);
    SetPeriodPrice(july->IID(), 11);
    AddLine(Ware, 3, 12.5, 0.9, july->IID());
    const Ref<IInterface> list = Builder().CreatePeriodCollection(july.get());
    const QList<Ref<TInWareOneRow>> rows = Rows(list);
    ASSERT_EQ(rows.size(), 1);
    TInWareOneRow& row = *rows[0];

    // 3 pieces at 12.5 with discount 0.9: 3 × 12.5 × 0.9 = 33.75. GetSum leaves the discount out:
    // 3 × 12.5 = 37.5.
    EXPECT_EQ(row.Values(7).ToCurrency(), Currency::FromDouble(33.75));
    EXPECT_EQ(row.GetSum(), Currency::FromDouble(37.5));
    EXPECT_EQ(row.Values(6).ToCurrency(), Currency::FromDouble(0.9));
    EXPECT_EQ(row.Values(8).ToCurrency(), Currency::FromDouble(9));
    // The line's quantity times the ware's price: 3 × 9 = 27. Columns 10 and 11 do the same with
    // the period price: 11 and 3 × 11 = 33.
    EXPECT_EQ(row.Values(9).ToCurrency(), Currency::FromDouble(27));
    EXPECT_EQ(row.Values(10).ToCurrency(), Currency::FromDouble(11));
    EXPECT_EQ(row.Values(11).ToCurrency(), Currency::FromDouble(33));
    // The ware, room and provider names and the purchase kind are looked up through identities
    // stored in the row. The voucher number and the comment are the row's own text.
    const QStringList texts{row.Values(0).ToString(), row.Values(1).ToString(), row.Values(12).ToString(),
                            row.Values(13).ToString(), row.Values(14).ToString(), row.Values(15).ToString(),
                            row.Values(16).ToString()};
    EXPECT_EQ(texts, (QStringList{u"W-01"_qs, u"刹车片"_qs, u"一号库"_qs, u"华达配件"_qs, u"RK-1"_qs, u"挂账订购"_qs,
                                  u"急件"_qs}));
    EXPECT_EQ(row.Columns(7), u"合计"_qs);
    // Compared as a whole, so a stray masking flag would fail here too: the fixture's user starts
    // with the right to see this price.
    EXPECT_EQ(row.ColumnStyle(7), ecsCurrency | ecsSum);
    EXPECT_EQ(row.ColumnStyle(6), ecsNumber | ecsPercent);
    EXPECT_EQ(row.Values(19).ToString(), QString());
    // A double click opens the voucher the line came from.
    EXPECT_EQ(row.ComeFrom(), InStoreRoomVTypeIID.ToString() + u".items["_qs + Voucher.ToString() + u"]"_qs);

    EXPECT_EQ(dynamic_cast<TOvDbElementCollection*>(list.get())->Caption(), u"2015年7月配件入库清单"_qs);
    // The whole text is compared, so the column order, the source and the newest-first sort are
    // all fixed. Lines inserted into RWareIn are read through RWareIn_ByIn.
    EXPECT_EQ(dynamic_cast<TOvDbElementCollection*>(Builder().CreateNoPeriodCollection().get())->ReadSql(),
              u"select IID,EstablishTime,VrDate,Comments,CatalogIID,WareIID,Amount,PerPrice,StoreRoomIID,OrganIID,"
              u"OrganType,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VPeriodIID From RWareIn_ByIn Where (VPeriodIID is NULL) "
              u"order by VrDate desc;"_qs);
}

TEST_F(TInWareListTest, PricesShowOnlyWithTheirRight) {
    AddLine(Ware, 3, 12.5, 0.9);
    // The row is read once and the rights change afterwards. The cells must therefore ask for the
    // right at each call and not remember what was allowed when the list was loaded.
    const Ref<TInWareOneRow> row = Rows(Builder().CreateNoPeriodCollection()).value(0);
    ASSERT_TRUE(row);
    struct TCase {
        const char* Name;
        int32_t Ops;            // of "进价查看"
        QList<int> Shown;       // price columns with a value
    };
    // One bit opens one pair of columns, a price and its total. The last case sets the six low
    // bits and so includes 0x01, 0x02 and 0x08.
    const TCase cases[] = {
        {"none", 0, {}},
        {"reference price", 0x01, {5, 7}},
        {"real price", 0x02, {8, 9}},
        {"cost", 0x08, {10, 11}},
        {"all", 0x3F, {5, 7, 8, 9, 10, 11}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The grant has to replace the previous one: after 0x01 the next case expects columns 5
        // and 7 hidden again.
        User->Grant(TInPriceAuthorityElement::ClassIID, c.Ops);
        for (int col : {5, 7, 8, 9, 10, 11}) {
            SCOPED_TRACE(col);
            const bool shown = c.Shown.contains(col);
            // A hidden price reads as empty text, not as zero, which could be taken for a real
            // price.
            EXPECT_EQ(row->Values(col).ToString().isEmpty(), !shown);
            EXPECT_EQ((row->ColumnStyle(col) & ecsMasked) != 0, !shown);
            // The exact style matters: a masked column also loses its currency and sum flags, so
            // column 7 no longer asks for a total.
            if (!shown) {
                EXPECT_EQ(row->ColumnStyle(col), ecsMasked | ecsAlignRight);
            }
        }
    }
}

TEST_F(TInWareListTest, LineOfADeletedWareHasEmptyWareAndCostCells) {
    // The random identity belongs to no ware, as if the ware had been deleted after the purchase.
    AddLine(CreateRandomGUID(), 2, 5, 1);
    const Ref<TInWareOneRow> row = Rows(Builder().CreateNoPeriodCollection()).value(0);
    ASSERT_TRUE(row);
    // These cells need the ware, so they come back empty instead of failing. The line's own total
    // still works, 2 × 5 × 1 = 10, and so does the provider's name.
    for (int col : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(row->Values(col).ToString(), QString()) << col;
    EXPECT_EQ(row->Values(7).ToCurrency(), Currency::FromDouble(10));
    EXPECT_EQ(row->Values(13).ToString(), u"华达配件"_qs);
}

TEST_F(TInWareListTest, ManagerListsByDateUntilTheFirstSettlementThenByPeriod) {
    const Ref<TInWareManager> manager = MakeRef<TInWareManager>();
    manager->Set_AccountBook(Book.get());
    // Refreshes before reading, so a change of the book's current period shows in the next call.
    auto captions = [&] {
        EXPECT_EQ(manager->Refresh(), S_OK);
        QStringList out;
        const Ref<IInterfaceList> list = manager->GetElements();
        for (int i = 0; i < list->Count(); ++i) out << Supports<IElement>(list->Get(i))->Caption();
        return out;
    };
    EXPECT_EQ(captions(), (QStringList{u"本日配件入库清单"_qs, u"本周配件入库清单"_qs, u"本月配件入库清单"_qs,
                                       u"上月配件入库清单"_qs, u"本年配件入库清单"_qs, u"X 年配件入库清单"_qs,
                                       u"所有配件入库清单"_qs}));
    const Ref<IInterface> today = manager->GetElements()->Get(0);
    // A list is found again by a path made of "folders" and its own identity.
    EXPECT_EQ(manager->QueryElementByRef(u"folders["_qs + Supports<IUniqueObject>(today)->IID().ToString() + u"]"_qs)
                  .get() != nullptr,
              true);

    // It has no Prior, so exactly one period list appears. The unsettled list and this one take
    // the place of the day, week and two month lists: seven captions become five.
    const Ref<TYMPeriod> june = MakeRef<TYMPeriod>(u"2015年6月"_qs);
    Book->CurrentPeriod = june;
    EXPECT_EQ(captions(), (QStringList{u"本期待结配件入库清单"_qs, u"2015年6月配件入库清单"_qs, u"本年配件入库清单"_qs,
                                       u"X 年配件入库清单"_qs, u"所有配件入库清单"_qs}));
    Book->CurrentPeriod = nullptr;

    EXPECT_EQ(manager->Caption(), u"配件入库清单"_qs);
    Ref<IInterfaceList> bar;
    EXPECT_EQ(NavBarText(manager.get(), &bar), u"[入库单]|配件清单"_qs);
    const Ref<IInterface> vouchers = MakeRef<TFakeRoom>(InStoreRoomVTypeIID, u"入库单"_qs);
    // Registered after the bar was built: the shortcut looks its target up in the book when asked,
    // under the voucher type's identity, and must return that very object.
    Book->Paths[InStoreRoomVTypeIID.ToString()] = vouchers;
    EXPECT_EQ(Supports<IShortCutElement>(bar->Get(0))->QueryLinkElement().get(), vouchers.get());
}
