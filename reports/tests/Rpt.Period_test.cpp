// The business report of a closed period: the stock reconciliation, the margin sections, its
// links, the first period after an import, the bar and the progress of its steps.
#include "reports/Rpt.Period.h"

#include "Core.UI/tests/GridFixtures.h"
#include "core/Exception.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "elements/tests/TestCellset.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Orvane.ThreeColRow.h"
#include "reports/Rpt.ReceiveAbleList.Period.h"
#include "reports/Rpt.StorageList.Period.h"
#include "reports/tests/TestReports.h"
#include "views/Velm.GridView.h"
#include "views/Velm.ViewPage.GridView.Frm.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The ids on a stock row decide which line of the report it counts in: OutType with GiftOut feeds
// the out-store cost, TransferType with CreditSale the sales' cost, and InStoreType with
// InventoryCatalog the stock-count loss.
const QString OutType = u"{3E165566-9713-429F-A1A0-CC6BB7FDC105}"_qs;
const QString GiftOut = u"{AACBCECD-BB4A-4E65-9BEA-5ADCFA4F12B8}"_qs;
const QString InventoryCatalog = u"{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}"_qs;
const QString TransferType = u"{B1A89666-FB75-4804-A405-1D70A556A902}"_qs;

// A progress callback that records the steps it is shown.
class TSteps : public TLifeObject, public virtual IProgressTaskCallback {
public:
    QStringList Texts;
    QList<int> Percents;
    // Both Begin methods count into Begun and EndTask counts into Ended, so equal totals show as
    // many ends as begins. Which task an EndTask closes is not recorded.
    int Begun = 0, Ended = 0;
    int BeginTask(const QString&) override { return ++Begun; }
    int BeginStepTask(const QString&, int) override { return ++Begun; }
    // Text and percent are appended together, so entry i of Texts belongs to entry i of Percents.
    int ShowPosition(const QString& Text, uint32_t, int Percent) override {
        Texts << Text;
        Percents << Percent;
        return 0;
    }
    int ShowMarquee(const QString&, uint32_t) override { return 0; }
    int ShowText(const QString&) override { return 0; }
    // Answering false keeps the read going to its end, so a test sees the full run of steps and
    // not a cancelled one.
    bool QueryStoped() override { return false; }
    bool IsReady() override { return true; }
    void EndTask() override { ++Ended; }
};

// The rows of one period written as the settlement stamps them.
struct TPeriodRows {
    // Held by reference, so the fixture has to outlive these rows; TPeriodRptTest declares it
    // before them for that reason.
    const TReportFixture& F;
    // The period's id as text, stamped as VPeriodIID on each row written here. It is how the
    // report finds the rows of its period.
    QString Period;

    void Sql(const QString& Text) const { F.Rows.Sql(Text); }
    // Before is the amount the report counts as received, and Before minus After is the
    // settlement's price adjustment. InStore(500, 487.5) shows 500 with the comment 12.50.
    void InStore(double Before, double After) const {
        // QString::number writes a double with six significant digits by default, so 487.5 stays
        // exact while 1234567 would become 1.23457e+06. Keep the amounts of these rows short.
        Sql(Format(u"insert into V_InStoreRoom (IID, Status, WareAmountbeforeDiscount, WareAmount, VPeriodIID) "
                   u"values ('%s', 0, %s, %s, '%s');",
                   {CreateRandomGUID().ToString(), QString::number(Before), QString::number(After), Period}));
    }
    // Before minus After is the discount: Sale(800, 760) gives 800 before discount, 40 off and 760
    // in the catalog row of the credit sales.
    void Sale(double Before, double After) const {
        Sql(Format(u"insert into V_OutStoreRoom (IID, Status, WareAmountbeforeDiscount, WareAmount, CatalogIID, "
                   u"VPeriodIID) values ('%s', 0, %s, %s, '%s', '%s');",
                   {CreateRandomGUID().ToString(), QString::number(Before), QString::number(After), CreditSale,
                    Period}));
    }
    // The report values such a row at Amount times PeriodPrice, so 3 at 100 costs 300. PerPrice is
    // fixed at 1, which makes a report that took the wrong price stand out with 3 instead of 300.
    // A negative Amount with In set is how a stock-count loss is written.
    void Stock(bool In, const QString& Type, const QString& Catalog, double Amount, double PeriodPrice) const {
        Sql(Format(u"insert into %s (IID, WareIID, Amount, PerPrice, PeriodPrice, VTypeIID, CatalogIID, VPeriodIID) "
                   u"values ('%s', '%s', %s, 1, %s, '%s', '%s', '%s');",
                   {In ? u"RWareIn"_qs : u"RWareOut"_qs, CreateRandomGUID().ToString(), CreateRandomGUID().ToString(),
                    QString::number(Amount), QString::number(PeriodPrice), Type, Catalog, Period}));
    }
};

