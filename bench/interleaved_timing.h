// SPDX-License-Identifier: MIT
// Timing ways of doing the same work against each other so that they see the
// same machine. The ways run in turn in short batches (a round: one batch of
// each), round after round, and each round gives every way's time over the
// first way's. A slow spell of the machine (a neighbour's burst, the host
// taking the CPU, a change of clock) then falls on both sides of a ratio
// alike; one that falls on a single batch spoils one round out of many, and
// the median drops it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarn::bench {

// One way of doing the work, run once a call; false when it failed.
using Way = std::function<bool()>;

struct InterleavedTimes {
    bool ok = false;
    int failedWay = -1;  // the way that returned false, when not ok
    int rounds = 0;
    // Per way: the median over the rounds of its time a call, in seconds.
    std::vector<double> seconds;
    // Per way: the median over the rounds of its time over the first way's
    // in the same round (1 for the first way).
    std::vector<double> ratios;
};

// Runs every way once untimed (code, data and output pages warm, and a first
// guess of the way's time), then rounds until `budgetSeconds` have passed
// (four at least), in whole cycles: with K ways, round r starts at way r mod K, so that each way
// follows each other alike often. A batch is one untimed call (warming the
// caches after the other ways), then as many timed calls as take about
// `batchSeconds` or the slowest way's call, whichever is longer (at least
// one call).
InterleavedTimes timeInterleaved(const std::vector<Way>& ways, double budgetSeconds, double batchSeconds = 1e-3);

// How long one line's block of rounds lasts, per repetition of the
// benchmark; set once from the command line (see bench_setup.h).
double lineBudgetSeconds();
void setLineBudgetSeconds(double seconds);

// A line's figures over the quietest quarter of its repetitions
// (QUIET_SHARE): those in which its ways' times summed are the lowest, the
// medians of their per-way times and ratios. The machine is a guest on a
// shared host, and it spends stretches of seconds to minutes in a slower
// state that no reading of ours shows (no steal, no other process, on any
// CPU): there libtiff's calls take up to 40% longer and ours about 14%, so
// a ratio differs between the two states however many rounds are taken.
// Half the repetitions mostly fall in the slow state in one run and in the
// fast one in the next, and two runs then differ by 20% on some lines; the
// quietest quarter is in the fast state in every run seen here (two runs
// within 5%), as long as the machine is in it for a quarter of the run.
constexpr double QUIET_SHARE = 0.25;
// How many of `repetitions` the figures take: the quietest share, one at least.
std::size_t quietRepetitions(std::size_t repetitions);

struct LineFigures {
    int repetitions = 0;          // all the line's repetitions
    std::vector<double> seconds;  // per way, a call
    std::vector<double> ratios;   // per way, over the first way
    double ratioCv = 0;           // of the second way's ratio, over all repetitions
};
// The figures of the line registered as `name`; no repetitions when it did
// not run (filtered out, or failed).
LineFigures lineFigures(const std::string& name);

// Registers a benchmark that times `ways` against each other: one iteration
// a repetition (a block of rounds), in manual time. Its time is the first
// way's median time a call; for each further way i, counters give
// `<names[i]>_ms`, its median time a call in milliseconds, and `ratio` (with
// two ways) or `ratio_<names[i]>` (with more), its median per-round ratio
// over the first way. `makeWays` is called once a repetition, outside the
// timing, and gives the ways with whatever they need opened (buffers,
// libtiff's memory TIFFs). Every repetition's figures are kept for
// lineFigures.
void registerInterleaved(const std::string& name, std::vector<std::string> names,
                         std::function<std::vector<Way>()> makeWays);

}  // namespace tarn::bench
