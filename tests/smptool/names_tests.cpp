// SPDX-License-Identifier: MIT
// Files and folders named outside ASCII, and paths past 260 characters,
// through info, convert and batch: the names come out as they went in, on
// Linux and under Wine alike (smptool_tests.exe has smptool.exe's manifest,
// so it runs in the same code page).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "smptool/captured_output.h"
#include "smptool/command_run.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/formats/format_table.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/info_command.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using host::pathFromUtf8;
using host::utf8FromPath;
using smptool::ImageFormat;

struct NameCase {
    const char* label;
    std::string folder;  // UTF-8, '/' between folders
    std::string file;    // without its extension
};

// Five folders of 60 characters, one of them not ASCII: past 260 in all.
std::string longFolder() {
    std::string path;
    for (const char* part : {"l", "o", "n", "g", "ü"}) {
        for (int i = 0; i < 60; ++i) path += part;
        path += '/';
    }
    path.pop_back();
    return path;
}

const NameCase NAME_CASES[] = {
    {"accented", "Ïle", "café"},
    {"cyrillic", "папка", "файл"},
    {"cjk", "文件夹", "图像"},
    {"long", longFolder(), "页 ü"},
};

void PrintTo(const NameCase& named, std::ostream* out) { *out << named.label; }

// Every file and folder under `root` (a folder with a '/' after it), listed
// as smptool lists folders: MinGW's directory iterators stop at 260
// characters.
void addFilesUnder(const fs::path& root, const fs::path& folder, std::set<std::string>& names) {
    std::vector<host::FolderEntry> entries;
    std::string error;
    ASSERT_TRUE(host::listFolder(folder, entries, error)) << utf8FromPath(folder) << ": " << error;
    for (const host::FolderEntry& entry : entries) {
        std::string relative = utf8FromPath(entry.path.lexically_relative(root));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        names.insert(entry.isFolder ? relative + "/" : relative);
        if (entry.isFolder) addFilesUnder(root, entry.path, names);
    }
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> names;
    addFilesUnder(root, root, names);
    return names;
}

// Every folder above `relative` (with a '/' after it) and the file itself.
std::set<std::string> treeOf(const std::string& relative) {
    std::set<std::string> names{relative};
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        names.insert(relative.substr(0, slash + 1));
    }
    return names;
}

class NamesOutsideAscii : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        // The whole tree stands in a folder outside ASCII too, as a user's
        // profile folder may.
        root = utf8FromPath(folder.path()) + "/José Иван 文件";
        source = root + "/src";
        input = source + "/" + GetParam().folder + "/" + GetParam().file + ".smp";
        fs::create_directories(pathFromUtf8(input).parent_path());
        const smptool::FileOutcome written =
            smptool::writeImage(builtModule(), input, ImageFormat::Smp, {}, makePage(64, 16, 7));
        ASSERT_TRUE(written.ok) << written.message;
    }
    TempFolder folder;
    std::string root;
    std::string source;
    std::string input;
};

TEST_P(NamesOutsideAscii, InfoNamesTheFileAndTellsItsSize) {
    if (std::string(GetParam().label) == "long") {
        ASSERT_GT(input.size(), 260u);
    }
    CapturedOutput out;
    CapturedOutput messages;
    ASSERT_EQ(smptool::runInfo(builtModule(), {input}, true, out.stream(), messages.stream()), 0) << messages.text();
    const nlohmann::json files = nlohmann::json::parse(out.text());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], input);
    EXPECT_EQ(files[0]["is_smp"], true);
    EXPECT_EQ(files[0]["file_size"], fs::file_size(pathFromUtf8(input)));
}

TEST_P(NamesOutsideAscii, ConvertWritesBesideTheInputUnderItsName) {
    const std::string stem = source + "/" + GetParam().folder + "/" + GetParam().file;
    for (const ImageFormat to : {ImageFormat::Tiff, ImageFormat::Pbm}) {
        if (!smptool::formatAvailable(to)) continue;
        const std::string output = stem + smptool::formatExtension(to);
        smptool::ConvertOptions options;
        options.inputs = {input};
        options.output = output;
        const CommandRun run = runConvertCommand(options);
        ASSERT_EQ(run.status, 0) << run.messages;
        host::Image back;
        const smptool::FileOutcome read = smptool::readImage(builtModule(), output, to, {}, back);
        ASSERT_TRUE(read.ok) << output << ": " << read.message;
        EXPECT_EQ(pixelDifference(makePage(64, 16, 7), back), "") << output;
    }
}

TEST_P(NamesOutsideAscii, BatchMirrorsTheNamesAndMakesNoOtherFolders) {
    const std::string relative = GetParam().folder + "/" + GetParam().file + ".pbm";
    smptool::BatchCommandOptions options;
    options.plan.source = source;
    options.plan.destination = root + "/out";
    options.plan.to = ImageFormat::Pbm;
    options.run.threads = 2;
    const CommandRun run = runBatchCommand(options);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(filesUnder(pathFromUtf8(root + "/out")), treeOf(relative));
}

TEST_P(NamesOutsideAscii, JoinedFoldersAreDocumentsNamedAfterThem) {
    if (!smptool::formatAvailable(ImageFormat::Tiff)) GTEST_SKIP() << "no TIFF in this build";
    smptool::BatchCommandOptions options;
    options.plan.source = source;
    options.plan.destination = root + "/joined";
    options.plan.to = ImageFormat::Tiff;
    options.plan.joinFolders = true;
    options.run.write.document.info.author = "Ïvan Петров 文";
    const CommandRun run = runBatchCommand(options);
    ASSERT_EQ(run.status, 0) << run.messages;
    EXPECT_EQ(filesUnder(pathFromUtf8(root + "/joined")), treeOf(GetParam().folder + ".tif"));
}

INSTANTIATE_TEST_SUITE_P(Names, NamesOutsideAscii, ::testing::ValuesIn(NAME_CASES),
                         [](const auto& named) { return std::string(named.param.label); });

}  // namespace
}  // namespace tarn::test
