// SPDX-License-Identifier: MIT
// Nothing skipped, hidden or lost in silence at the output end: names that
// are not files fail, messages name what the user asked for, a document
// names every damaged input, standard output leaves no copy and survives a
// closed pipe, long names work, and the report is valid UTF-8, page
// numbers as given, added to by every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "smptool/command_run.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/conversion/page_report.h"
#include "tools/smptool/conversion/report_text.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/output/output_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

std::string writeSmp(const fs::path& path, std::uint32_t seed, std::int32_t height = 16) {
    fs::create_directories(path.parent_path());
    const smptool::FileOutcome written =
        smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, {}, makePage(64, height, seed));
    EXPECT_TRUE(written.ok) << written.message;
    return path.string();
}

// Cuts the SMP file's coded data in half: a strict read fails it.
void damage(const std::string& path) {
    std::vector<std::uint8_t> bytes = readAll(path);
    bytes.resize(bytes.size() - (bytes.size() - 128) / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

CommandRun batch(const fs::path& source, const fs::path& destination, ImageFormat to, bool join = false,
                 const std::string& report = {}, bool overwrite = false) {
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = destination.string();
    options.plan.to = to;
    options.plan.joinFolders = join;
    options.run.threads = 2;
    options.run.overwrite = overwrite;
    options.reportPath = report;
    return runBatchCommand(options);
}

CommandRun convert(std::vector<std::string> inputs, const std::string& output, const std::string& report = {},
                   std::FILE* out = stdout, int page = 1) {
    smptool::ConvertOptions options;
    options.inputs = std::move(inputs);
    options.output = output;
    options.reportPath = report;
    options.read.page = page;
    if (output == "-") options.to = ImageFormat::Pbm;
    return runConvertCommand(options, stdin, out);
}

std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) all.push_back(line);
    return all;
}

TEST(UnwrittenOutputs, ANameThatIsNotAFileFailsEveryRunAndIsNeverSkipped) {
    TempFolder folder;
    writeSmp(folder.path() / "src" / "a.smp", 1);
    writeSmp(folder.path() / "src" / "b.smp", 2);
    writeSmp(folder.path() / "src" / "c.smp", 3);
    const fs::path destination = folder.path() / "dst";
    fs::create_directories(destination / "a.pbm");
    std::vector<std::string> failing{(destination / "a.pbm").string()};
#ifndef _WIN32
    fs::create_symlink(folder.path() / "nowhere", destination / "b.pbm");
    failing.push_back((destination / "b.pbm").string());
#endif
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const CommandRun run = batch(folder.path() / "src", destination, ImageFormat::Pbm);
        EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED) << run.messages;
        // The files beside them are converted once, then skipped; they fail every time.
        const std::string others = std::to_string(3 - failing.size());
        const std::string counts =
            (round == 0 ? others + " converted, 0 skipped, " : "0 converted, " + others + " skipped, ") +
            std::to_string(failing.size()) + " failed";
        EXPECT_NE(run.messages.find(counts), std::string::npos) << run.messages;
        for (const std::string& path : failing)
            EXPECT_NE(run.messages.find(path + ": "), std::string::npos) << run.messages;
        EXPECT_TRUE(fs::is_regular_file(destination / "c.pbm"));
    }
}

TEST(Messages, AMissingFolderIsNamedAsTheOutputNotItsTemporary) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1);
    const std::string output = (folder.path() / "nodir" / "x.pbm").string();
    const CommandRun run = convert({input}, output);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find(output + ": "), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("no folder"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find(".smptool-"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("/proc/"), std::string::npos) << run.messages;
}

TEST(Messages, AJoinedDocumentNamesEveryDamagedInputAndCountsDocuments) {
    if (!smptool::formatAvailable(ImageFormat::Tiff)) GTEST_SKIP() << "no multi-page format in this build";
    TempFolder folder;
    const fs::path box = folder.path() / "src" / "box";
    std::vector<std::string> pages;
    for (int i = 1; i <= 5; ++i) pages.push_back(writeSmp(box / ("p" + std::to_string(i) + ".smp"), i, 40));
    damage(pages[1]);
    damage(pages[3]);
    const CommandRun run = batch(folder.path() / "src", folder.path() / "dst", ImageFormat::Tiff, true);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find("1 failed of 1 documents"), std::string::npos) << run.messages;
    const std::string summary = run.messages.substr(run.messages.find("smptool: failed:"));
    for (const std::size_t damaged : {1u, 3u})
        EXPECT_NE(summary.find(pages[damaged] + ": "), std::string::npos) << summary;
    EXPECT_EQ(summary.find(pages[0]), std::string::npos) << summary;
    EXPECT_FALSE(fs::exists(folder.path() / "dst" / "box.tif"));

    const CommandRun one = convert(pages, (folder.path() / "doc.tif").string());
    EXPECT_EQ(one.status, smptool::EXIT_SOME_FAILED);
    EXPECT_LT(one.messages.find(pages[1] + ": "), one.messages.find(pages[3] + ": ")) << one.messages;
}

