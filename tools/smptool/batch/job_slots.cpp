// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/job_slots.h"

namespace tarn::smptool {

void JobSlots::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested again after each wakeup, so a thread that finds the slot already
    // taken goes on waiting and free_ never drops below zero.
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
}

void JobSlots::give() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

JobSlots::Turn::Turn(JobSlots& slots) : slots_(slots) {
    hooks_.begin = [](void* context) { static_cast<JobSlots*>(context)->give(); };
    hooks_.end = [](void* context) { static_cast<JobSlots*>(context)->take(); };
    hooks_.context = &slots_;
    // The slot is taken before the hooks go in and given back after they come out, so a disk wait
    // can never give up a slot this thread does not hold.
    slots_.take();
    host::setThreadDiskWaitHooks(&hooks_);
}

JobSlots::Turn::~Turn() {
    host::setThreadDiskWaitHooks(nullptr);
    slots_.give();
}

}  // namespace tarn::smptool
