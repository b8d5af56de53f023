// SPDX-License-Identifier: MIT
// The package's own native threads, the only threads that ever call the
// filter module. The module keeps one context per thread that calls it,
// for as long as the module is loaded; were calls made on the callers' own
// threads, every short-lived Python thread would leave one behind, and
// memory and the module's per-call lookups would grow with them. Calls run
// here instead: at most one worker a core, started as they are first
// needed, and kept for the life of the process.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace tarn::python {

class WorkerPool {
public:
    // The pool of this process: a child made by fork() has none of its
    // parent's threads, so it gets a pool of its own on its first call.
    static WorkerPool& instance();

    // Runs `work` on one of the workers and waits for it; what it throws is
    // thrown here. The caller releases the GIL around this: `work` must not
    // touch Python objects.
    void run(const std::function<void()>& work);

    // The most workers the pool starts: the cores this process may run on.
    std::size_t capacity() const { return capacity_; }
    // The kernel's thread ids of the workers started so far.
    std::vector<pid_t> threadIds() const;

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

private:
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr failure;
        std::binary_semaphore done{0};
    };

    WorkerPool();
    // Never destroyed: workers may still be waiting for work when the
    // process ends, and a pool left by fork() belongs to threads that do not
    // exist in the child.
    ~WorkerPool() = default;
    void startWorkerIfNeeded();  // with mutex_ held
    void serve();
    // After a job, a worker looks for the next one for a little while before
    // it sleeps: calls that follow each other (a loop of info() calls, say)
    // then cost no wake-up of a sleeping thread.
    void spinForWork();

    const pid_t owner_;
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;
    std::size_t idle_ = 0;                  // workers asleep, waiting for work
    std::atomic<std::size_t> queued_{0};    // queue_.size(), read without the lock
    std::atomic<std::size_t> spinning_{0};  // workers looking for work before they sleep
    std::vector<pid_t> threadIds_;
};

}  // namespace tarn::python
