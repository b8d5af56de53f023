// SPDX-License-Identifier: MIT
// TarnKrn's default file functions on real files in a temporary folder.
#include "abi/toolkit_abi.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarn::test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Runs the default open, read, write, seek and close functions against real files, and against a
// pipe where transfers must arrive in parts. TempFolder supplies the paths, and its helpers
// prepare files and read back what the kernel wrote. Open, seek and close report failure as -1,
// whereas read and write report it as a count of 0. Later calls in a test often depend on the
// position left by earlier ones, so their order matters.
constexpr std::int32_t TEXT_FLAG = 0x4000;
constexpr std::int32_t BINARY_FLAG = 0x8000;
constexpr std::int32_t READ_WRITE_PERMISSION = KRN_S_IREAD | KRN_S_IWRITE;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Leaves only the path and the access flags to vary. Permissions have a test of their own, which
// calls krnDefaultOpen directly.
std::int32_t openFile(const std::string& name, std::int32_t access) {
    return krnDefaultOpen(name.c_str(), access, READ_WRITE_PERMISSION, 0);
}

TEST(KernelFiles, OpenFlagsDecideWhatOpensAndWhatIsWritten) {
    struct Case {
        const char* label;
        bool exists;  // the file holds "hello" before opening
        std::int32_t access;
        bool opens;
        std::int32_t written;  // what writing "ab" returns
        const char* after;     // the file's contents afterwards; null: no file
    };
    // Without truncation, writing "ab" over "hello" replaces two bytes and leaves "abllo". Create
    // on an existing file empties it even without the truncate flag, which differs from POSIX
    // O_CREAT. A read-only file opens, but the write returns 0 and the contents stay.
    const Case cases[] = {
        {"missing, read-only", false, KRN_O_RDONLY, false, 0, nullptr},
        {"missing, read-write", false, KRN_O_RDWR, false, 0, nullptr},
        {"missing, create", false, KRN_O_WRONLY | KRN_O_CREAT, true, 2, "ab"},
        {"missing, create exclusive", false, KRN_O_RDWR | KRN_O_CREAT | KRN_O_EXCL, true, 2, "ab"},
        {"existing, create exclusive", true, KRN_O_WRONLY | KRN_O_CREAT | KRN_O_EXCL, false, 0, "hello"},
        {"existing, read-write overwrites", true, KRN_O_RDWR, true, 2, "abllo"},
        {"existing, truncate", true, KRN_O_WRONLY | KRN_O_TRUNC, true, 2, "ab"},
        {"existing, create and truncate", true, KRN_O_RDWR | KRN_O_CREAT | KRN_O_TRUNC, true, 2, "ab"},
        {"existing, create empties it", true, KRN_O_RDWR | KRN_O_CREAT, true, 2, "ab"},
        {"existing, append", true, KRN_O_WRONLY | KRN_O_APPEND, true, 2, "helloab"},
        {"existing, read-only refuses writes", true, KRN_O_RDONLY, true, 0, "hello"},
        {"existing, text flag still binary", true, KRN_O_RDWR | TEXT_FLAG, true, 2, "abllo"},
        {"existing, binary flag", true, KRN_O_RDWR | BINARY_FLAG, true, 2, "abllo"},
        {"no such access mode", true, 0x0003, false, 0, "hello"},
    };
    TempFolder dir;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has a file of its own, so what one leaves behind cannot affect another.
        const std::string leaf = "case" + std::to_string(index++);
        if (c.exists) {
            dir.write(leaf, bytesOf("hello"));
        }
        const std::int32_t handle = openFile(dir.file(leaf), c.access);
        if (!c.opens) {
            EXPECT_EQ(handle, -1);
        } else {
            ASSERT_GE(handle, 0);
#if !defined(_WIN32)
            // The handle is an ordinary file descriptor on POSIX, so fcntl can inspect it. Without
            // this flag a program started by the process would keep the file open.
            EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0) << "handles are not inherited";
#endif
            EXPECT_EQ(krnDefaultWrite(handle, "ab", 2, 0), c.written);
            EXPECT_EQ(krnDefaultClose(handle, 0), 0);
        }
        if (c.after == nullptr) {
            // A refused open must not leave an empty file behind.
            EXPECT_FALSE(std::filesystem::exists(dir.file(leaf)));
        } else {
            EXPECT_EQ(dir.read(leaf), bytesOf(c.after));
        }
    }
    EXPECT_EQ(krnDefaultOpen(nullptr, KRN_O_RDONLY, READ_WRITE_PERMISSION, 0), -1);
}

