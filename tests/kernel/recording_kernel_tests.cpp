// SPDX-License-Identifier: MIT
// The recording kernel's log, memory files and accounting.
#include "abi/toolkit_abi.h"
#include "kernel/recording_fixture.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarn::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives a pointer the 64-bit integer form in which the log keeps arguments and results, so that
// they can be compared directly.
std::int64_t addressOf(const void* pointer) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

TEST_F(RecordingKernel, LogsEachCallWithItsArgumentsResultAndThread) {
    EXPECT_EQ(krnInitialize(), RESULT_OK);
    void* block = krnAlloc(24);
    ASSERT_NE(block, nullptr);
    krnFree(block);
    HostBitmap bitmap{};
    EXPECT_EQ(krnInitBitmap(&bitmap, HOST_BITMAP_SIZE, 9, 2, 1), RESULT_OK);

    EXPECT_EQ(callNames(), (std::vector<std::string>{"krnInitialize", "krnAlloc", "krnFree", "krnInitBitmap"}));
    const std::vector<Call> log = calls();
    // An ASSERT, because the indexing below would run past the end of a shorter log.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].result, RESULT_OK);
    EXPECT_EQ(log[1].args, (std::vector<std::int64_t>{24}));
    EXPECT_EQ(log[1].result, addressOf(block));
    // The address that krnAlloc returned comes back as krnFree's argument, so a release can be
    // matched with its allocation from the log alone.
    EXPECT_EQ(log[2].args, (std::vector<std::int64_t>{addressOf(block)}));
    EXPECT_EQ(log[3].args, (std::vector<std::int64_t>{addressOf(&bitmap), HOST_BITMAP_SIZE, 9, 2, 1}));
    for (const Call& call : log) EXPECT_EQ(call.threadId, currentThreadId());
    EXPECT_EQ(count("krnAlloc"), 1u);
    EXPECT_EQ(count("krnDefaultOpen"), 0u);
    clearCalls();
    EXPECT_TRUE(calls().empty());
}

// The stand-in builds the empty descriptor as the kernel does: the module's
// tests see the same result the module gets in a real run.
TEST_F(RecordingKernel, InitBitmapAtZeroSizeAndDepthGivesTheEmptyDescriptor) {
    HostBitmap bitmap;
    // Fills the descriptor with a non-zero pattern, so that the clear flag, null bits and zero
    // height checked below must have been written by the call.
    std::memset(&bitmap, 0xA5, sizeof(bitmap));
    EXPECT_EQ(krnInitBitmap(&bitmap, HOST_BITMAP_SIZE, 0, 0, 0), RESULT_OK);
    EXPECT_EQ(bitmap.flags & BITMAP_OWNS_STORAGE, 0u);
    EXPECT_EQ(bitmap.bits, nullptr);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(calls().back().result, RESULT_OK);
    // Freeing a descriptor that owns no storage has to succeed, and must not count as a bad free.
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    EXPECT_EQ(badFrees(), 0);
}

