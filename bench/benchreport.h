// SPDX-License-Identifier: MIT
// What the benchmark programs share: a console reporter that keeps the fastest time and the
// counters of each benchmark, and RecordGoal, which hands a goal's figure to bench/report-goals.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace morvelt::bench {

// Console output as usual, plus the fastest real time (in seconds) and the counters of every
// run of each benchmark, named "function" or "function/args". On a noisy machine the fastest
// run is the least disturbed.
class BestRunReporter : public benchmark::ConsoleReporter {
public:
    BestRunReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto it = best_.find(name);
            if (it == best_.end() || seconds < it->second)
                best_[name] = seconds;
            std::map<std::string, double> counters;
            for (const auto& [key, counter] : run.counters)
                counters[key] = counter.value;
            counters_[name].push_back(counters);
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // The fastest time of a benchmark in seconds, or a negative value if it did not run.
    double Best(const std::string& name) const
    {
        const auto it = best_.find(name);
        return it == best_.end() ? -1 : it->second;
    }

    // The counters of every run of a benchmark.
    std::vector<std::map<std::string, double>> Counters(const std::string& name) const
    {
        const auto it = counters_.find(name);
        return it == counters_.end() ? std::vector<std::map<std::string, double>>{} : it->second;
    }

private:
    std::map<std::string, double> best_;
    std::map<std::string, std::vector<std::map<std::string, double>>> counters_;
};

// Records the figure of one goal: `comparison` is ">=" or "<=" with a number as `goal`, or
// "within" with a percentage as `goal` (the figure is then a ratio that should be 1). A figure
// that could not be measured is passed as NaN and counts as missed. The line goes to standard
// output, and to the file named by MORVELT_BENCH_GOALS (tab-separated, as bench/report-goals
// reads it), where `make bench` collects the goals of all benchmarks.
inline void RecordGoal(const std::string& label, double figure, const char* comparison, double goal)
{
    std::printf("goal figure: %s: %.4g (goal %s %g%s)\n", label.c_str(), figure, comparison, goal,
                std::string(comparison) == "within" ? " %" : "");
    std::fflush(stdout);
    const char* path = std::getenv("MORVELT_BENCH_GOALS");
    if (!path || !*path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\t%s\t%s\t%g\n", label.c_str(),
                     std::isfinite(figure) ? std::to_string(figure).c_str() : "nan", comparison,
                     goal);
        std::fclose(file);
    }
}

} // namespace morvelt::bench
