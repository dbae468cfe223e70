// The console report of a benchmark that runs our path beside its raw yardstick: every run as
// usual, then each of our benchmarks divided by its yardstick, in one line each.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of (our benchmark, its yardstick), by function name; a target of 0 prints none.
    TRatioReporter(std::vector<std::pair<std::string, std::string>> Pairs, double Target = 0)
        : FPairs(std::move(Pairs)), FTarget(Target) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        // With repetitions the median stands for the benchmark; the other aggregates (mean,
        // spread, coefficient of variation) are no times to divide.
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(reports);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [ours, raw] : FPairs) {
            if (FTimes[raw] <= 0 || !FTimes.count(ours)) continue;
            std::printf("%s / %s = %.2f", ours.c_str(), raw.c_str(), FTimes[ours] / FTimes[raw]);
            if (FTarget > 0) std::printf(" (target at most %g)", FTarget);
            std::printf("\n");
        }
    }

    // The time of a benchmark as reported (its median with repetitions), in its own unit; 0
    // when it did not run.
    double TimeOf(const std::string& Name) const {
        const auto found = FTimes.find(Name);
        return found == FTimes.end() ? 0 : found->second;
    }

private:
    std::vector<std::pair<std::string, std::string>> FPairs;
    double FTarget;
    std::map<std::string, double> FTimes;
};

} // namespace kv::bench
