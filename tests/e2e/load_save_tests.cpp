// SPDX-License-Identifier: MIT
// Loading and saving real files through the built module, the real kernel,
// fax library and codec, as the host runtime drives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "samples/smp_file_builder.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::test {
namespace {

using host::Image;
using host::SmpCompression;

// Text-like blocks over random noise, the same for the same seed.
Image testImage(std::int32_t width, std::int32_t height, unsigned seed) {
    Image image = Image::blank(width, height);
    // The two resolutions differ so that a mix-up of x and y on the way to the file would show.
    image.xResolution = 200;
    image.yResolution = 196;
    // The C++ standard fixes the sequence mt19937 yields for a seed, so the image is the same on
    // every platform.
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Blocks are 13 pixels wide and 7 high, and every third one along a row or column is
            // black. Since 13 is no multiple of 8, many edges fall inside a byte.
            const bool block = (x / 13 + y / 7) % 3 == 0;
            const bool noise = random() % 17 == 0;
            // Noise inverts the pixel: a white speck inside a block, a black one outside. The
            // highest bit is the leftmost pixel, so x = 10 sets 0x20 in byte 1.
            if (block != noise) image.row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return image;
}

// The first `width` pixels of every row agree.
void expectSamePixels(const Image& actual, const Image& expected, std::int32_t width) {
    // The width is passed separately because a saved image can be narrower than its original.
    // Sizes are checked before the loops so that no pixel outside the loaded image is asked for. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(actual.width, width);
    ASSERT_EQ(actual.height, expected.height);
    for (std::int32_t y = 0; y < expected.height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(actual.black(x, y), expected.black(x, y)) << "pixel " << x << ", " << y;
        }
    }
}

