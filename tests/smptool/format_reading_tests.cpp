// SPDX-License-Identifier: MIT
// Reading what other programs write: grey and colour pixels thresholded,
// transparency over white, every netpbm kind, TIFF pages, and the pixel
// limit refusing a large image before it is allocated.
#include <gtest/gtest.h>

#include <fstream>

#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/formats/image_files.h"
#ifdef TARN_HAVE_PNG
#include <png.h>
#endif
#ifdef TARN_HAVE_TIFF
#include <tiffio.h>
#endif

namespace tarn::test {
namespace {

using smptool::ImageFormat;

// Feeds hand-made, library-made and damaged image files to readImage and checks either the black
// and white pixels or the message. The helper read() joins both results into a pair, and
// blackPixels turns an image into text that can be compared at a glance. The PNG and TIFF tests
// are compiled only where their library is present, since they also use it to build inputs. Files
// are written here in binary mode, so that Windows leaves line ends and pixel bytes unchanged, and
// an existing file of the same name is replaced.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads `path`; an empty image and the message when it fails.
std::pair<host::Image, std::string> read(const std::string& path, ImageFormat format,
                                         const smptool::ReadOptions& options = {}) {
    host::Image image;
    const smptool::FileOutcome outcome = smptool::readImage(builtModule(), path, format, options, image);
    // A failed read gives an empty image whatever the reader had filled in, so partial pixels
    // cannot satisfy a comparison.
    return {outcome.ok ? std::move(image) : host::Image{}, outcome.message};
}

// Rows are joined without a separator, which suits the one-row images compared through it; the
// shape of a taller image would not show.
std::string blackPixels(const host::Image& image) {
    std::string text;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) text += image.black(x, y) ? '#' : '.';
    }
    return text;
}

// PBM stores black as 1 and PGM stores it as 0, so 0xE0 (bits 111000 and two of padding) and the
// levels 0, 100, 127 mean the same three black pixels. In the 16-bit file 0x7FFF is 32767 of
// 65535, just under half. Strings with zero bytes are built with an explicit length, or they would
// end at the first one.
TEST(NetpbmReading, EveryKindGivesTheSamePixels) {
    TempFolder folder;
    // Grey levels 0, 100, 127, 128, 200, 255 of 255; black below half of white.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain.pbm", "P1\n# a comment\n6 1\n1 1 1 0 0 0\n"},
        {"packed.pbm", "P1 6 1 111000"},
        {"binary.pbm", std::string("P4\n6 1\n") + static_cast<char>(0xE0)},
        {"plain.pgm", "P2\n6 1\n255\n0 100 127 128 200 255\n"},
        {"binary.pgm", std::string("P5 6 1 255\n") + std::string("\x00\x64\x7F\x80\xC8\xFF", 6)},
        {"wide.pgm",
         std::string("P5 6 1 65535\n") + std::string("\x00\x00\x64\x00\x7F\xFF\x81\x00\xC8\x00\xFF\xFF", 12)},
    };
    for (const auto& c : cases) {
        const std::string path = (folder.path() / c.name).string();
        writeText(path, c.text);
        // The PGM files are read as ImageFormat::Pbm too: the kind has to come from the P number
        // in the file, not from the format asked for.
        const auto [image, message] = read(path, ImageFormat::Pbm);
        EXPECT_EQ(blackPixels(image), "###...") << c.name << ": " << message;
    }
}

TEST(NetpbmReading, TheThresholdMovesTheCut) {
    TempFolder folder;
    const std::string path = (folder.path() / "levels.pgm").string();
    // The maximum is 100, so the levels are percentages themselves. Black means strictly below the
    // threshold: 30 takes 0 and 25, while 100 still leaves the level 100 white and 0 makes nothing
    // black.
    writeText(path, "P2 5 1 100 0 25 50 75 100");
    for (const auto& [percent, expected] :
         {std::pair{0, "....."}, std::pair{30, "##..."}, std::pair{80, "####."}, std::pair{100, "####."}}) {
        smptool::ReadOptions options;
        options.thresholdPercent = percent;
        EXPECT_EQ(blackPixels(read(path, ImageFormat::Pgm, options).first), expected) << percent;
    }
}

