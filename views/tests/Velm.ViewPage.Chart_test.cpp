// The chart pages as a user works them, offscreen with mouse events sent to the chart under
// the point: a month chart of a real book drawn as bars (title, colours, legend, value
// marks), the hovered bar's hint, a left click that opens the day chart and a right click
// that opens nothing, the statistic buttons; two series; a pie whose thirteenth slice takes
// the first colour and whose small slices gather in "其它"; the chart copied and printed as
// one page.
#include "views/Velm.ViewPage.Chart.Frm.h"

#include "core/tests/TestShots.h"
#include "core/velm.XMLWriter.h"
#include "elements/Sql.DbVoucherChart.h"
#include "elements/Sql.VrCollections.Builder.h"
#include "elements/tests/TestVoucher.h"
#include "views/Velm.Printer.h"
#include "views/tests/TestPages.h"
#include "views/tests/TestPrinter.h"

#include <QBarCategoryAxis>
#include <QValueAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QLabel>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>

using namespace kv;
using namespace kv::test;

namespace {

// The in-store kind counted or summed by amount.
class TAmountConvert : public TDbVoucherConvert<TTestInStore>, public virtual IStatisticsConvert {
public:
    int Get_StatisticsCount() override { return 2; }
    QString Get_StatisticsSql(int Index) override {
        return Index == 1 ? u"Sum(WareAmount)"_qs : u"Count(1)"_qs;
    }
    QString Get_StatisticsCaption(int Index) override { return Index == 1 ? u"金额"_qs : u"计数"_qs; }
};

// A point of any number of series; a click opens Link.
class TFakePoint : public TInterfacedElement, public virtual IMutiChartListItem {
public:
    TFakePoint(QString Label, QList<double> Values, Ref<IInterface> Link = {})
        : FLabel(std::move(Label)), FValues(std::move(Values)), FLink(std::move(Link)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Get_Label() override { return FLabel; }
    double Get_Value(int Series) override { return FValues.value(Series); }
    QString Get_SeriesTitle(int Series) override { return Series == 0 ? u"本期"_qs : u"上期"_qs; }
    QString Get_SeriesHint(int Series) override { return FLabel + Get_SeriesTitle(Series); }
    Ref<IInterface> Get_LinkElement(int) override { return FLink; }
    int Get_SeriesCount() override { return int(FValues.size()); }

private:
    QString FLabel;
    QList<double> FValues;
    Ref<IInterface> FLink;
};

class TFakeChart : public TUniqueElement, public virtual IChartSeriesElement {
public:
    Ref<TInterfaceList> Items = MakeRef<TInterfaceList>();
    QString Caption() override { return u"测试图表"_qs; }
    Ref<IInterfaceList> Get_Elements() override { return Items; }
    void Add(const QString& Label, QList<double> Values, Ref<IInterface> Link = {}) {
        Items->Add(MakeRef<TFakePoint>(Label, std::move(Values), std::move(Link)));
    }
};

struct ChartPageTest : ::testing::Test, TPageFixture {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TAmountConvert> Convert = MakeRef<TAmountConvert>();
    TFrmViewPage_Chart* Page = nullptr;

    void SetUp() override {
        Convert->Set_AccountBook(Program.Book.get());
        Host->resize(900, 560);
        Page = Make<TFrmViewPage_Chart>(vkChart);
        Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    }
    void TearDown() override { Program.Book->Model = MakeRef<TTestModel>(); }

