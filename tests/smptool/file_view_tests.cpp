// SPDX-License-Identifier: MIT
// MappedFile: a small file read into a kept buffer (each open view its own,
// the buffers used again), a large one mapped; either way the file's bytes,
// and nothing for a file shorter than asked.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <vector>

#include "tests/support/temp_folder.h"
#include "toolkit/hostlib/mapped_file.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarn::test {
namespace {

using host::MappedFile;

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return bytes;
}

class OpenFile {
public:
    explicit OpenFile(const std::string& path) {
#if defined(_WIN32)
        handle_ = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
        handle_ = open(path.c_str(), O_RDONLY);
#endif
    }
    ~OpenFile() {
#if defined(_WIN32)
        if (handle_ >= 0) _close(handle_);
#else
        if (handle_ >= 0) close(handle_);
#endif
    }
    int handle() const { return handle_; }

private:
    int handle_ = -1;
};

std::vector<std::uint8_t> bytesOf(const MappedFile& view) { return {view.data(), view.data() + view.size()}; }

TEST(FileView, SmallFilesReadAsTheyAreWhileAnotherViewIsOpen) {
    TempFolder folder;
    const auto first = pattern(70'000, 1);
    const auto second = pattern(250'000, 2);
    const auto third = pattern(1'000, 3);
    const OpenFile a(folder.write("a", first));
    const OpenFile b(folder.write("b", second));
    const OpenFile c(folder.write("c", third));
    {
        const MappedFile viewA(a.handle(), first.size());
        const MappedFile viewB(b.handle(), second.size());
        ASSERT_TRUE(viewA.ok());
        ASSERT_TRUE(viewB.ok());
        EXPECT_EQ(bytesOf(viewA), first);
        EXPECT_EQ(bytesOf(viewB), second);
    }
    // A kept buffer, larger than this file, is used again.
    const MappedFile viewC(c.handle(), third.size());
    ASSERT_TRUE(viewC.ok());
    EXPECT_EQ(bytesOf(viewC), third);
}

TEST(FileView, AFileShorterThanAskedIsNotAvailable) {
    TempFolder folder;
    const auto bytes = pattern(5'000, 4);
    const OpenFile file(folder.write("short", bytes));
    const MappedFile view(file.handle(), bytes.size() + 1);
    EXPECT_FALSE(view.ok());
    // The failed view gave its buffer back for the next.
    const MappedFile next(file.handle(), bytes.size());
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(bytesOf(next), bytes);
}

TEST(FileView, AFileAboveTheReadLimitIsMappedWhole) {
    TempFolder folder;
    const auto bytes = pattern(static_cast<std::size_t>(MappedFile::READ_LIMIT) + 4'097, 5);
    const OpenFile file(folder.write("large", bytes));
    const MappedFile view(file.handle(), bytes.size());
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(bytesOf(view), bytes);
}

}  // namespace
}  // namespace tarn::test
