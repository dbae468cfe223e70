// The receivables and payables a closing stored: the balances, the voucher links and the bars
// through the periods.
#include "reports/Rpt.ReceiveAbleList.Period.h"

#include "core/tests/TestApp.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Rpt.PayAbleList.Period.h"
#include "reports/tests/TestReports.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

class TPeriodBalanceTest : public ::testing::Test {
protected:
    // Built from top to bottom: periods and builder both take the book from f, so f has to stand
    // above them.
    TTestApp App;
    TReportFixture f;
    QList<Ref<TStepPeriod>> periods = StepPeriods(*f.Book, {5, 6});
    TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(f.Book.get())};
    // One id serves as customer and as provider, so a single named partner fits the rows of both
    // tables.
    const QString Cust = CreateRandomGUID().ToString();

    // Writes one stored balance with an opening of 100, a turnover of 250 and 300 settled. Period
    // is an index into periods, 0 for May and 1 for June. The two tables name their columns
    // differently, so the table name picks the statement; any name but that of the receivables
    // gets the columns of the payables.
    void Balance(const QString& Table, const QString& Partner, int Period) const {
        const bool receivable = Table == u"P_PeriodCustReceiveAble"_qs;
        f.Rows.Sql(Format(receivable ? u"insert into %s (CustIID, InitReceiveAble, OutStoreRoomAmount, SaleReceivedAmount, "
                                       u"PeriodIID) values ('%s', 100, 250, 300, '%s');"
                                     : u"insert into %s (Provider_IID, InitPayAble, OrderInStoreRoomAmount, OrderPayAmount, "
                                       u"PeriodIID) values ('%s', 100, 250, 300, '%s');",
                          {Table, Partner, periods[Period]->IID().ToString()}));
    }
    // Narrows what a builder made to the wanted class by a dynamic cast; the result is empty if it
    // is of another class, so a test checks it before use.
    template <class L> Ref<L> As2(const Ref<IInterface>& Made) { return Ref<L>(dynamic_cast<L*>(Made.get())); }
    // Turns a bar into texts that can be compared at once: a plain entry gives its caption, a link
    // gives "-> " and the caption of what it opens. Links are followed for this, so a wrong target
    // shows up as a wrong text, and a link without a target as a bare "-> ".
    QStringList Bar(IViewElement2* List) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        List->Init_NavBars(bar.get());
        QStringList entries;
        for (int i = 0; i < bar->Count(); ++i) {
            const Ref<IShortCutElement> link = Supports<IShortCutElement>(bar->Get(i));
            const Ref<IElement> target = link ? Supports<IElement>(link->QueryLinkElement()) : Ref<IElement>();
            entries << (link ? u"-> "_qs + (target ? target->Caption() : QString()) : Supports<IElement>(bar->Get(i))->Caption());
        }
        return entries;
    }
};

TEST_F(TPeriodBalanceTest, BothListsShowThePeriodsBalancesWithoutTheOpeningInTheDifference) {
    f.Partner(u"张记修理厂"_qs, Cust);
    Balance(u"P_PeriodCustReceiveAble"_qs, Cust, 1);
    // The period filter is what keeps this row out: without it the list would show two rows and
    // fail the size check below.
    Balance(u"P_PeriodCustReceiveAble"_qs, Cust, 0); // another period's row
    Balance(u"P_PeriodProviderPayAble"_qs, Cust, 1);
    const struct {
        const char* Name;
        Ref<IInterface> List;
        QString Caption, Name0, Column5, Column6;
    } cases[] = {
        {"receivable", builder.Build_PeriodReceiveAble(periods[1].get()),
         u"客户应收账款分析(以销售出库为基准) (2015年  6月)"_qs, u"客户名称"_qs, u"配件收款金额"_qs, u"销售应收金额"_qs},
        {"payable", builder.Build_PeriodPayAble(periods[1].get()), u"供货商应付账款分析(以订购入库为基准) (2015年  6月)"_qs,
         u"供货商名称"_qs, u"配件付款金额"_qs, u"应付金额"_qs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<TDbReadAbleCollection> list = As2<TDbReadAbleCollection>(c.List);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Caption(), c.Caption);
        EXPECT_EQ(Supports<IViewElement>(c.List)->ViewBy(), 2);
        const QList<Ref<IInterface>> rows = ReadRows(list);
        ASSERT_EQ(rows.size(), 1);
        const Ref<IRichListItem> row = Supports<IRichListItem>(rows[0]);
        EXPECT_EQ(row->ColumnCount(), 8);
        EXPECT_EQ(row->Columns(0), c.Name0);
        EXPECT_EQ(row->Columns(5), c.Column5);
        EXPECT_EQ(row->Columns(6), c.Column6);
        EXPECT_EQ(row->Values(0).ToString(), u"张记修理厂"_qs);
        EXPECT_EQ(row->Values(3).ToCurrency(), Currency(100));
        // 250 minus 300 is -50. With the opening of 100 counted in, it would be 50.
        EXPECT_EQ(row->Values(6).ToCurrency(), Currency(-50));
        EXPECT_EQ(row->Values(7).ToString(), u"2015年  6月"_qs);
        EXPECT_EQ(row->ColumnsPriority(1), -1);
        // Columns run from 0 to 7, so 8 is one past the end and has to answer the neutral 0.
        EXPECT_EQ(row->ColumnsPriority(8), 0);
        EXPECT_EQ(row->ColumnStyle(6), 0x24000000u);
        EXPECT_EQ(Supports<IElement>(row->RichValue(0).AsInterface<IInterface>())->Caption(), u"张记修理厂"_qs);
    }
    // A period whose settlement stored no rows gives an empty list.
    const Ref<TDbReadAbleCollection> empty = As2<TDbReadAbleCollection>(builder.Build_PeriodPayAble(periods[0].get()));
    // No payable row was written for May, and an empty result is a normal read, not an error.
    EXPECT_TRUE(ReadRows(empty).isEmpty());
}

