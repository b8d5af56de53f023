// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <system_error>

#include "toolkit/hostlib/usable_cores.h"

namespace tarn::python {

namespace {

std::atomic<WorkerPool*> currentPool{nullptr};

// How long a worker looks for the next job, and a caller for its job's end,
// before sleeping: about one short call (identifying a file takes some 10 us),
// so that the wake-ups of sleeping threads, which cost more than that on a
// busy machine, are left to calls that are longer anyway.
constexpr auto SPIN_TIME = std::chrono::microseconds(50);

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

WorkerPool::WorkerPool() : owner_(getpid()), capacity_(host::usableCores()) {}

WorkerPool& WorkerPool::instance() {
    WorkerPool* pool = currentPool.load(std::memory_order_acquire);
    while (pool == nullptr || pool->owner_ != getpid()) {
        // The old pool (the parent's, after fork()) is left as it is: its
        // lock may have been held by a thread that the child does not have.
        auto* fresh = new WorkerPool();
        if (currentPool.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel)) return *fresh;
        delete fresh;  // another thread made one first; no worker started yet
    }
    return *pool;
}

std::vector<pid_t> WorkerPool::threadIds() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return threadIds_;
}

void WorkerPool::startWorkerIfNeeded() {
    if (queue_.size() <= idle_ + spinning_.load() || threadIds_.size() >= capacity_) return;
    try {
        std::thread(&WorkerPool::serve, this).detach();
        threadIds_.push_back(0);  // the worker writes its id when it starts
    } catch (const std::system_error&) {
        // No new thread now: the job waits for a worker that has one, unless
        // there is none at all.
        if (threadIds_.empty()) throw;
    }
}

void WorkerPool::run(const std::function<void()>& work) {
    Job job;
    job.work = &work;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        queue_.push_back(&job);
        queued_.store(queue_.size());
        try {
            startWorkerIfNeeded();
        } catch (...) {
            queue_.pop_back();
            queued_.store(queue_.size());
            throw;
        }
    }
    wake_.notify_one();
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    while (!job.done.try_acquire()) {
        if (std::chrono::steady_clock::now() > until) {
            job.done.acquire();
            break;
        }
        pause();
    }
    if (job.failure) std::rethrow_exception(job.failure);
}

void WorkerPool::serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (pid_t& id : threadIds_) {
        if (id == 0) {
            id = gettid();
            break;
        }
    }
    for (;;) {
        ++idle_;
        wake_.wait(hold, [this] { return !queue_.empty(); });
        --idle_;
        Job* job = queue_.front();
        queue_.pop_front();
        queued_.store(queue_.size());
        hold.unlock();
        try {
            (*job->work)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->done.release();
        spinForWork();
        hold.lock();
    }
}

void WorkerPool::spinForWork() {
    spinning_.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) pause();
    spinning_.fetch_sub(1);
}

}  // namespace tarn::python