TEST(NetpbmReading, DamagedFilesAreRefusedInWords) {
    TempFolder folder;
    // In order: an unknown kind, a header without its height, 1 byte where 16 x 4 pixels need 8, a
    // 2 where a bit belongs, and a maximum level of 0.
    for (const auto& [text, expected] :
         {std::pair{"P7 1 1", "not a netpbm bitmap"}, std::pair{"P4 8", "a damaged netpbm header"},
          std::pair{"P4 16 4\n\x01", "the pixels end early"}, std::pair{"P1 3 1 1 2 1", "the pixels end early"},
          std::pair{"P2 2 1 0 0 0", "a damaged netpbm header"}}) {
        const std::string path = (folder.path() / "bad.pbm").string();
        writeText(path, text);
        const auto [image, message] = read(path, ImageFormat::Pbm);
        EXPECT_NE(message.find(expected), std::string::npos) << text << " gave: " << message;
    }
}

TEST(PixelLimit, LargeImagesAreRefusedBeforeTheyAreAllocated) {
    TempFolder folder;
    // Headers alone: a reader that allocated first would need gigabytes.
    const std::string pbm = (folder.path() / "huge.pbm").string();
    // Each side fits in 32 bits but the product, 2,000,000,000,000,000 pixels, does not, so the
    // size check has to multiply in a wider type.
    writeText(pbm, "P4 2000000000 1000000\n");
    const std::string pgm = (folder.path() / "huge.pgm").string();
    writeText(pgm, "P5 100000 100000 255\n");
    for (const auto& path : {pbm, pgm}) {
        const auto [image, message] = read(path, ImageFormat::Pbm);
        EXPECT_NE(message.find("pixels allowed (--max-pixels)"), std::string::npos) << path << ": " << message;
    }
    // The limit is the caller's: a small one refuses a small image.
    TempFolder other;
    const std::string small = (other.path() / "small.smp").string();
    ASSERT_TRUE(smptool::writeImage(builtModule(), small, ImageFormat::Smp, {}, makePage(64, 10, 1)).ok);
    smptool::ReadOptions tight;
    // 64 x 10 is 640 pixels: a limit of 639 refuses the image and 640 accepts it, so the limit
    // itself is still allowed.
    tight.maxPixels = 639;
    EXPECT_NE(read(small, ImageFormat::Smp, tight).second.find("(64 x 10 pixels) is larger than the 639 pixels"),
              std::string::npos);
    tight.maxPixels = 640;
    EXPECT_EQ(read(small, ImageFormat::Smp, tight).second, "");
}

