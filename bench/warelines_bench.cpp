// What opening the in-store ware lines of 100,000 stock rows costs: the line manager's list of
// all rows, read as the main window reads a list it opens, loaded into the cell-view page and
// its first screen painted (wares, providers, store rooms and costs looked up for the rows
// shown), on the program's own account book with the administrator logged in. The yardstick
// reads the same rows with the list's own query through SQLite's C API into a model of texts
// and paints the first screen of a plain QTableView over it. Prints the open time and the
// ratio of the two.
#include "accountbook/JetTranslator.h"
#include "bench/ListOpenBench.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "elements/Sql.Collections.DateMarshal.h"
#include "vouchers/Vr.InStoreRomm.List.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int Lines = 100000;
// The identity of the manager's list of all rows.
const TGUID AllLinesIID = TGUID::FromLiteral("{20D41011-A18C-477C-BC7A-CADFECD5D2EA}");

// 100,000 stock-in rows of posted purchases over two years: 500 wares from 50 providers into 3
// store rooms, written by SQLite alone in one transaction. GUIDs are numbered per kind.
const char FixtureSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) INSERT INTO n SELECT i FROM c;
INSERT INTO EProvider (IID, PathIID, Status, SerialCode, ProviderName, Phone)
  SELECT printf('{%08X-0000-4000-8000-000000000003}', i), '{00000000-0000-0000-0000-000000000000}', 0,
  printf('P%03d', i), printf('供货商%d', i), printf('0731-%04d', i) FROM n WHERE i <= 50;
INSERT INTO EStoreRoom (IID, PathIID, Status, StoreRoomName, SerialCode)
  SELECT printf('{%08X-0000-4000-8000-000000000002}', i), '{00000000-0000-0000-0000-000000000000}', 0,
  printf('%d号库', i), '' FROM n WHERE i <= 3;
INSERT INTO EWare (IID, PathIID, Status, SerialCode, WareName, InPrice, OutPrice, unitName)
  SELECT printf('{%08X-0000-4000-8000-000000000001}', i), '{00000000-0000-0000-0000-000000000000}', 0,
  printf('W-%04d', i), printf('配件%d', i), 10 + i % 40, 20 + i % 60, '件' FROM n WHERE i <= 500;
INSERT INTO RWareIn (IID, EstablishTime, VrDate, Comments, CatalogIID, WareIID, Amount, PerPrice, StoreRoomIID,
  OrganIID, OrganType, VIID, VTypeIID, VDiscount, VSN, VSummyXML, VPeriodIID)
  SELECT printf('{%08X-0000-4000-8000-000000000005}', i),
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 09:30:00',
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 00:00:00', '',
  '{876300FE-615E-491B-ABA7-C73306ECF289}', printf('{%08X-0000-4000-8000-000000000001}', 1 + i % 500),
  1 + i % 20, 10 + i % 40, printf('{%08X-0000-4000-8000-000000000002}', 1 + i % 3),
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % 50), 2, printf('{%08X-0000-4000-8000-000000000004}', i),
  '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', 1, printf('B-%06d', i), '', NULL
  FROM n;
COMMIT;
)SQL";

// The program over a new book file holding the lines, the administrator logged in, and a
// raw SQLite handle on the same file.
struct TListBench : TListBenchBook {
    TListBench() : TListBenchBook(FixtureSql) {}

    // The manager's list of all rows, new and not yet read, as the navigator offers it.
    Ref<IViewElement> AllList() {
        const Ref<TInWareManager> manager = MakeRef<TInWareManager>();
        manager->Set_AccountBook(Book.get());
        manager->Refresh();
        const Ref<IInterfaceList> lists = manager->GetElements();
        for (int i = 0; lists && i < lists->Count(); ++i) {
            const Ref<IUniqueObject> list = Supports<IUniqueObject>(lists->Get(i));
            if (list && list->IID() == AllLinesIID) return Supports<IViewElement>(list);
        }
        return {};
    }
};

kv::bench::TFixture<TListBench> Bench; // ended by main

void BM_OpenInWareLines(benchmark::State& state) {
    OpenListRoad(state, [] { return Bench().AllList(); }, Lines);
}

// The list's own query, in SQLite's text.
QByteArray ListSql() {
    const Ref<IViewElement> list = Bench().AllList();
    auto* lines = dynamic_cast<TAllOvDbElementCollection*>(list.get());
    return lines ? TJetTranslator::Translate(lines->ReadSql()).toUtf8() : QByteArray();
}

void BM_RawOpen(benchmark::State& state) { RawOpenRoad(state, Bench().Raw, ListSql(), Lines); }

} // namespace

// Three opens each: the first of a process also pays for the memory the process grows by; the
// ratio is taken of the medians.
BENCHMARK(BM_OpenInWareLines)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RawOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the lines are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_OpenInWareLines", "BM_RawOpen"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.TimeOf("BM_OpenInWareLines"); ms > 0)
        std::printf("Opening the list of %d in-store lines and drawing its first screen: %.0f ms\n", Lines, ms);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
