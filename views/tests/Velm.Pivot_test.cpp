// The pivot analysis: months across a month's end, the sections of a list with four keys and
// dates, group order and exact key texts, a stopped grouping; then the pivot page as a user
// works it: its status text, a click on a count that opens just that group's rows, and the
// analysis printed to PDF.
#include "views/Velm.Pivot.h"
#include "core/tests/TestShots.h"
#include "views/Velm.ViewPage.Pivot.Frm.h"

#include "elements/Velm.ListItemCollection.h"
#include "views/Velm.GridView.h"
#include "views/tests/TestAnalysis.h"
#include "views/tests/TestPages.h"
#include "views/tests/TestPrinter.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

Ref<IInterface> Full(QStringList keys, double amount, TDateTime date) {
    return Ref<IInterface>(static_cast<IAreaValueRow*>(
        MakeRef<TFullRow>(TAnalysisRowData{std::move(keys), {Currency::FromDouble(amount)}, date}, QStringList{u"sum"_qs})
            .get()));
}

Ref<TInterfaceList> ListOf(const QList<Ref<IInterface>>& rows) {
    const Ref<TInterfaceList> list = MakeRef<TInterfaceList>();
    for (const Ref<IInterface>& row : rows) list->Add(row);
    return list;
}

// Column 0 and 1 of every result row, "label|count" (titles "label|").
QStringList ResultTexts(ICellSet* cells) {
    QStringList texts;
    const Ref<IInterfaceList> rows = cells->Get_Elements();
    for (int i = 0; i < rows->Count(); ++i) {
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(i));
        texts << row->Values(0).ToString() + u"|"_qs + row->Values(1).ToString();
    }
    return texts;
}

// Four keys: 类型, 库房, 经办人 and 客户; the customer key differs only in letter case.
QList<Ref<IInterface>> FourKeyRows() {
    const TDateTime july31 = EncodeDateTime(2015, 7, 31, 23, 59, 0, 0);
    const TDateTime aug1 = EncodeDate(2015, 8, 1);
    return {
        Full({u"销售"_qs, u"一号库"_qs, u"张三"_qs, u"abc"_qs}, 10, july31),
        Full({u"赠送"_qs, u"一号库"_qs, u"李四"_qs, u"ABC"_qs}, 20, aug1),
        Full({u"销售"_qs, u"二号库"_qs, u"张三"_qs, u"abc"_qs}, 30, aug1),
    };
}

TEST(TMonthSetBuilder, MonthsSplitAtTheMonthsEndNewestFirst) {
    TMonthSetBuilder months;
    const Ref<TInterfaceList> rows = ListOf(FourKeyRows());
    rows->Add(Ref<IInterface>(MakeRef<TLifeObject>())); // no date: counted nowhere
    ASSERT_EQ(months.InitBy(rows.get(), nullptr), S_OK);
    months.OrderByMonth();
    ASSERT_EQ(months.PivotCatalogs.size(), 2u);
    EXPECT_EQ(months.PivotCatalogs[0].Label(), u"2015年 8月"_qs);
    EXPECT_EQ(months.PivotCatalogs[0].RowCount(), 2);
    EXPECT_EQ(months.PivotCatalogs[1].Label(), u"2015年 7月"_qs);
    EXPECT_EQ(months.PivotCatalogs[1].RowCount(), 1);
}

TEST(TPivotViewBuilder, SectionsPerKeyThenTheTimeLine) {
    TFakeClock clock;
    TCellsetHelpersScope helpers;
    TPivotViewBuilder builder;
    const Ref<TInterfaceList> rows = ListOf(FourKeyRows());
    ASSERT_EQ(builder.InitBy(rows.get(), nullptr), S_OK);
    const Ref<TFilterViewByGridViewCollection> source = MakeRef<TFilterViewByGridViewCollection>();
    source->FTitle = u"所有配件出库单"_qs;
    const Ref<ICellSet> cells = builder.BuildCellset(Ref<IInterface>(static_cast<IViewElement2*>(source.get())));
    EXPECT_EQ(cells->Caption(), u"所有配件出库单分析"_qs);
    // Largest group first; texts differing in case are separate groups.
    EXPECT_EQ(ResultTexts(cells.get()),
              (QStringList{u"1.键0|"_qs, u"销售|2"_qs, u"赠送|1"_qs, u"2.键1|"_qs, u"一号库|2"_qs, u"二号库|1"_qs,
                           u"3.键2|"_qs, u"张三|2"_qs, u"李四|1"_qs, u"4.键3|"_qs, u"abc|2"_qs, u"ABC|1"_qs,
                           u"5.时间线|"_qs, u"2015年 8月|2"_qs, u"2015年 7月|1"_qs}));

    // Rows with dates but without keys: the time line alone, numbered 1. An empty list: nothing.
    const Ref<TInterfaceList> dated = ListOf({Ref<IInterface>(static_cast<IAreaValueRow*>(
        MakeRef<TDatedRow>(TAnalysisRowData{{}, {Currency(5)}, EncodeDate(2015, 7, 2)}).get()))});
    ASSERT_EQ(builder.InitBy(dated.get(), nullptr), S_OK);
    EXPECT_EQ(ResultTexts(builder.BuildCellset(nullptr).get()), (QStringList{u"1.时间线|"_qs, u"2015年 7月|1"_qs}));
    const Ref<TInterfaceList> none = MakeRef<TInterfaceList>();
    ASSERT_EQ(builder.InitBy(none.get(), nullptr), S_OK);
    EXPECT_EQ(builder.BuildCellset(nullptr)->Get_Elements()->Count(), 0);
}

