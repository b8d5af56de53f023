// SPDX-License-Identifier: MIT
// TarnKrn's memory blocks and one-time set-up.
#include "abi/toolkit_abi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Block sizes are signed, so this covers what a caller may pass: zero, an ordinary size and
// negatives.
TEST(KernelMemory, AllocGivesUsableUniqueBlocksAndRefusesNegativeSizes) {
    void* empty1 = krnAlloc(0);
    void* empty2 = krnAlloc(0);
    ASSERT_NE(empty1, nullptr);
    ASSERT_NE(empty2, nullptr);
    // Two empty blocks that are live together must differ in address, which leaves null free to
    // mean failure.
    EXPECT_NE(empty1, empty2);
    auto* block = static_cast<std::uint8_t*>(krnAlloc(100));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, 100);  // the whole block is usable
    EXPECT_EQ(krnAlloc(-1), nullptr);
    // INT32_MIN has no positive counterpart in 32 bits, so a check that negated the size first
    // would let it through.
    EXPECT_EQ(krnAlloc(INT32_MIN), nullptr);
    krnFree(block);
    krnFree(empty2);
    krnFree(empty1);
    // Nothing is returned here to check; the test passes if the call comes back.
    krnFree(nullptr);
}

TEST(KernelMemory, AllocZeroedGivesZeroesAndChecksItsArguments) {
    auto* block = static_cast<std::uint8_t*>(krnAllocZeroed(16, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + 64, [](std::uint8_t b) { return b == 0; }));
    krnFree(block);
    void* empty = krnAllocZeroed(0, 5);
    EXPECT_NE(empty, nullptr);
    krnFree(empty);
    const struct {
        std::int32_t size;
        std::int32_t count;
    } refused[] = {{-1, 1}, {1, -1}, {INT32_MAX, 2}, {65536, 65536}};
    // The last two pairs are positive, but their products do not fit in 32 bits. 65536 x 65536 is
    // 2^32, which would wrap to 0 and look like a valid empty request.
    for (const auto& r : refused) {
        EXPECT_EQ(krnAllocZeroed(r.size, r.count), nullptr) << r.size << " x " << r.count;
    }
}

TEST(KernelMemory, BlockSizeGivesWhatEachBlockWasAskedFor) {
    void* empty = krnAlloc(0);
    void* block = krnAlloc(13);
    void* zeroed = krnAllocZeroed(6, 7);
    EXPECT_EQ(krnBlockSize(empty), 0);
    EXPECT_EQ(krnBlockSize(block), 13);
    // The size is the product asked for, 6 x 7 = 42, just as 13 above is reported without
    // rounding.
    EXPECT_EQ(krnBlockSize(zeroed), 42);
    EXPECT_EQ(krnBlockSize(nullptr), -1);
    // Blocks stay aligned as malloc's, header or not.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    krnFree(zeroed);
    krnFree(block);
    krnFree(empty);
}

TEST(KernelMemory, InitializeIsHarmlessFromManyThreads) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&ok] {
            for (int i = 0; i < 10; ++i) {
                if (krnInitialize() == RESULT_OK) ++ok;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 16 threads make 10 calls apiece, so 160 means that neither a first nor a repeated call
    // reported an error.
    EXPECT_EQ(ok.load(), 160);
}

}  // namespace
