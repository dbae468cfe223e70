// The out-store manager's lists in their order, with and without settled periods, what they
// read, the convert's row classes, and the registration through which the book and the
// navigator reach the kind; the out-store ware lines: figures, masking by rights and the
// analysis values; the chart of all vouchers down to the vouchers of one day.
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/tests/TestOutStore.h"

#include "core/velm.ECS.h"
#include "elements/Sql.DbSyncElement.h"
#include "elements/tests/TestChart.h"
#include "elements/Sql.EmCollections.Builder.h"
#include "elements/Sql.PiVotViewElement.h"
#include "elements/Sql.MapViewElement.h"
#include "chinamap/Velm.MapEngine.China.h"
#include "chinamap/velm.MapSet.h"
#include "views/Velm.Pivot.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A settled period with the one before it.
class TChainedPeriod : public TFakePeriod {
public:
    using TFakePeriod::TFakePeriod;
    // Null ends the chain of periods.
    Ref<IPeriodElement> Prior;
    Ref<IPeriodElement> Get_PriorPeriod() override { return Prior; }
};

class TOutStoreRoomListTest : public TOutStoreTestBase {
protected:
    // Empties the book's slots after each test, so that a kind registered in one does not reach
    // the next.
    ~TOutStoreRoomListTest() override { KvAccountBookSlots() = {}; }

    // The book is set before Refresh, whose result the child lists are read from. The check is not
    // fatal because the function returns a value.
    Ref<TOutStoreRoomManager> Manager() {
        const Ref<TOutStoreRoomManager> manager = MakeRef<TOutStoreRoomManager>();
        manager->Set_AccountBook(Book.get());
        EXPECT_EQ(manager->Refresh(), S_OK);
        return manager;
    }
    // Keeps one entry per child in the manager's order, with GUID_NULL standing for a child that
    // has no identity. Positions in the result therefore match positions in the list, and a null
    // list gives an empty result.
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
        // The order of the rows is not under test.
        sns.sort();
        return sns;
    }
};

TEST_F(TOutStoreRoomListTest, WithoutPeriodsTheManagerListsTheDateRangesAndTheListsReadTheKindsVouchers) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const TGUID room = AddRoom(u"一号库"_qs);
    Stock(ware, room, 10);
    // The business date is today, and both vouchers take it, so the posted one falls within the
    // current month's list.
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
    // The drafts come first and the list of everything last; between them the ranges widen from
    // the week to the year.
    EXPECT_EQ(iids.mid(0, 5), (QList<TGUID>{OutStoreDraftsIID, OutStoreThisWeekIID, OutStoreThisMonthIID,
                                            OutStorePriorMonthIID, OutStoreThisYearIID}));
    EXPECT_EQ(iids[6], OutStoreAllIID);
    const Ref<IInterfaceList> lists = manager->Get_Elements();
    // The draft appears in its own list alone. Neither the month nor the list of all vouchers
    // contains it, so "all" here leaves drafts out.
    EXPECT_EQ(Read(lists->Get(0)), QStringList{u"D-1"_qs});
    EXPECT_EQ(Read(lists->Get(2)), QStringList{u"P-1"_qs});
    EXPECT_EQ(Read(lists->Get(6)), QStringList{u"P-1"_qs});
}