TEST(TPivotSetBuilder, StopKeepsTheGroupsFoundSoFar) {
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    QList<Ref<IInterface>> all;
    for (int i = 0; i < 100; ++i) all << Full({QString::number(i % 7)}, i, EncodeDate(2015, 1 + i % 12, 1));
    // The user stops at the second question.
    int asked = 0;
    callback->StopWhen = [&] { return ++asked > 1; };
    TPivotSetBuilder builder;
    EXPECT_EQ(builder.InitBy(ListOf(all).get(), 0, callback.get()), S_FALSE);
    int grouped = 0;
    for (const auto& part : builder.PivotCatalogs) grouped += part.RowCount();
    EXPECT_GE(grouped, 1);
    EXPECT_LT(grouped, 100);
    EXPECT_EQ(callback->Tasks.value(0), u"透视图表"_qs);
}

struct PivotPageTest : ::testing::Test, TPageFixture {
    TFakeClock Clock;
    TFrmViewPage_Pivot* Page = nullptr;
    Ref<TFilterViewByGridViewCollection> Source = MakeRef<TFilterViewByGridViewCollection>();

    void SetUp() override {
        Page = Make<TFrmViewPage_Pivot>(vkPivot);
        ASSERT_TRUE(Page);
        Source->FTitle = u"所有配件出库单"_qs;
        const Ref<TInterfaceList> rows = ListOf(FourKeyRows());
        Source->AddRows(rows.get());
    }
    Variant SourceData() { return Variant(Ref<IInterface>(static_cast<IViewElement2*>(Source.get()))); }
};

TEST_F(PivotPageTest, ShowsTheAnalysisAndOpensAGroupsRowsFromItsCount) {
    Page->SetNavtiveElement(static_cast<IViewElement2*>(Source.get()));
    ASSERT_EQ(Page->LoadData(SourceData(), Window->Callback.get()), S_OK);
    EXPECT_EQ(Window->Summaries.last(), u"共 15 条"_qs);
    EXPECT_EQ(Page->Get_PrintTitle(), u"所有配件出库单"_qs);
    EXPECT_EQ(Page->LoadData(Variant(5), nullptr), S_FALSE);
    Host->resize(900, 600);
    ShowActive(Host.get());
    QImage shot = Host->grab().toImage();
    shot.save(ShotPath(u"zezer-pivot-page.png"_qs));

    // The count of "销售" (grid row 2, count column 2): a link to its two rows.
    const QRect cell = Page->EGridView->CellRect(2, 2);
    Pushed.clear();
    ClickAt(*Page->EGridView, QPoint(cell.right() - 6, cell.center().y()));
    ASSERT_EQ(Pushed.size(), 1);
    auto* list = dynamic_cast<TFilterByCellViewCollection*>(Pushed.last().get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->FilterStr, u"=销售"_qs);
    EXPECT_EQ(list->GetElements()->Count(), 2);

    // An empty list: an empty grid, and the count says so.
    const Ref<TFilterViewByGridViewCollection> empty = MakeRef<TFilterViewByGridViewCollection>();
    ASSERT_EQ(Page->LoadData(Variant(Ref<IInterface>(static_cast<IViewElement2*>(empty.get()))), nullptr), S_OK);
    EXPECT_EQ(Window->Summaries.last(), u"共 0 条"_qs);
}

TEST_F(PivotPageTest, PrintsTheAnalysisAsAListsPages) {
    TPdfPrinterScope pdf;
    Page->SetNavtiveElement(static_cast<IViewElement2*>(Source.get()));
    ASSERT_EQ(Page->LoadData(SourceData(), nullptr), S_OK);
    EXPECT_FALSE(Page->PrintLayerdetail().bCompactPageFoot);
    PrintPaperWMF(*NewPrinter(), Page, nullptr);
    ASSERT_EQ(pdf.PageCount(1), 1);
    const QString text = pdf.PageTexts(1).value(0);
    for (const QString& part : {u"所有配件出库单"_qs, u"1.键0"_qs, u"销售"_qs, u"5.时间线"_qs, u"2015年 8月"_qs})
        EXPECT_TRUE(pdf.Reads({text}, part)) << part.toStdString() << " in " << text.toStdString();
}

} // namespace
