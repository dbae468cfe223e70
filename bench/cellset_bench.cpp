// What sorting and summing a list costs: 100,000 list rows sorted by an integer column and
// summed over a money column through the list's cellset functions (column model, cell reads
// through the rows, value comparison, progress loop), against the yardstick of std::sort and
// a plain loop over the same values. Prints the ratio of each to its yardstick; the sum also
// to a second one, a plain loop over the values kept in rows of their own on the heap, and to
// a third, a plain loop over the list's own rows reading each row's value. Last, the sort and
// its yardstick timed in turns, with the median ratio against the target.
#include "bench/RatioReporter.h"
#include "elements/tests/TestCellset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Rows = 100000;

// The row values, in one fixed shuffled order.
struct TValues {
    std::vector<int64_t> Keys;
    std::vector<Currency> Amounts;
    TValues() {
        std::mt19937 random(7);
        for (int r = 0; r < Rows; ++r) {
            Keys.push_back(int64_t(random() % 1000000));
            Amounts.push_back(Currency::FromRaw(int64_t(random() % 10000000)));
        }
    }
};

const TValues& Values() {
    static TValues values;
    return values;
}

// A list collection of the rows in the original order.
Ref<TCellList> NewList() {
    const Ref<TCellList> list = MakeRef<TCellList>();
    for (int r = 0; r < Rows; ++r)
        list->AddRow(MakeRef<TCellRow>(QList<Variant>{Values().Keys[size_t(r)], Values().Amounts[size_t(r)]}));
    return list;
}

// One sort of a fresh list by its integer column, in milliseconds; the list is made before
// the timing and freed after it.
double ListSortMs() {
    const Ref<TCellList> list = NewList();
    const Ref<ICellsetFunc> func = Supports<ICellsetFunc>(list);
    HRESULT result = S_OK;
    const double ms = bench::MsOf([&] { result = func->Sort({0}, false, nullptr); });
    if (result != S_OK) std::fprintf(stderr, "sort failed\n");
    return ms;
}

// The yardstick: std::sort over a copy of the same keys, copied before the timing.
double RawSortMs() {
    std::vector<int64_t> keys = Values().Keys;
    const double ms = bench::MsOf([&] { std::sort(keys.begin(), keys.end()); });
    benchmark::DoNotOptimize(keys.data());
    return ms;
}

void BM_ListSort(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    for (auto _ : state) state.SetIterationTime(ListSortMs() / 1000);
}

void BM_RawSort(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(RawSortMs() / 1000);
}

void BM_ListSum(benchmark::State& state) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = NewList();
    const Ref<ICellsetFunc> func = Supports<ICellsetFunc>(list);
    for (auto _ : state) {
        Variant sum;
        if (func->Evaluate(0, 1, sum, nullptr) != S_OK) state.SkipWithError("sum failed");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_RawSum(benchmark::State& state) {
    for (auto _ : state) {
        Currency sum;
        for (Currency amount : Values().Amounts) sum += amount;
        benchmark::DoNotOptimize(sum);
    }
}

// The second yardstick: the same values where a list keeps them, one row object on the heap
// each, made one after another in the list's order and reached through a vector of
// pointers, as the list reaches its rows; the sum follows the pointers.
struct TPlainRow {
    int64_t Key;
    Currency Amount;
};

void BM_PlainRowSum(benchmark::State& state) {
    std::vector<std::unique_ptr<TPlainRow>> rows;
    for (int r = 0; r < Rows; ++r)
        rows.push_back(
            std::make_unique<TPlainRow>(TPlainRow{Values().Keys[size_t(r)], Values().Amounts[size_t(r)]}));
    for (auto _ : state) {
        Currency sum;
        for (const std::unique_ptr<TPlainRow>& row : rows) sum += row->Amount;
        benchmark::DoNotOptimize(sum);
    }
}

// The third yardstick: the list's own rows, their value interface looked up before the
// timing, summed by a plain loop that reads each row's value and adds it as money; what the
// rows themselves cost, without the list, the column model or the progress loop.
void BM_RowCallSum(benchmark::State& state) {
    const Ref<TCellList> list = NewList();
    std::vector<Ref<IPriorityListItem>> rows;
    for (int r = 0; r < Rows; ++r) rows.push_back(Supports<IPriorityListItem>(list->GetElements()->Get(r)));
    for (auto _ : state) {
        Currency sum;
        for (const Ref<IPriorityListItem>& row : rows) sum += row->Values(1).ToCurrency();
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_RawSort)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ListSort)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
// A plain sum takes some microseconds: one pass alone would time the clock more than the loop.
BENCHMARK(BM_RawSum)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PlainRowSum)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_RowCallSum)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListSum)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Values();
    kv::bench::TRatioReporter reporter(
        {{"BM_ListSort", "BM_RawSort"}, {"BM_ListSum", "BM_RawSum"}, {"BM_ListSum", "BM_PlainRowSum"},
         {"BM_ListSum", "BM_RowCallSum"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    {
        TCellsetHelpersScope helpers;
        bench::PrintRatioInTurns("sorting 100,000 list rows by an integer column", ListSortMs, RawSortMs, 2);
    }
    benchmark::Shutdown();
    return 0;
}
