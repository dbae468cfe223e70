// What analysing the out-store ware lines of 1,000,000 stock rows costs: the list of all
// lines is read once, untimed; then the pivot page's load (grouping by kind, store room and
// customer and by month, the result rows, the first screen painted with its aggregates) is
// timed against its raw yardstick: the same four groupings as GROUP BY queries (count and sum
// of the amount by catalog, store room, customer and month) through SQLite's C API. Prints the
// load time and the ratio of the two.
#include "bench/ListOpenBench.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "views/Velm.GridView.h"
#include "views/Velm.ViewPage.Pivot.Frm.h"
#include "vouchers/Vr.OutStoreRoom.List.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int Lines = 1000000;
// The identity of the out-store line manager's list of all rows.
const TGUID AllLinesIID = TGUID::FromLiteral("{78882939-D32A-4F2C-9F10-DE464295D8BA}");

// 1,000,000 stock-out rows of posted out-store vouchers over two years: 500 wares to 50
// customers from 3 store rooms in the four out-store kinds, written by SQLite alone.
const char FixtureSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) INSERT INTO n SELECT i FROM c;
CREATE TEMP TABLE kinds(k INTEGER PRIMARY KEY, g TEXT);
INSERT INTO kinds VALUES (0, '{300AA32E-A8B0-498C-885B-5022BA52927E}'), (1, '{FA7C0096-3B02-4457-B0C3-799D0D128972}'),
  (2, '{AACBCECD-BB4A-4E65-9BEA-5ADCFA4F12B8}'), (3, '{0F10890D-8839-4D8A-9F15-309BD0A48043}');
INSERT INTO ECust (IID, PathIID, Status, SerialCode, CustName, Phone, Cust_Type, PriceStyle, PriceRate, InitReceiveAble)
  SELECT printf('{%08X-0000-4000-8000-000000000003}', i), '{081F642D-04CA-4E88-B823-EB12575174E5}', 0,
  printf('C%03d', i), printf('客户%d', i), '', 1, 0, 100, 0 FROM n WHERE i <= 50;
INSERT INTO EStoreRoom (IID, PathIID, Status, StoreRoomName, SerialCode)
  SELECT printf('{%08X-0000-4000-8000-000000000002}', i), '{00000000-0000-0000-0000-000000000000}', 0,
  printf('%d号库', i), '' FROM n WHERE i <= 3;
INSERT INTO EWare (IID, PathIID, Status, SerialCode, WareName, InPrice, OutPrice, unitName)
  SELECT printf('{%08X-0000-4000-8000-000000000001}', i), '{00000000-0000-0000-0000-000000000000}', 0,
  printf('W-%04d', i), printf('配件%d', i), 10 + i % 40, 20 + i % 60, '件' FROM n WHERE i <= 500;
INSERT INTO RWareOut (IID, EstablishTime, VrDate, Comments, CatalogIID, WareIID, Amount, PerPrice, StoreRoomIID,
  OrganIID, OrganType, VIID, VTypeIID, VDiscount, VSN, VSummyXML, VPeriodIID)
  SELECT printf('{%08X-0000-4000-8000-000000000005}', i),
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 09:30:00',
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 00:00:00', '',
  (SELECT g FROM kinds WHERE k = i % 4), printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 500),
  1 + i % 20, 20 + i % 60, printf('{%08X-0000-4000-8000-000000000002}', 1 + i % 3),
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % 50), 0, printf('{%08X-0000-4000-8000-000000000004}', i),
  '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', 1, printf('C-%07d', i), '', NULL
  FROM n;
COMMIT;
)SQL";

// The four raw groupings: count and sum of the amount by each key and by month.
const char* const RawGroupings[] = {
    "SELECT CatalogIID, count(*), round(sum(Amount * PerPrice), 4) FROM RWareOut_ByOut GROUP BY CatalogIID",
    "SELECT StoreRoomIID, count(*), round(sum(Amount * PerPrice), 4) FROM RWareOut_ByOut GROUP BY StoreRoomIID",
    "SELECT OrganIID, count(*), round(sum(Amount * PerPrice), 4) FROM RWareOut_ByOut GROUP BY OrganIID",
    "SELECT substr(VrDate, 1, 7), count(*), round(sum(Amount * PerPrice), 4) FROM RWareOut_ByOut "
    "GROUP BY substr(VrDate, 1, 7)",
};

struct TPivotBench : TListBenchBook {
    Ref<IViewElement> List;

    TPivotBench() : TListBenchBook(FixtureSql) {
        const Ref<TOutWareManager> manager = MakeRef<TOutWareManager>();
        manager->Set_AccountBook(Book.get());
        manager->Refresh();
        const Ref<IInterfaceList> lists = manager->GetElements();
        for (int i = 0; lists && i < lists->Count(); ++i) {
            const Ref<IUniqueObject> list = Supports<IUniqueObject>(lists->Get(i));
            if (list && list->IID() == AllLinesIID) List = Supports<IViewElement>(list);
        }
        if (List) SynchronizeElement(List.get(), nullptr); // the list's read is not timed
    }
};

kv::bench::TFixture<TPivotBench> Bench; // ended by main

void BM_PivotLoad(benchmark::State& state) {
    int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* page = new TFrmViewPage_Pivot(nullptr, nullptr);
        page->resize(ListWidth, ListHeight);
        page->show();
        state.ResumeTiming();
        page->SetNavtiveElement(Bench().List.get());
        page->LoadData(Bench().List->Data(), nullptr);
        page->render(&ListCanvas());
        state.PauseTiming();
        rows = page->EGridView->Cellset() ? page->EGridView->Cellset()->Get_Elements()->Count() : 0;
        delete page; // its groups go while the clock stands
        state.ResumeTiming();
    }
    if (rows < 10) state.SkipWithError("the analysis shows no groups");
    state.counters["result rows"] = double(rows);
}

void BM_RawGroupBy(benchmark::State& state) {
    int64_t groups = 0;
    for (auto _ : state) {
        groups = 0;
        for (const char* sql : RawGroupings) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(Bench().Raw, sql, -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_double(stmt, 2));
                ++groups;
            }
            sqlite3_finalize(stmt);
        }
    }
    state.counters["groups"] = double(groups);
}

} // namespace

BENCHMARK(BM_PivotLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RawGroupBy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the lines are written and read before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_PivotLoad", "BM_RawGroupBy"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.TimeOf("BM_PivotLoad"); ms > 0)
        std::printf("Analysing %d out-store lines and drawing the first screen: %.0f ms\n", Lines, ms);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