TEST_F(TOutStoreRoomListTest, WithASettledPeriodTheManagerListsTheUnsettledAndTheLastThreePeriods) {
    Ref<TChainedPeriod> current = MakeRef<TChainedPeriod>(CreateRandomGUID());
    Ref<TChainedPeriod> prior = MakeRef<TChainedPeriod>(CreateRandomGUID());
    // Two periods linked by Prior, the newer one being the book's current period. The manager
    // walks back along this link to find the periods to list.
    current->Prior = prior;
    Book->CurrentPeriod = current;
    const QList<TGUID> iids = Children(Manager());
    ASSERT_EQ(iids.size(), 7) << "only two periods exist";
    EXPECT_EQ(iids[0], OutStoreDraftsIID);
    EXPECT_EQ(iids[1], OutStoreNoPeriodIID);
    EXPECT_EQ(iids[4], OutStoreThisYearIID);
    EXPECT_EQ(iids[6], OutStoreAllIID);
    // Positions 2 and 3 are the two periods and must have identities of their own. The unsettled
    // list in front of them takes the place of the week.
    EXPECT_NE(iids[2], iids[3]);
    // Takes the periods out of the book and undoes the link once the lists have been checked.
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
    // The second argument selects the class: 1 gives a search row, 0 a list row. The same
    // one-column record, holding just the identity, serves for both.
    EXPECT_TRUE(dynamic_cast<TSrchOutStoreRoomElement*>(convert->VarArryToElement(row, 1).get()));
    const Ref<IInterface> listRow = convert->VarArryToElement(row, 0);
    EXPECT_TRUE(dynamic_cast<TAdVOutStoreRoomElement*>(listRow.get()));
    // Needed beside the check above, because a search row could pass the cast to the list row
    // class if it derived from it.
    EXPECT_FALSE(dynamic_cast<TSrchOutStoreRoomElement*>(listRow.get()));
    EXPECT_EQ(Supports<IUniqueObject>(convert->QueryVoucher(v->IID()))->IID(), v->IID());
    EXPECT_FALSE(convert->QueryVoucher(GUID_NULL));
    EXPECT_EQ(convert->Get_VTypeIID(), OutStoreRoomVTypeIID);
    EXPECT_EQ(convert->ElementType(), Book->Get_DataBaseModel()->Get_VrName(OutStoreRoomVTypeIID));
}

TEST_F(TOutStoreRoomListTest, TheRegisteredKindGivesTheManagerTheVoucherAndTheConvert) {
    // The kind has to be registered before it can be looked up by its type.
    RegisterOutStoreRoomKind();
    const TKvBookKind* kind = KvBookKind(KvOutStoreTypeIID);
    ASSERT_TRUE(kind);
    EXPECT_TRUE(dynamic_cast<TOutStoreRoomManager*>(kind->NewManager(Book.get()).get()));
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, {{ware, 1, 1}});
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_TRUE(dynamic_cast<TAdVOutStoreRoomElement*>(kind->ElementByIID(Book.get(), v->IID()).get()));
    // An unknown identity gives null and not an empty voucher.
    EXPECT_FALSE(kind->ElementByIID(Book.get(), CreateRandomGUID()));
    EXPECT_TRUE(dynamic_cast<TOutStoreRoomConvert*>(kind->NewVoucherConvert(Book.get()).get()));
}

} // namespace

// ---- The out-store ware lines

namespace {

class TOutWareListTest : public TOutStoreTestBase {
protected:
    TGUID Ware = AddWare(u"W-02"_qs, u"机油滤芯"_qs);
    TGUID Cust = AddCust(u"李四汽修"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);
    // Initialised last of the members by a lambda called on the spot, since the convert needs its
    // book before it is handed to a builder.
    Ref<TOutWareConvert> Convert = [this] {
        const Ref<TOutWareConvert> c = MakeRef<TOutWareConvert>();
        c->Set_AccountBook(Book.get());
        return c;
    }();

