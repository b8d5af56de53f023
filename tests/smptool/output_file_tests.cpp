// SPDX-License-Identifier: MIT
// Outputs appear at their real name complete or not at all.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"
#include "tools/smptool/output/checked_file.h"
#include "tools/smptool/output/output_file.h"

namespace tarn::test {
namespace {

// Reads a whole file back in binary, so that the tests compare the exact bytes on disk. One test
// writes through a checked file over different earlier contents. The other writes a temporary
// beside the final name, publishes it, and then checks the result, the final contents and that the
// temporary is gone.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A checked file holds exactly what was written through it, whatever was at
// its name: nothing, an empty file, or a longer file, which is cut.
TEST(CheckedFile, HoldsOnlyWhatWasWrittenWhateverItsNameHeld) {
    struct Case {
        const char* label;
        bool exists;
        // Written only when `exists` is true.
        const char* before;
    };
    // The longer file shows the cut: "new" written over "old and long" without it would read back
    // as "new and long".
    const Case cases[] = {{"no file", false, ""}, {"an empty file", true, ""}, {"a longer file", true, "old and long"}};
    TempFolder folder;
    for (const Case& c : cases) {
        const std::filesystem::path path = folder.path() / (std::string(c.label) + ".pdf");
        // The unnamed stream closes at the end of this statement, so the old bytes are on disk
        // before the checked file opens the path.
        if (c.exists) std::ofstream(path, std::ios::binary) << c.before;
        smptool::CheckedFile file(path.string());
        ASSERT_TRUE(file.ready()) << c.label << ": " << file.error();
        EXPECT_TRUE(file.write("new", 3)) << c.label;
        EXPECT_TRUE(file.close()) << c.label << ": " << file.error();
        EXPECT_EQ(contents(path), "new") << c.label;
    }
}

TEST(OutputFile, PublishingKeepsOrReplacesAnExistingFileAndNeverLeavesTheTemporary) {
    TempFolder folder;
    const std::string final = (folder.path() / "page.tif").string();
    std::ofstream(final) << "old";
    // Keeping comes first: the refused round must leave "old" for the next round to replace.
    for (const bool overwrite : {false, true}) {
        const std::string temporary = smptool::temporaryNameFor(final);
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), folder.path());
        // `rfind` with position 0 matches only at the start, so this tests a prefix.
        EXPECT_EQ(std::filesystem::path(temporary).filename().string().rfind(".page.tif.smptool-", 0), 0u);
        std::ofstream(temporary) << "new";
        std::string error;
        const smptool::PublishResult result = smptool::publishOutput(temporary, final, overwrite, error);
        EXPECT_EQ(result, overwrite ? smptool::PublishResult::Published : smptool::PublishResult::AlreadyExists);
        EXPECT_EQ(contents(final), overwrite ? "new" : "old");
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
    const std::string fresh = (folder.path() / "fresh.tif").string();
    const std::string temporary = smptool::temporaryNameFor(fresh);
    // Two calls for one output must give different names; the second name is not used.
    EXPECT_NE(temporary, smptool::temporaryNameFor(fresh));
    std::ofstream(temporary) << "made";
    std::string error;
    EXPECT_EQ(smptool::publishOutput(temporary, fresh, false, error), smptool::PublishResult::Published);
    EXPECT_EQ(contents(fresh), "made");
    // Only page.tif and fresh.tif may remain; a leftover temporary would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2);
}

}  // namespace
}  // namespace tarn::test
