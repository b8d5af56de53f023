// SPDX-License-Identifier: MIT
// The recording kernel's fault injection.
#include "abi/toolkit_abi.h"
#include "kernel/recording_fixture.h"

#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One call of each fault kind, and what it returns when it fails.
struct Kind {
    const char* label;
    // The kind whose plan and counters the call goes through. The two allocation entries share
    // Op::Alloc.
    Op op;
    // Performs one operation and turns its outcome into a number, so that a single loop can test
    // the entries alike.
    std::function<std::int64_t()> call;
    // A failing open or seek gives -1, while a failing allocation, read or write gives 0.
    std::int64_t failure;
};

// Builds the table around one open handle. The read, seek and write entries keep a copy of its
// number, so it has to stay open while the table is in use. The allocation and open entries
// release what they obtain.
std::vector<Kind> kinds(std::int32_t handle) {
    // Static because the lambdas run after this function has returned, when a plain local array
    // would be gone. It also lets them use the buffer without capturing it.
    static std::uint8_t buffer[4];
    return {
        {"alloc", Op::Alloc,
         [] {
             void* block = krnAlloc(4);
             krnFree(block);
             return block == nullptr ? 0 : 1;
         },
         0},
        {"alloc zeroed", Op::Alloc,
         [] {
             void* block = krnAllocZeroed(2, 2);
             krnFree(block);
             return block == nullptr ? 0 : 1;
         },
         0},
        {"open", Op::Open,
         [] {
             const std::int32_t opened = krnDefaultOpen("f", KRN_O_RDONLY, 0, 0);
             if (opened >= 0) krnDefaultClose(opened, 0);
             return opened < 0 ? -1 : 1;
         },
         -1},
        {"read", Op::Read, [handle] { return krnDefaultRead(handle, buffer, 1, 0); }, 0},
        {"seek", Op::Seek, [handle] { return krnDefaultSeek(handle, 1, KRN_SEEK_SET, 0); }, -1},
        {"write", Op::Write, [handle] { return krnDefaultWrite(handle, buffer, 1, 0); }, 0},
    };
}

// Runs each entry three times with a fault planned for the second call, giving success, failure,
// success. The failed call still counts as a call, hence three calls and one fault.
TEST_F(RecordingKernel, EachKindFailsOnItsNthCallOnly) {
    addFile("f", Bytes(64, 5));
    // Opened for both reading and writing because one handle serves the read, seek and write
    // entries.
    const std::int32_t handle = krnDefaultOpen("f", KRN_O_RDWR, 0, 0);
    ASSERT_GE(handle, 3);
    for (const Kind& kind : kinds(handle)) {
        SCOPED_TRACE(kind.label);
        // Without this the count of 3 below would include earlier calls: the open above, or the
        // allocations of the entry before when both use Op::Alloc.
        resetCounters();
        failNth(kind.op, 2);
        EXPECT_NE(kind.call(), kind.failure);
        EXPECT_EQ(kind.call(), kind.failure);
        EXPECT_NE(kind.call(), kind.failure);
        EXPECT_EQ(faultsFired(kind.op), 1);
        EXPECT_EQ(opCount(kind.op), 3);
        clearFaults();
        EXPECT_EQ(faultsFired(kind.op), 0);
    }
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(liveBlocks(), 0);
}

TEST_F(RecordingKernel, AFaultFromThenOnKeepsFailingUntilCleared) {
    // With true as the last argument the plan stays in force: call 1 succeeds, and calls 2 to 4
    // fail and are counted as three faults.
    failNth(Op::Alloc, 2, true);
    void* first = krnAlloc(1);
    EXPECT_NE(first, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(krnAlloc(1), nullptr);
    EXPECT_EQ(faultsFired(Op::Alloc), 3);
    // The file does not exist yet, so KRN_O_CREAT is what lets this succeed. As the first open
    // since the reset it gets handle 3, which the close below relies on.
    EXPECT_EQ(krnDefaultOpen("f", KRN_O_CREAT | KRN_O_RDWR, 0, 0), 3) << "other kinds are unaffected";
    clearFaults();
    void* later = krnAlloc(1);
    EXPECT_NE(later, nullptr);
    krnFree(first);
    krnFree(later);
    EXPECT_EQ(krnDefaultClose(3, 0), 0);
    EXPECT_EQ(liveBlocks(), 0);
}

TEST_F(RecordingKernel, BitmapStorageIsAFaultableAllocation) {
    const Bytes rows = {0x80, 0x01};
    HostBitmap bitmap{};
    failNth(Op::Alloc, 1);
    EXPECT_EQ(
        krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 8, 2, 1, 0, nullptr, 1, rows.data(), 2),
        ERR_NO_MEMORY);
    // A descriptor left by a failed call must not claim storage, or freeing it would try to
    // release something it was not given.
    EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u);
    EXPECT_EQ(liveBitmaps(), 0);
    // The plan was for one call and is spent, so the same call now succeeds without clearFaults.
    ASSERT_EQ(
        krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 8, 2, 1, 0, nullptr, 1, rows.data(), 2),
        RESULT_OK);

    HostBitmap copy{};
    // A marker that differs from the source's width of 8, so that fields copied before the
    // allocation failed would show.
    copy.width = 12345;
    failNth(Op::Alloc, 1);
    EXPECT_EQ(krnChangeViewPerspective(&copy, &bitmap, HOST_BITMAP_SIZE, VIEW_BOTTOM_UP), ERR_NO_MEMORY);
    EXPECT_EQ(copy.width, 12345) << "the destination is untouched";
    EXPECT_EQ(faultsFired(Op::Alloc), 1);
    // The call count runs on from the reset and takes in the failed create, the successful one and
    // this failed change of view. The fault count above starts again with each plan and so stays
    // at 1.
    EXPECT_EQ(opCount(Op::Alloc), 3);
    EXPECT_EQ(liveBitmaps(), 1);
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    EXPECT_EQ(liveBitmaps(), 0);
}