    // The stock-out row of a sale (optionally closed into the period) read back as a line.
    Ref<TOutWareOneRow> Line(double Amount, double Price, double Discount, const TGUID& Period = GUID_NULL) {
        Run(Format(u"insert into RWareOut(IID,EstablishTime,VrDate,CatalogIID,WareIID,Amount,PerPrice,StoreRoomIID,"
                   u"OrganIID,OrganType,VIID,VTypeIID,VDiscount,VSN,VPeriodIID) values "
                   u"(%s,now(),#2015-07-05#,%s,%s,%s,%s,%s,%s,0,%s,%s,%s,'CK-1',%s);",
                   {G(CreateRandomGUID()), G(CatalogCreditSaleIID), G(Ware), QString::number(Amount),
                    QString::number(Price), G(Room), G(Cust), G(CreateRandomGUID()), G(OutStoreRoomVTypeIID),
                    QString::number(Discount), Period == GUID_NULL ? u"NULL"_qs : G(Period)}));
        const TElementCollectionBuilder builder{GUID_NULL, Convert, Book};
        // A row without a period is read through the list of unsettled rows, a closed one through
        // the list of all rows.
        const Ref<IInterface> list = Period == GUID_NULL ? builder.CreateNoPeriodCollection() : builder.CreateAllRow();
        auto* l = dynamic_cast<TDBSyncList*>(list.get());
        EXPECT_EQ(l->Refresh(), S_OK);
        return Ref<TOutWareOneRow>(dynamic_cast<TOutWareOneRow*>(l->GetElements()->Get(0).get()));
    }
    // Stores the unit cost of the fixture's ware for one period; lines closed into that period
    // take their cost from it.
    void SetPeriodPrice(const TGUID& Period, double Price) {
        Run(Format(u"insert into P_PeriodPrice(WareIID,Frequency,Number,PeriodPrice,PeriodIID) values (%s,0,0,%s,%s);",
                   {G(Ware), QString::number(Price), G(Period)}));
    }
};

class TYMPeriod : public TFakePeriod {
public:
    using TFakePeriod::TFakePeriod;
    QString Get_YMCaption() override { return u"2015年7月"_qs; }
};

// The analysis of "所有配件出库单" as the pivot page builds it, with the rights of the user.
class TOutStoreAnalysisTest : public TOutStoreRoomListTest {
protected:
    // Registers the pivot view for the tests of this class; the destructor empties that slot
    // again.
    TOutStoreAnalysisTest() { RegisterPivotView(); }
    ~TOutStoreAnalysisTest() override { AccountBookSlots().NewPivotView = nullptr; }

    // The two masks differ in the lowest bit alone, so the user's other rights under this
    // authority stay the same whichever way the test goes.
    void AllowRetail(bool Allow) { User->Grant(TOutPriceAuthorityElement::ClassIID, Allow ? 0x3F : 0x3E); }
};

TEST_F(TOutStoreAnalysisTest, ExpressionsFollowTheCostAndRetailRightsAtEachCall) {
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, {});
    const Ref<ICatalogValueRow> row = Supports<ICatalogValueRow>(static_cast<IVoucherElement*>(v.get()));
    ASSERT_TRUE(row);
    struct TRow {
        const char* Name;
        bool Cost, Retail;
        QStringList Expressions;
    };
    const QString sum = u"sum"_qs, none = u"nopower"_qs;
    // The columns are amount, cost, gross profit, profit ratio and price adjustment. The amount is
    // always summed, the cost needs the cost right, the adjustment the retail right, and profit
    // and ratio need both.
    const QList<TRow> table = {
        {"both rights", true, true, {sum, sum, sum, u"ratio(2,1)"_qs, sum}},
        {"cost without retail", true, false, {sum, sum, none, none, none}},
        {"retail without cost", false, true, {sum, none, none, none, sum}},
        {"neither", false, false, {sum, none, none, none, none}},
    };
    // The same row object is asked again after each change of rights, so an expression remembered
    // from an earlier call would fail here.
    for (const TRow& r : table) {
        SCOPED_TRACE(r.Name);
        AllowCost(r.Cost);
        AllowRetail(r.Retail);
        QStringList got;
        for (int i = 0; i < 5; ++i) got << row->Get_ValueExpression(i);
        EXPECT_EQ(got, r.Expressions);
    }
    const Ref<ITimeLineValueRow> dated = Supports<ITimeLineValueRow>(static_cast<IVoucherElement*>(v.get()));
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->Get_DateValue(), v->GetVrDate());
}

