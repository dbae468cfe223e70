// What a month chart of 100,000 vouchers costs: the out-store kind's chart of one year, read
// as the window reads the element it opens, loaded into the bar-chart page and drawn, on the
// program's own account book. The yardstick groups the same rows by month with SQLite's own
// strftime (the same status and year filter) through its C API and draws the same bars in a
// plain chart. Prints both times and their ratio.
#include "bench/ListOpenBench.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "elements/Sql.VrCollections.Builder.h"
#include "views/Velm.ViewPage.Chart.Frm.h"
#include "vouchers/Vr.OutStoreRoom.List.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int Vouchers = 100000;
constexpr int ChartWidth = 1000;
constexpr int ChartHeight = 700;

// 100,000 posted sales of 2025 over its twelve months, a few drafts and sales of 2024 beside
// them, written by SQLite alone in one transaction.
const char FixtureSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 102000) INSERT INTO n SELECT i FROM c;
INSERT INTO V_OutStoreRoom (IID, Status, SN, Comments, VrDate, EstablishTime, ModifiedTime, EmployeeName,
  WareAmount, WareAmountbeforeDiscount, WareNumber, WaresetLineCnt, FirstReceived)
  SELECT printf('{%08X-0000-4000-8000-000000000005}', i), CASE WHEN i > 101000 THEN -1 ELSE 0 END,
  printf('S-%06d', i), '',
  date(CASE WHEN i > 100000 AND i <= 101000 THEN '2024-01-01' ELSE '2025-01-01' END, '+' || (i % 365) || ' days') || ' 00:00:00',
  '2025-01-01 09:30:00', '2025-01-01 09:30:00', '张三', 100 + i % 900, 100 + i % 900, 2 + i % 20, 3, 0
  FROM n;
COMMIT;
)SQL";

struct TChartBench : TListBenchBook {
    TChartBench() : TListBenchBook(FixtureSql) {}

    // The month chart of 2025, new and not yet read, as "透视" of a year list opens it.
    Ref<IViewElement> MonthChart() {
        const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
        convert->Set_AccountBook(Book.get());
        return Supports<IViewElement>(
            TVrCollectionBuilder{GUID_NULL, convert, Book}.CreateYMChart(2025, false));
    }
};

kv::bench::TFixture<TChartBench> Bench; // ended by main

QImage& Canvas() {
    static QImage image(ChartWidth, ChartHeight, QImage::Format_ARGB32_Premultiplied);
    return image;
}

void BM_MonthChart(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Ref<IViewElement> chart = Bench().MonthChart();
        auto* page = new TFrmViewPage_Chart(nullptr, nullptr, false);
        page->resize(ChartWidth, ChartHeight);
        page->show();
        state.ResumeTiming();
        SynchronizeElement(chart.get(), nullptr);
        page->LoadData(chart->Data(), nullptr);
        page->render(&Canvas());
        state.PauseTiming();
        total = 0;
        if (auto* bars = qobject_cast<QBarSeries*>(page->Chart->series().value(0)))
            for (int i = 0; i < bars->barSets()[0]->count(); ++i)
                total += bars->barSets()[0]->at(i);
        delete page;
        chart = {};
        state.ResumeTiming();
    }
    if (total != Vouchers) state.SkipWithError("the chart does not count every voucher");
}

const char RawSql[] =
    "select cast(strftime('%Y', VrDate) as integer) as Y, cast(strftime('%m', VrDate) as integer) "
    "as M, Count(1) from V_OutStoreRoom where status in (0,-3,-4,1) and strftime('%Y', VrDate)='2025' "
    "group by 1, 2 order by 2;";

void BM_RawMonthChart(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new QChartView;
        view->resize(ChartWidth, ChartHeight);
        view->show();
        state.ResumeTiming();
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Bench().Raw, RawSql, -1, &stmt, nullptr);
        auto* set = new QBarSet(QStringLiteral("出库单"));
        QStringList labels;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            labels << QStringLiteral("%1月").arg(sqlite3_column_int(stmt, 1));
            *set << sqlite3_column_double(stmt, 2);
        }
        sqlite3_finalize(stmt);
        auto* series = new QBarSeries;
        series->append(set);
        series->setLabelsVisible(true);
        view->chart()->addSeries(series);
        auto* x = new QBarCategoryAxis;
        x->append(labels);
        view->chart()->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        auto* y = new QValueAxis;
        view->chart()->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
        static_cast<QWidget*>(view)->render(&Canvas());
        state.PauseTiming();
        total = set->sum();
        delete view;
        state.ResumeTiming();
    }
    if (total != Vouchers) state.SkipWithError("the raw read does not count every voucher");
}

} // namespace

BENCHMARK(BM_MonthChart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_RawMonthChart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the vouchers are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_MonthChart", "BM_RawMonthChart"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
