// SPDX-License-Identifier: MIT
// How many of a batch's threads compute at once (-j). A batch runs more
// threads than that, each taking a turn (a slot) to convert; one waiting for
// the disk (a flush before an output takes its name, a read that misses the
// cache) gives its turn to another meanwhile and takes one again after, so
// that the cores stay busy while outputs reach the disk.
//
// The jobs in flight also share a memory budget: each takes what its pages
// need before it starts, so that -j large pages at once never run the
// process out of memory (or a 32-bit one out of address space) and fail.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "toolkit/hostlib/disk_wait.h"

namespace tarn::smptool {

class JobSlots {
public:
    explicit JobSlots(std::size_t slots) : free_(slots) {}
    JobSlots(const JobSlots&) = delete;
    JobSlots& operator=(const JobSlots&) = delete;

    void take();
    void give();

    // For the life of a Turn, the calling thread holds a slot, and gives it
    // up while it waits for the disk (through the thread's DiskWait hooks).
    class Turn {
    public:
        explicit Turn(JobSlots& slots);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        JobSlots& slots_;
        host::DiskWaitHooks hooks_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
};

// The memory a batch's jobs in flight may take together: three quarters of
// what this process can get now (the memory the system has available, and
// no more than the free address space or the address-space limit).
std::uint64_t memoryForJobs();

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Holds `bytes` of the budget for its life, waiting until they fit
    // beside what the jobs in flight hold; a job needing more than the
    // whole budget waits until it is the only one, then runs alone. Taken
    // while holding no turn (JobSlots), so that the jobs it waits for can
    // always get one and end.
    class Reservation {
    public:
        Reservation(MemoryBudget& budget, std::uint64_t bytes);
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        MemoryBudget& budget_;
        std::uint64_t bytes_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    const std::uint64_t total_;
    std::uint64_t held_ = 0;
    std::size_t holders_ = 0;
};

}  // namespace tarn::smptool
