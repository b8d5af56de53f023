// SPDX-License-Identifier: MIT
// A thread's context cannot be made while 0, 1 or several other threads are
// alive with contexts of their own: each allocation of the making fails in
// turn (once, and from then on). The thread goes on with the fallback, the
// others' contexts stay registered and usable, nothing leaks, and the thread
// gets a context as soon as memory is there again.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "module/fault_sweep.h"
#include "module/module_state.h"

namespace tarn::test {
namespace {

ThreadContext* registeredContext() { return static_cast<ThreadContext*>(keyGetValue(ContextKey.load())); }

// Other threads that make their contexts, then wait at a spinning gate (not
// std::barrier, whose wait loses wake-ups with MinGW's thread library) while
// the test thread fails; once let through, each checks that the registry
// still gives it its own context and reads a file through it.
class ParkedThreads {
public:
    explicit ParkedThreads(int count)
        : contexts_(static_cast<std::size_t>(count)), usable_(static_cast<std::size_t>(count)) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, i] {
                const auto slot = static_cast<std::size_t>(i);
                contexts_[slot] = tcxCurrent();
                parked_.fetch_add(1);
                while (!open_.load()) std::this_thread::yield();
                usable_[slot] = registeredContext() == contexts_[slot] && readsThroughItsContext() ? 1 : 0;
            });
        }
        while (parked_.load() < count) std::this_thread::yield();
    }
    ParkedThreads(const ParkedThreads&) = delete;
    ParkedThreads& operator=(const ParkedThreads&) = delete;
    ~ParkedThreads() { finish(); }

    // Lets the threads through and waits for them; true when every one of
    // them still had its context and could use it.
    bool finish() {
        open_.store(true);
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
        for (char usable : usable_) {
            if (usable == 0) return false;
        }
        return true;
    }
    const std::vector<ThreadContext*>& contexts() const { return contexts_; }

private:
    static bool readsThroughItsContext() {
        std::uint8_t byte = 0;
        const std::int32_t handle = ioOpen("shared.bin", KRN_O_RDONLY, KRN_S_IREAD);
        const bool read = handle != -1 && ioRead(handle, &byte, 1) == 1 && byte == 0x42;
        if (handle != -1) ioClose(handle);
        return read;
    }
    std::vector<ThreadContext*> contexts_;
    std::vector<char> usable_;  // one byte a thread: vector<bool> would share words between threads
    std::vector<std::thread> threads_;
    std::atomic<int> parked_{0};
    std::atomic<bool> open_{false};
};

using ContextSweepCase = std::tuple<int, bool>;

class ContextFailureSweepTest : public ModuleTest, public ::testing::WithParamInterface<ContextSweepCase> {};

TEST_P(ContextFailureSweepTest, TheThreadFallsBackAndTheOtherThreadsKeepTheirContexts) {
    const int others = std::get<0>(GetParam());
    FaultSweep sweep(Op::Alloc, std::get<1>(GetParam()));
    std::int64_t cleanAllocations = -1;
    const std::int64_t faults = sweep.run([&](FaultSweep& attempt) {
        resetModuleState();
        addFile("shared.bin", {0x42});
        ParkedThreads parked(others);
        const Key key = ContextKey.load();
        const std::int64_t blocksBefore = liveBlocks();

        attempt.arm();
        ThreadContext* mine = tcxCurrent();
        attempt.disarm();
        if (attempt.nth() == 0) cleanAllocations = opCount(Op::Alloc);

        if (attempt.faulted()) {
            EXPECT_EQ(mine, &fallbackContext);
            EXPECT_EQ(contextCount, others);
            // With no other context the key is given up, so that the next creation starts over.
            EXPECT_EQ(ContextKey.load(), others == 0 ? noKey() : key);
            EXPECT_EQ(liveBlocks(), blocksBefore);
            EXPECT_EQ(registeredContext(), nullptr);
        } else {
            EXPECT_NE(mine, &fallbackContext);
            EXPECT_EQ(contextCount, others + 1);
            EXPECT_EQ(registeredContext(), mine);
        }
        EXPECT_EQ(badFrees(), 0);
        for (ThreadContext* context : parked.contexts()) EXPECT_NE(context, &fallbackContext);
        EXPECT_TRUE(parked.finish());
        EXPECT_EQ(fallbackContext.openFunction, nullptr);  // the fallback is never filled in

        // Memory is back: the thread gets its own context on its next call.
        ThreadContext* recovered = tcxCurrent();
        EXPECT_NE(recovered, &fallbackContext);
        EXPECT_EQ(registeredContext(), recovered);
        EXPECT_EQ(contextCount, others + 1);
        EXPECT_EQ(liveBlocks(), 1 + 2 * (others + 1));  // the key, then an entry and a context per thread
    });
    // The key node (only while no other context exists), the context, its entry.
    EXPECT_EQ(cleanAllocations, others == 0 ? 3 : 2);
    RecordProperty("faults", static_cast<int>(faults));
}

INSTANTIATE_TEST_SUITE_P(OtherThreads, ContextFailureSweepTest,
                         ::testing::Combine(::testing::Values(0, 1, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ContextSweepCase>& named) {
                             return std::to_string(std::get<0>(named.param)) + "Others" +
                                    (std::get<1>(named.param) ? "_FromThenOn" : "_Once");
                         });

}  // namespace
}  // namespace tarn::test