TEST_F(TPeriodBalanceTest, VoucherLinksAppearOnlyWhenTheirListsCanBeMade) {
    f.Partner(u"张记修理厂"_qs, Cust);
    Balance(u"P_PeriodCustReceiveAble"_qs, Cust, 1);
    Balance(u"P_PeriodProviderPayAble"_qs, Cust, 1);
    // Builds on a fresh read and takes the first row, so a balance has to be stored for the period
    // asked for.
    const auto rowOf = [&](const Ref<IInterface>& List) {
        return Supports<IRichListItem>(ReadRows(As2<TDbReadAbleCollection>(List))[0]);
    };
    // The slots are shared by the whole program, so they are emptied here to start without makers
    // that something else may have set.
    RptBuilderSlots() = {};
    const Ref<IRichListItem> before = rowOf(builder.Build_PeriodReceiveAble(periods[1].get()));
    EXPECT_EQ(before->ColumnStyle(4), 0x24000000u);
    // Without a maker the cell has neither the link style nor a target.
    EXPECT_TRUE(before->RichValue(4).IsEmpty());

    TGUID asked;
    // Notes the period it is asked for and answers with the customer, which is enough to show that
    // the link leads somewhere.
    RptBuilderSlots().Build_CustPeriodSaleOutStoreRoom = [&](ISqlAccountBookElement*, IPeriodElement* Period,
                                                             ICustElement* C) {
        asked = Period->IID();
        return Ref<IInterface>(C);
    };
    // The row is read again after the slot was set. Column 4 gains the bit 0x00008000 of a link,
    // while column 5 stays plain because its own slot is still empty.
    const Ref<IRichListItem> after = rowOf(builder.Build_PeriodReceiveAble(periods[1].get()));
    EXPECT_EQ(after->ColumnStyle(4), 0x24008000u);
    EXPECT_EQ(after->ColumnStyle(5), 0x24000000u);
    EXPECT_TRUE(after->RichValue(4).AsInterface<IInterface>());
    // The list has to pass on the period it was built for, June.
    EXPECT_EQ(asked, periods[1]->IID());
    const Ref<IRichListItem> payable = rowOf(builder.Build_PeriodPayAble(periods[1].get()));
    EXPECT_EQ(payable->ColumnStyle(4), 0x24000000u) << "a provider's period vouchers have no list";
    EXPECT_TRUE(payable->RichValue(4).IsEmpty());
    // The maker set above captures the local asked by reference, so it must not stay in the shared
    // slots after this test.
    RptBuilderSlots() = {};
}

TEST_F(TPeriodBalanceTest, BarsStepThroughThePeriodsAndEndInTheRealTimeLists) {
    // May is the first period, so its back entry is a plain "<" and the forward one opens June.
    EXPECT_EQ(Bar(Supports<IViewElement2>(builder.Build_PeriodReceiveAble(periods[0].get())).get()),
              (QStringList{u"<"_qs, u"2015年  5月 应收"_qs, u"-> 客户应收账款分析(以销售出库为基准) (2015年  6月)"_qs}));
    // June is the latest closed period; its forward link leaves the closings and opens the list of
    // what is owed now.
    EXPECT_EQ(Bar(Supports<IViewElement2>(builder.Build_PeriodReceiveAble(periods[1].get())).get()),
              (QStringList{u"-> 客户应收账款分析(以销售出库为基准) (2015年  5月)"_qs, u"2015年  6月 应收"_qs,
                           u"-> 客户   应收账款 (以销售出库为基准)"_qs}));
    EXPECT_EQ(Bar(Supports<IViewElement2>(builder.Build_PeriodPayAble(periods[1].get())).get()),
              (QStringList{u"-> 供货商应付账款分析(以订购入库为基准) (2015年  5月)"_qs, u"2015年  6月 应付"_qs,
                           u"-> 供货商应付账款 (以订购入库为基准)"_qs}));
}

} // namespace
} // namespace kv::test