TEST_F(TOutStoreAnalysisTest, TheAllVouchersListIsAnalysedBySectionsAndHidesWhatTheUserMayNotSee) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const TGUID room = AddRoom(u"一号库"_qs);
    const TGUID cust = AddCust(u"长沙车行"_qs);
    // A unit cost of 5, so there is a real cost and profit to hide later.
    Stock(ware, room, 10, 5);
    for (const QString& sn : {u"P-1"_qs, u"P-2"_qs}) {
        const Ref<TOutStoreRoomElement> v = NewOutVoucher(sn, 0, {{ware, 1, 20}}, cust, room);
        v->Detail.EmployeeName = u"王五"_qs;
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    }
    // Position 6 is the list of all vouchers, as the manager's order has it.
    const Ref<IInterface> all = Manager()->Get_Elements()->Get(6);
    auto* list = dynamic_cast<TDBSyncList*>(all.get());
    ASSERT_TRUE(list);
    // The analysis is built from the rows loaded here.
    ASSERT_EQ(list->Refresh(), S_OK);
    const Ref<IViewElement2> view = Supports<IViewElement2>(all);
    ASSERT_TRUE(view);
    EXPECT_TRUE(NavBarText(view.get()).contains(u"[分析]"_qs));

    // The rights are set before the pivot is made. This is the "retail without cost" case: cost,
    // profit and ratio are closed, amount and adjustment stay open.
    AllowCost(false);
    AllowRetail(true);
    const Ref<IViewElement> pivot = Book->CreatePivotView(view.get());
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->ViewBy(), 10);
    EXPECT_EQ(pivot->Caption(), u"所有配件出库单 -分析"_qs);
    const Ref<ICellSet> source = pivot->Data().AsInterface<ICellSet>();
    ASSERT_TRUE(source);
    TPivotViewBuilder builder;
    // The builder takes its columns from the source's elements first and then groups that same
    // source.
    ASSERT_EQ(builder.InitBy(source->Get_Elements().get(), nullptr), S_OK);
    const Ref<ICellSet> result = builder.BuildCellset(Ref<IInterface>(source));
    const Ref<IInterfaceList> rows = result->Get_Elements();
    QStringList titles;
    for (int i = 0; i < rows->Count(); ++i) {
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(i));
        // A section title has nothing in its second column, whereas a group row carries its number
        // of vouchers there. That is how titles are told from groups.
        if (row->Values(1).ToString().isEmpty()) titles << row->Values(0).ToString();
    }
    EXPECT_EQ(titles, (QStringList{u"1.出库类型"_qs, u"2.库房"_qs, u"3.经办人"_qs, u"4.客户"_qs, u"5.时间线"_qs}));
    // Row 0 is the title of the first section, so row 1 is its first group: the cash sales, with 2
    // vouchers.
    const Ref<IPriorityListItem> group = Supports<IPriorityListItem>(rows->Get(1));
    EXPECT_EQ(group->Values(0).ToString(), u"现款销售"_qs);
    EXPECT_EQ(group->Values(1).ToInt(), 2);
    QStringList cells;
    // Columns 0 and 1 are the name and the count; the figures start at 2. The amount is 2 x 20 =
    // 40.
    for (int c = 2; c < group->ColumnCount(); ++c) cells << group->Columns(c) + u"="_qs + group->Values(c).ToString();
    EXPECT_EQ(cells, (QStringList{u"出库金额=40"_qs, u"成本=未授权查看"_qs, u"毛利润=未授权查看"_qs,
                                  u"毛利率=未授权查看"_qs, u"调价=0"_qs}));
}

} // namespace

TEST_F(TOutWareListTest, LineShowsCostProfitAndMargin) {
    User->Grant(TOutPriceAuthorityElement::ClassIID, 0x3F);
    const Ref<TYMPeriod> july = MakeRef<TYMPeriod>(CreateRandomGUID());
    // The line stores only the period's identity. The book finds the period by it and so supplies
    // the caption in column 18.
    Book->Periods[july->IID()] = july;
    SetPeriodPrice(july->IID(), 10);
    // 2 x 15 = 30 before discount, and 30 x 0.8 = 24 net. The cost is 2 x 10 = 20, leaving a
    // profit of 4. The margin is taken on the cost, 4 / 20 = 0.2, not on the net amount.
    const Ref<TOutWareOneRow> row = Line(2, 15, 0.8, july->IID());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(7).ToCurrency(), Currency::FromDouble(24));
    EXPECT_EQ(row->Values(8).ToCurrency(), Currency::FromDouble(10));
    EXPECT_EQ(row->Values(9).ToCurrency(), Currency::FromDouble(20));
    EXPECT_EQ(row->Values(10).ToCurrency(), Currency::FromDouble(4));
    EXPECT_DOUBLE_EQ(row->Values(11).ToDouble(), 0.2);
    EXPECT_EQ(row->ColumnStyle(11), ecsNumber | ecsPercentAlt);
    // The sum and the first analysis value are the amount before discount, unlike column 7, which
    // shows the net 24.
    EXPECT_EQ(row->GetSum(), Currency::FromDouble(30));
    EXPECT_EQ(row->Get_Value(0).ToCurrency(), Currency::FromDouble(30));
    EXPECT_EQ(row->Get_ValueCaption(0), u"出库金额"_qs);
    EXPECT_EQ((QStringList{row->Get_KeyValue(0), row->Get_KeyValue(1), row->Get_KeyValue(2)}),
              (QStringList{u"挂账销售"_qs, u"一号库"_qs, u"李四汽修"_qs}));
    EXPECT_EQ(row->Values(18).ToString(), u"2015年7月"_qs);
    EXPECT_EQ(row->RichValue(15).ToString(), u"现款销售\r\n挂账销售\r\n赠送出库\r\n三包出库"_qs);

    // An open line at a zero cost: the profit is the whole net amount and no margin is shown.
    Run(u"delete from RWareOut;"_qs);
    Run(u"delete from P_PeriodPrice;"_qs);
    const Ref<TOutWareOneRow> open = Line(2, 15, 0.8);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Values(10).ToCurrency(), Currency::FromDouble(24));
    // With a cost of zero there is nothing to divide by, so the margin is left blank.
    EXPECT_EQ(open->Values(11).ToString(), QString());
    EXPECT_EQ(open->Values(18).ToString(), QString());
}

