// SPDX-License-Identifier: MIT
// smptool thumbnail, as a file manager's thumbnailer entry runs it: for a
// page in every SMP coding, a PNG of 8-bit grey and opaque alpha, the
// page's shape on paper with its longest side the size asked for, each
// pixel the white share of the page's area under it (summed here from the
// page's own pixels), and the page's facts in its text chunks; damaged
// files, other files and missing ones give one line, exit status 1 and no
// output, an existing one left as it was.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "samples/smp_file_builder.h"
#include "smptool/captured_output.h"
#include "smptool/test_pages.h"
#include "support/area_average.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/thumbnail_command.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Thumbnail {
    int status;
    std::string messages;
};

// Calls runThumbnail in the test's own process and catches its messages in memory. `maxPixels` has
// a default because one case alone, over_the_pixel_limit, sets its own.
Thumbnail thumbnail(const std::string& input, const std::string& output, std::int32_t size,
                    std::uint64_t maxPixels = host::DEFAULT_MAX_PIXELS) {
    CapturedOutput messages;
    smptool::ThumbnailOptions options;
    options.input = input;
    options.output = output;
    options.size = size;
    options.maxPixels = maxPixels;
    const int status = smptool::runThumbnail(builtModule(), options, messages.stream());
    return {status, messages.text()};
}

// The PNG as libpng reads it, without transforms.
struct ReadPng {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    Bytes samples;  // as stored: grey, alpha, grey, alpha, ...
    std::map<std::string, std::string> texts;
};

// Gives no value both when the file cannot be opened and when libpng rejects it. With no error
// handler passed in, libpng reports an error by jumping back to the setjmp below, which then
// returns nonzero; the block is skipped and the clean-up after it runs on either path.
std::optional<ReadPng> readPng(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // `read` and `rows` are built before setjmp, so a jump out of libpng crosses no constructor or
    // destructor of theirs.
    ReadPng read;
    std::vector<png_bytep> rows;
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        png_get_IHDR(png, info, &read.width, &read.height, &read.bitDepth, &read.colourType, &read.interlace, nullptr,
                     nullptr);
        // Without transforms a row has its stored size: 8-bit grey with alpha is two bytes a
        // pixel, so 46 pixels make a row of 92 bytes.
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        read.samples.resize(rowBytes * read.height);
        rows.resize(read.height);
        for (png_uint_32 y = 0; y < read.height; ++y) rows[y] = read.samples.data() + y * rowBytes;
        png_read_image(png, rows.data());
        // Text chunks may also stand after the image data; reading to the end with the same `info`
        // gathers those too before the texts are asked for.
        png_read_end(png, info);
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        for (int i = 0; i < count; ++i) read.texts[texts[i].key] = texts[i].text;
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) return std::nullopt;
    return read;
}

// The picture by its definition (support/area_average.h), from the page's
// own pixels.
Bytes expectedGrey(const host::Image& page, std::int32_t outWidth, std::int32_t outHeight) {
    // The callback tells whether a pixel's bit is set, the leftmost pixel being the highest bit of
    // its byte: x = 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
    return test::areaAveragedGrey(
        page.width, page.height, outWidth, outHeight, [&page](std::int32_t x, std::int32_t y) {
            const std::uint8_t* row = page.bits.data() + static_cast<std::size_t>(y) * page.bytesPerLine;
            return (row[x / 8] & (0x80 >> (x % 8))) != 0;
        });
}

// The page's rows packed (SMP rows are whole bytes: the width is a multiple of 8).
Bytes packedRows(const host::Image& page) {
    const std::size_t bytes = static_cast<std::size_t>(page.width) / 8;
    Bytes rows;
    for (std::int32_t y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.bits.data() + static_cast<std::size_t>(y) * page.bytesPerLine;
        // Copies the bytes that hold pixels and leaves out padding up to bytesPerLine: 432 pixels
        // give 54 bytes. A width of 100 would give 12 bytes and lose its last four pixels.
        rows.insert(rows.end(), row, row + bytes);
    }
    return rows;
}

// Which encoder makes the image data, kept apart from the header's code because the two do not run
// in step: PackBits has the value 4 here but the code 5 in the header.
enum class Data { None, G3_1D, G3_2D, G4, PackBits };