Ref<TPeriodRpt> Report(TReportFixture& F, IPeriodElement* Period) {
    TRptBuilder builder{{}, Ref<ISqlAccountBookElement>(F.Book.get())};
    // The builder returns a general interface; the cast narrows it to the report class. The new
    // Ref is made while the builder's own is still alive in the same expression, so the object is
    // not freed in between. Another type would give an empty Ref, which the callers do not expect.
    return Ref<TPeriodRpt>(dynamic_cast<TPeriodRpt*>(builder.Build_PeriodRpt(Period).get()));
}

struct TShownRow {
    QString Name;
    Currency Amount;
    QString Comment;
    // Keeps the row element itself, so that styles and links can still be asked for after the
    // report, often a temporary in these tests, is gone.
    Ref<TThreeColRowValueElement> Row;
};

// Reads the report and copies its rows in display order, so a test may address the first ones by
// index. Progress may be null; the read then runs without reporting its steps.
QList<TShownRow> Rows(const Ref<TPeriodRpt>& Report, IProgressTaskCallback* Progress = nullptr) {
    // A non-fatal check: a bad status marks the test as failed, yet the rows are still collected.
    // An exception from the read passes through to the caller.
    EXPECT_EQ(Report->Synchronization(0, Progress), 0);
    QList<TShownRow> rows;
    const Ref<IInterfaceList> list = Report->GetElements();
    for (int i = 0; i < list->Count(); ++i) {
        // The elements have to be TThreeColRowValueElement, since the next line uses the row
        // without testing it. Columns 0, 1 and 2 are name, amount and comment.
        const Ref<TThreeColRowValueElement> row = As<TThreeColRowValueElement>(list->Get(i));
        rows << TShownRow{row->Values(0).ToString(), row->Values(1).ToCurrency(), row->Values(2).ToString(), row};
    }
    return rows;
}

// Returns the first row of that name, or null. The name must match with its leading spaces and
// sign, as they are part of the text. The pointer leads into the given list, so that list has to
// stay alive and unchanged while it is used.
const TShownRow* Find(const QList<TShownRow>& Rows, const QString& Name) {
    for (const TShownRow& r : Rows)
        if (r.Name == Name) return &r;
    return nullptr;
}

// Takes the names of the level 1 rows, the numbered headings, in the order shown; the indented
// lines beneath them are left out.
QStringList Sections(const QList<TShownRow>& Rows) {
    QStringList sections;
    for (const TShownRow& r : Rows)
        if (r.Row->detail.Level == 1) sections << r.Name;
    return sections;
}

class TPeriodRptTest : public ::testing::Test {
protected:
    // The order of these members matters, as they are built from top to bottom: periods needs the
    // book of f, and rows needs both f and the id of the second period.
    TTestApp App;
    TReportFixture f;
    QList<Ref<TStepPeriod>> periods = StepPeriods(*f.Book, {5, 6});
    TPeriodRows rows{f, periods[1]->IID().ToString()};

