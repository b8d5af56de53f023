// SPDX-License-Identifier: MIT
// The same limits on both ways an SMP file is read: through the module (for
// outputs that code pages again) and straight from the file for outputs
// that carry its stream (PDF, TIFF). One file gets one answer whatever the
// output, and the carrying way never holds the file in memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "toolkit/hostlib/load_policy.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

CommandRun convert(const std::string& input, const std::string& output, std::uint64_t maxPixels) {
    smptool::ConvertOptions options;
    options.inputs = {input};
    options.output = output;
    options.read.maxPixels = maxPixels;
    return runConvertCommand(options);
}

std::string smpFile(const fs::path& path, const host::Image& page, smptool::Coding coding) {
    smptool::WriteOptions options;
    options.coding = coding;
    EXPECT_TRUE(smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, options, page).ok);
    return path.string();
}

// The file made `size` bytes long, the rest of it a hole: zeros that take
// no room on disk, after the stream's end.
void extendTo(const std::string& path, std::uint64_t size) {
    fs::resize_file(path, size);
    ASSERT_EQ(fs::file_size(path), size);
}

// Peak resident memory of this process so far, in bytes.
std::uint64_t peakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

const char* const OUTPUTS[] = {"out.pdf", "out.tif", "out.png", "out.pbm", "out.smp"};

// Each output, carrying or not, gives the file the same answer, in the
// same words, and writes nothing.
void expectOneRefusal(const TempFolder& folder, const std::string& input, std::uint64_t maxPixels,
                      const std::string& expected) {
    for (const char* name : OUTPUTS) {
        const std::string output = (folder.path() / name).string();
        fs::remove(output);
        const CommandRun run = convert(input, output, maxPixels);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << name;
        EXPECT_EQ(run.messages, "smptool: " + input + ": " + expected + "\n") << name;
        EXPECT_FALSE(fs::exists(output)) << name;
    }
}

TEST(SmpReadLimits, APixelLimitRefusesTheFileAlikeForEveryOutput) {
    TempFolder folder;
    for (const smptool::Coding coding : {smptool::Coding::G4, smptool::Coding::G3_1D, smptool::Coding::None}) {
        const std::string input = smpFile(folder.path() / "page.smp", makePage(640, 100, 41), coding);
        expectOneRefusal(folder, input, 640 * 100 - 1,
                         "the image (640 x 100 pixels) is larger than the 63999 pixels allowed (--max-pixels)");
        // At the limit, every output takes it.
        for (const char* name : OUTPUTS) {
            EXPECT_EQ(convert(input, (folder.path() / name).string(), 640 * 100).status, smptool::EXIT_DONE) << name;
        }
    }
}

// Past what the module's 32-bit file offsets reach, every path refuses the
// file in words, before reading any of it (the file is a hole past its
// stream, so nothing of its size is ever written to disk).
TEST(SmpReadLimits, AFileLargerThanTheModuleReadsIsRefusedAlikeForEveryOutput) {
    TempFolder folder;
    const std::string input = smpFile(folder.path() / "huge.smp", makePage(640, 100, 42), smptool::Coding::G4);
    const std::uint64_t size = host::MAX_SMP_FILE_BYTES + 1000;
    extendTo(input, size);
    expectOneRefusal(folder, input, host::DEFAULT_MAX_PIXELS,
                     "the file (" + std::to_string(size) +
                         " bytes) is larger than the 2147483647 bytes an SMP file "
                         "is read from");
}

// A stream with a gigabyte after it is carried as it is, without the file
// in memory: only the pages the decoder reads are touched.
TEST(SmpReadLimits, ALargeFileIsCarriedWithoutBeingHeldInMemory) {
    TempFolder folder;
    const host::Image page = makePage(1728, 200, 43);
    const std::string input = smpFile(folder.path() / "long.smp", page, smptool::Coding::G4);
    const std::uint64_t gigabyte = std::uint64_t{1} << 30;
    extendTo(input, gigabyte);
    const std::uint64_t before = peakResident();
    for (const char* name : {"out.pdf", "out.tif"}) {
        const std::string output = (folder.path() / name).string();
        const CommandRun run = convert(input, output, host::DEFAULT_MAX_PIXELS);
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << name << ": " << run.messages;
        EXPECT_LT(fs::file_size(output), std::uint64_t{1} << 20) << name << ": the stream, not the hole";
    }
    // Reading the file would take a gigabyte; its stream and page take well
    // under 64 MiB.
    EXPECT_LT(peakResident() - before, std::uint64_t{64} << 20);
    if (toolPresent("pdfimages")) {
        const std::string stem = (folder.path() / "extracted").string();
        ASSERT_EQ(runCommand("pdfimages '" + (folder.path() / "out.pdf").string() + "' '" + stem + "'"), 0);
        EXPECT_EQ(pixelDifference(page, readPbm(stem + "-000.pbm")), "");
    }
}

}  // namespace
}  // namespace tarn::test
