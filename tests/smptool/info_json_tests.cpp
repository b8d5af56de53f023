// SPDX-License-Identifier: MIT
// `info --json` read back with a JSON library, and the table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "smptool/captured_output.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/info_command.h"

namespace tarn::test {
namespace {

TEST(InfoJson, OneObjectPerFileParsedBack) {
    TempFolder folder;
    const std::string smp = (folder.path() / "page 'one'.smp").string();
    // Not the default coding, which is G4 as the table test below shows, so "CCITT Fax G3 2D"
    // further down has to come from the file.
    smptool::WriteOptions g3;
    g3.coding = smptool::Coding::G3_2D;
    ASSERT_TRUE(smptool::writeImage(builtModule(), smp, smptool::ImageFormat::Smp, g3, makePage(1728, 30, 1, 200)).ok);
    const std::string text = folder.write("text.txt", {'h', 'i'});
    const std::string missing = (folder.path() / "missing.smp").string();

    CapturedOutput out;
    CapturedOutput messages;
    // The status is 1 because two of the three inputs are not SMP files, yet each still gets its
    // object, in the order given.
    EXPECT_EQ(smptool::runInfo(builtModule(), {smp, text, missing}, true, out.stream(), messages.stream()), 1);
    // parse throws on malformed text, which fails the test. Messages go to their own stream, so
    // the output has to be JSON alone.
    const nlohmann::json files = nlohmann::json::parse(out.text());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["path"], smp);
    EXPECT_EQ(files[0]["is_smp"], true);
    EXPECT_EQ(files[0]["width"], 1728);
    EXPECT_EQ(files[0]["height"], 30);
    EXPECT_EQ(files[0]["compression"], "CCITT Fax G3 2D");
    EXPECT_EQ(files[0]["x_resolution"], 200);
    EXPECT_EQ(files[0]["y_resolution"], 200);
    EXPECT_EQ(files[0]["file_size"], std::filesystem::file_size(smp));
    EXPECT_EQ(files[1]["is_smp"], false);
    EXPECT_EQ(files[1]["file_size"], 2);
    EXPECT_EQ(files[2]["is_smp"], false);
    EXPECT_FALSE(files[2].contains("file_size"));
    EXPECT_NE(files[2]["error"].get<std::string>().find("cannot open"), std::string::npos);
    EXPECT_NE(messages.text().find("text.txt: not an SMP file"), std::string::npos);
}

TEST(InfoJson, NamesThatAreNotUtf8StayValidJson) {
    EXPECT_EQ(smptool::jsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
    EXPECT_EQ(smptool::jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    // A lone 0xE9 is not valid UTF-8, so it is taken as Latin-1: U+00E9, which in UTF-8 is C3 A9.
    // Two different file names can therefore give the same string.
    const std::string latin1 = smptool::jsonString("caf\xe9");
    EXPECT_EQ(nlohmann::json::parse(latin1).get<std::string>(), "caf\xc3\xa9");
}

TEST(InfoTable, OneRowPerSmpFileUnderAHeader) {
    TempFolder folder;
    const std::string smp = (folder.path() / "p.smp").string();
    ASSERT_TRUE(smptool::writeImage(builtModule(), smp, smptool::ImageFormat::Smp, {}, makePage(64, 9, 1, 300)).ok);
    CapturedOutput out;
    CapturedOutput messages;
    EXPECT_EQ(smptool::runInfo(builtModule(), {smp}, false, out.stream(), messages.stream()), 0);
    const std::string table = out.text();
    EXPECT_EQ(table.substr(0, 4), "FILE");
    // The runs of spaces belong to the check: they fix the right-aligned columns, so a narrower
    // column fails even when the values are right.
    EXPECT_NE(table.find("     64       9  CCITT Fax G4  300x300 dpi"), std::string::npos) << table;
    EXPECT_EQ(messages.text(), "");
}

}  // namespace
}  // namespace tarn::test
