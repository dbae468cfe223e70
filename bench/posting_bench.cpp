// What posting a purchase costs: an in-store voucher of 20 ware lines, filled as its editing
// frame fills it and saved as posted through the element stack (ware lines, stock rows, voucher
// log, Jet text, translation), on the program's own account book with the administrator
// logged in. The yardstick runs the same INSERT statements, already in SQLite's text, through
// SQLite's C API in one transaction on the same file. Prints the ratio of the two, and last
// the median ratio of the two timed in turns against the target; then posting on a book of
// 2,000 users beside posting on one of 5, in turns.
#include "bench/PurchasePosting.h"
#include "bench/BenchFixture.h"
#include "bench/RatioReporter.h"
#include "accountbook/JetTranslator.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "product/Kv.WareSet.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestProduct.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace kv;
using namespace kv::test;

namespace {

// A voucher whose write batch the yardstick may take.
class TBatchVoucher : public TInStoreRoomElement {
public:
    using TInStoreRoomElement::WriteSql;
};

// The program over a new book file with the purchase's wares, provider and store room, the
// administrator logged in, and a raw SQLite handle on the same file.
struct TPostingBench : TLoggedInBook {
    kv::bench::TPurchasePosting Purchase{*Book, true};
    sqlite3* Raw = nullptr;

    TPostingBench() {
        sqlite3_open_v2(BookFile.toUtf8().constData(), &Raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(Raw, 5000);
        sqlite3_exec(Raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~TPostingBench() { sqlite3_close(Raw); }
    template <class T> Ref<T> NewVoucher() { return Purchase.NewVoucher<T>(); }
};

kv::bench::TFixture<TPostingBench> Bench; // ended by main

// One purchase posted through the element stack, in milliseconds.
double PostThroughElementsMs() {
    const Ref<TInStoreRoomElement> v = Bench().NewVoucher<TInStoreRoomElement>();
    HRESULT result = S_OK;
    const double ms = bench::MsOf([&] { result = v->Synchronization(1, nullptr); });
    if (result != S_OK) std::fprintf(stderr, "posting failed\n");
    return ms;
}

void BM_PostingThroughElements(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(PostThroughElementsMs() / 1000);
}

void RawExec(const QByteArray& Sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(Bench().Raw, Sql.constData(), int(Sql.size()), &stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(stmt) != SQLITE_DONE)
        std::fprintf(stderr, "raw statement failed: %s\n", sqlite3_errmsg(Bench().Raw));
    sqlite3_finalize(stmt);
}

// The yardstick: the same purchase's statements, translated before the timing, run in one
// transaction through SQLite's C API; in milliseconds.
double PostRawMs() {
    QList<QByteArray> statements;
    for (const QString& jet : TJetTranslator::SplitBatch(Bench().NewVoucher<TBatchVoucher>()->WriteSql()))
        statements << TJetTranslator::Translate(jet).toUtf8();
    return bench::MsOf([&] {
        RawExec("BEGIN IMMEDIATE");
        for (const QByteArray& s : statements)
            RawExec(s);
        RawExec("COMMIT");
    });
}

void BM_PostingRaw(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(PostRawMs() / 1000);
}

// The book made to hold Count users in all (the administrator and users of his rights, written
// through the raw handle and checkpointed, untimed), then one purchase posted through the element stack, in
// milliseconds: a post writes no user, so it costs as much on a book of many users.
double PostAmongUsersMs(int Count) {
    for (const QByteArray& sql : kv::bench::TPurchasePosting::UsersSql(Count)) RawExec(sql);
    sqlite3_wal_checkpoint_v2(Bench().Raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    return PostThroughElementsMs();
}

} // namespace

BENCHMARK(BM_PostingThroughElements)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PostingRaw)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench();
    kv::bench::TRatioReporter reporter({{"BM_PostingThroughElements", "BM_PostingRaw"}}, 1.1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::PrintRatioInTurns("posting a purchase of 20 lines", PostThroughElementsMs, PostRawMs, 1.1, 101, 5);
    bench::PrintRatioInTurns(
        "posting on a book of 2,000 users (yardstick: of 5)", [] { return PostAmongUsersMs(2000); },
        [] { return PostAmongUsersMs(5); }, 1.05, 51);
    sqlite3_exec(Bench().Raw, kv::bench::TPurchasePosting::DropUsersSql, nullptr, nullptr, nullptr);
    // Both sides wrote whole postings: a voucher row, its 20 stock rows and its log row.
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(Bench().Raw,
                       "select (select count(*) from V_InStoreRoom), (select count(*) from RWareIn), "
                       "(select count(*) from LNewLog)",
                       -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        std::printf("The book holds %d vouchers, %d stock rows and %d log rows\n", sqlite3_column_int(stmt, 0),
                    sqlite3_column_int(stmt, 1), sqlite3_column_int(stmt, 2));
    sqlite3_finalize(stmt);
    Bench.End(); // its book's folder goes with it
    benchmark::Shutdown();
    return 0;
}
