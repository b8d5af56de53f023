// SPDX-License-Identifier: MIT
// Every format converts to every other, pixel-exact, with the resolution
// carried wherever both formats hold one.
#include <gtest/gtest.h>

#include <tuple>

#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/convert_file.h"

namespace tarn::test {
namespace {

using smptool::Coding;
using smptool::ImageFormat;

constexpr ImageFormat FORMATS[] = {ImageFormat::Smp, ImageFormat::Pbm, ImageFormat::Pgm, ImageFormat::Png,
                                   ImageFormat::Tiff};

bool holdsResolution(ImageFormat format) { return format != ImageFormat::Pbm && format != ImageFormat::Pgm; }

std::string fileFor(const TempFolder& folder, const std::string& stem, ImageFormat format) {
    return (folder.path() / (stem + smptool::formatExtension(format))).string();
}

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
    const host::Image page = makePage(200, 37, 7, 300);
    const std::string input = fileFor(folder, "in", from);
    const smptool::FileOutcome written = smptool::writeImage(builtModule(), input, from, {}, page);
    ASSERT_TRUE(written.ok) << written.message;

    const std::string output = fileFor(folder, "out", to);
    const smptool::ConvertResult result = smptool::convertFile(builtModule(), {input, from, output, to, false}, {}, {});
    ASSERT_EQ(result.status, smptool::ConvertStatus::Converted) << result.message;
    EXPECT_TRUE(result.warnings.empty());

    const host::Image back = readBack(output, to);
    EXPECT_EQ(pixelDifference(page, back), "");
    const std::int32_t expectedDpi = holdsResolution(from) && holdsResolution(to) ? 300 : 0;
    EXPECT_EQ(back.xResolution, expectedDpi);
    EXPECT_EQ(back.yResolution, expectedDpi);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, FormatPairTest,
                         ::testing::Combine(::testing::ValuesIn(FORMATS), ::testing::ValuesIn(FORMATS)),
                         [](const auto& param) {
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
    EXPECT_EQ(pixelDifference(page, readBack(path, format)), "");
}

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
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(SmpLimits, AWidthNotAMultipleOf8IsRoundedDownWithAWarning) {
    TempFolder folder;
    const host::Image page = makePage(203, 20, 3);
    const std::string input = fileFor(folder, "odd", ImageFormat::Pbm);
    ASSERT_TRUE(smptool::writeImage(builtModule(), input, ImageFormat::Pbm, {}, page).ok);
    const std::string output = fileFor(folder, "odd", ImageFormat::Smp);
    const smptool::ConvertResult result =
        smptool::convertFile(builtModule(), {input, ImageFormat::Pbm, output, ImageFormat::Smp, false}, {}, {});
    ASSERT_EQ(result.status, smptool::ConvertStatus::Converted) << result.message;
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("width 203 is not a multiple of 8; saving the first 200"), std::string::npos)
        << result.warnings[0];
    EXPECT_EQ(pixelDifference(leftColumns(page, 200), readBack(output, ImageFormat::Smp)), "");
}

TEST(SmpLimits, APageLargerThanSmpHoldsIsRefusedAndNothingIsLeft) {
    TempFolder folder;
    for (const auto& [width, height] : {std::pair{262152, 2}, std::pair{64, 32768}}) {
        const host::Image page = host::Image::blank(width, height);
        const std::string input = fileFor(folder, "huge", ImageFormat::Pbm);
        ASSERT_TRUE(smptool::writeImage(builtModule(), input, ImageFormat::Pbm, {}, page).ok);
        const std::string output = fileFor(folder, "huge", ImageFormat::Smp);
        const smptool::ConvertResult result =
            smptool::convertFile(builtModule(), {input, ImageFormat::Pbm, output, ImageFormat::Smp, false}, {}, {});
        EXPECT_EQ(result.status, smptool::ConvertStatus::Failed);
        EXPECT_NE(result.message.find("larger than an SMP file holds (262143 x 32767)"), std::string::npos)
            << result.message;
        EXPECT_EQ(result.failedPath, output);
        // Only the input is left: no output, no temporary file.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
            1);
    }
}

}  // namespace
}  // namespace tarn::test
