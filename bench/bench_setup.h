// SPDX-License-Identifier: MIT
// The command line and the frame of a run of the interleaved benchmarks
// (codec_bench, transcode_bench): Google Benchmark's flags with our defaults
// in front (so that the user's win), our own flags, the pinning to one CPU,
// and the note of what the machine was doing, printed after the tables and
// added to the JSON output's context (--benchmark_out).
//
// Our flags:
//   --cpu=auto|N|none   the CPU to run on (auto: the least busy)
//   --line_time=SECONDS how long one line's block of rounds lasts in each
//                       repetition
#pragma once

#include <string>

#include "bench/machine_state.h"

namespace tarn::bench {

class BenchmarkRun {
public:
    // Initialises Google Benchmark with `repetitions` interleaved repetitions
    // by default, pins the thread and takes the note's first readings.
    // False (with a message) on a bad command line.
    bool begin(int argc, char** argv, int repetitions, double lineSeconds);
    // Takes the note's last readings, prints the note and adds it to the
    // JSON output, if any.
    void end();

private:
    MachineNote note_;
    std::string jsonOut_;
};

}  // namespace tarn::bench