TEST_F(TOutWareListTest, CostColumnsNeedTheCostRightAndPricesTheSaleRight) {
    // Read once and then asked again under each set of rights. Its cost is zero, yet columns 8 and
    // 9 must still show a value when the cost right is given, so a blank cell can only mean a
    // masked one.
    const Ref<TOutWareOneRow> row = Line(2, 15, 0.8);
    ASSERT_TRUE(row);
    struct TCase {
        const char* Name;
        bool Sale, Cost;
        QList<int> Shown;
    };
    const TCase cases[] = {
        {"sale price only", true, false, {5, 7}},
        {"cost only", false, true, {8, 9}},
        {"both", true, true, {5, 7, 8, 9, 10}},
        {"neither", false, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        User->Grant(TOutPriceAuthorityElement::ClassIID, c.Sale ? 0x3F : 0);
        AllowCost(c.Cost);
        for (int col : {5, 7, 8, 9, 10}) {
            SCOPED_TRACE(col);
            const bool shown = c.Shown.contains(col);
            EXPECT_EQ(row->Values(col).ToString().isEmpty(), !shown);
            if (!shown) {
                // The masked price columns 5 and 7 keep their right alignment; the cost columns
                // from 8 on carry the mask alone.
                EXPECT_EQ(row->ColumnStyle(col), col < 8 ? ecsMasked | ecsAlignRight : ecsMasked);
            }
        }
    }
}

TEST_F(TOutStoreRoomListTest, AllVouchersChartDrillsDownFromTheYearToTheVouchersOfADay) {
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const TGUID room = AddRoom(u"一号库"_qs);
    Stock(ware, room, 10);
    // Two sales on one day and one on the next, so the day bars have different heights and each
    // step of the drill-down can be told by its counts.
    const struct {
        QString SN;
        TDateTime Date;
    } sales[] = {{u"P-1"_qs, EncodeDate(2015, 7, 20)},
                 {u"P-2"_qs, EncodeDate(2015, 7, 20)},
                 {u"P-3"_qs, EncodeDate(2015, 7, 21)}};
    for (const auto& sale : sales) {
        const Ref<TOutStoreRoomElement> v = NewOutVoucher(sale.SN, 0, {{ware, 1, 1}}, GUID_NULL, room);
        v->PremDetail.VrDate = sale.Date;
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    }
    const Ref<IInterface> all = Manager()->Get_Elements()->Get(6);
    EXPECT_EQ(Supports<IElement>(all)->Caption(), u"所有配件出库单"_qs);

    // "透视" on the list's bar, then the year, the month and the day bars.
    Ref<IInterfaceList> bar;
    // Also hands back the links of the bar, which are searched by caption below so that the test
    // does not depend on their positions.
    NavBarText(all, &bar);
    Ref<IInterface> chart;
    for (int i = 0; i < bar->Count(); ++i)
        if (Supports<IShortCutElement>(bar->Get(i)) && Supports<IElement>(bar->Get(i))->Caption() == u"透视"_qs)
            chart = FollowNavLink(bar, i);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Supports<IElement>(chart)->Caption(), u"配件出库单 年度计数图表"_qs);
    // The counts carry through every level: 3 in the year, 3 in July, then 2 + 1 by day.
    EXPECT_EQ(ChartPoints(chart), QStringList({u"2015年=3"_qs}));
    const Ref<IInterface> months = ClickPoint(chart, 0);
    EXPECT_EQ(Supports<IElement>(months)->Caption(), u"2015年 配件出库单 计数图表"_qs);
    EXPECT_EQ(ChartPoints(months), QStringList({u"7月=3"_qs}));
    const Ref<IInterface> days = ClickPoint(months, 0);
    EXPECT_EQ(Supports<IElement>(days)->Caption(), u"2015年7月 配件出库单 计数图表"_qs);
    // A bar's label is the day with its weekday: 20 July 2015 was a Monday and the 21st a Tuesday.
    // Days without a sale get no bar.
    EXPECT_EQ(ChartPoints(days), QStringList({u"20一=2"_qs, u"21二=1"_qs}));
    // The day is the last level. Clicking its bar gives a voucher list instead of another chart,
    // holding the two sales of the 20th.
    EXPECT_EQ(Read(ClickPoint(days, 0)), QStringList({u"P-1"_qs, u"P-2"_qs}));
}

