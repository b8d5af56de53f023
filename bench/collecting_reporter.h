// SPDX-License-Identifier: MIT
// The console reporter, also keeping each benchmark's real time by name (the
// function's, and the full one with arguments): the
// median when repetitions give one, else the (last) run's own. The programs
// print their ratio tables from it after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarn::bench {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // A reporter made here does not see --benchmark_color, so colours are
    // used when the output is a terminal only.
    CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    struct Time {
        double value = 0;
        bool median = false;
        std::string unit;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // Kept by function name, and by the full name with its arguments.
            for (const std::string& name : {run.run_name.function_name, run.run_name.str()}) {
                Time& time = times_[name];
                if (run.run_type == Run::RT_Aggregate) {
                    if (run.aggregate_name == "median") {
                        time = {run.GetAdjustedRealTime(), true, benchmark::GetTimeUnitString(run.time_unit)};
                    }
                } else if (!time.median) {
                    time = {run.GetAdjustedRealTime(), false, benchmark::GetTimeUnitString(run.time_unit)};
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Time* find(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Time> times_;
};

}  // namespace tarn::bench
