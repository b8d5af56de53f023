// SPDX-License-Identifier: MIT
// The inputs of a document: SMP pages read with their coded data (copied
// when whole, refused or salvaged when damaged, loaded by the module when
// recoded), and pages in the natural order of their names.
#include <gtest/gtest.h>

#include <algorithm>

#include "module/smp_header.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "tools/smptool/documents/natural_order.h"
#include "tools/smptool/formats/smp_stream.h"

namespace tarn::test {
namespace {

using smptool::CarryAction;
using smptool::Coding;

std::string writeSmp(const TempFolder& folder, const std::string& name, const host::Image& page, Coding coding) {
    const std::string path = (folder.path() / (name + ".smp")).string();
    smptool::WriteOptions options;
    options.coding = coding;
    EXPECT_TRUE(smptool::writeImage(builtModule(), path, smptool::ImageFormat::Smp, options, page).ok);
    return path;
}

struct CarryCase {
    const char* name;
    Coding coding;
    bool carry;
    CarryAction expected;
};

const CarryCase CARRY_CASES[] = {
    {"G3_1D", Coding::G3_1D, true, CarryAction::Copied},
    {"G3_2D", Coding::G3_2D, true, CarryAction::Copied},
    {"G4", Coding::G4, true, CarryAction::Copied},
    {"G4_Recode", Coding::G4, false, CarryAction::Recoded},
    {"Uncompressed", Coding::None, true, CarryAction::Recoded},
};

class SmpPageRead : public ::testing::TestWithParam<CarryCase> {};

// The same pixels and resolution as the module loads, whichever way; a
// copied stream is the file's data after its header.
TEST_P(SmpPageRead, GivesTheModulesPixelsAndCarriesWholeStreams) {
    const CarryCase& c = GetParam();
    TempFolder folder;
    host::Image page = makePage(640, 83, 6, 300);
    page.yResolution = 150;
    const std::string path = writeSmp(folder, "page", page, c.coding);
    const smptool::SmpPageRead read = smptool::readSmpPage(builtModule(), path, {}, c.carry);
    ASSERT_TRUE(read.outcome.ok) << read.outcome.message;
    EXPECT_EQ(read.action, c.expected);
    EXPECT_EQ(pixelDifference(page, read.page.image), "");
    EXPECT_EQ(read.page.image.xResolution, 300);
    EXPECT_EQ(read.page.image.yResolution, 150);
    EXPECT_EQ(read.page.coded.has_value(), c.expected == CarryAction::Copied);
    if (read.page.coded) {
        const std::vector<std::uint8_t> file = readAll(path);
        EXPECT_EQ(read.page.coded->bytes, std::vector<std::uint8_t>(file.begin() + SMP_HEADER_SIZE, file.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, SmpPageRead, ::testing::ValuesIn(CARRY_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// A G4 file cut short: refused strictly, salvaged leniently with the rows
// lost counted, and never carried.
TEST(SmpPageRead, NeverCarriesADamagedStream) {
    TempFolder folder;
    const host::Image page = makePage(512, 200, 3, 200);
    const std::string whole = writeSmp(folder, "page", page, Coding::G4);
    std::vector<std::uint8_t> bytes = readAll(whole);
    bytes.resize(SMP_HEADER_SIZE + (bytes.size() - SMP_HEADER_SIZE) / 2);
    const std::string cut = folder.write("cut.smp", bytes);

    const smptool::SmpPageRead strict = smptool::readSmpPage(builtModule(), cut, {}, true);
    EXPECT_FALSE(strict.outcome.ok);
    // In the module's words, as every reading path gives them.
    EXPECT_EQ(strict.outcome.message.rfind("the coded data ends after row 99 of the image", 0), 0u)
        << strict.outcome.message;
    EXPECT_NE(strict.outcome.message.find("(--lenient keeps what can be read)"), std::string::npos)
        << strict.outcome.message;

    smptool::ReadOptions lenient;
    lenient.lenient = true;
    const smptool::SmpPageRead salvaged = smptool::readSmpPage(builtModule(), cut, lenient, true);
    ASSERT_TRUE(salvaged.outcome.ok) << salvaged.outcome.message;
    EXPECT_EQ(salvaged.action, CarryAction::Salvaged);
    EXPECT_FALSE(salvaged.page.coded.has_value());
    EXPECT_GT(salvaged.rowsLost, 0);
    EXPECT_LT(salvaged.rowsLost, page.height);
    ASSERT_EQ(salvaged.outcome.warnings.size(), 1u);
    // The rows before the damage are the page's own.
    const std::int32_t kept = page.height - salvaged.rowsLost;
    EXPECT_NE(pixelDifference(page, salvaged.page.image), "");
    for (std::int32_t y = 0; y < kept; ++y) {
        ASSERT_TRUE(std::equal(page.row(y), page.row(y) + page.bytesPerLine, salvaged.page.image.row(y))) << y;
    }
    // Group 4 cannot resume after damage: the rest is white.
    for (std::int32_t y = kept; y < page.height; ++y) {
        const std::uint8_t* row = salvaged.page.image.row(y);
        ASSERT_TRUE(std::all_of(row, row + page.bytesPerLine, [](std::uint8_t b) { return b == 0; })) << y;
    }
}

TEST(NaturalOrder, NumbersPagesAsPeopleDo) {
    std::vector<std::string> names = {"p10.smp", "p2.smp",   "p1.smp",   "P3.smp", "p02.smp",
                                      "p1a.smp", "page.smp", "p100.smp", "p9.smp", "p00000000000000000000000011.smp"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return smptool::naturalLess(a, b); });
    const std::vector<std::string> expected = {"P3.smp",   "p1.smp",  "p1a.smp", "p02.smp",
                                               "p2.smp",   "p9.smp",  "p10.smp", "p00000000000000000000000011.smp",
                                               "p100.smp", "page.smp"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(smptool::naturalLess("p2", "p2"));
}

}  // namespace
}  // namespace tarn::test
