// SPDX-License-Identifier: MIT
#include "support/fault_plan.h"

#include <array>
#include <atomic>

namespace tarn::test::detail {

namespace {

constexpr std::size_t OPS = 5;

std::size_t slot(Op op) { return static_cast<std::size_t>(op); }

struct Plan {
    bool armed = false;
    bool fromThenOn = false;
    std::int64_t failAt = 0;  // the failing call, counted from when the plan was made
    std::int64_t seen = 0;    // calls of the kind since then
    std::int64_t fired = 0;
};

// Bumped by clearAllFaults(); a thread whose plans are older drops them.
std::atomic<std::uint64_t> planGeneration{0};

std::array<std::atomic<std::int64_t>, OPS> callCounts{};

struct ThreadPlans {
    std::uint64_t generation = 0;
    std::array<Plan, OPS> plans{};
};

// This thread's plans, cleared first if clearAllFaults() voided them.
std::array<Plan, OPS>& threadPlans() {
    thread_local ThreadPlans mine;
    const std::uint64_t current = planGeneration.load(std::memory_order_acquire);
    if (mine.generation != current) {
        mine.plans = {};
        mine.generation = current;
    }
    return mine.plans;
}

}  // namespace

bool noteCall(Op op) {
    callCounts[slot(op)].fetch_add(1, std::memory_order_relaxed);
    Plan& plan = threadPlans()[slot(op)];
    if (!plan.armed) {
        return false;
    }
    ++plan.seen;
    const bool fails = plan.seen == plan.failAt || (plan.fromThenOn && plan.seen > plan.failAt);
    if (fails) {
        ++plan.fired;
    }
    return fails;
}

void planFault(Op op, std::int64_t n, bool fromThenOn) {
    Plan& plan = threadPlans()[slot(op)];
    plan = Plan{};
    if (n >= 1) {
        plan.armed = true;
        plan.fromThenOn = fromThenOn;
        plan.failAt = n;
    }
}

void clearThreadFaults() { threadPlans() = {}; }

std::int64_t threadFaultsFired(Op op) { return threadPlans()[slot(op)].fired; }

std::int64_t callsCounted(Op op) { return callCounts[slot(op)].load(std::memory_order_relaxed); }

void resetCallCounts() {
    for (auto& calls : callCounts) {
        calls.store(0, std::memory_order_relaxed);
    }
}

void clearAllFaults() { planGeneration.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace tarn::test::detail