    TPeriodRptTest() {
        // The closing stock of May is the opening stock of June. The rows below belong to June, so
        // a report on periods[1] sees them and one on periods[0] does not.
        periods[0]->Depot = 1000;
        rows.InStore(500, 487.5);                           // 12.50 settled off the purchases
        rows.Stock(false, OutType, GiftOut, 3, 100);        // out-store cost 300.00
        rows.Stock(true, InStoreType, InventoryCatalog, -2, 10); // a stock-count loss of 20.00
        rows.Sale(800, 760);
        rows.Stock(false, TransferType, CreditSale, 5, 100); // the sales' cost 500.00
    }
};

TEST_F(TPeriodRptTest, ReconcilesTheStockAndShowsOnlyARemainderNotExplained) {
    // Opening 1000 plus 500 received, minus 300 issued, minus 20 lost gives 1180. A closing stock
    // of 1150 leaves 1150 - 1180 = -30 to show as an adjustment; a closing stock of 1180 leaves
    // nothing, and the row is absent.
    const struct {
        const char* Name;
        double Closing;
        bool Adjusted;
    } cases[] = {{"unexplained", 1150, true}, {"balanced", 1180, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The closing stock is set before the report is built and read, and each case builds its
        // own report.
        periods[1]->Depot = Currency::FromDouble(c.Closing);
        const QList<TShownRow> shown = Rows(Report(f, periods[1].get()));
        ASSERT_GE(shown.size(), 6);
        EXPECT_EQ(shown[0].Name, u"1.本期期末库存"_qs);
        EXPECT_EQ(shown[0].Amount, Currency::FromDouble(c.Closing));
        EXPECT_EQ(shown[1].Name, u"       期初库存"_qs);
        EXPECT_EQ(shown[1].Amount, Currency(1000));
        EXPECT_EQ(shown[2].Name, u"     +本期入库"_qs);
        EXPECT_EQ(shown[2].Amount, Currency(500));
        EXPECT_EQ(shown[2].Comment, u"结算调价 12.50"_qs);
        EXPECT_EQ(shown[3].Name, u"     -本期出库"_qs);
        // 3 pieces at the period price of 100. The 500 of the sales' cost is not part of this
        // line.
        EXPECT_EQ(shown[3].Amount, Currency(300));
        EXPECT_EQ(shown[4].Name, u"     -盘亏"_qs);
        EXPECT_EQ(shown[4].Amount, Currency(20)) << "a loss shows positive";
        const TShownRow* adjusted = Find(shown, u"     +异常调整"_qs);
        EXPECT_EQ(adjusted != nullptr, c.Adjusted);
        if (adjusted) {
            EXPECT_EQ(adjusted->Amount, Currency(-30));
        }
    }
}

TEST_F(TPeriodRptTest, SalesMarginCatalogRowsAndSectionsFollowTheStoreRooms) {
    f.Room(u"一库"_qs);
    const QList<TShownRow> one = Rows(Report(f, periods[1].get()));
    // One store room needs no breakdown by room, so the closing stock is followed directly by the
    // out-store amount.
    EXPECT_EQ(Sections(one), (QStringList{u"1.本期期末库存"_qs, u"2.本期出库金额"_qs, u"3.本期出库成本"_qs,
                                          u"4.本期销售毛利"_qs, u"5.应收应付净值"_qs, u"6.本期现金流量"_qs}));
    // The margin is 800 before discount, minus 40 discount, minus 500 cost, which is 260.
    const struct {
        QString Name;
        double Amount;
    } margin[] = {{u"4.本期销售毛利"_qs, 260}, {u"       折前销售金额"_qs, 800},
                  {u"     -本期销售折扣"_qs, 40}, {u"     -本期销售成本"_qs, 500}};
    for (const auto& m : margin) {
        SCOPED_TRACE(m.Name.toStdString());
        const TShownRow* row = Find(one, m.Name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Amount, Currency::FromDouble(m.Amount));
    }
    // Every catalog row shows, also at 0.00; without the voucher lists of a catalog, no link.
    int catalogs = 0;
    for (const TShownRow& r : one)
        if (r.Name == u"       三包出库"_qs) {
            ++catalogs;
            EXPECT_EQ(r.Amount, Currency());
            EXPECT_EQ(r.Row->ColumnStyle(1), 0x20000000u);
        }
    // The name occurs twice because the out-store amount and the out-store cost each list the
    // catalogs.
    EXPECT_EQ(catalogs, 2);
    // Find gives the first match, the row in the amount section. The gift of the fixture is a
    // stock row without an out-store voucher, so its amount is 0 although it has a cost of 300.
    EXPECT_EQ(Find(one, u"       赠送出库"_qs)->Row->Values(1).ToCurrency(), Currency()); // amount
    EXPECT_EQ(Find(one, u"       挂账销售"_qs)->Amount, Currency(760));

    // A second room brings in a section with the stock by room, and the headings after it move up
    // by one number.
    f.Room(u"二库"_qs);
    const QList<TShownRow> two = Rows(Report(f, periods[1].get()));
    EXPECT_EQ(Sections(two), (QStringList{u"1.本期期末库存"_qs, u"2.本期期末库存"_qs, u"3.本期出库金额"_qs,
                                          u"4.本期出库成本"_qs, u"5.本期销售毛利"_qs, u"6.应收应付净值"_qs,
                                          u"7.本期现金流量"_qs}));
    EXPECT_TRUE(Find(two, u"       一库"_qs));
    EXPECT_TRUE(Find(two, u"       二库"_qs));
}

TEST_F(TPeriodRptTest, EagerTargetsAreMadeWhileReadingLazyOnesAtEachClick) {
    const QList<TShownRow> shown = Rows(Report(f, periods[1].get()));
    // The prior period's stock is one element, the same at every click.
    const Variant prior1 = shown[1].Row->RichValue(1), prior2 = shown[1].Row->RichValue(1);
    ASSERT_TRUE(prior1.AsInterface<IInterface>());
    EXPECT_EQ(prior1.AsInterface<IInterface>().get(), prior2.AsInterface<IInterface>().get());
    const Ref<TAllPeriodStoreWare> opening = As<TAllPeriodStoreWare>(prior1.AsInterface<IInterface>());
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->Caption(), u"2015年  5月 配件库存分布"_qs);
    // The closing stock is made anew each time.
    const Ref<IInterface> a = shown[0].Row->RichValue(1).AsInterface<IInterface>();
    const Ref<IInterface> b = shown[0].Row->RichValue(1).AsInterface<IInterface>();
    ASSERT_TRUE(a && b);
    // Both Refs are still held here, so the second object cannot have been given the freed address
    // of the first, and different pointers do mean different objects.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(As<TAllPeriodStoreWare>(a)->Caption(), u"2015年  6月 配件库存分布"_qs);
    // The balances open the period lists.
    const Ref<IElement> receivable = Supports<IElement>(Find(shown, u"       截至本期应收"_qs)->Row->RichValue(1).AsInterface<IInterface>());
    ASSERT_TRUE(receivable);
    EXPECT_EQ(receivable->Caption(), u"客户应收账款分析(以销售出库为基准) (2015年  6月)"_qs);
    // Amounts without a target carry no link.
    EXPECT_EQ(Find(shown, u"4.本期销售毛利"_qs)->Row->ColumnStyle(1), 0x20000000u);
    // Compared with the plain amount above, this style has the bit 0x00008000 set, which goes with
    // a cell that has a target to open.
    EXPECT_EQ(shown[0].Row->ColumnStyle(1), 0x20008000u);
    // The name cells differ by level: the heading's style has the bit 0x08000000 in addition to
    // the style of the indented line below it.
    EXPECT_EQ(shown[0].Row->ColumnStyle(0), 0x18000020u);
    EXPECT_EQ(shown[1].Row->ColumnStyle(0), 0x10000020u);
}

