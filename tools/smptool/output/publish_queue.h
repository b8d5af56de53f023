// SPDX-License-Identifier: MIT
// Threads that put finished outputs in place, so that the threads that
// convert never wait for the disk: a worker writes an output's bytes into
// its unnamed file and queues what is left (the flush, the name, the folder
// marked, then whatever must wait for the name: the report's lines, the
// summary's count). A flush takes milliseconds of waiting and no CPU; while
// a few of them wait here, the workers convert the next files.
//
// The queue is bounded, so that the outputs written and not yet in place
// (their open files, and what their tasks hold) stay few: a worker that
// finds it full waits, as it waited for its own flush before. Tasks run in
// the order queued on each thread; with one thread, in the order queued.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarn::smptool {

class PublishQueue {
public:
    // `threads` 0 runs every task at once, on the thread that queues it.
    PublishQueue(std::size_t threads, std::size_t capacity);
    ~PublishQueue();  // finish()
    PublishQueue(const PublishQueue&) = delete;
    PublishQueue& operator=(const PublishQueue&) = delete;

    // Runs `task` on one of the queue's threads, waiting first while the
    // queue is full. A task must not throw.
    void push(std::function<void()> task);

    // Returns once every task queued has run; the threads end.
    void finish();

private:
    void serve();

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable taken_;
    std::deque<std::function<void()>> tasks_;
    bool finishing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tarn::smptool
