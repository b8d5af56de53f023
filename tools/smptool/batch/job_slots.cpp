// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/job_slots.h"

#include <algorithm>
#include <limits>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace tarn::smptool {

// The predicate is tested under the lock, so a thread woken after another has taken the freed slot
// goes back to waiting and `free_` never drops below zero.
void JobSlots::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

void JobSlots::give() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    // One slot came free, so one waiter is enough; it is notified after the unlock so that it need
    // not wait for this thread's lock.
    freed_.notify_one();
}

JobSlots::Turn::Turn(JobSlots& slots) : slots_(slots) {
    // The names cross over: a disk wait that begins gives the slot back, and one that ends takes a
    // slot again, which can block until another thread gives one up.
    hooks_.begin = [](void* context) { static_cast<JobSlots*>(context)->give(); };
    hooks_.end = [](void* context) { static_cast<JobSlots*>(context)->take(); };
    hooks_.context = &slots_;
    slots_.take();
    host::setThreadDiskWaitHooks(&hooks_);
}

JobSlots::Turn::~Turn() {
    // The hooks go first, while the slot is still held; a disk wait after the give would return
    // the same slot twice.
    host::setThreadDiskWaitHooks(nullptr);
    slots_.give();
}

namespace {

#ifndef _WIN32
// A field of /proc/meminfo or /proc/self/status, in bytes; `fallback` when
// it is not there.
std::uint64_t procBytes(const char* file, const std::string& field, std::uint64_t fallback) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) != 0) continue;
        std::istringstream value(line.substr(field.size()));
        std::uint64_t kib = 0;
        // A line "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152; a value that does not parse
        // gives `fallback`.
        return value >> kib ? kib * 1024 : fallback;  // "kB"
    }
    return fallback;
}
#endif

}  // namespace

std::uint64_t memoryForJobs() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t can = std::min<std::uint64_t>(status.ullAvailVirtual, status.ullAvailPhys);
#else
    constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t can = procBytes("/proc/meminfo", "MemAvailable:", UNKNOWN);
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = procBytes("/proc/self/status", "VmSize:", 0);
        const std::uint64_t limit = addressSpace.rlim_cur;
        // A process already over its limit gets 0 here, where the unsigned subtraction would wrap
        // to a huge number.
        can = std::min(can, limit > used ? limit - used : 0);
    }
    if (can == UNKNOWN) return can;
#endif
    // Dividing first keeps the product from overflowing.
    return can / 4 * 3;
}

MemoryBudget::Reservation::Reservation(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
    std::unique_lock<std::mutex> lock(budget_.mutex_);
    budget_.freed_.wait(lock, [this] {
        // With a total of 100, a job of 150 enters alone and `held_` becomes 150; testing `held_
        // <= total_` first keeps 100 - 150 from wrapping and letting others in beside it.
        return budget_.holders_ == 0 || (budget_.held_ <= budget_.total_ && bytes_ <= budget_.total_ - budget_.held_);
    });
    budget_.held_ += bytes_;
    ++budget_.holders_;
}

MemoryBudget::Reservation::~Reservation() {
    {
        const std::lock_guard<std::mutex> lock(budget_.mutex_);
        budget_.held_ -= bytes_;
        --budget_.holders_;
    }
    // Waiters need different amounts, so all are woken: a single one might not fit while another
    // would.
    budget_.freed_.notify_all();
}

}  // namespace tarn::smptool