struct RoundTrip {
    SmpCompression compression;
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

class SaveLoadTest : public ::testing::TestWithParam<RoundTrip> {
protected:
    TempFolder folder;
};

TEST_P(SaveLoadTest, ASavedFileIsIdentifiedAndLoadsToTheSamePixels) {
    const RoundTrip& c = GetParam();
    const Image original = testImage(c.width, c.height, 7);
    const std::string path = (folder.path() / "round.smp").string();
    const host::SaveOutcome saved = host::saveSmp(builtModule(), path, original, c.compression);
    ASSERT_TRUE(saved.ok) << saved.message;
    // An SMP row is a whole number of bytes, so leftover pixels at the right edge are dropped:
    // 1700 / 8 is 212 bytes, which leaves 1696 pixels.
    const std::int32_t savedWidth = c.width / 8 * 8;
    EXPECT_EQ(saved.savedWidth, savedWidth);

    const host::IdentifyResult identified = host::identifyFile(builtModule(), path);
    ASSERT_EQ(identified.status, host::IdentifyStatus::Smp);
    EXPECT_EQ(identified.description.compression, c.name);
    EXPECT_EQ(identified.description.width, savedWidth);
    EXPECT_EQ(identified.description.height, c.height);
    EXPECT_EQ(identified.description.xResolution, 200);
    EXPECT_EQ(identified.description.yResolution, 196);
    if (c.compression == SmpCompression::None) {
        // Without compression the length is known exactly: the 70-byte header plus the rows, here
        // 70 + 212 * 40 = 8550.
        EXPECT_EQ(readAll(path).size(), 70u + static_cast<std::size_t>(savedWidth / 8) * c.height);
    }

    const host::LoadOutcome loaded = host::loadSmp(builtModule(), path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // A load can succeed and still report damage, so ok alone would not prove that the file was
    // read in full.
    EXPECT_FALSE(loaded.damaged);
    expectSamePixels(loaded.image, original, savedWidth);
}

// The cases 1700 pixels wide lose their last 4 pixels, while 1728, 2600 and 8 are whole bytes and
// keep their width. The 8 by 1 image is a single byte.
INSTANTIATE_TEST_SUITE_P(Codings, SaveLoadTest,
                         ::testing::Values(RoundTrip{SmpCompression::None, "Uncompress", 1700, 40},
                                           RoundTrip{SmpCompression::G3_1D, "CCITT Fax G3 1D", 1728, 40},
                                           RoundTrip{SmpCompression::G3_2D, "CCITT Fax G3 2D", 1728, 41},
                                           RoundTrip{SmpCompression::G4, "CCITT Fax G4", 1700, 40},
                                           RoundTrip{SmpCompression::G4, "CCITT Fax G4", 8, 1},
                                           RoundTrip{SmpCompression::G3_2D, "CCITT Fax G3 2D", 2600, 9}),
                         [](const ::testing::TestParamInfo<RoundTrip>& named) {
                             // gtest allows only letters, digits and underscores here, so the
                             // names with spaces cannot be used. Compression and width together
                             // must stay unique: a second G4 case of width 1700 would clash even
                             // with another height.
                             return std::string(named.param.name).substr(0, 3) == "Unc"
                                        ? std::string("Uncompressed")
                                        : "Ccitt" + std::to_string(static_cast<int>(named.param.compression)) +
                                              "Width" + std::to_string(named.param.width);
                         });

TEST(SaveFileTest, ASaveOverALongerFileLeavesAFileOfExactlyWhatWasWritten) {
    TempFolder folder;
    const std::string path = folder.write("old.smp", std::vector<std::uint8_t>(100000, 0xEE));
    const Image image = testImage(64, 10, 9);
    ASSERT_TRUE(host::saveSmp(builtModule(), path, image, SmpCompression::None).ok);
    // 64 pixels are 8 bytes, so 150 bytes must remain of the former 100000. Without truncation the
    // old tail would still be there.
    EXPECT_EQ(readAll(path).size(), 70u + 8u * 10u);
    // The length of coded data depends on the image, so this second overwrite is checked by
    // loading the file instead of by its size.
    ASSERT_TRUE(host::saveSmp(builtModule(), path, image, SmpCompression::G4).ok);
    const host::LoadOutcome loaded = host::loadSmp(builtModule(), path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    expectSamePixels(loaded.image, image, 64);
}

TEST(SaveFileTest, ABitmapLargerThanSmpCanHoldIsRefused) {
    TempFolder folder;
    // One row more than 32767, the largest value of the signed 16-bit line count. The width is
    // kept small so that only the height can be the reason for the refusal.
    const Image tall = Image::blank(8, 32768);
    const std::string path = (folder.path() / "tall.smp").string();
    const host::SaveOutcome saved = host::saveSmp(builtModule(), path, tall, SmpCompression::G4);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.result, ERR_FILE_FORMAT);
    // A refused save must leave no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

class LoadFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string write(const std::vector<std::uint8_t>& bytes) { return folder.write("file.smp", bytes); }
};

// Joins the rows top to bottom with nothing between them, whatever spacing the image keeps in
// memory. A partial last byte is included: 1700 pixels take 213 bytes.
std::vector<std::uint8_t> packedRows(const Image& image) {
    std::vector<std::uint8_t> rows;
    const auto rowBytes = static_cast<std::size_t>((image.width + 7) / 8);
    for (std::int32_t y = 0; y < image.height; ++y) rows.insert(rows.end(), image.row(y), image.row(y) + rowBytes);
    return rows;
}

// Meant for widths that are multiples of 8. The division here rounds down while packedRows()
// rounds up, so 1700 pixels would give 212 in the header but 213 bytes of data per row. The height
// must fit 16 signed bits.
samples::SmpFields fieldsFor(const Image& image, std::uint16_t compression) {
    samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = static_cast<std::int16_t>(image.width / 8);
    fields.lines = static_cast<std::int16_t>(image.height);
    return fields;
}

TEST_F(LoadFileTest, PackBitsFilesLoad) {
    const Image original = testImage(64, 30, 3);
    std::vector<std::uint8_t> coded;
    // The temporary vector from packedRows() lives until the whole expression is done, so its
    // pointer stays valid for the encoder. The 8 is the row length in bytes for 64 pixels.
    ASSERT_EQ(codec::encodePackBits(packedRows(original).data(), 8, 64, 30, coded), codec::EncodeStatus::Ok);
    const host::LoadOutcome loaded =
        host::loadSmp(builtModule(), write(samples::buildSmpFile(fieldsFor(original, 5), coded)));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    expectSamePixels(loaded.image, original, 64);
}

TEST_F(LoadFileTest, DamagedCodedDataFailsStrictlyAndLenientLoadingKeepsTheRowsBeforeIt) {
    const Image original = testImage(128, 40, 5);
    std::vector<std::uint8_t> coded;
    ASSERT_EQ(codec::encodeCcitt(codec::CcittCoding::G4, packedRows(original).data(), 16, 128, 40, 0, coded),
              codec::EncodeStatus::Ok);
    // Cut after coding, so the header still promises 40 rows.
    coded.resize(coded.size() / 2);  // the second half of the image is gone
    const std::string path = write(samples::buildSmpFile(fieldsFor(original, 3), coded));

    const host::LoadOutcome strict = host::loadSmp(builtModule(), path);
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.result, ERR_FILE_READ);
    EXPECT_NE(strict.message.find("row"), std::string::npos) << strict.message;
    // rfind with position 0 matches only at the very start, which makes it a test for a prefix.
    // The row number after it depends on the image and is left open.
    EXPECT_EQ(strict.message.rfind("the coded data ends after row ", 0), 0u) << strict.message;

    host::LoadSettings lenient;
    lenient.lenient = true;
    const host::LoadOutcome salvaged = host::loadSmp(builtModule(), path, lenient);
    ASSERT_TRUE(salvaged.ok) << salvaged.message;
    EXPECT_TRUE(salvaged.damaged);
    EXPECT_EQ(salvaged.message.rfind("damaged coded data, first at row ", 0), 0u) << salvaged.message;
    // Only the top row is compared, because the row in which the cut falls is not worked out here.
    for (std::int32_t x = 0; x < 128; ++x) EXPECT_EQ(salvaged.image.black(x, 0), original.black(x, 0));
}

// The coded data of a white G4 image of 3 rows of 128 pixels, its bits given
// as '0' and '1' (others ignored), padded with 0 bits to whole bytes.
std::vector<std::uint8_t> codedBits(const std::string& bits) {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    for (const char c : bits) {
        if (c != '0' && c != '1') continue;
        // A byte is begun at every eighth counted bit and filled from its highest bit down;
        // skipped characters do not count. "1 001 11011 00010101" is 17 bits and becomes 0x9D,
        // 0x8A, 0x80. Text without any bits gives an empty vector.
        if (count % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80u >> (count % 8)));
        ++count;
    }
    return bytes;
}