struct Coding {
    const char* name;
    std::uint16_t smpCode;  // the header's compression code
    Data data;
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. The order counts too: the last test takes CODINGS[3] for its G4 stream, so a new
// coding belongs at the end.
const Coding CODINGS[] = {
    {"Uncompressed", 0, Data::None}, {"G3_1D", 1, Data::G3_1D}, {"G3_2D", 2, Data::G3_2D}, {"G4", 3, Data::G4},
    {"PackBits", 5, Data::PackBits},
};

// A failed encoding is reported with EXPECT, since ASSERT returns without a value and cannot stand
// in a function that must return one.
Bytes imageData(const Coding& coding, const host::Image& page) {
    const Bytes rows = packedRows(page);
    const std::size_t stride = static_cast<std::size_t>(page.width) / 8;
    Bytes out;
    switch (coding.data) {
        case Data::None: return rows;
        case Data::PackBits:
            EXPECT_EQ(codec::encodePackBits(rows.data(), stride, page.width, page.height, out),
                      codec::EncodeStatus::Ok);
            return out;
        case Data::G3_1D:
        case Data::G3_2D:
        case Data::G4: {
            const codec::CcittCoding ccitt = coding.data == Data::G4      ? codec::CcittCoding::G4
                                             : coding.data == Data::G3_2D ? codec::CcittCoding::G3_2D
                                                                          : codec::CcittCoding::G3_1D;
            EXPECT_EQ(codec::encodeCcitt(ccitt, rows.data(), stride, page.width, page.height, 4, out),
                      codec::EncodeStatus::Ok);
            return out;
        }
    }
    return out;
}

// The resolutions go into the header alone and need not match the one `page` was made with. The
// values are cast to signed 16 bits, so none may pass 32767; the largest pages here have 840 lines
// or 105 bytes a row.
std::string smpFile(const TempFolder& folder, const std::string& leaf, const Coding& coding, const host::Image& page,
                    std::int16_t xDpi, std::int16_t yDpi) {
    samples::SmpFields fields;
    fields.compression = coding.smpCode;
    fields.bytesPerLine = static_cast<std::int16_t>(page.width / 8);
    fields.lines = static_cast<std::int16_t>(page.height);
    fields.xResolution = xDpi;
    fields.yResolution = yDpi;
    return folder.write(leaf, samples::buildSmpFile(fields, imageData(coding, page)));
}

class ThumbnailOf : public testing::TestWithParam<Coding> {};

TEST_P(ThumbnailOf, APageIsItsAreaAveragedGreyInAnOpaqueGreyPng) {
    const Coding& coding = GetParam();
    TempFolder folder;
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::int16_t xDpi, yDpi;
        std::int32_t size;
        std::int32_t outWidth, outHeight;  // the page's shape on paper, never enlarged
    };
    // Both sides are taken in inches, then scaled so that the longer is `size`. upright is 3 x 4.2
    // inches, so 64 * 3 / 4.2 = 45.7 gives 46 across; for fax_standard 50 * 2.12 / 2.86 gives 37.
    // Without a resolution pixels count as square: 240 x 120 at 30 is 30 x 15.
    const Case cases[] = {
        {"upright", 600, 840, 200, 200, 64, 46, 64},           {"landscape", 840, 600, 200, 200, 64, 64, 46},
        {"fax_standard", 432, 280, 204, 98, 50, 37, 50},  // 2.12 x 2.86 inches
        {"smaller_than_asked", 96, 40, 200, 200, 256, 96, 40}, {"no_resolution", 240, 120, 0, 0, 30, 30, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const host::Image page = makePage(c.width, c.height, 17, 0);
        const std::string input = smpFile(folder, std::string(c.name) + ".smp", coding, page, c.xDpi, c.yDpi);
        const std::string output = folder.file(std::string(c.name) + ".png");
        const Thumbnail run = thumbnail(input, output, c.size);
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_EQ(run.messages, "");
        std::optional<ReadPng> png = readPng(output);
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(png->bitDepth, 8);
        EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_GRAY_ALPHA);
        EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
        ASSERT_EQ(png->width, static_cast<png_uint_32>(c.outWidth));
        ASSERT_EQ(png->height, static_cast<png_uint_32>(c.outHeight));
        Bytes grey;
        bool opaque = true;
        for (std::size_t i = 0; i < png->samples.size(); i += 2) {
            grey.push_back(png->samples[i]);
            opaque = opaque && png->samples[i + 1] == 0xFF;
        }
        EXPECT_TRUE(opaque);
        EXPECT_EQ(grey, expectedGrey(page, c.outWidth, c.outHeight));
        // A chunk that is not there reads as an empty string through operator[] and fails the
        // comparison. Width and height are the page's, not the thumbnail's: upright must say 600
        // and 840.
        EXPECT_EQ(png->texts["Thumb::Mimetype"], "image/x-smp");
        EXPECT_EQ(png->texts["Thumb::Image::Width"], std::to_string(c.width));
        EXPECT_EQ(png->texts["Thumb::Image::Height"], std::to_string(c.height));
        EXPECT_EQ(png->texts["Software"], "smptool " TARN_VERSION);
    }
}

