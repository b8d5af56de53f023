// SPDX-License-Identifier: MIT
#include "support/call_log.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace tarn::test {

// Numbers threads from 1 in the order they first ask, and appends calls with that number to one
// list guarded by a mutex.
std::uint32_t currentThreadId() {
    static std::atomic<std::uint32_t> next{1};
    thread_local const std::uint32_t id = next.fetch_add(1);
    return id;
}

namespace detail {

namespace {

struct Log {
    std::mutex mutex;
    std::vector<Call> calls;
};

Log& theLog() {
    // Never destroyed: calls made while the process exits still find it.
    static Log& log = *new Log();
    return log;
}

}  // namespace

void logCall(const char* name, std::initializer_list<std::int64_t> args, std::int64_t result, std::string text) {
    // Built before the lock is taken, to hold it briefly. Entries of different threads therefore
    // stand in the order they got the lock.
    Call call{name, args, result, currentThreadId(), std::move(text)};
    Log& log = theLog();
    const std::lock_guard lock(log.mutex);
    log.calls.push_back(std::move(call));
}

std::vector<Call> loggedCalls() {
    Log& log = theLog();
    const std::lock_guard lock(log.mutex);
    // The copy is made under the lock, so callers can walk it while other threads go on logging.
    return log.calls;
}

void clearLog() {
    Log& log = theLog();
    const std::lock_guard lock(log.mutex);
    log.calls.clear();
}

}  // namespace detail
}  // namespace tarn::test