// A routine that allocates in three places and cleans up whatever fails.
std::int32_t threeAllocations() {
    void* header = krnAlloc(32);
    if (header == nullptr) return ERR_NO_MEMORY;
    const Bytes rows(4, 0xFF);
    HostBitmap bitmap{};
    std::int32_t result =
        krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 16, 2, 1, 0, nullptr, 1, rows.data(), 4);
    if (result == RESULT_OK) {
        // By now the header and the bitmap are both held, so a failure here has to release the two
        // of them. Execution runs on through the same clean-up as on success, where freeing a null
        // table does nothing.
        void* table = krnAllocZeroed(8, 8);
        result = table == nullptr ? ERR_NO_MEMORY : RESULT_OK;
        krnFree(table);
        krnFreeBitmap(&bitmap);
    }
    krnFree(header);
    return result;
}

// A clean run gives the number of allocations, 3. The walk then fails the first, second and third
// in turn. In the fourth round the planned fault is not reached, so the loop ends with n = 4 and n
// - 1 equals the clean count.
TEST_F(RecordingKernel, AFaultWalkReachesEveryAllocation) {
    ASSERT_EQ(threeAllocations(), RESULT_OK);
    const std::int64_t allocations = opCount(Op::Alloc);
    EXPECT_EQ(allocations, 3);
    std::int64_t n = 1;
    for (;; ++n) {
        resetCounters();
        failNth(Op::Alloc, n);
        const std::int32_t result = threeAllocations();
        // Asks whether the fault fired, not whether the routine succeeded, so that a failure the
        // routine swallowed is reported instead of ending the walk early.
        if (faultsFired(Op::Alloc) == 0) {
            EXPECT_EQ(result, RESULT_OK);
            break;
        }
        EXPECT_EQ(result, ERR_NO_MEMORY) << "fault " << n;
        EXPECT_EQ(liveBlocks(), 0) << "fault " << n;
        EXPECT_EQ(liveBitmaps(), 0) << "fault " << n;
    }
    EXPECT_EQ(n - 1, allocations);
}

// A plan and its count of fired faults belong to the thread that made it, while calls are counted
// for all threads together: 5 there and 1 here make 6.
TEST_F(RecordingKernel, APlanOnOneThreadNeverFiresOnAnother) {
    failNth(Op::Alloc, 1, true);
    // Counting failures cannot give -1, so the value shows if the thread's body did not run.
    std::int64_t otherFailures = -1;
    std::int64_t otherFired = -1;
    std::thread other([&] {
        otherFailures = 0;
        for (int i = 0; i < 5; ++i) {
            void* block = krnAlloc(8);
            otherFailures += block == nullptr;
            krnFree(block);
        }
        otherFired = faultsFired(Op::Alloc);
    });
    other.join();
    EXPECT_EQ(otherFailures, 0);
    EXPECT_EQ(otherFired, 0);
    EXPECT_EQ(krnAlloc(8), nullptr) << "the plan still holds on its own thread";
    EXPECT_EQ(faultsFired(Op::Alloc), 1);
    EXPECT_EQ(opCount(Op::Alloc), 6) << "counting is shared by all threads";
}

// The two promises fix the order: the other thread plans a lasting fault and sees it fire, this
// thread resets, and only then does the other thread repeat the same open.
TEST_F(RecordingKernel, ResetVoidsThePlansOfOtherThreads) {
    std::promise<void> planned, wasReset;
    std::future<void> resetDone = wasReset.get_future();
    bool failedBefore = false;
    // Starts as true so that the check fails unless the second open was really made and succeeded.
    bool failedAfter = true;
    std::thread other([&] {
        failNth(Op::Open, 1, true);
        failedBefore = krnDefaultOpen("x", KRN_O_RDWR | KRN_O_CREAT, 0, 0) == -1;
        planned.set_value();
        resetDone.wait();
        const std::int32_t handle = krnDefaultOpen("x", KRN_O_RDWR | KRN_O_CREAT, 0, 0);
        failedAfter = handle == -1;
        krnDefaultClose(handle, 0);
    });
    planned.get_future().wait();
    reset();
    wasReset.set_value();
    other.join();
    EXPECT_TRUE(failedBefore);
    EXPECT_FALSE(failedAfter);
    EXPECT_EQ(openHandles(), 0);
}

}  // namespace
}  // namespace tarn::test