TEST_F(TPeriodRptTest, TheFirstPeriodStartsFromTheImportAndTheBarStopsAtTheEnds) {
    f.Stock(true, CreateRandomGUID(), 4, BuiltInStoreRoomIID, u"{96FB4196-949F-403E-BC85-8BEACA448AA6}"_qs);
    // periods[0] has no period before it, so its opening line is named and valued from the
    // imported stock instead of a prior closing.
    const QList<TShownRow> shown = Rows(Report(f, periods[0].get()));
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[1].Name, u"       期初导入"_qs);
    EXPECT_EQ(shown[1].Amount, Currency(4)); // 4 at price 1
    EXPECT_EQ(shown[1].Comment, QString());
    const Ref<IElement> import = Supports<IElement>(shown[1].Row->RichValue(1).AsInterface<IInterface>());
    ASSERT_TRUE(import);
    EXPECT_EQ(import->Caption(), u"期初导入库存"_qs);

    // "<" of the first period and ">" of the latest are bare texts; the others open reports.
    const struct {
        const char* Name;
        int Period;
        bool Back, Forward;
    } bars[] = {{"first", 0, false, true}, {"latest", 1, true, false}};
    for (const auto& c : bars) {
        SCOPED_TRACE(c.Name);
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        Report(f, periods[c.Period].get())->Init_NavBars(bar.get());
        // The bar has three places: back, the caption of the shown period, and forward. An end of
        // the chain keeps its place as a text, so the indexes below stay the same.
        ASSERT_EQ(bar->Count(), 3);
        EXPECT_EQ(Supports<IElement>(bar->Get(1))->Caption(), Format(u"2015年 %2d月 月报", {5 + c.Period}));
        EXPECT_EQ(bool(Supports<IShortCutElement>(bar->Get(0))), c.Back);
        EXPECT_EQ(bool(Supports<IShortCutElement>(bar->Get(2))), c.Forward);
        if (c.Forward) {
            // Following the link from May has to give the June report; checking that a link is
            // there would not show where it leads.
            const Ref<IElement> next = Supports<IElement>(Supports<IShortCutElement>(bar->Get(2))->QueryLinkElement());
            ASSERT_TRUE(next);
            EXPECT_EQ(next->Caption(), u"2015年  6月 经营报表"_qs);
        }
    }
}

