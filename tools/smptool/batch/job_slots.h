// SPDX-License-Identifier: MIT
// How many of a batch's threads compute at once (-j). A batch runs more
// threads than that, each taking a turn (a slot) to convert; one waiting for
// the disk (a flush before an output takes its name, a read that misses the
// cache) gives its turn to another meanwhile and takes one again after, so
// that the cores stay busy while outputs reach the disk.
#pragma once

#include <condition_variable>
#include <cstddef>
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

}  // namespace tarn::smptool
