// What the period stock list over all store rooms costs: the busy year settled month by month,
// then the last month's list read through the account book's connection into its rows and its
// first screen of cells made, against the yardstick of the list's query, translated once and
// stepped by SQLite's C API on the same file. Prints the ratio of the list to the yardstick.
// What the list costs beyond the yardstick: each row's cells read by their type (the ware's GUID
// parsed, the figures rounded as money) and kept in the row store, and a row object made only
// for the rows of the first screen, whose cells find the row's ware. The read is given no progress display, so no count query sizes one.
// Settling the year takes minutes: with ZEZER_BENCH_SETTLED_BOOK naming a file, a settled book
// found there is copied in and used, and one settled here is kept there for the next run.
#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetTranslator.h"
#include "bench/BusyYear.h"
#include "bench/RatioReporter.h"
#include "core/DateUtils.h"
#include "core/UIService.h"
#include "elements/tests/TestBook.h"
#include "reports/Kv.Event.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Rpt.StorageList.Period.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace kv;

namespace {

constexpr int ScreenRows = 40;

struct TBench {
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("year.wdb"));
    QString PeriodIID;
    int Rows = 0;

    TBench() {
        const QString kept = qEnvironmentVariable("ZEZER_BENCH_SETTLED_BOOK");
        if (kept.isEmpty() || !QFile::copy(kept, File)) {
            Settle();
            if (!kept.isEmpty()) QFile::copy(File, kept);
        }
        PeriodIID = Query_CurrentPeriodIID(test::TTestBook::Open(File)->Get_SqlDataConn().get()).ToString();
        Rows = OpenAccountBook(File)
                   ->OneValue(QStringLiteral("select count(*) from P_PeriodPrice where PeriodIID='%1'").arg(PeriodIID))
                   .ToInt();
    }

    void Settle() {
        CreateAccountBook(File)->ExecuteSqliteScript(bench::BusyYearSql(bench::RunOnce() ? 10 : 1));
        const Ref<test::TTestBook> book = test::TTestBook::Open(File);
        TScriptedUIService ui; // takes the success boxes
        for (int m = 1; m <= 12; ++m) {
            const TDateTime end = EncodeDateTime(2015, m, DaysInAMonth(2015, m), 23, 59, 59, 0);
            if (TKvEvent{book}.DoMonthSettle(2015, m, end) != 0) std::fprintf(stderr, "month %d not settled\n", m);
        }
    }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// The list read and its first screen made; false when it failed.
struct TListSide {
    Ref<test::TTestBook> Book = test::TTestBook::Open(Bench().File);
    Ref<IPeriodElement> Period = Get_CurrentPeriodElement(Book.get());

    bool Pass() {
        const Ref<IInterface> made = TRptBuilder{{}, Ref<ISqlAccountBookElement>(Book.get())}.Build_AllPeriodStoreWare(Period.get());
        auto* list = dynamic_cast<TAllPeriodStoreWare*>(made.get());
        if (list->Synchronization(0, nullptr) != 0) return false;
        const Ref<IInterfaceList> rows = list->GetElements();
        if (rows->Count() != Bench().Rows) return false;
        for (int r = 0; r < ScreenRows && r < rows->Count(); ++r) {
            const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(r));
            for (int c = 0; c < row->ColumnCount(); ++c) {
                benchmark::DoNotOptimize(row->Values(c));
                benchmark::DoNotOptimize(row->ColumnStyle(c));
            }
        }
        return true;
    }
};

// The yardstick: the list's query as SQLite text, every row stepped and read.
struct TRawSide {
    QByteArray Sql =
        TJetTranslator::Translate(WareStateReadSql(QStringLiteral("WareIID, Number,PeriodPrice"), QStringLiteral("P_PeriodPrice"),
                                                   QStringLiteral("where s.PeriodIID='%1' order by s.Frequency Asc")
                                                       .arg(Bench().PeriodIID)))
            .toUtf8();
    sqlite3* Db = nullptr;

    TRawSide() { sqlite3_open(QFile::encodeName(Bench().File).constData(), &Db); }
    ~TRawSide() { sqlite3_close(Db); }
    bool Pass() {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Db, Sql.constData(), -1, &stmt, nullptr);
        int rows = 0;
        double total = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            total += sqlite3_column_double(stmt, 1) * sqlite3_column_double(stmt, 2);
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(total);
        return rows == Bench().Rows;
    }
};

void BM_PeriodStockList(benchmark::State& state) {
    TListSide side;
    kv::bench::RunPasses(state, side, "read failed");
}

void BM_RawPeriodSelect(benchmark::State& state) {
    TRawSide side;
    kv::bench::RunPasses(state, side, "wrong row count");
}

} // namespace

BENCHMARK(BM_RawPeriodSelect)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodStockList)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the year is written and settled before any timing starts
    std::printf("last month's rows: %d\n", Bench().Rows);
    kv::bench::TRatioReporter reporter({{"BM_PeriodStockList", "BM_RawPeriodSelect"}}, 1.2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TListSide ours;
    TRawSide raw;
    bench::PrintRatioInTurns(
        "the period stock list", [&] { return bench::MsOf([&] { ours.Pass(); }); },
        [&] { return bench::MsOf([&] { raw.Pass(); }); }, 1.2, 11);
    benchmark::Shutdown();
    return 0;
}