#ifdef TARN_HAVE_PNG
// Writes 8-bit samples of the given colour type through libpng.
void writePng(const std::string& path, int width, int height, int colourType, const std::vector<std::uint8_t>& samples,
              bool interlaced = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The samples per pixel are not passed in but follow from the data: 15 samples in one row are
    // 5 RGB pixels. The sample count must be a multiple of the height.
    const std::size_t rowBytes = samples.size() / height;
    std::vector<png_bytep> rows;
    // The row pointers point into `samples` without a copy; the cast is there because libpng takes
    // pointers to non-const bytes.
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(samples.data() + y * rowBytes));
    // Takes the whole image at once, which lets libpng make the Adam7 passes itself when the file
    // is interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(PngReading, ColourAndTransparencyAreThresholdedOverWhite) {
    TempFolder folder;
    const std::string rgb = (folder.path() / "rgb.png").string();
    // Black, dark red, pure blue (luminance 29), yellow, white.
    writePng(rgb, 5, 1, PNG_COLOR_TYPE_RGB, {0, 0, 0, 100, 0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255});
    // Dark red has a luminance of about 30 and blue 29, both below half of 255; yellow is about
    // 226 and stays white.
    EXPECT_EQ(blackPixels(read(rgb, ImageFormat::Png).first), "###..");
    const std::string alpha = (folder.path() / "alpha.png").string();
    // Black opaque, black transparent, black half transparent, white opaque.
    writePng(alpha, 4, 1, PNG_COLOR_TYPE_GRAY_ALPHA, {0, 255, 0, 0, 0, 140, 255, 255});
    // Over white, black with alpha 140 becomes 255 - 140 = 115, just dark enough to count as
    // black. The fully transparent pixel becomes 255.
    EXPECT_EQ(blackPixels(read(alpha, ImageFormat::Png).first), "#.#.");
    const std::string interlaced = (folder.path() / "interlaced.png").string();
    std::vector<std::uint8_t> grey(9 * 9);
    // Nine is not a multiple of four, so the pattern moves by one pixel from row to row, and rows
    // or passes put in the wrong place show up.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = i % 4 == 0 ? 0 : 255;
    writePng(interlaced, 9, 9, PNG_COLOR_TYPE_GRAY, grey, true);
    const host::Image image = read(interlaced, ImageFormat::Png).first;
    ASSERT_EQ(image.width, 9);
    for (std::int32_t i = 0; i < 81; ++i) EXPECT_EQ(image.black(i % 9, i / 9), i % 4 == 0) << i;
}

TEST(PngReading, DamagedAndTruncatedFilesAreRefusedInWords) {
    TempFolder folder;
    const std::string good = (folder.path() / "good.png").string();
    ASSERT_TRUE(smptool::writeImage(builtModule(), good, ImageFormat::Png, {}, makePage(300, 200, 5)).ok);
    const std::vector<std::uint8_t> bytes = readAll(good);
    const std::string cut = (folder.path() / "cut.png").string();
    // The signature and the IHDR chunk take 33 bytes, so the cut file still has a full header and
    // fails later. The temporary stream closes at the end of the statement, before the file is
    // read.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 60);
    EXPECT_NE(read(cut, ImageFormat::Png).second, "");
    writeText(cut, "not a png at all");
    EXPECT_EQ(read(cut, ImageFormat::Png).second, "not a PNG file");
}
#endif

#ifdef TARN_HAVE_TIFF
TEST(TiffReading, PagesAreChosenAndColourPagesAreThresholded) {
    TempFolder folder;
    const std::string path = (folder.path() / "pages.tif").string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // Page 1: bi-level, min-is-black, LZW, 80 x 40 dots per centimetre. Page 2: RGB.
    const host::Image page = makePage(40, 6, 9);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 6);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 80.0F);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 40.0F);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    for (int y = 0; y < 6; ++y) {
        std::uint8_t row[5];
        // Inverted because the image holds black as 1, while a min-is-black TIFF holds it as 0.
        // Five bytes are the 40 pixels of a row.
        for (int i = 0; i < 5; ++i) row[i] = static_cast<std::uint8_t>(~page.row(y)[i]);
        TIFFWriteScanline(tiff, row, y, 0);
    }
    // Ends the first page and starts an empty directory, so the tags have to be set again for the
    // second.
    TIFFWriteDirectory(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < 16; ++y) {
        std::vector<std::uint8_t> row(16 * 3, 255);
        for (int x = 0; x < 16 && y == 3; ++x) row[x * 3 + 1] = 0;  // row 3 magenta: luminance 105
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFWriteDirectory(tiff);
    TIFFClose(tiff);

    const host::Image first = read(path, ImageFormat::Tiff).first;
    EXPECT_EQ(pixelDifference(page, first), "");
    // Centimetres become inches with rounding: 80 x 2.54 = 203.2 gives 203, and 40 x 2.54 = 101.6
    // gives 102. The two differ so that swapped axes would be noticed.
    EXPECT_EQ(first.xResolution, 203);  // 80 per cm
    EXPECT_EQ(first.yResolution, 102);
    smptool::ReadOptions second;
    // Pages count from 1, and the read above, with default options, gave the first.
    second.page = 2;

    const auto [colour, colourMessage] = read(path, ImageFormat::Tiff, second);
    ASSERT_EQ(colour.width, 16) << colourMessage;
    // Each row has a single colour, so one column is enough to tell them apart.
    for (std::int32_t y = 0; y < 16; ++y) EXPECT_EQ(colour.black(5, y), y == 3) << y;
    second.page = 3;
    EXPECT_EQ(read(path, ImageFormat::Tiff, second).second, "the file holds 2 pages; there is no page 3");
}

