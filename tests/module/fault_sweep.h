// SPDX-License-Identifier: MIT
// Fault sweeps in the manner of SQLite's malloc tests: an attempt runs once
// with no fault, counting the calls of one kind it makes; then again with the
// first of them failing, then the second, and so on until a run fails none.
// With fromThenOn the chosen call and every later one of the kind fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "support/recording_kernel.h"

namespace tarn::test {

class FaultSweep {
public:
    FaultSweep(Op op, bool fromThenOn) : op_(op), fromThenOn_(fromThenOn) {}

    // Runs `attempt` cleanly and then once per call of the kind, and checks
    // that the sweep failed each of the clean run's calls exactly once.
    // Returns the number of runs with a fault.
    std::int64_t run(const std::function<void(FaultSweep&)>& attempt);

    // The attempt calls arm() right before the operation under test (after
    // its own set-up, whose calls are not counted) and disarm() right after.
    // arm() also empties the call log, so that it holds the operation alone.
    void arm();
    void disarm();

    // After disarm(): whether a planned fault fired in this run. The clean
    // run and the last run of a sweep, whose planned call never came, had none.
    bool faulted() const { return fired_ > 0; }
    // The call of the kind planned to fail in this run; 0 in the clean run.
    std::int64_t nth() const { return nth_; }
    Op op() const { return op_; }
    bool fromThenOn() const { return fromThenOn_; }

private:
    Op op_;
    bool fromThenOn_;
    std::int64_t nth_ = 0;
    std::int64_t counted_ = 0;  // calls of the kind between arm() and disarm()
    std::int64_t fired_ = 0;
};

// "Alloc", "Open", ... for test names.
const char* opName(Op op);

// Every fault kind, for sweeps over all of them.
inline constexpr Op ALL_OPS[] = {Op::Alloc, Op::Open, Op::Read, Op::Seek, Op::Write};

// A sweep case's test name from its (coding or format, kind, fromThenOn)
// parameters: "G4_Read_Once", "Uncompressed_Write_FromThenOn".
template <typename Case>
std::string sweepCaseName(const ::testing::TestParamInfo<Case>& named) {
    return std::string(std::get<0>(named.param).name) + "_" + opName(std::get<1>(named.param)) +
           (std::get<2>(named.param) ? "_FromThenOn" : "_Once");
}

}  // namespace tarn::test
