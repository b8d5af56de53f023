// SPDX-License-Identifier: MIT
#include "module/fault_sweep.h"

#include <gtest/gtest.h>

namespace tarn::test {

const char* opName(Op op) {
    switch (op) {
        case Op::Alloc: return "Alloc";
        case Op::Open: return "Open";
        case Op::Read: return "Read";
        case Op::Seek: return "Seek";
        case Op::Write: return "Write";
    }
    return "Unknown";
}

void FaultSweep::arm() {
    counted_ = 0;
    fired_ = 0;
    clearCalls();
    resetCounters();
    clearFaults();
    if (nth_ > 0) failNth(op_, nth_, fromThenOn_);
}

void FaultSweep::disarm() {
    counted_ = opCount(op_);
    fired_ = faultsFired(op_);
    clearFaults();
}

std::int64_t FaultSweep::run(const std::function<void(FaultSweep&)>& attempt) {
    nth_ = 0;
    counted_ = fired_ = 0;
    attempt(*this);
    const std::int64_t calls = counted_;
    EXPECT_EQ(fired_, 0);

    std::int64_t faults = 0;
    // A run with its n-th call failing repeats the clean run's first n - 1
    // calls, so the n-th fires exactly while n is at most the clean count;
    // the bound only stops a sweep that would otherwise never end.
    for (nth_ = 1; nth_ <= calls + 1; ++nth_) {
        SCOPED_TRACE(testing::Message() << "failing call " << nth_ << (fromThenOn_ ? " and every later one" : ""));
        counted_ = fired_ = 0;
        attempt(*this);
        if (fired_ == 0) break;
        if (fromThenOn_) {
            EXPECT_GE(fired_, 1);
        } else {
            EXPECT_EQ(fired_, 1);
        }
        ++faults;
    }
    EXPECT_EQ(faults, calls) << "every call of the clean run failed once in turn";
    nth_ = 0;
    return faults;
}

}  // namespace tarn::test
