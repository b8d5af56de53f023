// SPDX-License-Identifier: MIT
#include "bench/interleaved_timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

namespace tarn::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    const double upper = values[middle];
    return (upper + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle))) / 2;
}

double lineBudget = 0.25;

// Every repetition's medians, by line.
std::map<std::string, std::vector<InterleavedTimes>>& repetitionsByLine() {
    static std::map<std::string, std::vector<InterleavedTimes>> lines;
    return lines;
}

double sum(const std::vector<double>& values) {
    double total = 0;
    for (const double value : values) total += value;
    return total;
}

}  // namespace

double lineBudgetSeconds() { return lineBudget; }
void setLineBudgetSeconds(double seconds) { lineBudget = seconds; }

InterleavedTimes timeInterleaved(const std::vector<Way>& ways, double budgetSeconds, double batchSeconds) {
    InterleavedTimes result;
    const std::size_t count = ways.size();
    if (count == 0) return result;
    const Clock::time_point blockStart = Clock::now();

    // The warm-up call, timed only to size the batches.
    std::vector<double> once(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        if (!ways[i]()) {
            result.failedWay = static_cast<int>(i);
            return result;
        }
        once[i] = std::max(secondsSince(start), 1e-9);
    }
    // Every batch of a round lasts about as long as the slowest way's call,
    // so that the two sides of a ratio always cover spells of the same length
    // (a single short call beside a long one would see only a sliver of the
    // machine's state, and vary with it).
    const double batchTarget = std::max(batchSeconds, *std::max_element(once.begin(), once.end()));
    std::vector<long> batch(count, 1);
    for (std::size_t i = 0; i < count; ++i) batch[i] = std::max(1L, std::lround(batchTarget / once[i]));

    std::vector<std::vector<double>> perCall(count);  // [way][round]
    std::vector<std::vector<double>> ratios(count);
    std::vector<double> roundTimes(count);
    // At least four rounds, so that a repetition's median is never the mean
    // of two rounds where the calls are long.
    const int cycle = static_cast<int>(count);
    const int fewestRounds = cycle * ((4 + cycle - 1) / cycle);
    for (int round = 0; round < fewestRounds || round % cycle != 0 || secondsSince(blockStart) < budgetSeconds;
         ++round) {
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t i = (static_cast<std::size_t>(round) + step) % count;
            const Way& way = ways[i];
            // The batch's first call is not timed: it follows the other ways,
            // which had the caches and the branch predictors, where the calls
            // of a loop of its own follow one another. Timed from the second
            // call on, a way's time does not depend on the batches' length.
            if (!way()) {
                result.failedWay = static_cast<int>(i);
                return result;
            }
            const Clock::time_point start = Clock::now();
            for (long call = 0; call < batch[i]; ++call) {
                if (!way()) {
                    result.failedWay = static_cast<int>(i);
                    return result;
                }
            }
            roundTimes[i] = secondsSince(start) / static_cast<double>(batch[i]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            perCall[i].push_back(roundTimes[i]);
            ratios[i].push_back(roundTimes[i] / roundTimes[0]);
        }
        result.rounds = round + 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        result.seconds.push_back(median(perCall[i]));
        result.ratios.push_back(median(ratios[i]));
    }
    result.ok = true;
    return result;
}

std::size_t quietRepetitions(std::size_t repetitions) {
    const auto quiet = static_cast<std::size_t>(std::ceil(static_cast<double>(repetitions) * QUIET_SHARE));
    return std::clamp<std::size_t>(quiet, 1, std::max<std::size_t>(repetitions, 1));
}

LineFigures lineFigures(const std::string& name) {
    LineFigures figures;
    const auto it = repetitionsByLine().find(name);
    if (it == repetitionsByLine().end() || it->second.empty()) return figures;
    std::vector<InterleavedTimes> repetitions = it->second;
    figures.repetitions = static_cast<int>(repetitions.size());
    const std::size_t ways = repetitions.front().seconds.size();
    if (ways > 1) {
        std::vector<double> ratios;
        for (const InterleavedTimes& r : repetitions) ratios.push_back(r.ratios[1]);
        const double mean = sum(ratios) / static_cast<double>(ratios.size());
        double squares = 0;
        for (const double ratio : ratios) squares += (ratio - mean) * (ratio - mean);
        figures.ratioCv = std::sqrt(squares / static_cast<double>(ratios.size())) / mean;
    }
    std::stable_sort(repetitions.begin(), repetitions.end(), [](const InterleavedTimes& a, const InterleavedTimes& b) {
        return sum(a.seconds) < sum(b.seconds);
    });
    repetitions.resize(quietRepetitions(repetitions.size()));
    for (std::size_t way = 0; way < ways; ++way) {
        std::vector<double> seconds, ratios;
        for (const InterleavedTimes& r : repetitions) {
            seconds.push_back(r.seconds[way]);
            ratios.push_back(r.ratios[way]);
        }
        figures.seconds.push_back(median(seconds));
        figures.ratios.push_back(median(ratios));
    }
    return figures;
}

void registerInterleaved(const std::string& name, std::vector<std::string> names,
                         std::function<std::vector<Way>()> makeWays) {
    auto body = [name, names = std::move(names), makeWays = std::move(makeWays)](benchmark::State& state) {
        const std::vector<Way> ways = makeWays();
        InterleavedTimes times;
        for (auto _ : state) {
            times = timeInterleaved(ways, lineBudgetSeconds());
            if (!times.ok) {
                const auto failed = static_cast<std::size_t>(times.failedWay);
                const std::string what = failed < names.size() ? names[failed] : std::string("a way");
                state.SkipWithError((what + " failed").c_str());
                break;
            }
            state.SetIterationTime(times.seconds[0]);
        }
        if (!times.ok) return;
        repetitionsByLine()[name].push_back(times);
        for (std::size_t i = 1; i < ways.size() && i < names.size(); ++i) {
            state.counters[names[i] + "_ms"] = benchmark::Counter(times.seconds[i] * 1e3);
            state.counters[ways.size() == 2 ? std::string("ratio") : "ratio_" + names[i]] =
                benchmark::Counter(times.ratios[i]);
        }
        state.counters["rounds"] = benchmark::Counter(times.rounds);
    };
    benchmark::RegisterBenchmark(name.c_str(), body)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace tarn::bench
