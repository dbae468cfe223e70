// What a ware's in/out detail costs: 200,000 movements of one ware (half receipts, half
// issues) read through the account book's connection into rows that carry the running stock,
// against the yardstick of the same query stepped by SQLite's C API on the same file, summing
// the signed quantities. Prints the ratio of the page to the yardstick.
// What the page costs beyond the yardstick: each row's GUIDs, dates, amounts and texts read
// into the row store's cells, and the fresh memory they take (the first touch of a page of
// memory is dear on a virtual machine), where the yardstick only steps the rows and reads one
// number. A row object is made only for a row asked for: here the last one.
#include "accountbook/AccountBookSchema.h"
#include "basedata/B.Ware.InOutCA.h"
#include "bench/RatioReporter.h"
#include "elements/tests/TestBook.h"
#include "product/tests/TestWares.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace kv;

namespace {

constexpr int Movements = 200000;
const TGUID WareIID = TGUID::FromLiteral("{00000001-0000-4000-8000-000000000001}");

const char FixtureSql[] = R"SQL(
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) INSERT INTO n SELECT i FROM c;
INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VSN)
  SELECT printf('{%08X-0000-4000-8000-000000000008}', i), '{00000001-0000-4000-8000-000000000001}',
  2, 5, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 3650) || ' days'),
  '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '{876300FE-615E-491B-ABA7-C73306ECF289}', 'R' || i FROM n;
INSERT INTO RWareOut (IID, WareIID, Amount, PerPrice, StoreRoomIID, VrDate, VTypeIID, CatalogIID, VSN)
  SELECT printf('{%08X-0000-4000-8000-000000000009}', i), '{00000001-0000-4000-8000-000000000001}',
  1, 8, '{E2D6A86B-9268-4283-8444-693EAF3FA825}', date('2015-01-01', '+' || (i % 3650) || ' days'),
  '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}', 'S' || i FROM n;
DROP TABLE n;
COMMIT;
)SQL";

struct TBench {
    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("wareca.wdb"));
    TBench() { CreateAccountBook(File)->ExecuteSqliteScript(QString::fromUtf8(FixtureSql)); }
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// The page read, with the last row's running stock; false when it failed.
struct TPageSide {
    Ref<test::TTestBook> Book = test::TTestBook::Open(Bench().File);
    Ref<test::TFakeWare> Ware = [] {
        const Ref<test::TFakeWare> ware = test::NewWare(u"W1"_qs, u"刹车片"_qs);
        ware->FIID = WareIID;
        return ware;
    }();

    bool Pass() {
        const Ref<TC_AWareCollection> list = MakeRef<TC_AWareCollection>();
        list->Set_AccountBook(Book.get());
        list->FWareELement = Ware.get();
        if (list->Synchronization(0, nullptr) != 0) return false;
        const Ref<IInterfaceList> rows = list->GetElements();
        if (rows->Count() != Movements) return false;
        benchmark::DoNotOptimize(dynamic_cast<TWareCAItem*>(rows->Get(rows->Count() - 1).get())->Detail.RemainAmount);
        return true;
    }
};

// The yardstick: the page's query, every row stepped and its signed quantity summed.
struct TRawSide {
    sqlite3* Db = nullptr;

    TRawSide() { sqlite3_open(QFile::encodeName(Bench().File).constData(), &Db); }
    ~TRawSide() { sqlite3_close(Db); }
    bool Pass() {
        sqlite3* db = Db;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT IID,VrDate,Comments,EstablishTime,Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,"
                           "CatalogIID,VIID,VTypeIID,VDiscount,VSN,VSummyXML,VPeriodIID FROM RWareIODetail WHERE "
                           "WareIID='{00000001-0000-4000-8000-000000000001}' ORDER BY VrDate,EstablishTime,VSN,VIID;",
                           -1, &stmt, nullptr);
        int rows = 0;
        double remain = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 16; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            const bool out = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 11))) ==
                             "{3E165566-9713-429F-A1A0-CC6BB7FDC105}";
            remain += out ? -sqlite3_column_double(stmt, 4) : sqlite3_column_double(stmt, 4);
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(remain);
        return rows == Movements;
    }
};

void BM_WareInOutDetail(benchmark::State& state) {
    TPageSide side;
    kv::bench::RunPasses(state, side, "read failed");
}

void BM_RawRunningStock(benchmark::State& state) {
    TRawSide side;
    kv::bench::RunPasses(state, side, "wrong row count");
}

} // namespace

BENCHMARK(BM_RawRunningStock)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WareInOutDetail)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench(); // the rows are written before any timing starts
    kv::bench::TRatioReporter reporter({{"BM_WareInOutDetail", "BM_RawRunningStock"}}, 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    TPageSide ours;
    TRawSide raw;
    bench::PrintRatioInTurns(
        "a ware's in and out detail of 200,000 movements", [&] { return bench::MsOf([&] { ours.Pass(); }); },
        [&] { return bench::MsOf([&] { raw.Pass(); }); }, 1.5, 11);
    benchmark::Shutdown();
    return 0;
}
