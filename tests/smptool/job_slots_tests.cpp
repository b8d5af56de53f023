// SPDX-License-Identifier: MIT
// JobSlots: no more threads compute at once than there are slots, and a
// thread waiting for the disk lets another take its turn meanwhile.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "toolkit/hostlib/disk_wait.h"
#include "toolkit/hostlib/usable_cores.h"
#include "tools/smptool/batch/job_slots.h"

namespace tarn::smptool {
namespace {

TEST(JobSlots, AThreadWaitingForTheDiskGivesItsTurnToAnother) {
    JobSlots slots(1);
    std::promise<void> holding;
    std::promise<void> otherRan;
    std::future<void> ran = otherRan.get_future();
    std::thread waiter([&] {
        const JobSlots::Turn turn(slots);
        holding.set_value();
        const host::DiskWait wait;
        // Only with the one slot given up can the other thread run; should
        // it not be, the other runs once this turn ends, after the timeout.
        EXPECT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    holding.get_future().wait();
    std::thread other([&] {
        const JobSlots::Turn turn(slots);
        otherRan.set_value();
    });
    waiter.join();
    other.join();
}

TEST(JobSlots, NoMoreComputeAtOnceThanThereAreSlots) {
    constexpr int SLOTS = 3;
    JobSlots slots(SLOTS);
    std::atomic<int> computing{0};
    std::atomic<int> most{0};
    std::atomic<int> done{0};
    auto work = [&] {
        for (int item = 0; item < 200; ++item) {
            const JobSlots::Turn turn(slots);
            const int now = ++computing;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {}
            std::this_thread::yield();
            --computing;
            {
                // Waiting for the disk, the thread does not count.
                const host::DiskWait wait;
                std::this_thread::yield();
            }
            ++computing;
            std::this_thread::yield();
            --computing;
            ++done;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * SLOTS + 2; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(done.load(), 200 * (2 * SLOTS + 2));
    EXPECT_LE(most.load(), SLOTS);
    EXPECT_GE(most.load(), 1);
}

// The jobs in flight never hold more than the budget together, and each
// reservation ends; one larger than the whole budget runs alone.
TEST(MemoryBudget, JobsInFlightHoldNoMoreThanTheBudgetAndALargeOneRunsAlone) {
    constexpr std::uint64_t BUDGET = 100;
    constexpr std::uint64_t SMALL = 30;   // three fit at once
    constexpr std::uint64_t LARGE = 500;  // more than the budget
    for (const bool withLarge : {false, true}) {
        MemoryBudget budget(BUDGET);
        std::atomic<std::uint64_t> held{0};
        std::atomic<std::uint64_t> mostSmall{0};
        std::atomic<int> inFlight{0};
        std::atomic<int> besideLarge{-1};
        std::atomic<int> done{0};
        auto job = [&](std::uint64_t bytes) {
            const MemoryBudget::Reservation reserved(budget, bytes);
            const int others = inFlight++;
            const std::uint64_t now = held += bytes;
            if (bytes == LARGE) {
                besideLarge = others;
            } else {
                std::uint64_t seen = mostSmall.load();
                while (now > seen && !mostSmall.compare_exchange_weak(seen, now)) {}
            }
            std::this_thread::yield();
            held -= bytes;
            --inFlight;
            ++done;
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int item = 0; item < 200; ++item) job(withLarge && t == 3 && item == 100 ? LARGE : SMALL);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(done.load(), 8 * 200);
        EXPECT_EQ(held.load(), 0u);
        if (withLarge) {
            EXPECT_EQ(besideLarge.load(), 0) << "the large job ran beside others";
        } else {
            EXPECT_LE(mostSmall.load(), BUDGET);
            EXPECT_GE(mostSmall.load(), SMALL);
        }
    }
}

TEST(MemoryBudget, TheMemoryForJobsIsSomethingThisProcessCanHave) {
    const std::uint64_t bytes = memoryForJobs();
    EXPECT_GT(bytes, 0u);
}

#ifndef _WIN32
// A batch's default of one job a core counts the cores the process was given
// (taskset, a Slurm allocation), not the machine's: a thread kept to one or
// two of its cores counts one or two.
TEST(UsableCores, CountsTheCoresTheAffinityAllows) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
    }
    EXPECT_EQ(host::usableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    for (std::size_t count = 1; count <= cores.size(); ++count) {
        unsigned counted = 0;
        std::thread kept([&] {
            cpu_set_t few;
            CPU_ZERO(&few);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(cores[i], &few);
            if (sched_setaffinity(0, sizeof few, &few) == 0) counted = host::usableCores();
        });
        kept.join();
        EXPECT_EQ(counted, count);
    }
}
#endif

}  // namespace
}  // namespace tarn::smptool
