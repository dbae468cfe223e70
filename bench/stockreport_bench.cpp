// What the stock report over all store rooms costs: 1,000,000 stock rows (10,000 wares, half
// receipts, half issues) read through the account book's connection into report rows, against
// the yardstick of the same grouped query stepped by SQLite's C API on the same file. Prints
// the ratio of the report to the yardstick.
#include "accountbook/AccountBookSchema.h"
#include "bench/RatioReporter.h"
#include "elements/tests/TestBook.h"
#include "reports/Rpt.Storeage.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

const char FixtureSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 500000) INSERT INTO n SELECT i FROM c;
INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID)
  SELECT printf('{%08X-0000-4000-8000-000000000008}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 10000),
  2, 5, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '{876300FE-615E-491B-ABA7-C73306ECF289}' FROM n;
INSERT INTO RWareOut (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID)
  SELECT printf('{%08X-0000-4000-8000-000000000009}', i), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 10000),
  1, 8, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 365) || ' days'),
  '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}' FROM n;
DROP TABLE n;
COMMIT;
)SQL";

struct TBench {
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("stock.wdb"));
    TBench() { CreateAccountBook(File)->ExecuteSqliteScript(QString::fromUtf8(FixtureSql)); }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void BM_StockReport(benchmark::State& state) {
    const Ref<test::TTestBook> book = test::TTestBook::Open(Bench().File);
    for (auto _ : state) {
        const Ref<TRealtimeStoreWare> report = MakeRef<TRealtimeStoreWare>();
        report->Set_AccountBook(book.get());
        if (report->Synchronization(0, nullptr) != 0) state.SkipWithError("read failed");
        if (report->GetElements()->Count() != 10000) state.SkipWithError("wrong row count");
    }
}

// The yardstick: the grouped query of the report's view, every row stepped and read.
void BM_RawGroupBy(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(Bench().File).constData(), &db);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT WareIID, Amount FROM R_WareStorageByAll;", -1, &stmt, nullptr);
        int rows = 0;
        double total = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            total += sqlite3_column_double(stmt, 1);
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(total);
        if (rows != 10000) state.SkipWithError("wrong row count");
    }
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_RawGroupBy)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockReport)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the rows are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_StockReport", "BM_RawGroupBy"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
