// SPDX-License-Identifier: MIT
#include "worker_pool.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

namespace tarn::python {

namespace {

std::size_t usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    }
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

std::atomic<WorkerPool*> currentPool{nullptr};

}  // namespace

WorkerPool::WorkerPool() : owner_(getpid()), capacity_(usableCores()) {}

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
    if (queue_.size() <= idle_ || threadIds_.size() >= capacity_) return;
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
        try {
            startWorkerIfNeeded();
        } catch (...) {
            queue_.pop_back();
            throw;
        }
    }
    wake_.notify_one();
    job.done.acquire();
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
        hold.unlock();
        try {
            (*job->work)();
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->done.release();
        hold.lock();
    }
}

}  // namespace tarn::python