TEST_F(RecordingKernel, OpensMemoryFilesByNameAndLogsTheName) {
    addFile("in.smp", {1, 2, 3, 4, 5});
    // The extra bit 0x8000 and the last argument, 42, do not keep the file from opening, but they
    // must reach the log unaltered.
    const std::int32_t handle = krnDefaultOpen("in.smp", KRN_O_RDONLY | 0x8000, KRN_S_IREAD, 42);
    EXPECT_EQ(handle, 3) << "handles start at 3";
    EXPECT_EQ(krnDefaultOpen("missing.smp", KRN_O_RDONLY, 0, 0), -1);
    EXPECT_EQ(krnDefaultOpen(nullptr, KRN_O_RDONLY, 0, 0), -1);
    const Call open = calls().front();
    EXPECT_EQ(open.text, "in.smp");
    EXPECT_EQ(open.args[1], KRN_O_RDONLY | 0x8000);
    EXPECT_EQ(open.args[2], KRN_S_IREAD);
    EXPECT_EQ(open.args[3], 42);
    EXPECT_EQ(open.result, 3);

    std::uint8_t buffer[8] = {};
    // Reads move the position on: 3 of the 5 bytes come first, then the 2 that remain although 8
    // are asked for, then 0.
    EXPECT_EQ(krnDefaultRead(handle, buffer, 3, 0), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(krnDefaultRead(handle, buffer, 8, 0), 2) << "short read at the end";
    EXPECT_EQ(krnDefaultRead(handle, buffer, 8, 0), 0);
    // A refused write returns 0 rather than -1, and must leave the contents as they were.
    EXPECT_EQ(krnDefaultWrite(handle, buffer, 2, 0), 0) << "read-only";
    EXPECT_EQ(fileBytes("in.smp"), (Bytes{1, 2, 3, 4, 5}));

    // Handles are told apart while open; a closed one is gone.
    const std::int32_t second = krnDefaultOpen("in.smp", KRN_O_RDONLY, 0, 0);
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    // The number just closed must not come back here. If this open were given it, the second close
    // and the read through the old handle below would act on the new opening instead of failing.
    const std::int32_t third = krnDefaultOpen("in.smp", KRN_O_RDONLY, 0, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, handle);
    EXPECT_NE(third, second);
    EXPECT_EQ(openHandles(), 2);
    EXPECT_EQ(krnDefaultClose(handle, 0), -1);
    EXPECT_EQ(krnDefaultRead(handle, buffer, 1, 0), 0);
    EXPECT_EQ(krnDefaultClose(second, 0), 0);
    EXPECT_EQ(krnDefaultClose(third, 0), 0);
    EXPECT_EQ(openHandles(), 0);
}

// Each row opens a file, writes "ab" if that worked, closes it and compares what is left. The
// position after opening decides the outcome: writing at the start of "hello" gives "abllo",
// truncating first gives "ab", and appending gives "helloab".
TEST_F(RecordingKernel, MemoryFilesHonourTheAccessFlags) {
    const struct {
        const char* label;
        bool exists;  // holds "hello" before opening
        std::int32_t access;
        bool opens;
        std::int32_t written;  // what writing "ab" returns
        const char* after;     // null: no file
    } cases[] = {
        {"missing", false, KRN_O_RDWR, false, 0, nullptr},
        {"missing, create", false, KRN_O_WRONLY | KRN_O_CREAT, true, 2, "ab"},
        {"existing, create exclusive", true, KRN_O_WRONLY | KRN_O_CREAT | KRN_O_EXCL, false, 0, "hello"},
        {"existing, read-write", true, KRN_O_RDWR, true, 2, "abllo"},
        {"existing, truncate", true, KRN_O_RDWR | KRN_O_TRUNC, true, 2, "ab"},
        {"existing, append", true, KRN_O_WRONLY | KRN_O_APPEND, true, 2, "helloab"},
        {"existing, read-only", true, KRN_O_RDONLY, true, 0, "hello"},
        {"no such access mode", true, 0x0003, false, 0, "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one file name, so a file left by the row before would spoil those that
        // expect none.
        removeAllFiles();
        if (c.exists) addFile("f", {'h', 'e', 'l', 'l', 'o'});
        const std::int32_t handle = krnDefaultOpen("f", c.access, KRN_S_IREAD | KRN_S_IWRITE, 0);
        // Compares whether a usable handle came back with what the row expects. A refused open
        // skips the write, and its file is then checked for being untouched.
        EXPECT_EQ(handle >= 3, c.opens);
        if (handle >= 3) {
            EXPECT_EQ(krnDefaultWrite(handle, "ab", 2, 0), c.written);
            EXPECT_EQ(krnDefaultClose(handle, 0), 0);
        }
        EXPECT_EQ(hasFile("f"), c.after != nullptr);
        if (c.after != nullptr) {
            // The range ends before the terminating zero: for "hello" it covers 5 bytes, not 6.
            EXPECT_EQ(fileBytes("f"), Bytes(c.after, c.after + std::string(c.after).size()));
        }
    }
}

TEST_F(RecordingKernel, SeekingPastTheEndLeavesAGapThatAWriteFillsWithZeroes) {
    addFile("f", {9, 9});
    const std::int32_t handle = krnDefaultOpen("f", KRN_O_RDWR, 0, 0);
    ASSERT_GE(handle, 3);
    // The file has 2 bytes, so 3 past its end is position 5. The one-byte write there must fill
    // offsets 2 to 4 with zeroes, which makes the file 6 bytes long.
    EXPECT_EQ(krnDefaultSeek(handle, 3, KRN_SEEK_END, 0), 5);
    EXPECT_EQ(fileBytes("f").size(), 2u) << "seeking alone does not grow the file";
    EXPECT_EQ(krnDefaultWrite(handle, "\x7", 1, 0), 1);
    EXPECT_EQ(fileBytes("f"), (Bytes{9, 9, 0, 0, 0, 7}));
    const struct {
        std::int32_t offset, origin, expected;
    } steps[] = {{-2, KRN_SEEK_CUR, 4},  {1, KRN_SEEK_SET, 1}, {-7, KRN_SEEK_END, -1},
                 {-1, KRN_SEEK_SET, -1}, {0, 5, -1},           {INT32_MAX, KRN_SEEK_END, -1},
                 {0, KRN_SEEK_CUR, 1}};
    // The steps share one handle, which stands at 6 after the write, so their order matters.
    // Moving back 2 gives 4, then an absolute seek gives 1. Four seeks are refused: two land
    // before the start, one has an unknown origin, and one overflows, as 6 + INT32_MAX does not
    // fit in 32 bits. The last step reads back position 1, showing that the refused seeks did not
    // move it.
    for (const auto& step : steps) {
        EXPECT_EQ(krnDefaultSeek(handle, step.offset, step.origin, 0), step.expected)
            << step.offset << " from " << step.origin;
    }
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
}

TEST_F(RecordingKernel, CountsLiveBlocksBitmapsAndBadFrees) {
    void* plain = krnAlloc(16);
    void* zeroed = krnAllocZeroed(4, 4);
    EXPECT_EQ(liveBlocks(), 2);
    const Bytes rows = {0xF0, 0x0F};
    HostBitmap bitmap{};
    ASSERT_EQ(
        krnCreateBitmap(&bitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, 8, 2, 1, 0, nullptr, 1, rows.data(), 2),
        RESULT_OK);
    EXPECT_EQ(liveBitmaps(), 1);
    EXPECT_EQ(liveBlocks(), 2) << "bitmap storage is counted apart";

    // Releasing what the kernel did not hand out, or through the wrong call,
    // is counted and leaves the memory alone.
    int local = 0;
    krnFree(&local);
    // This storage is real but belongs to the bitmap, so it must survive the wrong call and still
    // be there for krnFreeBitmap to release below.
    krnFree(bitmap.bits);
    EXPECT_EQ(badFrees(), 2);
    EXPECT_EQ(liveBitmaps(), 1);

    krnFree(plain);
    krnFree(zeroed);
    // Freeing null is not a bad free, so the count at the end is still 2.
    krnFree(nullptr);
    EXPECT_EQ(krnFreeBitmap(&bitmap), RESULT_OK);
    EXPECT_EQ(liveBlocks(), 0);
    EXPECT_EQ(liveBitmaps(), 0);
    EXPECT_EQ(badFrees(), 2);
}

// Tells forgetting from releasing: a reset clears the log, the file names and the counts, while a
// block or handle obtained before it must go on working.
TEST_F(RecordingKernel, ResetStartsAfreshWithoutTakingBackWhatIsOut) {
    addFile("f", {1, 2, 3});
    void* block = krnAlloc(8);
    const std::int32_t handle = krnDefaultOpen("f", KRN_O_RDONLY, 0, 0);
    ASSERT_EQ(handle, 3);
    int local = 0;
    krnFree(&local);
    ASSERT_EQ(badFrees(), 1);

    reset();
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(hasFile("f"));
    EXPECT_EQ(liveBlocks(), 0);
    EXPECT_EQ(openHandles(), 0);
    EXPECT_EQ(badFrees(), 0);
    EXPECT_EQ(opCount(Op::Alloc), 0);

    // What was out before still works and is released without complaint.
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(krnDefaultRead(handle, buffer, 4, 0), 3) << "the open file keeps its contents";
    // The name is gone for new opens even though the old handle can still read the contents.
    EXPECT_EQ(krnDefaultOpen("f", KRN_O_RDONLY, 0, 0), -1);
    addFile("g", {});
    const std::int32_t next = krnDefaultOpen("g", KRN_O_RDONLY, 0, 0);
    EXPECT_EQ(next, 4) << "numbered above the handle still open";
    krnFree(block);
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(krnDefaultClose(next, 0), 0);
    EXPECT_EQ(badFrees(), 0);
    // Freeing the block from before the reset must not take the live count below zero, to -1.
    EXPECT_EQ(liveBlocks(), 0);
    EXPECT_EQ(openHandles(), 0);

    // Nothing is open any more, so after this reset the numbering may return to 3.
    reset();
    addFile("g", {});
    const std::int32_t first = krnDefaultOpen("g", KRN_O_RDONLY, 0, 0);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(krnDefaultClose(first, 0), 0);
}

// Calls made at the same time must neither drop out of the log nor escape the counters: 16 threads
// with 5 rounds make 80 initializations and 80 allocations.
TEST_F(RecordingKernel, LogsCallsFromManyThreads) {
    constexpr int THREADS = 16;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 5; ++i) {
                krnInitialize();
                krnFree(krnAlloc(4));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count("krnInitialize"), 5u * THREADS);
    EXPECT_EQ(opCount(Op::Alloc), 5 * THREADS);
    EXPECT_EQ(liveBlocks(), 0);
    std::set<std::uint32_t> ids;
    for (const Call& call : calls()) ids.insert(call.threadId);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(THREADS));
    // The test's own thread made no kernel call here, so its identifier must not turn up in the
    // log.
    EXPECT_EQ(ids.count(currentThreadId()), 0u);
}

}  // namespace
}  // namespace tarn::test
