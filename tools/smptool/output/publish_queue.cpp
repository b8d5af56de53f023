// SPDX-License-Identifier: MIT
#include "tools/smptool/output/publish_queue.h"

#include <system_error>

#include "toolkit/hostlib/disk_wait.h"

namespace tarn::smptool {

PublishQueue::PublishQueue(std::size_t threads, std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    threads_.reserve(threads);
    try {
        for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those started serve the queue, or with
        // none, each task runs where it is queued.
    }
}

PublishQueue::~PublishQueue() { finish(); }

void PublishQueue::push(std::function<void()> task) {
    if (threads_.empty()) {
        task();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (tasks_.size() >= capacity_) {
        // The wait is for the disk, through the flushes ahead: the worker
        // gives its turn to compute to another meanwhile. It holds no lock
        // while it gives or takes a turn, as DiskWait asks.
        lock.unlock();
        {
            const host::DiskWait wait;
            std::unique_lock<std::mutex> room(mutex_);
            taken_.wait(room, [this] { return tasks_.size() < capacity_; });
        }
        lock.lock();
    }
    // Another worker may have filled the room meanwhile: one task more than
    // the bound, at most one a worker, is still bounded.
    tasks_.push_back(std::move(task));
    lock.unlock();
    queued_.notify_one();
}

void PublishQueue::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

void PublishQueue::serve() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return finishing_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        taken_.notify_one();
        task();
    }
}

}  // namespace tarn::smptool
