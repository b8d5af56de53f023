// SPDX-License-Identifier: MIT
// fltInfo through the built module on real files, compared field by field with
// headers written by the independent sample builder.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "samples/smp_file_builder.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"

namespace tarn::test {
namespace {

using samples::SmpFields;

// Any byte of FileInfo still holding this value after the call is taken as not written. A module
// that wrote 0xA5 itself would go unnoticed.
constexpr std::uint8_t SENTINEL = 0xA5;

// The initializers matter little for info, because identify() overwrites the whole struct with the
// sentinel before the module sees it.
struct InfoOutcome {
    std::int32_t result = 0;
    FileInfo info{};
    std::int32_t positionAfter = 0;
};

// Opens the file as the host does, leaves the handle at `startPosition`, asks
// the module, and reports the answer and where the handle stands afterwards.
// FileInfo starts filled with a sentinel, so every stray or missing write shows.
InfoOutcome identify(const std::string& path, std::int32_t startPosition = 0) {
    InfoOutcome outcome;
    std::memset(&outcome.info, SENTINEL, sizeof outcome.info);
    const std::int32_t handle = krnDefaultOpen(path.c_str(), KRN_O_RDONLY, KRN_S_IREAD, 0);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // helper has to return an outcome.
    EXPECT_NE(handle, -1) << path;
    krnDefaultSeek(handle, startPosition, KRN_SEEK_SET, 0);
    InfoRequest request{};
    request.fileHandle = handle;
    request.info = &outcome.info;
    outcome.result = builtModule().fltInfo()(&request);
    // A seek by 0 from the current position only reports where the handle stands. It has to come
    // after the module's answer and before the close.
    outcome.positionAfter = krnDefaultSeek(handle, 0, KRN_SEEK_CUR, 0);
    krnDefaultClose(handle, 0);
    return outcome;
}

// Compares raw bytes instead of fields, so padding and reserved words count too. It can do so
// because identify() fills the struct by its full size, not field by field.
bool untouched(const FileInfo& info) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    for (std::size_t i = 0; i < sizeof info; ++i) {
        if (bytes[i] != SENTINEL) return false;
    }
    return true;
}

// The value a 32-bit field has when no byte of it was written: 0xA5A5A5A5, negative as a signed
// number. Built with memset like the struct itself, so the two agree by construction.
std::int32_t sentinelWord() {
    std::int32_t word;
    std::memset(&word, SENTINEL, sizeof word);
    return word;
}

class InfoTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Each call writes the same file name, so a path returned by an earlier call stands for the
    // newest bytes.
    std::string write(const std::vector<std::uint8_t>& bytes) { return folder.write("file.smp", bytes); }
};

TEST_F(InfoTest, DescribesAnSmpFileAndLeavesHostFieldsAlone) {
    SmpFields fields;
    fields.bytesPerLine = 100;
    fields.lines = 50;
    fields.xResolution = 300;
    fields.yResolution = 150;
    // 100 bytes per line times 50 lines gives the 5000 data bytes; at 8 pixels to a byte the
    // expected width is 800.
    const InfoOutcome outcome = identify(write(samples::buildSmpFile(fields, std::vector<std::uint8_t>(5000))));

    ASSERT_EQ(outcome.result, RESULT_OK);
    const FileInfo& info = outcome.info;
    EXPECT_EQ(info.format, FMT_SMP);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 50);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.imageSize, 5000u);
    EXPECT_STREQ(info.compressionName, "Uncompress");
    EXPECT_EQ(info.infoValueA, 1);
    EXPECT_EQ(info.infoValueB, 1);
    EXPECT_EQ(info.infoValueC, 1);
    EXPECT_EQ(info.xResolution, 300);
    EXPECT_EQ(info.yResolution, 150);
    // A refused file must leave the whole struct alone, but an accepted one must still leave these
    // words to the host, so they keep the sentinel while the fields around them are filled.
    for (std::int32_t word : {info.reserved0, info.reserved1[0], info.reserved1[1], info.reserved1[2],
                              info.reserved1[3], info.reserved2, info.reserved3}) {
        EXPECT_EQ(word, sentinelWord());
    }
}

struct SizeCase {
    std::int16_t bytesPerLine;
    std::int16_t lines;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t imageSize;
};

