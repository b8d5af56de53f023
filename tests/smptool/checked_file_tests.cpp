// SPDX-License-Identifier: MIT
// A gathered write puts its pieces in the file one after the other, empty
// ones and large ones alike, and fails as a plain write fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/smptool/output/checked_file.h"

namespace tarn::test {
namespace {

// Checks gathered writes against an expected byte vector built alongside the pieces, then follows
// each with a plain write and a close before the file is read back. A second test, on Linux only,
// drives the same calls into a device that is always full. Both take their data from this helper,
// which steps by 7 modulo 256: from 1 it gives 1, 8, 15, and the pattern repeats after 256 bytes.
std::vector<std::uint8_t> counting(std::size_t size, std::uint8_t from) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(from + i * 7);
    return bytes;
}

struct GatherCase {
    const char* name;
    std::vector<std::size_t> sizes;
};

const GatherCase GATHER_CASES[] = {
    {"one", {10}},
    {"empty ones between", {0, 3, 0, 0, 5, 0}},
    {"none at all", {}},
    {"a large stream between small ones", {20, 3 << 20, 17}},
    {"more than one call takes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
};

TEST(CheckedFile, GathersItsPiecesInOrder) {
    for (const GatherCase& c : GATHER_CASES) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = (folder.path() / "file").string();
        std::vector<std::vector<std::uint8_t>> held;
        std::vector<smptool::FilePiece> pieces;
        std::vector<std::uint8_t> expected;
        for (const std::size_t size : c.sizes) {
            // The seed is the piece's index, empty pieces counted, so two pieces of equal size
            // still differ and a swap shows.
            held.push_back(counting(size, static_cast<std::uint8_t>(held.size())));
            expected.insert(expected.end(), held.back().begin(), held.back().end());
        }
        // Each piece only points into held, which must stay alive and unchanged until the write
        // returns. An empty vector may give a null pointer with size 0.
        for (const auto& bytes : held) pieces.push_back({bytes.data(), bytes.size()});
        smptool::CheckedFile file(path);
        ASSERT_TRUE(file.write(pieces)) << file.error();
        // A plain write must land right after the last piece; with no pieces the file is just
        // these three bytes.
        ASSERT_TRUE(file.write("end", 3)) << file.error();
        ASSERT_TRUE(file.close()) << file.error();
        expected.insert(expected.end(), {'e', 'n', 'd'});
        EXPECT_EQ(readAll(path), expected);
    }
}

#if defined(__linux__)
// /dev/full takes the file's creation and refuses every write with ENOSPC.
TEST(CheckedFile, AGatheredWriteFailsInTheSystemsWords) {
    const std::vector<std::uint8_t> bytes = counting(100, 1);
    const smptool::FilePiece pieces[] = {{bytes.data(), 40}, {bytes.data() + 40, 60}};
    smptool::CheckedFile file("/dev/full");
    // Opening succeeds, so the failure below comes from the write itself.
    ASSERT_TRUE(file.ready()) << file.error();
    EXPECT_FALSE(file.write(pieces));
    EXPECT_NE(file.error().find(std::strerror(ENOSPC)), std::string::npos) << file.error();
    // The failure sticks: a later one-byte write and the close must report it too.
    EXPECT_FALSE(file.write(bytes.data(), 1));
    EXPECT_FALSE(file.close());
}
#endif

}  // namespace
}  // namespace tarn::test