struct DamagedStream {
    const char* name;
    std::string bits;     // row 0 is V0 (1), the damage is in row 1
    // The offset is the byte in which the failing code starts. In RunPastTheRowEnd, V0, H and the
    // two white codes take 1 + 3 + 5 + 8 = 17 bits, so the black code starts at bit 17, in byte 2.
    // The white run covers 100 pixels, hence column 101, and 29 more would reach 129 in a row of
    // 128.
    std::string message;  // rows and columns counted from 1, bytes from 0
};

// H is 001, white 64 11011, white 36 00010101, black 29 000001101100; EOFB
// is two EOLs.
const DamagedStream DAMAGED_STREAMS[] = {
    {"InvalidCode", "1 0000001 1 1 000000000001 000000000001",
     "damaged coded data: an invalid code at row 2, column 1, byte offset 0 of the coded data"},
    {"RunPastTheRowEnd", "1 001 11011 00010101 000001101100 1 000000000001 000000000001",
     "damaged coded data: a run past the row's end at row 2, column 101, byte offset 2 of the coded data"},
    {"EndInARow", "1 001 11011 00010101",
     "the coded data ends after row 1 of the image, at row 2, column 101, byte offset 2 of the coded data"},
};

class DamagedStreamTest : public ::testing::TestWithParam<DamagedStream> {
protected:
    TempFolder folder;
};