TEST_F(TPeriodRptTest, ReportsItsStepsAndEndsTheTaskAlsoOnAFailure) {
    const Ref<TSteps> steps = MakeRef<TSteps>();
    const QList<TShownRow> with = Rows(Report(f, periods[1].get()), steps.get());
    EXPECT_EQ(steps->Texts, (QStringList{u"期初库存"_qs, u"本期出库金额"_qs, u"本期出库成本"_qs, u"销售毛利"_qs,
                                         u"应收应付净值"_qs, u"本期现金流量"_qs}));
    // Six steps shown against a total of seven, rounded to the nearest percent: 1/7 is 14, 2/7 is
    // 29, and 6/7 is 86. Another section in the report changes these numbers.
    EXPECT_EQ(steps->Percents, (QList<int>{14, 29, 43, 57, 71, 86}));
    EXPECT_EQ(steps->Ended, steps->Begun);
    EXPECT_EQ(Rows(Report(f, periods[1].get())).size(), with.size()) << "the same report without a callback";

    // A query that fails: the task ends, the read fails and the rows shown before stay.
    const Ref<TPeriodRpt> report = Report(f, periods[1].get());
    // A good read first, so that there are rows which the failing read could lose.
    ASSERT_EQ(report->Synchronization(0, nullptr), S_OK);
    const int shown = report->GetElements()->Count();
    // With this view gone the read of the sales fails partway, after the task has begun. The
    // fixture is made anew for each test, so the drop does not reach the others.
    f.Rows.Sql(u"DROP VIEW Fn_SaleOutStoreRoom;"_qs);
    const Ref<TSteps> failed = MakeRef<TSteps>();
    EXPECT_THROW(report->Synchronization(0, failed.get()), Exception);
    // Ended has to catch up with Begun on the way out of the exception too, or a progress display
    // would stay open.
    EXPECT_EQ(failed->Ended, failed->Begun);
    EXPECT_EQ(report->GetElements()->Count(), shown);
    EXPECT_TRUE(report->IsLastReadFailed());
}