// Each way a file can fail: one line naming it and why, exit status 1, and
// the output (here an older thumbnail) left as it was.
TEST_P(ThumbnailOf, ADamagedOrForeignFileGivesNoThumbnail) {
    const Coding& coding = GetParam();
    TempFolder folder;
    const host::Image page = makePage(320, 200, 5, 200);
    const std::string whole = smpFile(folder, "whole.smp", coding, page, 200, 200);
    Bytes bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Bytes header(bytes.begin(), bytes.begin() + samples::SMP_HEADER_SIZE);
    // The header stays whole, so the failure comes from the rows. Uncompressed, 320 x 200 pixels
    // are 8000 bytes, of which 4000 stay: the first 100 rows.
    Bytes cut(bytes.begin(),
              bytes.begin() + static_cast<std::ptrdiff_t>(samples::SMP_HEADER_SIZE +
                                                          (bytes.size() - samples::SMP_HEADER_SIZE) / 2));
    struct Case {
        const char* name;
        std::string input;
        std::uint64_t maxPixels;
        const char* words;
    };
    // The limit of 320 * 199 is one row short of the page's 64000 pixels. The PBM is complete,
    // eight pixels in one byte, so its format and not damage is what gets it refused.
    const Case cases[] = {
        {"cut_in_half", folder.write("cut.smp", cut), host::DEFAULT_MAX_PIXELS, "row"},
        {"header_alone", folder.write("header.smp", header), host::DEFAULT_MAX_PIXELS, ""},
        {"over_the_pixel_limit", whole, 320 * 199, "--max-pixels"},
        {"a_pbm_file", folder.write("page.pbm", Bytes{'P', '4', '\n', '8', ' ', '1', '\n', 0x80}),
         host::DEFAULT_MAX_PIXELS, "PBM"},
        {"empty", folder.write("empty.smp", Bytes{}), host::DEFAULT_MAX_PIXELS, "not an SMP file"},
        {"missing", folder.file("missing.smp"), host::DEFAULT_MAX_PIXELS, "cannot open"},
    };
    // Shared by all the cases: each run must leave these three bytes for the next, and the last
    // run, which succeeds, must replace them.
    const std::string output = folder.write("old.png", Bytes{'o', 'l', 'd'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Thumbnail run = thumbnail(c.input, output, 64, c.maxPixels);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
        EXPECT_EQ(run.messages.rfind("smptool: " + c.input + ": ", 0), 0u) << run.messages;
        EXPECT_NE(run.messages.find(c.words), std::string::npos) << run.messages;
        EXPECT_EQ(std::count(run.messages.begin(), run.messages.end(), '\n'), 1) << run.messages;
        EXPECT_EQ(fs::file_size(output), 3u);
    }
    // The whole file, for contrast, gives its thumbnail in the old one's place.
    ASSERT_EQ(thumbnail(whole, output, 64).status, smptool::EXIT_DONE);
    // The three old bytes are no PNG, so a picture read from here proves that the output was
    // replaced.
    EXPECT_TRUE(readPng(output).has_value());
}

INSTANTIATE_TEST_SUITE_P(Codings, ThumbnailOf, testing::ValuesIn(CODINGS),
                         [](const testing::TestParamInfo<Coding>& param) { return std::string(param.param.name); });

// A coded stream damaged inside (not cut short) has no thumbnail either,
// and nothing is left in the folder but what was there.
TEST(ThumbnailOfDamage, ACorruptStreamLeavesTheFolderAsItWas) {
    TempFolder folder;
    const host::Image page = makePage(320, 200, 9, 200);
    const std::string whole = smpFile(folder, "whole.smp", CODINGS[3], page, 200, 200);
    // Opened for reading as well as writing, since std::ios::out alone would empty the file.
    std::fstream file(whole, std::ios::binary | std::ios::in | std::ios::out);
    // Forty bytes in, the stream has a sound start, and writing over bytes keeps the file's
    // length: what goes wrong is inside the data, not a missing end.
    file.seekp(samples::SMP_HEADER_SIZE + 40);
    const char zeros[6] = {};  // 48 zero bits: no code of any row
    file.write(zeros, sizeof zeros);
    file.close();
    const Thumbnail run = thumbnail(whole, folder.file("out.png"), 64);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find("byte offset"), std::string::npos) << run.messages;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // Neither out.png nor a temporary beside it may remain.
    EXPECT_EQ(names, std::vector<std::string>{"whole.smp"});
}

}  // namespace
}  // namespace tarn::test