// A sale to a customer with an ID-card number is placed on the map by it: the list offers
// "地图", and its rows group under the customer's province.
TEST_F(TOutStoreAnalysisTest, SalesArePlacedOnTheMapByTheCustomersIDCard) {
    RegisterMapView();
    const TGUID ware = AddWare(u"A1"_qs, u"刹车片"_qs);
    const TGUID room = AddRoom(u"一号库"_qs);
    const TGUID cust = AddCust(u"成都车行"_qs);
    // The leading digits of a mainland ID-card number are a region code, and from them the sale is
    // placed in its province, here Sichuan.
    Run(Format(u"update ECust set IDCard='510104199001010011' where IID=%s;", {G(cust)}));
    Stock(ware, room, 10, 5);
    const Ref<TOutStoreRoomElement> sale = NewOutVoucher(u"P-1"_qs, 0, {{ware, 1, 20}}, cust, room);
    ASSERT_EQ(sale->Synchronization(1, nullptr), S_OK);
    // This voucher is never saved, so it adds nothing to the count on the map.
    EXPECT_EQ(NewOutVoucher(u"P-2"_qs, 0, {})->Get_IDCard(), QString()); // no customer

    const Ref<IInterface> all = Manager()->Get_Elements()->Get(6);
    auto* list = dynamic_cast<TDBSyncList*>(all.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Refresh(), S_OK);
    const Ref<IViewElement2> view = Supports<IViewElement2>(all);
    EXPECT_TRUE(NavBarText(view.get()).contains(u"[地图]"_qs));
    const Ref<IViewElement> map = Book->CreateMapView(view.get());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->ViewBy(), 9);
    EXPECT_EQ(map->Caption(), u"所有配件出库单 -地图"_qs);

    const Ref<ICellSet> source = map->Data().AsInterface<ICellSet>();
    ASSERT_TRUE(source);
    QList<Ref<IRgnPart>> parts;
    // The same parts go to the builder and are searched below. The hint and the colour are asked
    // for by a pointer to one of these parts.
    TCnMapBuilder().Build_Map_China_ByProvince()->Get_Rgns(parts);
    TMapSetBuilder builder;
    ASSERT_EQ(builder.InitBy(source->Get_Elements().get(), parts, nullptr), 0);
    const Ref<IMapSet> set = builder.NewMapset(Ref<IInterface>(source));
    const auto sichuan = std::find_if(parts.begin(), parts.end(), [](const Ref<IRgnPart>& p) { return p->Caption() == u"四川"_qs; });
    // Fatal, because the iterator is dereferenced right after.
    ASSERT_NE(sichuan, parts.end());
    // One record: the saved sale.
    EXPECT_TRUE(set->GetHint(sichuan->get()).startsWith(u"四川: 1条"_qs));
    EXPECT_EQ(set->GetColor(sichuan->get()), 0x0000FFu);
    // The fixture's destructor clears the pivot slot, not this one, so the map view is
    // unregistered here.
    AccountBookSlots().NewMapView = nullptr;
}