// Takes the folder and write() from InfoTest and the parameter from gtest's interface, so both
// kinds of test share one set-up.
class InfoSizeTest : public InfoTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(InfoSizeTest, ReportsSignedSizesAndPaddedImageSize) {
    const SizeCase& c = GetParam();
    SmpFields fields;
    fields.bytesPerLine = c.bytesPerLine;
    fields.lines = c.lines;
    // Only the 70 header bytes are written, with no image data behind them. The sizes must
    // therefore come from the header alone, even where it declares a huge image.
    const InfoOutcome outcome = identify(write(samples::buildSmpHeader(fields)));
    ASSERT_EQ(outcome.result, RESULT_OK);
    EXPECT_EQ(outcome.info.width, c.width);
    EXPECT_EQ(outcome.info.height, c.height);
    EXPECT_EQ(outcome.info.imageSize, c.imageSize);
}

// The image sizes fit a row of (width + 31) / 32 * 4 bytes in unsigned 32-bit arithmetic, times
// the lines. 3 bytes per line: (24 + 31) / 32 * 4 = 4, times 10 is 40. -1 byte: (-8 + 31) / 32 is
// 0, so the size is 0. -32768 bytes: -262144 + 31 wraps round to 4294705183, which gives 536838144
// per row.
INSTANTIATE_TEST_SUITE_P(Sizes, InfoSizeTest,
                         ::testing::Values(SizeCase{100, 50, 800, 50, 5000}, SizeCase{3, 10, 24, 10, 40},
                                           SizeCase{0, 7, 0, 7, 0}, SizeCase{1, 1, 8, 1, 4}, SizeCase{5, 2, 40, 2, 16},
                                           SizeCase{32767, 32767, 262136, 32767, 32768u * 32767u},
                                           // Bit 15 set: negative values, widened with their sign.
                                           SizeCase{4, -1, 32, -1, 0xFFFFFFFCu}, SizeCase{-1, 1, -8, 1, 0},
                                           SizeCase{-32768, 2, -262144, 2, 2u * 536838144u}));

TEST_F(InfoTest, ReportsEveryCompressionByNameAndRefusesOtherCodes) {
    const std::pair<std::uint16_t, const char*> known[] = {
        {0, "Uncompress"}, {1, "CCITT Fax G3 1D"}, {2, "CCITT Fax G3 2D"}, {3, "CCITT Fax G4"}, {5, "PackBits"}};
    for (const auto& [code, name] : known) {
        SmpFields fields;
        fields.compression = code;
        const InfoOutcome outcome = identify(write(samples::buildSmpHeader(fields)));
        EXPECT_EQ(outcome.result, RESULT_OK) << code;
        EXPECT_STREQ(outcome.info.compressionName, name) << code;
        // The name and its terminating zero, nothing further.
        const std::size_t length = std::strlen(name);
        // Starts one past the terminating zero: "PackBits" has 8 characters, index 8 holds the
        // zero, and the sentinel must stand from index 9 on.
        for (std::size_t i = length + 1; i < sizeof outcome.info.compressionName; ++i) {
            EXPECT_EQ(static_cast<std::uint8_t>(outcome.info.compressionName[i]), SENTINEL) << code;
        }
    }
    // 4 is the gap between the known codes. 0x0100 and 0x0105 have the low bytes of the known
    // codes 0 and 5, so comparing a single byte would wrongly accept them.
    for (std::uint16_t code : {4, 6, 7, 0x0100, 0x0105, 0x8000, 0xFFFF}) {
        SmpFields fields;
        fields.compression = code;
        const InfoOutcome outcome = identify(write(samples::buildSmpHeader(fields)));
        EXPECT_EQ(outcome.result, ERR_FILE_FORMAT) << code;
        EXPECT_TRUE(untouched(outcome.info)) << code;
    }
}

// Offsets whose bytes identification must hold fixed (the compression code
// and byte 62 have their own cases).
std::set<int> fixedOffsets() {
    std::set<int> offsets;
    // Both ends of a range are included. The gaps are bytes that may vary, among them 22-27 and
    // 30, the resolutions at 48-49 and 53-54, and byte 62.
    auto add = [&](int first, int last) {
        for (int i = first; i <= last; ++i) offsets.insert(i);
    };
    add(0, 21);
    add(35, 38);
    add(43, 47);
    add(50, 52);
    add(55, 61);
    add(63, 69);
    return offsets;
}

TEST_F(InfoTest, AnyChangedFixedByteIsNotSmp) {
    const std::vector<std::uint8_t> good = samples::buildSmpHeader(SmpFields{});
    for (int offset : fixedOffsets()) {
        // XOR with a value other than 0 is sure to change the byte. The four values flip the
        // lowest bit, the bit that separates upper from lower case in ASCII, the top bit, and the
        // whole byte.
        for (std::uint8_t flip : {0x01, 0x20, 0x80, 0xFF}) {
            // A fresh copy each time, so exactly one byte is wrong and a refusal can be blamed on
            // it.
            std::vector<std::uint8_t> bad = good;
            bad[offset] ^= flip;
            const InfoOutcome outcome = identify(write(bad));
            EXPECT_EQ(outcome.result, ERR_FILE_FORMAT) << "offset " << offset << " xor " << int{flip};
            EXPECT_TRUE(untouched(outcome.info)) << "offset " << offset;
        }
    }
}

