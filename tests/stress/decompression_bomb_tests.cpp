// SPDX-License-Identifier: MIT
// Files of a few bytes whose headers declare up to 262,136 x 32,767 pixels.
// The host runtime refuses an image beyond its limit (LoadSettings.maxImageBytes)
// with ERR_NO_MEMORY before it allocates the image: loadSmp before it makes
// the target, the memory loader before it asks the kernel for the work
// bitmap. Uncompressed data cannot claim more than the file holds: the
// kernel refuses rows that are not there before it allocates any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "samples/smp_file_builder.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/memory_loader.h"
#include "toolkit/hostlib/row_functions.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::test {
namespace {

using host::Image;

constexpr std::int16_t MAX_BYTES_PER_LINE = 32767;  // 262,136 pixels
constexpr std::int16_t MAX_LINES = 32767;

// The bytes of rows a host image of this size needs: rows padded to 4 bytes.
std::uint64_t imageBytes(std::int16_t bytesPerLine, std::int16_t lines) {
    return static_cast<std::uint64_t>(Image::paddedBytesPerLine(bytesPerLine * 8)) * static_cast<std::uint64_t>(lines);
}

struct Bomb {
    std::uint16_t compression;
    const char* name;
    std::vector<std::uint8_t> data;  // a few bytes of coded data, far short of the image
};

const Bomb BOMBS[] = {
    {0, "Uncompressed", {0xFF, 0x00, 0xFF, 0x00}}, {1, "G3_1D", {0x00, 0x10, 0x01, 0x00}},
    {2, "G3_2D", {0x00, 0x18, 0x01, 0x80}},        {3, "G4", {0x00, 0x10, 0x01}},
    {5, "PackBits", {0x81, 0x00, 0x81, 0xFF}},
};

class DecompressionBombTest : public ::testing::TestWithParam<Bomb> {
protected:
    std::string writeBomb(std::int16_t bytesPerLine, std::int16_t lines) {
        samples::SmpFields fields;
        fields.compression = GetParam().compression;
        fields.bytesPerLine = bytesPerLine;
        fields.lines = lines;
        return folder.write("bomb.smp", samples::buildSmpFile(fields, GetParam().data));
    }
    TempFolder folder;
};

// fltLoad driven as loadSmp drives it, but without loadSmp's own check of
// the header, so that only the memory loader's check stands in the way.
struct DirectLoad {
    std::int32_t result;
    bool decoded;  // a decoder ran
};

DirectLoad loadWithoutTheHostsCheck(const std::string& path, std::uint64_t limit) {
    HostBitmap target{};  // owns no rows: nothing may reach the row sink
    target.structSize = HOST_BITMAP_SIZE;
    LoadRequest request{};
    request.fileName = path.c_str();
    request.target = &target;
    request.rowSink = host::hostRowSink;
    request.loadFromMemory = host::hostLoadFromMemory;
    request.setRawInfoCallback = host::hostSetRawInfoCallback;
    request.getRawInfoUserValue = host::hostGetRawInfoUserValue;
    const host::LoadSettings previous = host::loadSettings();
    host::LoadSettings settings;
    settings.maxImageBytes = limit;
    host::setLoadSettings(settings);
    host::clearDecodeReport();
    const std::int32_t result = builtModule().fltLoad()(&request);
    const bool decoded = host::lastDecodeReport().decoded;
    host::setLoadSettings(previous);
    return {result, decoded};
}

#if defined(__linux__)
// The most memory the process has held so far, in bytes.
std::int64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}
#endif

TEST_P(DecompressionBombTest, TheLargestDeclaredImageIsRefusedWithoutAllocatingIt) {
    const std::string path = writeBomb(MAX_BYTES_PER_LINE, MAX_LINES);
    ASSERT_GT(imageBytes(MAX_BYTES_PER_LINE, MAX_LINES), host::LoadSettings{}.maxImageBytes);
#if defined(__linux__)
    const std::int64_t peakBefore = peakResidentBytes();
#endif
    const host::LoadOutcome loaded = host::loadSmp(builtModule(), path);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.result, ERR_NO_MEMORY);
    EXPECT_NE(loaded.message.find("larger than"), std::string::npos) << loaded.message;

    // Past the host's own check, the memory loader refuses it too; the
    // kernel refuses uncompressed rows that the file does not hold.
    const DirectLoad direct = loadWithoutTheHostsCheck(path, host::LoadSettings{}.maxImageBytes);
    EXPECT_EQ(direct.result, GetParam().compression == 0 ? ERR_FILE_READ : ERR_NO_MEMORY);
    EXPECT_FALSE(direct.decoded);
#if defined(__linux__)
    // The image would be a gigabyte; the loads together stay far below that.
    EXPECT_LT(peakResidentBytes() - peakBefore, std::int64_t{64} << 20);
#endif
}

TEST_P(DecompressionBombTest, TheLimitRefusesOneByteMoreThanItAllows) {
    // 262,136 pixels wide, 16 rows: 512 KiB of rows over a few bytes of data.
    constexpr std::int16_t lines = 16;
    const std::string path = writeBomb(MAX_BYTES_PER_LINE, lines);
    const std::uint64_t size = imageBytes(MAX_BYTES_PER_LINE, lines);

    host::LoadSettings below;
    below.maxImageBytes = size - 1;
    const host::LoadOutcome refused = host::loadSmp(builtModule(), path, below);
    EXPECT_EQ(refused.result, ERR_NO_MEMORY);
    // Allowed, the load goes on to the data, which ends long before the image does.
    host::LoadSettings exact;
    exact.maxImageBytes = size;
    const host::LoadOutcome allowed = host::loadSmp(builtModule(), path, exact);
    EXPECT_EQ(allowed.result, ERR_FILE_READ) << allowed.message;

    if (GetParam().compression == 0) return;  // the memory loader decodes coded data only
    const DirectLoad directRefused = loadWithoutTheHostsCheck(path, size - 1);
    EXPECT_EQ(directRefused.result, ERR_NO_MEMORY);
    EXPECT_FALSE(directRefused.decoded);
    const DirectLoad directAllowed = loadWithoutTheHostsCheck(path, size);
    EXPECT_EQ(directAllowed.result, ERR_FILE_READ);
    EXPECT_TRUE(directAllowed.decoded);
}

INSTANTIATE_TEST_SUITE_P(EveryCoding, DecompressionBombTest, ::testing::ValuesIn(BOMBS),
                         [](const ::testing::TestParamInfo<Bomb>& named) { return named.param.name; });

}  // namespace
}  // namespace tarn::test
