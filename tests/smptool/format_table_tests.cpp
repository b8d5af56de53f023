// SPDX-License-Identifier: MIT
// The format table and the coding names: every name and extension leads to
// its row, a name that is not a coding is refused rather than guessed, and
// the dispatch gives a one-page format exactly one page.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>

#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::test {
namespace {

using smptool::Coding;
using smptool::ImageFormat;

TEST(CodingNames, EveryNameGivesItsCodingInAnyCaseAndNothingElseIsACoding) {
    const std::vector<std::string> names = smptool::codingNames();
    EXPECT_EQ(names, (std::vector<std::string>{"none", "g3", "g3-2d", "g4", "packbits"}));
    // codingName and codingFromName have to be inverses. The list is written out by hand, so a new
    // Coding must be added here as well or it goes untested.
    for (const Coding coding : {Coding::None, Coding::G3_1D, Coding::G3_2D, Coding::G4, Coding::PackBits}) {
        const std::string name = smptool::codingName(coding);
        EXPECT_EQ(smptool::codingFromName(name), coding) << name;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(smptool::codingFromName(upper), coding) << upper;
    }
    // Near misses: a space before or after is not trimmed, "packbit" is not completed, and "g3-1d"
    // is refused because G3_1D goes by "g3".
    for (const char* unknown : {"", "g5", "g4 ", " g4", "g3-1d", "packbit", "lzw", "ccitt"}) {
        EXPECT_EQ(smptool::codingFromName(unknown), std::nullopt) << '"' << unknown << '"';
    }
}

TEST(FormatTable, EveryNameAndExtensionLeadsToItsRow) {
    // Held by reference: the loop compares the address of each row with what formatInfo returns,
    // and the rows of a copied table would have other addresses.
    const auto& table = smptool::formatTable();
    ASSERT_EQ(table.size(), 6u);
    for (const smptool::FormatInfo& row : table) {
        EXPECT_EQ(&smptool::formatInfo(row.format), &row);
        for (const std::string& name : row.names) {
            EXPECT_EQ(smptool::formatFromName(name), row.format) << name;
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(smptool::formatFromName(upper), row.format) << upper;
        }
        for (const std::string& extension : row.extensions) {
            EXPECT_TRUE(smptool::hasExtensionOf("dir/file" + extension, row.format)) << extension;
        }
        // The first extension of a row is the one formatExtension gives, so their order in the
        // table matters.
        EXPECT_EQ(smptool::formatExtension(row.format), row.extensions.front());
        // A format in this build has a reader exactly when it is read, and a
        // writer exactly when it is written.
        EXPECT_EQ(row.read != nullptr, row.available && row.reads) << row.names.front();
        EXPECT_EQ(row.write != nullptr, row.available && row.writes) << row.names.front();
        // `reads` holds whether or not this build has the format, unlike the `read` pointer; only
        // PDF lacks it.
        EXPECT_EQ(row.reads, row.format != ImageFormat::Pdf);
    }
    // Seven names from six rows: "tif" is a second name of the TIFF row.
    EXPECT_EQ(smptool::formatChoiceNames(),
              (std::vector<std::string>{"smp", "pbm", "pgm", "png", "tiff", "tif", "pdf"}));
    // Documents hold pages; the rest one each.
    EXPECT_TRUE(smptool::formatInfo(ImageFormat::Pdf).multiPage);
    EXPECT_TRUE(smptool::formatInfo(ImageFormat::Tiff).multiPage);
    EXPECT_FALSE(smptool::formatInfo(ImageFormat::Png).multiPage);
    // The help texts' lists come from the same columns.
    EXPECT_EQ(smptool::documentFormatNames().find("png"), std::string::npos);
    EXPECT_NE(smptool::carryingFormatNames().find("smp"), std::string::npos);
    EXPECT_EQ(smptool::formatFromPath("out/Doc.PDF"), ImageFormat::Pdf);
    EXPECT_EQ(smptool::formatFromPath("a/B.TIFF"), ImageFormat::Tiff);
    // The extension .pnm is shared by Pbm and Pgm. From the path alone Pbm is chosen, but
    // hasExtensionOf accepts it for Pgm too, while .pgm is refused for Pbm.
    EXPECT_EQ(smptool::formatFromPath("scan.pnm"), ImageFormat::Pbm);
    EXPECT_TRUE(smptool::hasExtensionOf("scan.PNM", ImageFormat::Pgm));
    EXPECT_FALSE(smptool::hasExtensionOf("scan.pgm", ImageFormat::Pbm));
    EXPECT_EQ(smptool::formatFromPath("notes.txt"), std::nullopt);
    EXPECT_EQ(smptool::formatFromName("jpeg"), std::nullopt);
}

TEST(FormatTable, AFormatThisBuildLacksIsNamedWithWhatItHandles) {
    const std::string names = smptool::availableFormatNames();
    EXPECT_EQ(names.rfind("smp, pbm, pgm", 0), 0u) << names;
    for (const smptool::FormatInfo& row : smptool::formatTable()) {
        // A plain substring search, which works because no format's first name is contained in
        // another's. A new format named by part of an existing name could be found here even when
        // it is not available.
        EXPECT_EQ(names.find(row.names.front()) != std::string::npos, row.available) << row.names.front();
        if (row.available) {
            if (!row.reads) {
                host::Image image;
                // This test makes no file "x": the refusal has to come before the path is opened,
                // or the message would be about the file.
                EXPECT_EQ(smptool::readImage(builtModule(), "x", row.format, {}, image).message,
                          "smptool writes " + row.names.front() + " files but does not read them");
            }
            continue;
        }
        // The Windows build: reading and writing both say so.
        const std::string expected =
            "this build of smptool has no " + row.names.front() + " support (it handles " + names + ")";
        EXPECT_EQ(smptool::notInThisBuild(row.format), expected);
        host::Image image;
        EXPECT_EQ(smptool::readImage(builtModule(), "x", row.format, {}, image).message, expected);
        EXPECT_EQ(smptool::writeImage(builtModule(), "x", row.format, {}, makePage(8, 8, 1)).message, expected);
    }
}

TEST(FormatTable, AOnePageFormatIsGivenExactlyOnePage) {
    TempFolder folder;
    const std::vector<smptool::Page> two{{makePage(16, 4, 1), std::nullopt, false},
                                         {makePage(16, 4, 2), std::nullopt, false}};
    for (const smptool::FormatInfo& row : smptool::formatTable()) {
        // Formats that hold several pages would accept the two, and one missing from this build
        // would be refused with another message.
        if (!row.available || row.multiPage) continue;
        const std::string path = (folder.path() / ("two" + row.extensions.front())).string();
        const smptool::FileOutcome many = smptool::writePages(builtModule(), path, row.format, {}, two);
        EXPECT_FALSE(many.ok);
        EXPECT_EQ(many.message, row.names.front() + " holds one page; there are 2");
        const smptool::FileOutcome none = smptool::writePages(builtModule(), path, row.format, {}, {});
        EXPECT_EQ(none.message, "there is no page to write");
        // Both calls used this path, so neither the refusal of two pages nor that of none may
        // leave a file behind.
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
}

}  // namespace
}  // namespace tarn::test
