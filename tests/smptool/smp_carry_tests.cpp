// SPDX-License-Identifier: MIT
// Coded data carried into SMP output: a proven stream of the output's
// coding becomes the file's data after its header byte for byte (the fax
// library writes it in place of coding the page), the file loads through
// the module pixel-exact, and the report says "copied"; everything that
// cannot be carried (another coding, --recode, a width the SMP file pads,
// a damaged TIFF strip) is coded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#if defined(TARN_HAVE_TIFF)
#include <tiffio.h>
#endif

#include "module/smp_header.h"
#include "smptool/command_run.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/smp_io.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::Coding;

CommandRun convert(smptool::ConvertOptions options) { return runConvertCommand(options); }

smptool::ConvertOptions convertOptions(const std::string& input, const std::string& output, const std::string& report,
                                       Coding coding) {
    smptool::ConvertOptions options;
    options.inputs = {input};
    options.output = output;
    options.reportPath = report;
    options.write.coding = coding;
    return options;
}

std::vector<std::uint8_t> smpData(const std::string& path) {
    const std::vector<std::uint8_t> file = readAll(path);
    if (file.size() < static_cast<std::size_t>(SMP_HEADER_SIZE)) return {};
    return {file.begin() + SMP_HEADER_SIZE, file.end()};
}

// The SMP file as the module loads it.
host::Image loadedByModule(const std::string& path) {
    const host::LoadOutcome loaded = host::loadSmp(builtModule(), path);
    EXPECT_TRUE(loaded.ok) << loaded.message;
    return loaded.image;
}

std::string writeSmpFile(const TempFolder& folder, const std::string& name, const host::Image& page, Coding coding) {
    const std::string path = (folder.path() / name).string();
    const host::SmpCompression compression = coding == Coding::G3_1D   ? host::SmpCompression::G3_1D
                                             : coding == Coding::G3_2D ? host::SmpCompression::G3_2D
                                                                       : host::SmpCompression::G4;
    EXPECT_TRUE(host::saveSmp(builtModule(), path, page, compression).ok);
    return path;
}

struct SmpCase {
    const char* name;
    Coding input;
    Coding output;
    bool copied;
};

const SmpCase SMP_CASES[] = {
    {"G4", Coding::G4, Coding::G4, true},
    {"G3_1D", Coding::G3_1D, Coding::G3_1D, true},
    {"G3_2D", Coding::G3_2D, Coding::G3_2D, true},
    {"G3_1DIntoG4", Coding::G3_1D, Coding::G4, false},
    {"G4IntoG3_2D", Coding::G4, Coding::G3_2D, false},
    {"G4IntoNone", Coding::G4, Coding::None, false},
};

class SmpIntoSmp : public ::testing::TestWithParam<SmpCase> {};

