// SPDX-License-Identifier: MIT
// Every format converts to every other, pixel-exact, with the resolution
// carried wherever both formats hold one.
#include <gtest/gtest.h>

#include <tuple>

#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/conversion/convert_file.h"

namespace tarn::test {
namespace {

using smptool::Coding;
using smptool::ImageFormat;

// Sends generated pages through image files and checks the pixels, warnings or refusal that come
// out. Tests write an input with writeImage, run convertFile on a single-file job and read the
// result through readBack; the coding test leaves out the conversion and reads its own output. Two
// parameterised suites cover format pairs and codings, while the SMP tests walk tables of sizes
// around the row and height limits. Formats missing from the build are skipped, or replaced
// through sideFormat.
constexpr ImageFormat FORMATS[] = {ImageFormat::Smp, ImageFormat::Pbm, ImageFormat::Pgm, ImageFormat::Png,
                                   ImageFormat::Tiff};

// PBM and PGM have no field for dots per inch, so a pair with either of them on one side is
// expected to come back with 0.
bool holdsResolution(ImageFormat format) { return format != ImageFormat::Pbm && format != ImageFormat::Pgm; }

// Adds the format's own extension to the stem. When source and target formats match, the stems
// must differ or both names would be the same file, hence "in" and "out".
std::string fileFor(const TempFolder& folder, const std::string& stem, ImageFormat format) {
    return (folder.path() / (stem + smptool::formatExtension(format))).string();
}

// Reports a failed read with EXPECT, since the ASSERT macros return without a value and cannot be
// used in a function that returns an image. The caller's comparison therefore still runs after a
// failure.
host::Image readBack(const std::string& path, ImageFormat format) {
    host::Image image;
    const smptool::FileOutcome read = smptool::readImage(builtModule(), path, format, {}, image);
    EXPECT_TRUE(read.ok) << path << ": " << read.message;
    return image;
}

class FormatPairTest : public ::testing::TestWithParam<std::tuple<ImageFormat, ImageFormat>> {};

TEST_P(FormatPairTest, ConvertsPixelExactAndKeepsTheResolution) {
    const auto [from, to] = GetParam();
    if (!smptool::formatAvailable(from) || !smptool::formatAvailable(to)) GTEST_SKIP() << "not in this build";
    TempFolder folder;
    // 200 pixels are 25 whole bytes, so a conversion to SMP needs no padding and the check for no
    // warnings holds for each pair.
    const host::Image page = makePage(200, 37, 7, 300);
    const std::string input = fileFor(folder, "in", from);
    const smptool::FileOutcome written = smptool::writeImage(builtModule(), input, from, {}, page);
    ASSERT_TRUE(written.ok) << written.message;

    const std::string output = fileFor(folder, "out", to);
    const smptool::ConvertResult result =
        smptool::convertFile(builtModule(), smptool::singleFileJob(input, from, output, to, false), {}, {});
    ASSERT_EQ(result.status, smptool::ConvertStatus::Converted) << result.message;
    EXPECT_TRUE(result.warnings.empty());

    const host::Image back = readBack(output, to);
    EXPECT_EQ(pixelDifference(page, back), "");
    // The value has to survive two files. PNG to TIFF gives 300, PNG to PBM gives 0, and PBM to
    // TIFF gives 0 as well, because the input file had already lost it.
    const std::int32_t expectedDpi = holdsResolution(from) && holdsResolution(to) ? 300 : 0;
    EXPECT_EQ(back.xResolution, expectedDpi);
    EXPECT_EQ(back.yResolution, expectedDpi);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, FormatPairTest,
                         ::testing::Combine(::testing::ValuesIn(FORMATS), ::testing::ValuesIn(FORMATS)),
                         [](const auto& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique; source and target together make
                             // them so.
                             return std::string(smptool::formatName(std::get<0>(param.param))) + "_to_" +
                                    smptool::formatName(std::get<1>(param.param));
                         });

// Each coding an output format offers is written and read back.
class CodingTest : public ::testing::TestWithParam<std::tuple<ImageFormat, Coding>> {};

TEST_P(CodingTest, WritesAndReadsBackEveryCoding) {
    const auto [format, coding] = GetParam();
    if (!smptool::formatAvailable(format)) GTEST_SKIP() << "not in this build";
    TempFolder folder;
    const host::Image page = makePage(1728, 40, 11, 200);
    const std::string path = fileFor(folder, "page", format);
    smptool::WriteOptions options;
    options.coding = coding;
    const smptool::FileOutcome written = smptool::writeImage(builtModule(), path, format, options, page);
    ASSERT_TRUE(written.ok) << written.message;
    // No coding is passed to the reader, which has to find it in the file.
    EXPECT_EQ(pixelDifference(page, readBack(path, format)), "");
}

// The pairs are listed by hand because the formats differ: PackBits is paired with TIFF alone. A
// coding added later is untested until it is added here.
INSTANTIATE_TEST_SUITE_P(
    SmpAndTiff, CodingTest,
    ::testing::Values(std::tuple{ImageFormat::Smp, Coding::None}, std::tuple{ImageFormat::Smp, Coding::G3_1D},
                      std::tuple{ImageFormat::Smp, Coding::G3_2D}, std::tuple{ImageFormat::Smp, Coding::G4},
                      std::tuple{ImageFormat::Tiff, Coding::None}, std::tuple{ImageFormat::Tiff, Coding::G3_1D},
                      std::tuple{ImageFormat::Tiff, Coding::G3_2D}, std::tuple{ImageFormat::Tiff, Coding::G4},
                      std::tuple{ImageFormat::Tiff, Coding::PackBits}),
    [](const auto& param) {
        std::string name = std::string(smptool::formatName(std::get<0>(param.param))) + "_" +
                           smptool::codingName(std::get<1>(param.param));
        // A hyphen is not allowed in a GoogleTest name, so it becomes an underscore.
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

// The format the SMP tests read from and write back to: TIFF where this
// build has it, else PBM (both hold any width).
ImageFormat sideFormat() { return smptool::formatAvailable(ImageFormat::Tiff) ? ImageFormat::Tiff : ImageFormat::Pbm; }

smptool::ConvertResult convert(const std::string& input, ImageFormat from, const std::string& output, ImageFormat to) {
    return smptool::convertFile(builtModule(), smptool::singleFileJob(input, from, output, to, false), {}, {});
}

// A width between whole bytes is padded with white up to the next one: no
// pixel is lost, and the way back gives the page with the white columns.
TEST(SmpPadding, RowsArePaddedWithWhiteToWholeBytesAndNothingIsLost) {
    // Padding rounds up to whole bytes: 500 pixels need 63 bytes, which is 504 pixels and 4 white
    // columns. Widths 7 and 262135 need one column and so also pin the singular wording.
    const struct {
        std::int32_t width;
        std::int32_t padded;
        const char* warning;  // empty: none
    } cases[] = {
        {500, 504,
         "width 500 is not a multiple of 8: SMP stores whole bytes, so each row is padded with 4 white "
         "columns to 504 pixels"},
        {203, 208, "each row is padded with 5 white columns to 208 pixels"},
        {1, 8, "each row is padded with 7 white columns to 8 pixels"},
        {7, 8, "each row is padded with 1 white column to 8 pixels"},
        {1728, 1728, ""},
        // The widest page SMP holds: 32,767 bytes a row.
        {262136, 262136, ""},
        {262135, 262136, "each row is padded with 1 white column to 262136 pixels"},
    };
    const ImageFormat side = sideFormat();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        TempFolder folder;
        // Wide pages get 3 rows to stay small: 262136 pixels are 32767 bytes a row, about 98 KB in
        // all.
        const host::Image page = makePage(c.width, c.width > 4096 ? 3 : 21, static_cast<std::uint32_t>(c.width));
        const std::string input = fileFor(folder, "in", side);
        ASSERT_TRUE(smptool::writeImage(builtModule(), input, side, {}, page).ok);
        const std::string smp = fileFor(folder, "page", ImageFormat::Smp);
        const smptool::ConvertResult toSmp = convert(input, side, smp, ImageFormat::Smp);
        ASSERT_EQ(toSmp.status, smptool::ConvertStatus::Converted) << toSmp.message;
        if (*c.warning == '\0') {
            EXPECT_TRUE(toSmp.warnings.empty());
        } else {
            ASSERT_EQ(toSmp.warnings.size(), 1u);
            EXPECT_NE(toSmp.warnings[0].find(c.warning), std::string::npos) << toSmp.warnings[0];
            // rfind from position 0 is a prefix test: the warning must start with the output path.
            EXPECT_EQ(toSmp.warnings[0].rfind(smp + ": ", 0), 0u) << toSmp.warnings[0];
        }
        const host::Image expected = withWidth(page, c.padded);
        EXPECT_EQ(pixelDifference(expected, readBack(smp, ImageFormat::Smp)), "");

        const std::string back = fileFor(folder, "back", side);
        // The SMP file already has a width of whole bytes, so this way gives no warning, and a 500
        // pixel page comes back 504 wide rather than cut to its old width.
        const smptool::ConvertResult fromSmp = convert(smp, ImageFormat::Smp, back, side);
        ASSERT_EQ(fromSmp.status, smptool::ConvertStatus::Converted) << fromSmp.message;
        EXPECT_TRUE(fromSmp.warnings.empty());
        EXPECT_EQ(pixelDifference(expected, readBack(back, side)), "");
    }
}

TEST(SmpLimits, APageLargerThanSmpHoldsIsRefusedAndNothingIsLeft) {
    TempFolder folder;
    const struct {
        std::int32_t width;
        std::int32_t height;
        const char* why;  // after the sizes
    } cases[] = {
        // One pixel past the widest page: padded, its rows would be 32,768 bytes.
        {262137, 2, ": padded to whole bytes, its rows would take 32768 bytes, more than the 32767 of an SMP row"},
        {262152, 2, ": padded to whole bytes, its rows would take 32769 bytes, more than the 32767 of an SMP row"},
        {64, 32768, ""},
    };
    // The cases share one folder and one input name, so each round overwrites huge.pbm. The count
    // of one file at the end of a round depends on that.
    for (const auto& c : cases) {
        const host::Image page = host::Image::blank(c.width, c.height);
        const std::string input = fileFor(folder, "huge", ImageFormat::Pbm);
        ASSERT_TRUE(smptool::writeImage(builtModule(), input, ImageFormat::Pbm, {}, page).ok);
        const std::string output = fileFor(folder, "huge", ImageFormat::Smp);
        const smptool::ConvertResult result = convert(input, ImageFormat::Pbm, output, ImageFormat::Smp);
        EXPECT_EQ(result.status, smptool::ConvertStatus::Failed);
        const std::string expected = "the image (" + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     " pixels) is larger than an SMP file holds (262136 x 32767)" + c.why;
        EXPECT_EQ(result.message, expected);
        EXPECT_EQ(result.failedPath, output);
        // Only the input is left: no output, no temporary file.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
            1);
    }
}

}  // namespace
}  // namespace tarn::test