TEST(TiffReading, DamagedFilesAreRefusedInWords) {
    TempFolder folder;
    const std::string good = (folder.path() / "good.tif").string();
    ASSERT_TRUE(smptool::writeImage(builtModule(), good, ImageFormat::Tiff, {}, makePage(300, 200, 5)).ok);
    std::vector<std::uint8_t> bytes = readAll(good);
    const std::string bad = (folder.path() / "bad.tif").string();
    // The coded strip damaged (it starts right after the 8-byte header).
    for (std::size_t i = 8; i < 40; ++i) bytes[i] = 0;
    std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_NE(read(bad, ImageFormat::Tiff).second, "");
    writeText(bad, "II*\0garbage");
    EXPECT_NE(read(bad, ImageFormat::Tiff).second.find("not a TIFF file"), std::string::npos);
}

// A little-endian TIFF of one strip of two bytes: `width` pixels of
// `samples` samples of 16 bits, one row.
std::string wideRowTiff(std::uint32_t width, std::uint16_t samples) {
    const std::pair<std::uint16_t, std::uint32_t> fields[] = {
        {256, width}, {257, 1}, {258, 16}, {259, 1}, {262, 1}, {273, 0}, {277, samples}, {278, 1}, {279, 2}};
    // The strip follows the 8-byte header and the directory: a 2-byte count, nine entries of 12
    // bytes and a 4-byte link to the next directory, so it starts at 8 + 2 + 108 + 4 = 122.
    const std::uint32_t strip = 8 + 2 + 12 * std::size(fields) + 4;
    std::string bytes("II*\0\x08\0\0\0", 8);
    // Appends the lowest `size` bytes of the value, low byte first, as the "II" byte order
    // requires.
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(std::size(fields), 2);
    for (const auto& [tag, value] : fields) {
        const bool shortValue = tag == 258 || tag == 259 || tag == 262 || tag == 277;
        put(tag, 2);
        put(shortValue ? 3 : 4, 2);  // SHORT or LONG
        put(1, 4);
        // A SHORT sits in the first two bytes of the 4-byte value field, and in little-endian
        // order writing four bytes puts it there. The entry for 273 is 0 in the table because the
        // strip's offset depends on the table's own length.
        put(tag == 273 ? strip : value, 4);
    }
    put(0, 4);
    put(0, 2);  // the strip
    return bytes;
}

// Rows too long for a 32-bit libtiff to count are refused as it refuses
// them, on every system; a row just under the bound is read (and found short).
TEST(TiffReading, RowsPastWhatLibtiffCountsAreRefusedAlikeEverywhere) {
    TempFolder folder;
    const std::string path = (folder.path() / "wide-rows.tif").string();
    writeText(path, wideRowTiff(1000000, 65535));  // 131 GB a row, a million pixels
    EXPECT_EQ(read(path, ImageFormat::Tiff).second,
              "not a TIFF file, or it cannot be opened: Cannot handle zero scanline size");
    // 1000 x 65535 samples of 2 bytes are 131,070,000 bytes, which fits in 32 bits, so the file
    // opens. The strip holds 2 bytes, so the failure comes at the first row instead.
    writeText(path, wideRowTiff(1000, 65535));  // 131 MB a row
    EXPECT_EQ(read(path, ImageFormat::Tiff).second.rfind("page 1: damaged TIFF image data at row 1 ", 0), 0u)
        << read(path, ImageFormat::Tiff).second;
}
#endif

}  // namespace
}  // namespace tarn::test
