// The console report of a benchmark that runs our path beside its raw yardstick: every run as
// usual, then each of our benchmarks divided by its yardstick, in one line each; a pair that
// could not be divided says so ("no ratio"). Under ZEZER_BENCH_ONCE (the test suite's run of
// every benchmark) the timing in turns takes one round: the run shows only that it works.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

// Says once, on the standard error, that the figures of an assertions build do not hold for the
// program: that build also checks every statement of a local book against the hosted rules.
inline void WarnOfAssertionsBuild() {
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    static const bool warned = [] {
        std::fprintf(stderr, "This benchmark was built with assertions: its ratios are not the program's. "
                             "Time it with scripts/bench.sh.\n");
        return true;
    }();
    (void)warned;
#endif
}

// True in the test suite's run of a benchmark (ZEZER_BENCH_ONCE set): once through, no timing.
inline bool RunOnce() {
    static const bool once = std::getenv("ZEZER_BENCH_ONCE") != nullptr;
    return once;
}

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Pairs of (our benchmark, its yardstick), by function name; a target of 0 prints none.
    TRatioReporter(std::vector<std::pair<std::string, std::string>> Pairs, double Target = 0)
        : FPairs(std::move(Pairs)), FTarget(Target) {
        WarnOfAssertionsBuild();
    }

    void ReportRuns(const std::vector<Run>& reports) override {
        // With repetitions the median stands for the benchmark; the other aggregates (mean,
        // spread, coefficient of variation) are no times to divide.
        for (const Run& run : reports)
            if (run.error_occurred)
                FFailed.push_back(run.run_name.function_name);
            else if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(reports);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [ours, raw] : FPairs) {
            const auto failed = [this](const std::string& name) {
                return std::find(FFailed.begin(), FFailed.end(), name) != FFailed.end();
            };
            if (failed(ours) || failed(raw) || FTimes[raw] <= 0 || !FTimes.count(ours)) {
                std::printf("no ratio: %s / %s (a run failed or did not run)\n", ours.c_str(), raw.c_str());
                continue;
            }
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
    std::vector<std::string> FFailed;
};

// A benchmark's loop over one side: a pass a run, the run marked with Failure when a pass fails.
template <class TSide> void RunPasses(benchmark::State& State, TSide& Side, const char* Failure) {
    for (auto _ : State)
        if (!Side.Pass()) State.SkipWithError(Failure);
}

// Timing in turns. A step does one pass of its work and answers the milliseconds that count
// (set-up it does first, such as making a fresh list to sort, is left out). Each round runs
// every step once, one after another, so that a load that comes and goes on the machine falls
// on all of them alike; a step's figure is its median over the rounds, and its ratio is the
// median over the rounds of its time divided by the first step's (the yardstick's).
using TTimedStep = std::function<double()>;

// The milliseconds one call of Work takes.
inline double MsOf(const std::function<void()>& Work) {
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The milliseconds one call of Pass takes; a failed pass (false) ends the program, naming Failure.
inline double MsOfPass(const std::function<bool()>& Pass, const char* Failure) {
    bool passed = false;
    const double ms = MsOf([&] { passed = Pass(); });
    if (!passed) {
        std::fprintf(stderr, "%s\n", Failure);
        std::exit(1);
    }
    return ms;
}

inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

struct TTurns {
    std::vector<double> Ms;    // each step's median milliseconds
    std::vector<double> Ratio; // each step's median ratio to the first
};

// Runs every step once to warm up, then Rounds rounds of Calls calls of each step in turn,
// every other round in the reverse order, so that no step gains from its place in a round (a
// hosted post right after another one is slower, whatever it posts).
inline TTurns MsPerCallInTurns(const std::vector<TTimedStep>& Steps, int Rounds = 21, int Calls = 1) {
    if (RunOnce()) Rounds = Calls = 1;
    std::vector<std::vector<double>> ms(Steps.size()), ratio(Steps.size());
    for (const TTimedStep& step : Steps) step();
    for (int round = 0; round < Rounds; ++round) {
        std::vector<double> one(Steps.size());
        for (size_t n = 0; n < Steps.size(); ++n) {
            const size_t s = round % 2 ? Steps.size() - 1 - n : n;
            double total = 0;
            for (int i = 0; i < Calls; ++i) total += Steps[s]();
            one[s] = total / Calls;
        }
        for (size_t i = 0; i < Steps.size(); ++i) {
            ms[i].push_back(one[i]);
            ratio[i].push_back(one[i] / one[0]);
        }
    }
    TTurns turns;
    for (size_t i = 0; i < Steps.size(); ++i) {
        turns.Ms.push_back(Median(ms[i]));
        turns.Ratio.push_back(Median(ratio[i]));
    }
    return turns;
}

// Times Ours against Raw in turns and prints one line: both medians, the median ratio and the
// target. Answers the ratio.
inline double PrintRatioInTurns(const char* What, const TTimedStep& Ours, const TTimedStep& Raw, double Target,
                                int Rounds = 21, int Calls = 1) {
    WarnOfAssertionsBuild();
    if (RunOnce()) Rounds = 1;
    const TTurns turns = MsPerCallInTurns({Raw, Ours}, Rounds, Calls);
    std::printf("%s: %.3f ms against the yardstick's %.3f ms, ratio %.2f (target at most %g; medians of %d rounds "
                "in turns)\n",
                What, turns.Ms[1], turns.Ms[0], turns.Ratio[1], Target, Rounds);
    std::fflush(stdout);
    return turns.Ratio[1];
}

} // namespace kv::bench