    void Add(const QString& SN, const QString& Date, double Amount) {
        const TGUID iid = AddInStore(*Program.Conn, SN, 0);
        ASSERT_EQ(Program.Conn->ExecuteBatchSql(
                      Format(u"update V_InStoreRoom set VrDate=#%s 00:00:00#, WareAmount=%s "
                             u"where IID=%s;",
                             {Date, QString::number(Amount), G(iid)})),
                  S_OK);
    }
    // The element shown as the window shows it: announced, read, then loaded.
    void Show(const Ref<IInterface>& Element) {
        Page->SetNavtiveElement(Element.get());
        if (const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(Element)) {
            ASSERT_EQ(sync->Synchronization(0, nullptr), S_OK);
        }
        ASSERT_EQ(Page->LoadData(Supports<IViewElement>(Element) ? Supports<IViewElement>(Element)->Data()
                                                                 : Variant(Element),
                                 nullptr),
                  S_OK);
        Settle();
    }
    // The chart's items of the last load drawn, those of the one before gone.
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    QBarSeries* Bars() const { return qobject_cast<QBarSeries*>(Page->Chart->series().value(0)); }
    // The middle of bar Index of set Set, in the viewport of the chart view.
    QPoint BarPoint(int Set, int Index) const {
        QBarSeries* bars = Bars();
        const int sets = bars->count();
        const double width = bars->barWidth();
        const double x = Index - width / 2 + (Set + 0.5) * width / sets;
        const QPointF scene = Page->Chart->mapToScene(
            Page->Chart->mapToPosition(QPointF(x, bars->barSets()[Set]->at(Index) / 2), bars));
        return Page->Chart1->mapFromScene(scene);
    }
    void Click(QPoint At, Qt::MouseButton Button = Qt::LeftButton) {
        QWidget* viewport = Page->Chart1->viewport();
        QTest::mousePress(viewport, Button, {}, At);
        QTest::mouseRelease(viewport, Button, {}, At);
        if (Button == Qt::RightButton) RightClickMenu(viewport, At);
        QApplication::processEvents();
    }
    void Hover(QPoint At) {
        QWidget* viewport = Page->Chart1->viewport();
        QMouseEvent move(QEvent::MouseMove, At, viewport->mapToGlobal(At), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(ChartPageTest, MonthChartOfABookAsBarsWithHintClickAndStatistics) {
    Add(u"1"_qs, u"2015-07-20"_qs, 10);
    Add(u"2"_qs, u"2015-07-21"_qs, 5);
    Add(u"3"_qs, u"2015-09-01"_qs, 2.5);
    const TVrCollectionBuilder builder{GUID_NULL, Convert, Program.Book};
    const Ref<IInterface> chart = builder.CreateYMChart(2015, false);
    Show(chart);
    Page->grab().save(ShotPath(u"ChartPage.Bars.png"_qs));

    EXPECT_EQ(Page->Chart->title(), u"2015年 入库单 计数图表"_qs);
    ASSERT_TRUE(Bars());
    ASSERT_EQ(Bars()->count(), 1);
    QBarSet* set = Bars()->barSets()[0];
    EXPECT_EQ(set->color(), QColor(79, 129, 189));
    EXPECT_EQ(set->label(), u"入库单"_qs);
    EXPECT_EQ(set->at(0), 2);
    EXPECT_EQ(set->at(1), 1);
    EXPECT_TRUE(Bars()->isLabelsVisible()) << "value marks";
    EXPECT_TRUE(Page->Chart->legend()->isVisible());
    auto* axis = qobject_cast<QBarCategoryAxis*>(Page->Chart->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->categories(), QStringList({u"7月"_qs, u"9月"_qs}));

    // The pointer over the July bar shows its hint; away from the bars the sub-footer clears.
    Hover(BarPoint(0, 0));
    EXPECT_TRUE(Page->SubFoot->isVisible());
    EXPECT_EQ(Page->SubFoot->text(), u"入库单"_qs);
    Hover(QPoint(3, 3));
    EXPECT_FALSE(Page->SubFoot->isVisible());

    // A right click on the bar opens nothing; a left click opens July's day chart.
    Click(BarPoint(0, 0), Qt::RightButton);
    EXPECT_TRUE(Window->Touched.isEmpty());
    Click(BarPoint(0, 0));
    ASSERT_EQ(Window->Touched.size(), 1);
    EXPECT_EQ(Supports<IElement>(Window->Touched[0])->Caption(), u"2015年7月 入库单 计数图表"_qs);

    // Counts of vouchers tick by whole numbers, never 0.5.
    auto* counts = qobject_cast<QValueAxis*>(Page->Chart->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(counts);
    const double interval = counts->tickType() == QValueAxis::TicksDynamic
                                ? counts->tickInterval()
                                : (counts->max() - counts->min()) / (counts->tickCount() - 1);
    EXPECT_EQ(interval, std::floor(interval)) << interval;
    EXPECT_GE(interval, 1);
    EXPECT_EQ(counts->min(), 0);
    EXPECT_EQ(counts->max(), std::ceil(counts->max()));

    // A click under the plot, on the bottom axis (which has no title), leaves the status bar as
    // it is.
    const QRectF plot = Page->Chart->plotArea();
    const qsizetype texts = Window->Texts.size();
    Click(Page->Chart1->mapFromScene(Page->Chart->mapToScene(QPointF(plot.center().x(), plot.bottom() + 8))));
    EXPECT_EQ(Window->Texts.size(), texts);

    // A button per statistic, the chosen one down; "金额" re-reads the chart as sums.
    ASSERT_TRUE(Page->ButtonGroup1->isVisible());
    ASSERT_EQ(Page->StatisticButtons->buttons().size(), 2);
    EXPECT_TRUE(Page->StatisticButtons->button(0)->isChecked());
    QAbstractButton* amount = Page->StatisticButtons->button(1);
    EXPECT_EQ(amount->text(), u"金额"_qs);
    QTest::mouseClick(amount, Qt::LeftButton);
    EXPECT_EQ(Page->Chart->title(), u"2015年 入库单 金额图表"_qs);
    EXPECT_EQ(Bars()->barSets()[0]->at(0), 15);
    EXPECT_TRUE(Page->StatisticButtons->button(1)->isChecked());
    EXPECT_EQ(qobject_cast<QValueAxis*>(Page->Chart->axes(Qt::Vertical).value(0))->tickType(), QValueAxis::TicksFixed)
        << "sums with fractions keep the nice ticks";
    Settle();
    Page->grab().save(ShotPath(u"ChartPage.Amounts.png"_qs));
    Supports<IChartSeriesElement2>(chart)->Set_StatisticsIndex(0);

    // Copy puts the chart on the clipboard as a picture.
    ASSERT_TRUE(Page->QueryCmdEnabled(CmdCopy));
    EXPECT_FALSE(Page->QueryCmdEnabled(CmdSelectAll));
    QApplication::clipboard()->clear();
    EXPECT_EQ(Page->ExecuteCmd(CmdCopy), S_OK);
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());

    // A chart without points shows no statistic buttons.
    Show(builder.CreateYMChart(2013, false));
    EXPECT_FALSE(Page->ButtonGroup1->isVisible());
}

// The window shows what a click opens on the same page, as the main window does with a chart.
class TShowingWindow : public TPageWindow {
public:
    TFrmViewPage_Chart* Page = nullptr;
    int TouchUnknown(IInterface* Obj) override {
        TPageWindow::TouchUnknown(Obj);
        const Ref<IViewElement> view = Supports<IViewElement>(Obj);
        if (!view) return 1;
        Page->SetNavtiveElement(Obj);
        SynchronizeElement(Obj, nullptr);
        Page->LoadData(view->Data(), nullptr);
        return 0;
    }
};

TEST_F(ChartPageTest, ClickOpensTheDayChartOnTheSamePage) {
    Add(u"1"_qs, u"2015-07-20"_qs, 10);
    Add(u"2"_qs, u"2015-07-21"_qs, 5);
    const Ref<TShowingWindow> window = MakeRef<TShowingWindow>();
    Page =
        dynamic_cast<TFrmViewPage_Chart*>(Factory->CreateViewPage(Host.get(), window.get(), vkChart).get());
    Page->DockTo(Host.get());
    window->Page = Page;
    Show(TVrCollectionBuilder{GUID_NULL, Convert, Program.Book}.CreateYMChart(2015, false));
    Click(BarPoint(0, 0));
    Settle();
    EXPECT_EQ(Page->Chart->title(), u"2015年7月 入库单 计数图表"_qs);
    ASSERT_TRUE(Bars());
    EXPECT_EQ(Bars()->barSets()[0]->count(), 2);
    Click(BarPoint(0, 1));
    Settle();
    ASSERT_EQ(window->Touched.size(), 2);
    EXPECT_EQ(Supports<IElement>(window->Touched[1])->Caption(), u"2015年 7月 21 日入库单"_qs);
}

TEST_F(ChartPageTest, SecondSeriesTakesItsOwnColour) {
    const Ref<TFakeChart> chart = MakeRef<TFakeChart>();
    chart->Add(u"一月"_qs, {3, 4});
    chart->Add(u"二月"_qs, {5, 1});
    Show(chart);
    ASSERT_EQ(Bars()->count(), 2);
    EXPECT_EQ(Bars()->barSets()[0]->color(), QColor(79, 129, 189));
    EXPECT_EQ(Bars()->barSets()[1]->color(), QColor(192, 80, 77));
    EXPECT_EQ(Bars()->barSets()[1]->label(), u"上期"_qs);
    EXPECT_TRUE(Page->Chart->legend()->isVisible());
    EXPECT_FALSE(Page->ButtonGroup1->isVisible()) << "no statistics";
    Hover(BarPoint(1, 1));
    EXPECT_EQ(Page->SubFoot->text(), u"二月上期"_qs);
    Page->grab().save(ShotPath(u"ChartPage.TwoSeries.png"_qs));
}

TEST_F(ChartPageTest, PieColoursByPositionAndGathersSmallSlices) {
    TFrmViewPage_Chart* pie = Make<TFrmViewPage_Chart>(vkPie);
    ASSERT_TRUE(pie->IsPie());
    Page = pie;
    const Ref<TFakeChart> chart = MakeRef<TFakeChart>();
    for (int i = 0; i < 13; ++i)
        chart->Add(Format(u"项%d", {i + 1}), {10});
    Show(chart);
    auto* series = qobject_cast<QPieSeries*>(pie->Chart->series().value(0));
    ASSERT_TRUE(series);
    ASSERT_EQ(series->count(), 13);
    EXPECT_EQ(series->slices()[12]->color(), series->slices()[0]->color());
    EXPECT_EQ(series->slices()[0]->color(), QColor(64, 105, 156));
    EXPECT_NE(series->slices()[11]->color(), series->slices()[0]->color());
    EXPECT_TRUE(series->slices()[0]->label().startsWith(u"项1 "_qs));
    EXPECT_TRUE(series->slices()[0]->label().endsWith(u"%"_qs));
    pie->grab().save(ShotPath(u"ChartPage.Pie13.png"_qs));

    // 0.5 % of the whole goes into "其它"; a click on a slice opens its element, a right click nothing.
    const Ref<IInterface> years = TVrCollectionBuilder{GUID_NULL, Convert, Program.Book}.CreateYChart(false);
    const Ref<TFakeChart> small = MakeRef<TFakeChart>();
    small->Add(u"大"_qs, {199}, years);
    small->Add(u"小"_qs, {1});
    Show(small);
    series = qobject_cast<QPieSeries*>(pie->Chart->series().value(0));
    ASSERT_EQ(series->count(), 2);
    EXPECT_TRUE(series->slices()[1]->label().startsWith(u"其它"_qs));
    EXPECT_EQ(series->slices()[1]->value(), 1);
    pie->grab().save(ShotPath(u"ChartPage.PieOther.png"_qs));
    QPieSlice* big = series->slices()[0];
    const QRectF plot = pie->Chart->plotArea();
    const double angle = qDegreesToRadians(big->startAngle() + big->angleSpan() / 2);
    const double radius = series->pieSize() * std::min(plot.width(), plot.height()) / 4;
    const QPoint inBig = pie->Chart1->mapFromScene(
        pie->Chart->mapToScene(plot.center() + QPointF(radius * std::sin(angle), -radius * std::cos(angle))));
    Click(inBig, Qt::RightButton);
    EXPECT_TRUE(Pushed.isEmpty());
    Click(inBig);
    ASSERT_EQ(Pushed.size(), 1);
    EXPECT_EQ(Pushed[0].get(), years.get());
}

TEST_F(ChartPageTest, BarChartPrintsOnePageWithItsTitle) {
    TPdfPrinterScope pdf;
    Add(u"1"_qs, u"2015-07-20"_qs, 10);
    Show(TVrCollectionBuilder{GUID_NULL, Convert, Program.Book}.CreateYMChart(2015, false));
    PrintPaperWMF(*NewPrinter(), Page, nullptr);
    EXPECT_EQ(pdf.PageCount(1), 1);
    const QStringList texts = pdf.PageTexts(1);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(pdf.Reads(texts, u"2015年 入库单 计数图表"_qs)) << texts[0].toStdString();

    Page->Clear();
    TWmfPages pages;
    EXPECT_FALSE(Page->ToWMF(pages, nullptr)) << "nothing shown, nothing printed";
}
