// SPDX-License-Identifier: MIT
// TIFF pages stored in each of the eight orientations come out upright, as
// viewers show them, on every reading path: bi-level strips, and libtiff's
// RGBA interface (grey strips, bi-level tiles).
#include <gtest/gtest.h>

#ifdef TARN_HAVE_TIFF
#include <tiffio.h>

#include <tuple>
#include <vector>

#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/codec/row_bits.h"
#include "tools/smptool/conversion/convert_file.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::test {
namespace {

using smptool::ImageFormat;

// Upright 90 x 70, so that the stored page is taller than libtiff's RGBA
// bands of 64 rows either way round.
constexpr std::int32_t UPRIGHT_WIDTH = 90;
constexpr std::int32_t UPRIGHT_HEIGHT = 70;

// The stored position of upright pixel (x, y) on a w x h upright page. The
// tag says which sides of the upright page stored row 0 and stored column 0
// are: 1 top/left, 2 top/right, 3 bottom/right, 4 bottom/left, 5 left/top,
// 6 right/top, 7 right/bottom, 8 left/bottom.
std::pair<std::int32_t, std::int32_t> storedPosition(int orientation, std::int32_t x, std::int32_t y, std::int32_t w,
                                                     std::int32_t h) {
    switch (orientation) {
        case 1: return {x, y};
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, w - 1 - x};
        case 7: return {h - 1 - y, w - 1 - x};
        case 8: return {h - 1 - y, x};
    }
    ADD_FAILURE() << orientation;
    return {0, 0};
}

// The upright page as the file stores it in `orientation`.
host::Image storedPage(const host::Image& upright, int orientation) {
    const bool turned = orientation >= 5;
    host::Image stored =
        host::Image::blank(turned ? upright.height : upright.width, turned ? upright.width : upright.height);
    for (std::int32_t y = 0; y < upright.height; ++y) {
        for (std::int32_t x = 0; x < upright.width; ++x) {
            if (!upright.black(x, y)) continue;
            const auto [sx, sy] = storedPosition(orientation, x, y, upright.width, upright.height);
            codec::setBlack(stored.row(sy), sx);
        }
    }
    return stored;
}

enum class Layout { BilevelStrips, GreyStrips, BilevelTiles };

// Writes `stored` with the Orientation tag and a resolution of `xDpi` x
// `yDpi` along the stored rows and columns.
void writeTiff(const std::string& path, const host::Image& stored, int orientation, Layout layout, float xDpi,
               float yDpi) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, stored.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, stored.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, xDpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yDpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    switch (layout) {
        case Layout::BilevelStrips:
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
            for (std::int32_t y = 0; y < stored.height; ++y) {
                ASSERT_EQ(TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(stored.row(y)), y, 0), 1);
            }
            break;
        case Layout::GreyStrips:
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
            for (std::int32_t y = 0; y < stored.height; ++y) {
                std::vector<std::uint8_t> grey(stored.width);
                for (std::int32_t x = 0; x < stored.width; ++x) grey[x] = stored.black(x, y) ? 0 : 255;
                ASSERT_EQ(TIFFWriteScanline(tiff, grey.data(), y, 0), 1);
            }
            break;
        case Layout::BilevelTiles: {
            constexpr std::int32_t TILE = 16;
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            // LZW: Debian's libtiff 4.5.0 cannot read uncompressed tiles
            // without a memory map, as smptool reads.
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, TILE);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, TILE);
            for (std::int32_t top = 0; top < stored.height; top += TILE) {
                for (std::int32_t left = 0; left < stored.width; left += TILE) {
                    std::uint8_t tile[TILE * TILE / 8] = {};
                    for (std::int32_t y = 0; y < TILE && top + y < stored.height; ++y) {
                        for (std::int32_t x = 0; x < TILE && left + x < stored.width; ++x) {
                            if (stored.black(left + x, top + y)) codec::setBlack(tile + y * TILE / 8, x);
                        }
                    }
                    ASSERT_GT(TIFFWriteTile(tiff, tile, left, top, 0, 0), 0);
                }
            }
            break;
        }
    }
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    TIFFClose(tiff);
}

class TiffOrientationTest : public ::testing::TestWithParam<std::tuple<Layout, int>> {};

TEST_P(TiffOrientationTest, EveryOrientationGivesTheUprightPage) {
    const auto [layout, orientation] = GetParam();
    TempFolder folder;
    host::Image upright = makePage(UPRIGHT_WIDTH, UPRIGHT_HEIGHT, 17, 0);
    // Upright 300 dpi across and 150 down; a turned page stores them the other way round.
    upright.xResolution = 300;
    upright.yResolution = 150;
    const bool turned = orientation >= 5;
    const std::string path = (folder.path() / "turned.tif").string();
    writeTiff(path, storedPage(upright, orientation), orientation, layout, turned ? 150.0F : 300.0F,
              turned ? 300.0F : 150.0F);

    std::vector<smptool::Page> pages;
    const smptool::FileOutcome read = smptool::readPages(builtModule(), path, ImageFormat::Tiff, {}, pages);
    ASSERT_TRUE(read.ok) << read.message;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pixelDifference(upright, pages[0].image), "");
    EXPECT_EQ(pages[0].image.xResolution, 300);
    EXPECT_EQ(pages[0].image.yResolution, 150);
    EXPECT_EQ(pages[0].reoriented, orientation != 1);

    // Every output shows it upright too: here SMP, read back.
    const std::string smp = (folder.path() / "upright.smp").string();
    const smptool::ConvertResult converted = smptool::convertFile(
        builtModule(), smptool::singleFileJob(path, ImageFormat::Tiff, smp, ImageFormat::Smp, false), {}, {});
    ASSERT_EQ(converted.status, smptool::ConvertStatus::Converted) << converted.message;
    host::Image back;
    ASSERT_TRUE(smptool::readImage(builtModule(), smp, ImageFormat::Smp, {}, back).ok);
    EXPECT_EQ(pixelDifference(withWidth(upright, 96), back), "");
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Layout, int>>& info) {
    const auto [layout, orientation] = info.param;
    const char* layoutName = layout == Layout::BilevelStrips ? "bilevel_strips"
                             : layout == Layout::GreyStrips  ? "grey_strips"
                                                             : "bilevel_tiles";
    return std::string(layoutName) + "_" + std::to_string(orientation);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffOrientationTest,
                         ::testing::Combine(::testing::Values(Layout::BilevelStrips, Layout::GreyStrips,
                                                              Layout::BilevelTiles),
                                            ::testing::Range(1, 9)),
                         caseName);

}  // namespace
}  // namespace tarn::test
#endif