TEST_F(InfoTest, SignatureWithLowerCaseFirstLetterIsNotSmp) {
    std::vector<std::uint8_t> bad = samples::buildSmpHeader(SmpFields{});
    bad[2] = 'x';
    EXPECT_EQ(identify(write(bad)).result, ERR_FILE_FORMAT);
}

TEST_F(InfoTest, ByteSixtyTwoMayBeZeroOrOneOnly) {
    // Goes through the full byte range, so a check of the lowest bit alone would fail here: it
    // would let 3 through.
    for (int value = 0; value < 256; ++value) {
        SmpFields fields;
        fields.byte62 = static_cast<std::uint8_t>(value);
        const InfoOutcome outcome = identify(write(samples::buildSmpHeader(fields)));
        EXPECT_EQ(outcome.result, value <= 1 ? RESULT_OK : ERR_FILE_FORMAT) << value;
    }
}

TEST_F(InfoTest, FreeBytesMayHoldAnything) {
    // Bytes 22-27 and 30 are not looked at; neither are the size, image-size
    // and resolution fields, whose values are reported as they stand.
    SmpFields fields;
    fields.bytesPerLine = 2;
    fields.lines = 3;
    fields.imageSizeGiven = true;
    fields.imageSize = -123456;  // disagrees with the file
    for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<std::uint8_t> header = samples::buildSmpHeader(fields);
        for (int offset : {22, 23, 24, 25, 26, 27, 30}) header[offset] = value;
        header[48] = value;
        header[49] = value;
        header[53] = value;
        // The second byte is the inverse of the first, so swapped bytes would show. For 0x7F the
        // field reads 0x807F, which is -32641, while the x resolution is 0x7F7F, or 32639.
        header[54] = static_cast<std::uint8_t>(~value);
        const InfoOutcome outcome = identify(write(header));
        ASSERT_EQ(outcome.result, RESULT_OK) << int{value};
        EXPECT_EQ(outcome.info.xResolution, static_cast<std::int16_t>(value | (value << 8)));
        EXPECT_EQ(outcome.info.yResolution, static_cast<std::int16_t>(value | ((~value & 0xFF) << 8)));
        EXPECT_EQ(outcome.info.width, 16);
        EXPECT_EQ(outcome.info.height, 3);
    }
}

TEST_F(InfoTest, ShortFilesAreNotSmpAndSeventyBytesAreEnough) {
    const std::vector<std::uint8_t> header = samples::buildSmpHeader(SmpFields{});
    for (std::size_t length : {0, 1, 2, 11, 62, 69}) {
        // The braces build a vector from two iterators, the first `length` bytes of a good header.
        // Length 0 gives an empty file, 69 one that lacks just the last byte.
        const InfoOutcome outcome = identify(write({header.begin(), header.begin() + static_cast<long>(length)}));
        EXPECT_EQ(outcome.result, ERR_FILE_FORMAT) << length;
        EXPECT_TRUE(untouched(outcome.info)) << length;
    }
    const InfoOutcome exact = identify(write(header));
    EXPECT_EQ(exact.result, RESULT_OK);
    EXPECT_EQ(exact.positionAfter, 70);
}

TEST_F(InfoTest, ReadsFromTheStartWhereverTheHandleStood) {
    std::vector<std::uint8_t> file = samples::buildSmpFile(SmpFields{}, std::vector<std::uint8_t>(300, 0x55));
    const std::string path = write(file);
    // The file is 370 bytes long: these are its start, one byte into the header, the first data
    // byte, the middle of the data and the end of the file. Reading on from any but the first
    // would not find the header.
    for (std::int32_t start : {0, 1, 70, 200, 370}) {
        const InfoOutcome outcome = identify(path, start);
        EXPECT_EQ(outcome.result, RESULT_OK) << start;
        EXPECT_EQ(outcome.positionAfter, 70) << start;
    }
}

TEST_F(InfoTest, AFileThatIsNotSmpAtAllIsRefusedQuietly) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Longer than the 70 bytes a header needs, so the refusal has to come from the contents and
    // not from a short read.
    png.resize(200, 0);
    const InfoOutcome outcome = identify(write(png));
    EXPECT_EQ(outcome.result, ERR_FILE_FORMAT);
    EXPECT_TRUE(untouched(outcome.info));
}

}  // namespace
}  // namespace tarn::test
