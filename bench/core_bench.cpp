// Formatting of list cells: every painted cell formats its money value or message, so
// each of these must stay well under a microsecond.
#include "core/Currency.h"
#include "core/SysUtils.h"
#include "core/Variant.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FormatCurrMoney(benchmark::State& state) {
    kv::Currency amount = kv::Currency::FromRaw(12345678912345); // 1,234,567,891.2345
    for (auto _ : state) {
        QString text = kv::FormatCurr(u",0.00", amount);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatCurrMoney);

void BM_FormatFloatMoney(benchmark::State& state) {
    double amount = 1234567.891;
    for (auto _ : state) {
        QString text = kv::FormatFloat(u",0.00", amount);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatFloatMoney);

void BM_FormatTextAndInteger(benchmark::State& state) {
    const QString name = QStringLiteral("配件入库单");
    int number = 42;
    for (auto _ : state) {
        QString text = kv::Format(u"%s-%d", {name, number});
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatTextAndInteger);

} // namespace

BENCHMARK_MAIN();
