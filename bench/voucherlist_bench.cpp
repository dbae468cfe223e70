// What opening a list of 100,000 vouchers costs: the in-store manager's list of all vouchers,
// read as the main window reads a list it opens, loaded into the cell-view page and its first
// screen painted, on the program's own account book with the administrator logged in. The
// yardstick reads the same rows with the list's own query through SQLite's C API into a model
// of texts and paints the first screen of a plain QTableView over it. Prints the open time and
// the ratio of the two.
#include "accountbook/JetTranslator.h"
#include "bench/ListOpenBench.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "elements/Sql.Collections.Voucher.h"
#include "vouchers/Vr.InStoreRoom.List.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kv;
using namespace kv::bench;

namespace {

constexpr int Vouchers = 100000;

// 100,000 posted purchases over two years from 50 providers into 3 store rooms, written by
// SQLite alone in one transaction. GUIDs are numbered per kind.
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
INSERT INTO V_InStoreRoom (IID, Status, SN, Comments, VrDate, EstablishTime, ModifiedTime, Provider_IID,
  StoreRoomIID, EmployeeName, WareSetXML, WareSetSummary, WareAmount, WareAmountbeforeDiscount, WareNumber,
  WaresetLineCnt, FirstPayed, CatalogIID)
  SELECT printf('{%08X-0000-4000-8000-000000000004}', i), 0, printf('B-%06d', i), '',
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 00:00:00',
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 09:30:00',
  date('2025-01-01', '+' || (i % 730) || ' days') || ' 09:30:00',
  printf('{%08X-0000-4000-8000-000000000003}', 1 + i % 50), printf('{%08X-0000-4000-8000-000000000002}', 1 + i % 3),
  '张三', '<Wareset><WareRow WareIID="{00000001-0000-4000-8000-000000000001}" Number="2" PerPrice="12.5"/></Wareset>',
  '刹车片,机油滤清器,火花塞', 100 + i % 900, 100 + i % 900, 2 + i % 20, 3, 0, '{876300FE-615E-491B-ABA7-C73306ECF289}'
  FROM n;
COMMIT;
)SQL";

// The program over a new book file holding the vouchers, the administrator logged in, and a
// raw SQLite handle on the same file.
struct TListBench : TListBenchBook {
    TListBench() : TListBenchBook(FixtureSql) {}

    // The manager's list of all vouchers, new and not yet read, as the navigator offers it.
    Ref<IViewElement> AllList() {
        const Ref<TInStoreRoomManager> manager = MakeRef<TInStoreRoomManager>();
        manager->Set_AccountBook(Book.get());
        manager->Refresh();
        const Ref<IInterfaceList> lists = manager->Get_Elements();
        for (int i = 0; lists && i < lists->Count(); ++i) {
            const Ref<IUniqueObject> list = Supports<IUniqueObject>(lists->Get(i));
            if (list && list->IID() == InStoreAllIID) return Supports<IViewElement>(list);
        }
        return {};
    }
};

kv::bench::TFixture<TListBench> Bench; // ended by main

void BM_OpenVoucherList(benchmark::State& state) {
    OpenListRoad(state, [] { return Bench().AllList(); }, Vouchers);
}

// The list's own query, in SQLite's text.
QByteArray ListSql() {
    const Ref<IViewElement> list = Bench().AllList();
    auto* vouchers = dynamic_cast<TAllOvDbVoucherCollection*>(list.get());
    return vouchers ? TJetTranslator::Translate(vouchers->ReadSql()).toUtf8() : QByteArray();
}

void BM_RawOpen(benchmark::State& state) { RawOpenRoad(state, Bench().Raw, ListSql(), Vouchers); }

} // namespace

// Three opens each: the first of a process also pays for the memory the process grows by; the
// ratio is taken of the medians.
BENCHMARK(BM_OpenVoucherList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_RawOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the vouchers are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_OpenVoucherList", "BM_RawOpen"}}, 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.TimeOf("BM_OpenVoucherList"); ms > 0)
        std::printf("Opening the list of %d vouchers and drawing its first screen: %.0f ms (under 1000 ms wanted)\n",
                    Vouchers, ms);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