// Modes, and pipes for partial transfers, are checked where they are POSIX.
#if !defined(_WIN32)
TEST(KernelFiles, PermissionFlagsDecideWhetherACreatedFileIsWritable) {
    // A fixed mask makes the expected modes independent of who runs the tests. It applies to the
    // whole process, which is why the old value is put back at the end.
    const mode_t saved = umask(022);
    TempFolder dir;
    // Only the write flag makes a difference: a file created with it alone is readable too.
    const struct {
        std::int32_t permission;
        mode_t mode;
    } cases[] = {{KRN_S_IREAD | KRN_S_IWRITE, 0644}, {KRN_S_IWRITE, 0644}, {KRN_S_IREAD, 0444}};
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = dir.file("perm" + std::to_string(index++));
        // Opening for writing works even when the new file is to be read-only, because POSIX
        // applies the mode to later opens and not to the one that creates the file.
        const std::int32_t handle = krnDefaultOpen(name.c_str(), KRN_O_WRONLY | KRN_O_CREAT, c.permission, 0);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(krnDefaultClose(handle, 0), 0);
        struct stat info {};
        ASSERT_EQ(stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode) << "permission " << c.permission;
    }
    umask(saved);
}

#endif

TEST(KernelFiles, AllByteValuesSurviveAWriteAndReadBack) {
    TempFolder dir;
    Bytes all(256);
    for (int value = 0; value < 256; ++value) {
        all[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(value);
    }
    // The text flag is ignored: CR, LF and Ctrl-Z must come back untouched.
    const std::int32_t handle = openFile(dir.file("all.bin"), KRN_O_RDWR | KRN_O_CREAT | TEXT_FLAG);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(krnDefaultWrite(handle, all.data(), 256, 0), 256);
    // The write left the position at 256, so without going back the read would find nothing.
    EXPECT_EQ(krnDefaultSeek(handle, 0, KRN_SEEK_SET, 0), 0);
    Bytes back(256);
    EXPECT_EQ(krnDefaultRead(handle, back.data(), 256, 0), 256);
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(back, all);
    // Checks the bytes on disk as well: a translation made on writing and undone on reading would
    // pass the comparison above.
    EXPECT_EQ(dir.read("all.bin"), all);
}

TEST(KernelFiles, ReadsStopAtTheEndOfTheFile) {
    TempFolder dir;
    dir.write("ten", bytesOf("0123456789"));
    const std::int32_t handle = openFile(dir.file("ten"), KRN_O_RDONLY);
    ASSERT_GE(handle, 0);
    char buffer[16] = {};
    EXPECT_EQ(krnDefaultRead(handle, buffer, 4, 0), 4);
    // Four of the ten bytes are gone, so a request for 16 returns the remaining 6 and is no error.
    EXPECT_EQ(krnDefaultRead(handle, buffer, 16, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(krnDefaultRead(handle, buffer, 16, 0), 0);
    EXPECT_EQ(krnDefaultSeek(handle, 0, KRN_SEEK_SET, 0), 0);
    EXPECT_EQ(krnDefaultRead(handle, buffer, 0, 0), 0);
    EXPECT_EQ(krnDefaultRead(handle, buffer, -1, 0), 0);
    // Moving by 0 from the current position changes nothing and reports where the file stands.
    EXPECT_EQ(krnDefaultSeek(handle, 0, KRN_SEEK_CUR, 0), 0) << "nothing was consumed";
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(krnDefaultClose(handle, 0), -1) << "already closed";
    EXPECT_EQ(krnDefaultRead(handle, buffer, 4, 0), 0) << "closed handle";
}

#if !defined(_WIN32)
TEST(KernelFiles, ReadAndWriteLoopUntilEverythingIsThrough) {
    // A pipe holds far less than this, so both sides only get there in parts.
    constexpr std::int32_t SIZE = 1 << 20;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    Bytes sent(SIZE);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The product alone repeats every 256 bytes. Adding i / 256 shifts each block against its
        // neighbour, so swapped neighbouring blocks are noticed.
        sent[i] = static_cast<std::uint8_t>(i * 131 + i / 256);
    }
    std::int32_t written = 0;
    // The write blocks once the pipe is full, so it needs a thread of its own while this one
    // reads.
    std::thread writer([&] {
        written = krnDefaultWrite(ends[1], sent.data(), SIZE, 0);
        // Closing this end gives the reader its end of file. Without it, the read of one byte more
        // than was sent would wait for ever.
        close(ends[1]);
    });
    // Asking for SIZE + 1 bytes makes the read go on until the end of the stream and then return
    // the smaller count.
    Bytes received(SIZE + 1);
    const std::int32_t got = krnDefaultRead(ends[0], received.data(), SIZE + 1, 0);
    // Whatever a broken read left in the pipe is drained, so the writer can finish.
    std::uint8_t rest[4096];
    std::size_t leftOver = 0;
    for (ssize_t more; (more = read(ends[0], rest, sizeof rest)) > 0;) leftOver += static_cast<std::size_t>(more);
    // The thread sets written, so it may only be looked at after the join.
    writer.join();
    close(ends[0]);
    EXPECT_EQ(written, SIZE);
    EXPECT_EQ(leftOver, 0u);
    ASSERT_EQ(got, SIZE);
    received.resize(SIZE);
    EXPECT_EQ(received, sent);
}

#endif

TEST(KernelFiles, SeekReturnsThePositionFromTheStart) {
    TempFolder dir;
    dir.write("ten", bytesOf("0123456789"));
    const std::int32_t handle = openFile(dir.file("ten"), KRN_O_RDWR);
    ASSERT_GE(handle, 0);
    // The steps build on each other: 4, then 4 + 2 = 6, then 5, then 10 - 3 = 7 from the end, then
    // 10 + 5 = 15, which is past the end and allowed. The four refused steps after that must leave
    // the position at 15, as the last one confirms.
    const struct {
        std::int32_t offset;
        std::int32_t origin;
        std::int32_t expected;
    } steps[] = {
        {4, KRN_SEEK_SET, 4},  {2, KRN_SEEK_CUR, 6},   {-1, KRN_SEEK_CUR, 5},   {-3, KRN_SEEK_END, 7},
        {5, KRN_SEEK_END, 15}, {-1, KRN_SEEK_SET, -1}, {-20, KRN_SEEK_END, -1}, {0, 3, -1},
        {0, -1, -1},           {0, KRN_SEEK_CUR, 15},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(krnDefaultSeek(handle, step.offset, step.origin, 0), step.expected)
            << "offset " << step.offset << " origin " << step.origin;
    }
    // A position past INT32_MAX cannot be reported: refused, position kept.
    ASSERT_EQ(krnDefaultSeek(handle, INT32_MAX, KRN_SEEK_SET, 0), INT32_MAX);
    EXPECT_EQ(krnDefaultSeek(handle, 1, KRN_SEEK_CUR, 0), -1);
    // From the end this would be 10 + INT32_MAX, again more than the result can hold.
    EXPECT_EQ(krnDefaultSeek(handle, INT32_MAX, KRN_SEEK_END, 0), -1);
    EXPECT_EQ(krnDefaultSeek(handle, 0, KRN_SEEK_CUR, 0), INT32_MAX);
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(krnDefaultSeek(handle, 0, KRN_SEEK_SET, 0), -1) << "closed handle";
}

TEST(KernelFiles, WriteReturnsTheCountWritten) {
    TempFolder dir;
    const std::int32_t handle = openFile(dir.file("out"), KRN_O_WRONLY | KRN_O_CREAT);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(krnDefaultWrite(handle, "hello", 5, 0), 5);
    EXPECT_EQ(krnDefaultWrite(handle, "x", 0, 0), 0);
    EXPECT_EQ(krnDefaultWrite(handle, "x", -4, 0), 0);
    // The file has 5 bytes, so this leaves a gap of three that the next write turns into part of
    // the file.
    EXPECT_EQ(krnDefaultSeek(handle, 8, KRN_SEEK_SET, 0), 8);
    EXPECT_EQ(krnDefaultWrite(handle, "!", 1, 0), 1);
    EXPECT_EQ(krnDefaultClose(handle, 0), 0);
    EXPECT_EQ(krnDefaultWrite(handle, "!", 1, 0), 0) << "closed handle";
    // Bytes 5 to 7 were never written and read back as zeros. The write on the closed handle has
    // added nothing.
    EXPECT_EQ(dir.read("out"), (Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0, '!'}));
}

}  // namespace