// Regression: after mouse-wheel scrolling the report showed rows painted twice (ten copies of
// "2 期初导入" at its top) until "刷新". Placing the scroll bar's slider asked the grid to
// scroll to the slider's row while it was still moving, and the pixels moved twice. After
// every notch, what the window shows is what the report paints afresh.
TEST_F(TPeriodRptTest, WheelScrollingShowsTheRowsAsTheyArePainted) {
    TCellsetHelpersScope helpers;
    // Two rooms add the section of the stock by room, which helps the report to outgrow the small
    // page set below.
    f.Room(u"一库"_qs);
    f.Room(u"二库"_qs);
    const Ref<TPeriodRpt> report = Report(f, periods[1].get());
    ASSERT_EQ(report->Synchronization(0, nullptr), 0);
    TFrmViewPage_GridView page(nullptr, nullptr);
    page.resize(640, 360);
    ASSERT_EQ(page.LoadData(report->Data(), nullptr), S_OK);
    ShowActive(&page);
    auto* grid = page.findChild<TGridViewer*>(u"EGridView"_qs);
    ASSERT_TRUE(grid);
    ASSERT_GT(report->GetElements()->Count(), 20) << "more rows than the page shows";

    // The window's pixels of the grid, as the window shows them now.
    const auto shown = [&] {
        // Pending paint events have to run first, or the grab would show the window as it was
        // before the last notch.
        QCoreApplication::processEvents();
        const QPoint at = grid->mapTo(grid->window(), QPoint(0, 0));
        return grid->screen()
            ->grabWindow(grid->window()->winId(), at.x(), at.y(), grid->width(), grid->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Has the grid draw itself again into a picture, independent of what scrolling left in the
    // window. Both sides are converted to one pixel format so that they compare by colour.
    const auto painted = [&] { return grid->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QPoint middle = grid->viewport()->rect().center();
    const QPoint global = grid->viewport()->mapToGlobal(middle);
    const auto notch = [&](int Delta) {
        QWidget* under = QApplication::widgetAt(global);
        // The assertion leaves this lambda and not the test. It makes sure that the wheel goes to
        // the grid's viewport and not to something lying above it.
        ASSERT_EQ(under, grid->viewport());
        // The turn is passed as the angle delta, where Qt counts 120 for one notch of a usual
        // wheel; a negative value scrolls down. The pixel delta stays empty.
        QWheelEvent wheel(under->mapFromGlobal(global), global, {}, {0, Delta}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(under, &wheel);
    };
    int moves = 0;
    for (const int delta : {-120, 120}) {
        for (int i = 0; i < 15; ++i) {
            const int32_t top = grid->TopRow();
            notch(delta);
            // Adds 1 when the top row changed. Notches at an end of the report move nothing and
            // are not counted, though the picture is compared after them as well.
            moves += grid->TopRow() != top;
            const QImage now = shown();
            if (now != painted()) {
                // Saved before FAIL, which returns from the test. The image kept is the very one
                // that differed.
                now.save(ShotPath(QStringLiteral("business-report-wheel-wrong.png")));
                FAIL() << "after " << moves << " moves the window shows other rows than are painted";
            }
        }
    }
    // Guards against a pass without any scrolling, where the two pictures would match trivially.
    EXPECT_GE(moves, 10) << "the report scrolled down and up again";
    EXPECT_EQ(grid->TopRow(), 1);
    shown().save(ShotPath(QStringLiteral("business-report-wheel.png")));
}

} // namespace
} // namespace kv::test