// SMP into SMP: the same coding gives the same data byte for byte; another
// coding, or --recode, codes the page again; every file loads pixel-exact
// with its resolution.
TEST_P(SmpIntoSmp, CarriesTheDataOfTheSameCoding) {
    const SmpCase& c = GetParam();
    TempFolder folder;
    host::Image page = makePage(1728, 120, 21, 200);
    page.yResolution = 100;
    const std::string input = writeSmpFile(folder, "in.smp", page, c.input);
    const std::string output = (folder.path() / "out.smp").string();
    const std::string report = (folder.path() / "report.jsonl").string();

    for (const bool recode : {false, true}) {
        SCOPED_TRACE(recode ? "--recode" : "carried");
        smptool::ConvertOptions options = convertOptions(input, output, report, c.output);
        options.recode = recode;
        fs::remove(output);
        const CommandRun run = convert(options);
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        const bool copied = c.copied && !recode;
        EXPECT_EQ(reportedAction(report), copied ? "copied" : "recoded");
        if (copied) {
            EXPECT_EQ(smpData(output), smpData(input));
        }
        const host::Image loaded = loadedByModule(output);
        EXPECT_EQ(pixelDifference(page, loaded), "");
        EXPECT_EQ(loaded.xResolution, 200);
        EXPECT_EQ(loaded.yResolution, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, SmpIntoSmp, ::testing::ValuesIn(SMP_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// A G3 stream without RTC at its end is not in the form of the module's
// data: it is coded again (the module's data gets its RTC).
TEST(SmpIntoSmpForm, AGroup3StreamWithoutItsEndMarkerIsCodedAgain) {
    TempFolder folder;
    const host::Image page = makePage(640, 50, 22, 200);
    const std::string whole = writeSmpFile(folder, "whole.smp", page, Coding::G3_1D);
    std::vector<std::uint8_t> bytes = readAll(whole);
    // RTC is six EOLs of 12 bits: 9 bytes at the end, padding included.
    bytes.resize(bytes.size() - 9);
    const std::string cut = folder.write("no-rtc.smp", bytes);
    ASSERT_EQ(pixelDifference(page, loadedByModule(cut)), "");
    const std::string output = (folder.path() / "out.smp").string();
    const std::string report = (folder.path() / "report.jsonl").string();
    const CommandRun run = convert(convertOptions(cut, output, report, Coding::G3_1D));
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    EXPECT_EQ(reportedAction(report), "recoded");
    EXPECT_EQ(smpData(output), smpData(whole));
}

#if defined(TARN_HAVE_TIFF)

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// `page` as a one-strip Group 4 TIFF coded by libtiff; returns its strip.
std::vector<std::uint8_t> writeTiffG4(const std::string& path, const host::Image& page) {
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return {};
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(page.xResolution));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(page.yResolution));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (std::int32_t y = 0; y < page.height; ++y) {
        EXPECT_EQ(TIFFWriteScanline(t, const_cast<std::uint8_t*>(page.row(y)), static_cast<std::uint32_t>(y), 0), 1);
    }
    tiff.reset();

    tiff.reset(TIFFOpen(path.c_str(), "r"));
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return {};
    EXPECT_EQ(TIFFNumberOfStrips(tiff.get()), 1u);
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFRawStripSize(tiff.get(), 0)));
    EXPECT_EQ(TIFFReadRawStrip(tiff.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    return strip;
}

// libtiff's Group 4 strip becomes the SMP file's data as it is: the bytes
// up to its EOFB, nothing else; the module loads it pixel-exact. --recode
// codes it again; a page 500 pixels wide, padded to 504 in SMP, has more
// columns than its stream and is coded again.
TEST(TiffIntoSmp, AGroup4StripIsCarriedByteForByte) {
    TempFolder folder;
    host::Image page = makePage(1728, 160, 23, 200);
    page.yResolution = 100;
    const std::string tif = (folder.path() / "in.tif").string();
    const std::vector<std::uint8_t> strip = writeTiffG4(tif, page);
    ASSERT_FALSE(strip.empty());
    const std::string output = (folder.path() / "out.smp").string();
    const std::string report = (folder.path() / "report.jsonl").string();

    const CommandRun carried = convert(convertOptions(tif, output, report, Coding::G4));
    ASSERT_EQ(carried.status, smptool::EXIT_DONE) << carried.messages;
    EXPECT_EQ(reportedAction(report), "copied");
    const std::vector<std::uint8_t> data = smpData(output);
    // The proven end: the whole strip, or the part of it the rows and EOFB use.
    ASSERT_FALSE(data.empty());
    ASSERT_LE(data.size(), strip.size());
    EXPECT_EQ(data, std::vector<std::uint8_t>(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(data.size())));
    EXPECT_GE(data.size() + 2, strip.size());  // at most fill after EOFB is left behind
    host::Image loaded = loadedByModule(output);
    EXPECT_EQ(pixelDifference(page, loaded), "");
    EXPECT_EQ(loaded.xResolution, 200);
    EXPECT_EQ(loaded.yResolution, 100);

    smptool::ConvertOptions recode = convertOptions(tif, output, report, Coding::G4);
    recode.recode = true;
    const CommandRun recoded = convert(recode);
    ASSERT_EQ(recoded.status, smptool::EXIT_DONE) << recoded.messages;
    EXPECT_EQ(reportedAction(report), "recoded");
    EXPECT_EQ(pixelDifference(page, loadedByModule(output)), "");

    const host::Image narrow = makePage(500, 60, 24, 200);
    const std::string narrowTif = (folder.path() / "narrow.tif").string();
    const std::vector<std::uint8_t> narrowStrip = writeTiffG4(narrowTif, narrow);
    const CommandRun padded = convert(convertOptions(narrowTif, output, report, Coding::G4));
    ASSERT_EQ(padded.status, smptool::EXIT_DONE) << padded.messages;
    EXPECT_NE(padded.messages.find("padded with 4 white columns to 504 pixels"), std::string::npos) << padded.messages;
    EXPECT_EQ(reportedAction(report), "recoded");
    EXPECT_NE(smpData(output), narrowStrip);
    EXPECT_EQ(pixelDifference(withWidth(narrow, 504), loadedByModule(output)), "");
}

// A damaged strip is never carried: it is read by libtiff as ever (which
// refuses it, or gives what it decodes, coded again).
TEST(TiffIntoSmp, ADamagedStripIsNeverCarried) {
    TempFolder folder;
    const host::Image page = makePage(1728, 160, 25, 200);
    const std::string whole = (folder.path() / "whole.tif").string();
    const std::vector<std::uint8_t> strip = writeTiffG4(whole, page);
    ASSERT_GT(strip.size(), 64u);
    // The strip's middle bytes turned into codes no G4 stream holds (all
    // zero bits: an EOL where a mode code belongs), in place in the file.
    std::vector<std::uint8_t> file = readAll(whole);
    const auto at = std::search(file.begin(), file.end(), strip.begin(), strip.end());
    ASSERT_NE(at, file.end());
    const std::size_t middle = static_cast<std::size_t>(at - file.begin()) + strip.size() / 2;
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(middle),
              file.begin() + static_cast<std::ptrdiff_t>(middle) + 8, std::uint8_t{0});
    const std::vector<std::uint8_t> damagedStrip(
        file.begin() + (at - file.begin()),
        file.begin() + (at - file.begin()) + static_cast<std::ptrdiff_t>(strip.size()));
    const std::string damaged = folder.write("damaged.tif", file);
    const std::string output = (folder.path() / "out.smp").string();
    const std::string report = (folder.path() / "report.jsonl").string();

    const CommandRun run = convert(convertOptions(damaged, output, report, Coding::G4));
    if (run.status != smptool::EXIT_DONE) {
        EXPECT_FALSE(fs::exists(output)) << run.messages;
        return;
    }
    EXPECT_NE(reportedAction(report), "copied");
    const std::vector<std::uint8_t> data = smpData(output);
    // Not the damaged strip, nor any part of it from its start.
    EXPECT_FALSE(data.size() <= damagedStrip.size() && std::equal(data.begin(), data.end(), damagedStrip.begin()));
    EXPECT_TRUE(host::loadSmp(builtModule(), output).ok);
}

#endif  // TARN_HAVE_TIFF

}  // namespace
}  // namespace tarn::test
