// SPDX-License-Identifier: MIT
// `info --json` read back with a JSON library, and the table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "smptool/captured_output.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/conversion/report_text.h"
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

// Names that are not UTF-8 follow the report's rule: U+FFFD in "path" and
// the exact bytes in "path_bytes", so that two names never come out the
// same and the output is valid UTF-8 (nlohmann's parser checks it).
TEST(InfoJson, NamesThatAreNotUtf8KeepTheirBytesApart) {
    EXPECT_EQ(smptool::jsonTextFields("path", "a\"b\\c\n"), "\"path\": \"a\\\"b\\\\c\\u000a\"");
    EXPECT_EQ(smptool::jsonTextFields("path", "caf\xc3\xa9"), "\"path\": \"caf\xc3\xa9\"");
#ifndef _WIN32  // Windows names are UTF-16 and cannot hold these bytes
    TempFolder folder;
    // A Latin-1 e-acute, its UTF-8 form, a UTF-16 surrogate coded as UTF-8,
    // an overlong slash: the last two once went out raw.
    const std::vector<std::string> names = {"\xe9.smp", "\xc3\xa9.smp", "\xed\xa0\x80.smp", "\xc0\xaf.smp"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back((folder.path() / name).string());
        ASSERT_TRUE(
            smptool::writeImage(builtModule(), paths.back(), smptool::ImageFormat::Smp, {}, makePage(8, 2, 1, 200)).ok);
    }
    CapturedOutput out;
    CapturedOutput messages;
    EXPECT_EQ(smptool::runInfo(builtModule(), paths, true, out.stream(), messages.stream()), 0) << messages.text();
    const nlohmann::json files = nlohmann::json::parse(out.text());
    ASSERT_EQ(files.size(), names.size());
    std::set<std::string> shown;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool utf8 = i == 1;
        EXPECT_EQ(files[i].contains("path_bytes"), !utf8) << out.text();
        if (utf8) {
            EXPECT_EQ(files[i]["path"], paths[i]);
        } else {
            EXPECT_EQ(files[i]["path_bytes"], smptool::hexBytes(paths[i]));
            EXPECT_NE(files[i]["path"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
        }
        shown.insert(files[i].dump());
    }
    EXPECT_EQ(shown.size(), names.size());
#endif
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