TEST_P(DamagedStreamTest, TheMessageNamesWhereTheDataBroke) {
    const DamagedStream& c = GetParam();
    samples::SmpFields fields;
    fields.compression = 3;
    // 16 bytes are the 128 pixels per row for which the streams are written; another width would
    // move the errors.
    fields.bytesPerLine = 16;
    fields.lines = 3;
    const std::string path = folder.write("damaged.smp", samples::buildSmpFile(fields, codedBits(c.bits)));

    const host::LoadOutcome strict = host::loadSmp(builtModule(), path);
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.result, ERR_FILE_READ);
    EXPECT_EQ(strict.message, c.message);

    // Lenient loading keeps row 0 and names the same place.
    host::LoadSettings lenient;
    lenient.lenient = true;
    const host::LoadOutcome salvaged = host::loadSmp(builtModule(), path, lenient);
    ASSERT_TRUE(salvaged.ok) << salvaged.message;
    EXPECT_TRUE(salvaged.damaged);
    // The text from "row 2," on is common to both messages. Searching for the number also skips
    // "after row 1" in the message for data that ends early.
    const std::string place = c.message.substr(c.message.find("row 2,"));
    EXPECT_EQ(salvaged.message,
              "damaged coded data, first at " + place + "; the rows that could not be read are white");
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedStreamTest, ::testing::ValuesIn(DAMAGED_STREAMS),
                         [](const ::testing::TestParamInfo<DamagedStream>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(LoadFileTest, AHugeDeclaredImageOverAFewBytesIsRefusedBeforeItIsAllocated) {
    samples::SmpFields fields;
    fields.compression = 3;
    // Declares 32767 * 32767 = 1073676289 bytes of pixels over three bytes of data, which are just
    // the two EOLs of an EOFB. The expected answer is the memory error, not a read error.
    fields.bytesPerLine = 32767;
    fields.lines = 32767;
    const host::LoadOutcome loaded =
        host::loadSmp(builtModule(), write(samples::buildSmpFile(fields, {0x00, 0x10, 0x01})));
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.result, ERR_NO_MEMORY);
}

TEST_F(LoadFileTest, TruncatedUncompressedDataIsAReadError) {
    const Image original = testImage(64, 10, 1);
    std::vector<std::uint8_t> rows = packedRows(original);
    // One byte short of 80 is enough: the last row is incomplete, and loading without the lenient
    // setting must not fill it in.
    rows.resize(rows.size() - 1);
    const host::LoadOutcome loaded =
        host::loadSmp(builtModule(), write(samples::buildSmpFile(fieldsFor(original, 0), rows)));
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.result, ERR_FILE_READ);
}

TEST_F(LoadFileTest, ThreadsLoadAtTheSameTimeWithoutMeeting) {
    constexpr int threads = 8;
    std::vector<Image> images;
    std::vector<std::string> paths;
    for (int i = 0; i < threads; ++i) {
        // Each thread's image has its own size and seed, so a result that came from another
        // thread's file would be noticed. Steps of 8 keep the widths at whole bytes, and no pixels
        // are lost in saving.
        images.push_back(testImage(256 + 8 * i, 20 + i, static_cast<unsigned>(i)));
        const std::string path = (folder.path() / ("t" + std::to_string(i) + ".smp")).string();
        // Saving is finished before the first thread starts, so a failed ASSERT can return from
        // here with no thread running. The two codings alternate so that both are decoded side by
        // side.
        ASSERT_TRUE(
            host::saveSmp(builtModule(), path, images.back(), i % 2 == 0 ? SmpCompression::G4 : SmpCompression::G3_2D)
                .ok);
        paths.push_back(path);
    }
    // Sized in advance: each worker assigns only to its own element and the vector does not move,
    // so no lock is needed.
    std::vector<host::LoadOutcome> outcomes(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // i is captured by value because the loop goes on changing it while the workers run.
        workers.emplace_back([&, i] {
            // The repeats make it likelier that loads overlap. Each round replaces the outcome
            // before it, so the checks below see the last one.
            for (int round = 0; round < 10; ++round)
                outcomes[static_cast<std::size_t>(i)] =
                    host::loadSmp(builtModule(), paths[static_cast<std::size_t>(i)]);
        });
    }
    // The outcomes may be read only after the join, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread& worker : workers) worker.join();
    for (int i = 0; i < threads; ++i) {
        ASSERT_TRUE(outcomes[static_cast<std::size_t>(i)].ok) << outcomes[static_cast<std::size_t>(i)].message;
        expectSamePixels(outcomes[static_cast<std::size_t>(i)].image, images[static_cast<std::size_t>(i)],
                         images[static_cast<std::size_t>(i)].width);
    }
}

}  // namespace
}  // namespace tarn::test