TEST(LongNames, ANameOfTheLongestLengthIsWrittenAndReplaced) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "src" / (std::string(251, 's') + ".smp"), 1);
    const std::string output = (folder.path() / (std::string(251, 'o') + ".pbm")).string();
    for (int round = 0; round < 2; ++round) {  // written, then replaced
        const CommandRun run = convert({input}, output);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    EXPECT_TRUE(fs::is_regular_file(output));
    for (int round = 0; round < 2; ++round) {
        const CommandRun run = batch(folder.path() / "src", folder.path() / "dst", ImageFormat::Pbm, false, {}, true);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        EXPECT_NE(run.messages.find("1 converted"), std::string::npos) << run.messages;
    }
}

#ifndef _WIN32
TEST(StandardOutput, AClosedPipeFailsWithAMessageAndNoCopyIsLeft) {
    TempFolder folder;
    const std::string input = writeSmp(folder.path() / "a.smp", 1, 2000);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    std::FILE* out = fdopen(ends[1], "wb");
    ASSERT_NE(out, nullptr);
    const CommandRun run = convert({input}, "-", {}, out);  // a SIGPIPE would end the test here
    std::fclose(out);
    EXPECT_EQ(run.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(run.messages.find("-: cannot write standard output: "), std::string::npos) << run.messages;

    // The private file the output goes through has no name, and only its owner may read it.
    smptool::OutputSync sync(false);
    smptool::OutputFile stream("-", sync, smptool::OutputFile::Kind::Unnamed, stdout);
    ASSERT_TRUE(stream.ready()) << stream.error();
    EXPECT_EQ(stream.writePath().rfind("/proc/self/fd/", 0), 0u) << stream.writePath();
    struct stat info;
    ASSERT_EQ(stat(stream.writePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 0u);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}
#endif

TEST(ReportText, EveryNameIsValidUtf8AndNoTwoNamesComeOutTheSame) {
    const std::vector<std::string> names{
        "caf\xc3\xa9",              // é
        "caf\xe9",                  // the byte E9 alone
        "\xc0\xaf",                 // an overlong '/'
        "\xed\xa0\x80",             // a surrogate
        "\xf4\x90\x80\x80",         // past U+10FFFF
        "\xf0\x9f\x93\x84",         // U+1F4C4, kept
        "cut\xe2\x82",              // a sequence cut short
        "tab\there \"quoted\" \\",  // escapes
    };
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const std::string line = smptool::PageReport::line(name, 1, "out.pdf", smptool::CarryAction::Copied, 0);
        SCOPED_TRACE(line);
        EXPECT_TRUE(smptool::isWellFormedUtf8(line));
        EXPECT_EQ(line.find('\t'), std::string::npos);
        EXPECT_TRUE(seen.insert(line).second);
        // The exact bytes are there whenever the name is not UTF-8.
        const bool utf8 = smptool::isWellFormedUtf8(name);
        EXPECT_EQ(line.find("\"input_bytes\": \"" + smptool::hexBytes(name) + "\"") != std::string::npos, !utf8);
        if (utf8) {
            EXPECT_NE(line.find(name.substr(0, 3)), std::string::npos);
        }
    }
    EXPECT_EQ(smptool::jsonText("\xf0\x9f\x93\x84"), "\"\xf0\x9f\x93\x84\"");
    EXPECT_EQ(smptool::jsonText("a\xe9"), "\"a\xef\xbf\xbd\"");
}

TEST(Report, RerunsAddToItAndACutLastLineIsEnded) {
    TempFolder folder;
    const std::string report = (folder.path() / "report.jsonl").string();
    std::ofstream(report, std::ios::binary) << "{\"input\": \"first run\"}\n{\"input\": \"cut";
    const std::string input = writeSmp(folder.path() / "a.smp", 1);
    for (int round = 0; round < 2; ++round) {
        const CommandRun run = convert({input}, (folder.path() / "a.pbm").string(), report);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    const std::vector<std::string> all = lines(report);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "{\"input\": \"first run\"}");
    EXPECT_EQ(all[1], "{\"input\": \"cut");
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_EQ(all[i].rfind("{\"input\": " + smptool::jsonText(input) + ", \"page\": 1,", 0), 0u) << all[i];
}

TEST(Report, PageNumbersAreTheOnesGiven) {
    if (!smptool::formatAvailable(ImageFormat::Tiff)) GTEST_SKIP() << "no multi-page format in this build";
    TempFolder folder;
    const std::string a = writeSmp(folder.path() / "a.smp", 1);
    const std::string b = writeSmp(folder.path() / "b.smp", 2);
    const std::string c = writeSmp(folder.path() / "c.smp", 3);
    const std::string tif = (folder.path() / "three.tif").string();
    ASSERT_EQ(convert({a, b, c}, tif).status, smptool::EXIT_DONE);
    const std::string report = (folder.path() / "report.jsonl").string();
    for (const int page : {2, 3}) {
        const CommandRun run =
            convert({tif}, (folder.path() / ("p" + std::to_string(page) + ".pbm")).string(), report, stdout, page);
        EXPECT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    }
    const std::vector<std::string> all = lines(report);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find("\"page\": 2,"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("\"page\": 3,"), std::string::npos) << all[1];
}

}  // namespace
}  // namespace tarn::test
