// SPDX-License-Identifier: MIT
// A file replaced between identification and loading, as when a batch reads
// a file that is being rewritten: the rows the module delivers no longer fit
// the target made for the identified image, and the host refuses them.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/memory_loader.h"
#include "toolkit/hostlib/row_functions.h"
#include "toolkit/hostlib/smp_io.h"

namespace tarn::test {
namespace {

using host::Image;
using host::SmpCompression;

Image stripes(std::int32_t width, std::int32_t height) {
    Image image = Image::blank(width, height);
    for (std::int32_t y = 0; y < height; y += 2) image.row(y)[0] = 0xF0;
    return image;
}

struct Replacement {
    const char* label;
    std::int32_t width;  // identified as this ...
    std::int32_t height;
    std::int32_t newWidth;  // ... and then this image
    std::int32_t newHeight;
};

// Rows of 213 and 214 bytes are both padded to 216 in memory, so only an
// exact check tells them apart.
const Replacement REPLACEMENTS[] = {
    {"narrower rows", 96, 8, 32, 8},
    {"wider rows", 96, 8, 160, 8},
    {"fewer rows", 96, 8, 96, 5},
    {"more rows", 96, 8, 96, 11},
    {"one byte more a row", 213 * 8, 6, 214 * 8, 6},
    {"one byte less a row", 214 * 8, 6, 213 * 8, 6},
};

class ChangedFileTest : public ::testing::TestWithParam<SmpCompression> {
protected:
    TempFolder folder;
    std::string save(const std::string& name, const Image& image) {
        const std::string path = (folder.path() / name).string();
        EXPECT_TRUE(host::saveSmp(builtModule(), path, image, GetParam()).ok);
        return path;
    }
    std::vector<std::uint8_t> bytesOf(const Image& image) { return readAll(save("scratch.smp", image)); }
};

void expectChanged(const host::LoadOutcome& loaded, const char* label) {
    EXPECT_FALSE(loaded.ok) << label;
    EXPECT_EQ(loaded.result, ERR_FILE_READ) << label;
    EXPECT_TRUE(loaded.changed) << label;
    EXPECT_NE(loaded.message.find("the file changed while it was read"), std::string::npos)
        << label << ": " << loaded.message;
}

TEST_P(ChangedFileTest, RowsThatNoLongerMatchTheIdentifiedImageAreRefused) {
    for (const Replacement& r : REPLACEMENTS) {
        const std::string path = save("batch.smp", stripes(r.width, r.height));
        const host::IdentifyResult identified = host::identifyFile(builtModule(), path);
        ASSERT_EQ(identified.status, host::IdentifyStatus::Smp);
        // Replaced as a writer replaces it: the old one goes, the new one comes.
        const std::string other = save("other.smp", stripes(r.newWidth, r.newHeight));
        std::filesystem::remove(path);
        std::filesystem::rename(other, path);
        expectChanged(host::loadIdentified(builtModule(), path, identified.description), r.label);
    }
    // Unchanged, the same call loads it.
    const std::string path = save("batch.smp", stripes(96, 8));
    const host::LoadOutcome loaded =
        host::loadIdentified(builtModule(), path, host::identifyFile(builtModule(), path).description);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_EQ(loaded.image.bits, stripes(96, 8).bits);
}

// Written over in place (the same file, new bytes) after it was identified
// and while it is held open: no name can help, the contents must be checked.
TEST_P(ChangedFileTest, AFileWrittenOverInPlaceIsRefused) {
    for (const Replacement& r : REPLACEMENTS) {
        const std::string path = save("held.smp", stripes(r.width, r.height));
        const std::vector<std::uint8_t> replacement = bytesOf(stripes(r.newWidth, r.newHeight));
        const host::IdentifiedFile file = host::IdentifiedFile::open(builtModule(), path);
        ASSERT_EQ(file.identified().status, host::IdentifyStatus::Smp);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(replacement.data()), static_cast<std::streamsize>(replacement.size()));
        expectChanged(host::loadIdentified(builtModule(), file), r.label);
    }
}

#if defined(__linux__)
// A file held open is loaded as identified even after its name went to
// another file: the module is handed the open file itself.
TEST_P(ChangedFileTest, TheVeryFileIdentifiedIsLoadedWhateverBecameOfItsName) {
    for (const Replacement& r : REPLACEMENTS) {
        const std::string path = save("named.smp", stripes(r.width, r.height));
        const host::IdentifiedFile file = host::IdentifiedFile::open(builtModule(), path);
        ASSERT_EQ(file.identified().status, host::IdentifyStatus::Smp);
        EXPECT_NE(file.loadName(), path) << "the open file's own name";
        const std::string other = save("other.smp", stripes(r.newWidth, r.newHeight));
        std::filesystem::rename(other, path);
        const host::LoadOutcome loaded = host::loadIdentified(builtModule(), file);
        ASSERT_TRUE(loaded.ok) << r.label << ": " << loaded.message;
        EXPECT_EQ(loaded.image.width, r.width) << r.label;
        EXPECT_EQ(loaded.image.bits, stripes(r.width, r.height).bits) << r.label;
    }
}
#endif

#if defined(__linux__)
// Files held open together each get the name of their own open file, the
// first as every later one (the system is asked once whether such names
// exist, not what each one names).
TEST_P(ChangedFileTest, EachFileHeldOpenHasTheNameOfItsOwn) {
    std::vector<host::IdentifiedFile> files;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(save("held" + std::to_string(i) + ".smp", stripes(8 * (i + 1), 4 + i)));
        files.push_back(host::IdentifiedFile::open(builtModule(), paths.back()));
        ASSERT_EQ(files.back().identified().status, host::IdentifyStatus::Smp);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat named {};
        struct stat held {};
        ASSERT_EQ(stat(files[i].loadName().c_str(), &named), 0) << files[i].loadName();
        ASSERT_EQ(stat(paths[i].c_str(), &held), 0);
        EXPECT_EQ(named.st_ino, held.st_ino) << files[i].loadName() << " names another file than " << paths[i];
        EXPECT_EQ(named.st_dev, held.st_dev);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(files[i].loadName(), files[j].loadName());
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Compressions, ChangedFileTest,
                         ::testing::Values(SmpCompression::None, SmpCompression::G3_1D, SmpCompression::G4));

// The sink on its own: a row buffer of another length is never copied from.
TEST(HostRowSink, RefusesARowBufferOfAnotherLengthAndSaysWhy) {
    Image image = Image::blank(64, 2);  // 8 bytes a row
    HostBitmap target = host::bitmapOver(image);
    auto* shortRow = static_cast<std::uint8_t*>(krnAlloc(4));
    auto* fullRow = static_cast<std::uint8_t*>(krnAlloc(8));
    ASSERT_NE(shortRow, nullptr);
    ASSERT_NE(fullRow, nullptr);
    std::fill(shortRow, shortRow + 4, 0xFF);
    std::fill(fullRow, fullRow + 8, 0xFF);
    host::RowSinkReport report;
    const auto context = reinterpret_cast<std::intptr_t>(&report);
    EXPECT_EQ(host::hostRowSink(context, &target, shortRow, ROW_FLAGS_ALWAYS | ROW_FLAG_FIRST, 0, 1, 0), ERR_FILE_READ);
    EXPECT_TRUE(report.mismatch);
    EXPECT_EQ(report.rowBytes, 4);
    EXPECT_EQ(image.row(0)[0], 0x00) << "nothing copied";
    // A row of the right length, but marked last before the target's last row.
    report = {};
    EXPECT_EQ(host::hostRowSink(context, &target, fullRow, ROW_FLAGS_ALWAYS | ROW_FLAG_LAST, 0, 1, 0), ERR_FILE_READ);
    EXPECT_TRUE(report.lastRowTooEarly);
    // The rows as they should come.
    report = {};
    EXPECT_EQ(host::hostRowSink(context, &target, fullRow, ROW_FLAGS_ALWAYS | ROW_FLAG_FIRST, 0, 1, 0), RESULT_OK);
    EXPECT_EQ(host::hostRowSink(0, &target, fullRow, ROW_FLAGS_ALWAYS | ROW_FLAG_LAST, 1, 1, 0), RESULT_OK);
    EXPECT_FALSE(report.mismatch);
    EXPECT_EQ(image.row(1)[7], 0xFF);
    krnFree(shortRow);
    krnFree(fullRow);
}

}  // namespace
}  // namespace tarn::test
