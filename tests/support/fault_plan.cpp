// SPDX-License-Identifier: MIT
#include "support/fault_plan.h"

#include <array>
#include <atomic>

namespace tarn::test::detail {

namespace {

constexpr std::size_t kOps = 5;

std::size_t slot(Op op) { return static_cast<std::size_t>(op); }

struct Plan {
    bool armed = false;
    bool fromThenOn = false;
    std::int64_t failAt = 0;  // the failing call, counted from when the plan was made
    std::int64_t seen = 0;    // calls of the kind since then
    std::int64_t fired = 0;
};

// Bumped by clear_all_faults(); a thread whose plans are older drops them.
std::atomic<std::uint64_t> planGeneration{0};

std::array<std::atomic<std::int64_t>, kOps> callCounts{};

struct ThreadPlans {
    std::uint64_t generation = 0;
    std::array<Plan, kOps> plans{};
};

// This thread's plans, cleared first if clear_all_faults() voided them.
std::array<Plan, kOps>& thread_plans() {
    thread_local ThreadPlans mine;
    const std::uint64_t current = planGeneration.load(std::memory_order_acquire);
    if (mine.generation != current) {
        mine.plans = {};
        mine.generation = current;
    }
    return mine.plans;
}

}  // namespace

bool note_call(Op op) {
    callCounts[slot(op)].fetch_add(1, std::memory_order_relaxed);
    Plan& plan = thread_plans()[slot(op)];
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

void plan_fault(Op op, std::int64_t n, bool fromThenOn) {
    Plan& plan = thread_plans()[slot(op)];
    plan = Plan{};
    if (n >= 1) {
        plan.armed = true;
        plan.fromThenOn = fromThenOn;
        plan.failAt = n;
    }
}

void clear_thread_faults() { thread_plans() = {}; }

std::int64_t thread_faults_fired(Op op) { return thread_plans()[slot(op)].fired; }

std::int64_t calls_counted(Op op) { return callCounts[slot(op)].load(std::memory_order_relaxed); }

void reset_call_counts() {
    for (auto& calls : callCounts) {
        calls.store(0, std::memory_order_relaxed);
    }
}

void clear_all_faults() { planGeneration.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace tarn::test::detail
