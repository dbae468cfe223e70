// Formatting of list cells: every painted cell formats its money value or message, so
// each of these must stay well under a microsecond. The yardstick is Qt's own formatting of
// the same value (a number with two decimals, a text and a number joined).
#include "RatioReporter.h"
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

void BM_RawMoney(benchmark::State& state) {
    double amount = 1234567.891;
    for (auto _ : state) {
        QString text = QString::number(amount, 'f', 2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RawMoney);

void BM_RawTextAndInteger(benchmark::State& state) {
    const QString name = QStringLiteral("配件入库单");
    int number = 42;
    for (auto _ : state) {
        QString text = QStringLiteral("%1-%2").arg(name).arg(number);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RawTextAndInteger);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kv::bench::TRatioReporter reporter({{"BM_FormatCurrMoney", "BM_RawMoney"},
                                        {"BM_FormatFloatMoney", "BM_RawMoney"},
                                        {"BM_FormatTextAndInteger", "BM_RawTextAndInteger"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
