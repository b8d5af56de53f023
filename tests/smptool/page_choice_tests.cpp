// SPDX-License-Identifier: MIT
// Which pages of an input a conversion takes, and options that must act or
// be refused: a document takes every page of a multi-page TIFF, a one-page
// format refuses one unless --page or --all-pages says which, a page that is
// not there is an error, and options the output cannot act on are usage
// errors before any file is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "smptool/captured_output.h"
#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/conversion_checks.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

// The pages of a three-page TIFF, each of its own size, so that a page
// taken in place of another shows.
const host::Image& page(int n) {
    static const host::Image pages[] = {makePage(200, 40, 31), makePage(64, 90, 32, 300), makePage(120, 70, 33)};
    return pages[n - 1];
}

std::string threePageTiff(const fs::path& path) {
    const std::vector<smptool::Page> pages{
        {page(1), std::nullopt, false}, {page(2), std::nullopt, false}, {page(3), std::nullopt, false}};
    EXPECT_TRUE(smptool::writePages(builtModule(), path.string(), ImageFormat::Tiff, {}, pages).ok);
    return path.string();
}

std::string smpFile(const fs::path& path) {
    EXPECT_TRUE(smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, {}, page(1)).ok);
    return path.string();
}

CommandRun convert(const std::string& input, const std::string& output, int pageNumber, bool allPages,
                   const std::string& report = {}) {
    smptool::ConvertOptions options;
    options.inputs = {input};
    options.output = output;
    options.read.page = pageNumber;
    options.read.allPages = allPages;
    options.reportPath = report;
    return runConvertCommand(options);
}

// The page numbers a report gives, in its order.
std::vector<int> reportedPages(const std::string& report) {
    std::ifstream file(report);
    std::vector<int> pages;
    for (std::string line; std::getline(file, line);) {
        const std::size_t at = line.find("\"page\": ");
        pages.push_back(at == std::string::npos ? -1 : std::stoi(line.substr(at + 8)));
    }
    return pages;
}

struct PageCase {
    const char* label;
    const char* output;  // a name in the folder
    int page;            // --page, 0 when not given
    bool allPages;
    int status;
    std::vector<int> pages;  // the pages written, as the report numbers them
    const char* message;     // a part of the failure's message
};

// A three-page TIFF into every kind of output, with and without a page named.
const PageCase PAGE_CASES[] = {
    {"every page into a PDF", "out.pdf", 0, false, smptool::EXIT_DONE, {1, 2, 3}, ""},
    {"every page into a TIFF", "out.tif", 0, false, smptool::EXIT_DONE, {1, 2, 3}, ""},
    {"the named page into a PDF", "out.pdf", 3, false, smptool::EXIT_DONE, {3}, ""},
    {"the named page into a PNG", "out.png", 2, false, smptool::EXIT_DONE, {2}, ""},
    {"every page, a numbered PNG each", "out.png", 0, true, smptool::EXIT_DONE, {1, 2, 3}, ""},
    {"several pages into a one-page format",
     "out.png",
     0,
     false,
     smptool::EXIT_SOME_FAILED,
     {},
     "the file holds 3 pages and the output one; name the page with --page N, or take every page, a numbered file "
     "each, with --all-pages"},
    {"several pages into PBM", "out.pbm", 0, false, smptool::EXIT_SOME_FAILED, {}, "holds 3 pages"},
    {"a page past the last",
     "out.pdf",
     4,
     false,
     smptool::EXIT_SOME_FAILED,
     {},
     "the file holds 3 pages; there is no page 4"},
};

TEST(PageChoice, AMultiPageTiffGoesWhollyIntoDocumentsAndIsNeverCutInSilence) {
    TempFolder folder;
    const std::string tif = threePageTiff(folder.path() / "three.tif");
    int caseNumber = 0;
    for (const PageCase& c : PAGE_CASES) {
        SCOPED_TRACE(c.label);
        ++caseNumber;
        const fs::path out = folder.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string output = (out / c.output).string();
        // A report is appended to; each case reads its own.
        const std::string report = (folder.path() / ("report-" + std::to_string(caseNumber) + ".jsonl")).string();
        const CommandRun run = convert(tif, output, c.page, c.allPages, report);
        EXPECT_EQ(run.status, c.status) << run.messages;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
        EXPECT_EQ(reportedPages(report), c.pages);
        if (c.status != smptool::EXIT_DONE) {
            EXPECT_TRUE(fs::is_empty(out)) << "nothing written";
            continue;
        }
        // What was written holds exactly those pages.
        const bool numbered = c.pages.size() > 1 && std::string(c.output).ends_with(".png");
        if (numbered) {
            for (const int n : c.pages) {
                host::Image read;
                const std::string name = (out / ("out-" + std::to_string(n) + ".png")).string();
                ASSERT_TRUE(smptool::readImage(builtModule(), name, ImageFormat::Png, {}, read).ok) << name;
                EXPECT_EQ(pixelDifference(page(n), read), "") << n;
            }
        } else if (std::string(c.output).ends_with(".tif")) {
            smptool::ReadOptions all;
            all.allPages = true;
            std::vector<smptool::Page> pages;
            ASSERT_TRUE(smptool::readPages(builtModule(), output, ImageFormat::Tiff, all, pages).ok);
            ASSERT_EQ(pages.size(), c.pages.size());
            for (std::size_t i = 0; i < pages.size(); ++i)
                EXPECT_EQ(pixelDifference(page(c.pages[i]), pages[i].image), "");
        } else if (std::string(c.output).ends_with(".png")) {
            host::Image read;
            ASSERT_TRUE(smptool::readImage(builtModule(), output, ImageFormat::Png, {}, read).ok);
            EXPECT_EQ(pixelDifference(page(c.pages.front()), read), "");
        } else if (toolPresent("pdfinfo")) {
            std::string info;
            ASSERT_EQ(runCommand("pdfinfo '" + output + "'", &info), 0) << info;
            EXPECT_NE(info.find("Pages:           " + std::to_string(c.pages.size()) + "\n"), std::string::npos)
                << info;
        }
    }
}

// An SMP file holds one page: any other is an error, whatever the output.
TEST(PageChoice, APagePastTheOnlyOneOfAnSmpFileIsAnError) {
    TempFolder folder;
    const std::string smp = smpFile(folder.path() / "one.smp");
    for (const char* output : {"out.pdf", "out.tif", "out.png", "out.pbm", "out.smp"}) {
        const std::string path = (folder.path() / output).string();
        const CommandRun second = convert(smp, path, 2, false);
        EXPECT_EQ(second.status, smptool::EXIT_SOME_FAILED) << output;
        EXPECT_NE(second.messages.find("one.smp: the file holds 1 page; there is no page 2"), std::string::npos)
            << second.messages;
        EXPECT_FALSE(fs::exists(path)) << output;
        // Its first and only page is there to be named.
        EXPECT_EQ(convert(smp, path, 1, false).status, smptool::EXIT_DONE) << output;
    }
}

// --join-folders makes one document of every page of every file.
TEST(PageChoice, JoinedFoldersKeepEveryPageOfEveryFile) {
    TempFolder folder;
    const fs::path source = folder.path() / "src";
    fs::create_directories(source / "box");
    threePageTiff(source / "box" / "a.tif");
    threePageTiff(source / "box" / "b.tif");
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = (folder.path() / "dst").string();
    options.plan.from = ImageFormat::Tiff;
    options.plan.to = ImageFormat::Tiff;
    options.plan.joinFolders = true;
    options.reportPath = (folder.path() / "report.jsonl").string();
    CapturedOutput messages;
    ASSERT_EQ(smptool::runBatchCommand(builtModule(), options, messages.stream()), smptool::EXIT_DONE)
        << messages.text();
    EXPECT_EQ(reportedPages(options.reportPath), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    smptool::ReadOptions all;
    all.allPages = true;
    std::vector<smptool::Page> pages;
    ASSERT_TRUE(
        smptool::readPages(builtModule(), (folder.path() / "dst" / "box.tif").string(), ImageFormat::Tiff, all, pages)
            .ok);
    ASSERT_EQ(pages.size(), 6u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pixelDifference(page(static_cast<int>(i % 3) + 1), pages[i].image), "") << i;
    }
}

struct UsageCase {
    const char* label;
    ImageFormat to;
    int page;
    bool allPages;
    bool codingNamed;
    smptool::Coding coding;
    const char* message;  // empty: the choices are fine
};

const UsageCase USAGE_CASES[] = {
    {"a coding for PDF", ImageFormat::Pdf, 0, false, true, smptool::Coding::G3_1D,
     "--compression does not apply to pdf output: PDF pages are written as G4, or with their own G4 data "
     "carried over (--compression is for smp, tiff output)"},
    {"a coding for PNG", ImageFormat::Png, 0, false, true, smptool::Coding::G4,
     "--compression does not apply to png output"},
    {"PackBits for SMP", ImageFormat::Smp, 0, false, true, smptool::Coding::PackBits,
     "smp files are not written with --compression packbits (it takes none, g3, g3-2d, g4)"},
    {"a page and all pages", ImageFormat::Tiff, 2, true, false, smptool::Coding::G4,
     "--page and --all-pages do not go together"},
    {"PackBits for TIFF", ImageFormat::Tiff, 0, false, true, smptool::Coding::PackBits, ""},
    {"G3 for SMP", ImageFormat::Smp, 0, false, true, smptool::Coding::G3_1D, ""},
    {"the default coding for PDF", ImageFormat::Pdf, 0, false, false, smptool::Coding::G4, ""},
    {"a page into PNG", ImageFormat::Png, 3, false, false, smptool::Coding::G4, ""},
};

// Refused as usage errors before any file is read: the input does not exist,
// and the answer is still exit 2, once for the whole batch.
TEST(OptionsThatCannotAct, AreUsageErrorsBeforeAnyFileIsRead) {
    TempFolder folder;
    fs::create_directories(folder.path() / "src");
    std::ofstream(folder.path() / "src" / "a.smp") << "not read";
    for (const UsageCase& c : USAGE_CASES) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder.path() / "dst");
        smptool::ConvertOptions convert;
        convert.inputs = {(folder.path() / "missing.smp").string()};
        convert.to = c.to;
        convert.output = (folder.path() / "out").string();
        convert.read.page = c.page;
        convert.read.allPages = c.allPages;
        convert.codingNamed = c.codingNamed;
        convert.write.coding = c.coding;
        CapturedOutput convertMessages;
        const int convertStatus = smptool::runConvert(builtModule(), convert, convertMessages.stream());

        smptool::BatchCommandOptions batch;
        batch.plan.source = (folder.path() / "src").string();
        batch.plan.destination = (folder.path() / "dst").string();
        batch.plan.to = c.to;
        batch.run.read = convert.read;
        batch.run.write = convert.write;
        batch.codingNamed = c.codingNamed;
        CapturedOutput batchMessages;
        const int batchStatus = smptool::runBatchCommand(builtModule(), batch, batchMessages.stream());
        if (*c.message == '\0') {
            // Fine choices get as far as the files: the missing input fails.
            EXPECT_EQ(convertStatus, smptool::EXIT_SOME_FAILED) << convertMessages.text();
            EXPECT_EQ(batchStatus, smptool::EXIT_SOME_FAILED) << batchMessages.text();
            continue;
        }
        const std::string expected = std::string("smptool: ") + c.message;
        EXPECT_EQ(convertStatus, smptool::EXIT_USAGE);
        EXPECT_EQ(convertMessages.text().rfind(expected, 0), 0u) << convertMessages.text();
        EXPECT_EQ(batchStatus, smptool::EXIT_USAGE);
        EXPECT_EQ(batchMessages.text().rfind(expected, 0), 0u) << batchMessages.text();
        const std::string said = batchMessages.text();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once";
        EXPECT_FALSE(fs::exists(folder.path() / "dst"));
    }
}

// A rerun of a batch with --all-pages writes the page files that are missing
// and counts the file converted; only when every page file is there is it
// skipped, and the list names those files, not OUT itself.
TEST(PageChoice, ARerunOfAllPagesWritesTheMissingPagesAndNamesWhatIsThere) {
    TempFolder folder;
    const fs::path source = folder.path() / "src";
    fs::create_directories(source);
    threePageTiff(source / "three.tif");
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = (folder.path() / "dst").string();
    options.plan.from = ImageFormat::Tiff;
    options.plan.to = ImageFormat::Png;
    options.run.read.allPages = true;
    const fs::path dst = folder.path() / "dst";
    const CommandRun first = runBatchCommand(options);
    ASSERT_EQ(first.status, smptool::EXIT_DONE) << first.messages;
    ASSERT_TRUE(fs::remove(dst / "three-2.png"));

    const CommandRun again = runBatchCommand(options);
    EXPECT_EQ(again.status, smptool::EXIT_DONE) << again.messages;
    EXPECT_NE(again.messages.find("1 converted, 0 skipped, 0 failed of 1 files"), std::string::npos) << again.messages;
    host::Image second;
    ASSERT_TRUE(smptool::readImage(builtModule(), (dst / "three-2.png").string(), ImageFormat::Png, {}, second).ok);
    EXPECT_EQ(pixelDifference(page(2), second), "");

    const CommandRun done = runBatchCommand(options);
    EXPECT_EQ(done.status, smptool::EXIT_DONE) << done.messages;
    EXPECT_NE(done.messages.find("0 converted, 1 skipped, 0 failed of 1 files"), std::string::npos) << done.messages;
    const std::string kept =
        (dst / "three-1.png").string() + ", " + (dst / "three-2.png").string() + ", " + (dst / "three-3.png").string();
    EXPECT_NE(done.messages.find("  " + kept + "\n"), std::string::npos) << done.messages;
    EXPECT_EQ(done.messages.find((dst / "three.png").string()), std::string::npos) << done.messages;
}

// --from and --to offer what this build reads and writes, and refuse the rest in words.
TEST(OptionsThatCannotAct, FormatChoicesAreWhatThisBuildReadsAndWrites) {
    const std::vector<std::string> reads = smptool::readFormatNames();
    const std::vector<std::string> writes = smptool::writeFormatNames();
    EXPECT_EQ(std::find(reads.begin(), reads.end(), "pdf"), reads.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), "pdf"), writes.end());
    EXPECT_NE(std::find(reads.begin(), reads.end(), "tiff"), reads.end());
    EXPECT_EQ(smptool::formatChoiceProblem("pdf", true), "smptool writes pdf files but does not read them");
    EXPECT_EQ(smptool::formatChoiceProblem("PDF", false), "");
    EXPECT_EQ(smptool::formatChoiceProblem("tif", true), "");
    EXPECT_NE(smptool::formatChoiceProblem("jpeg", false).find("is not a format smptool knows"), std::string::npos);
}

}  // namespace
}  // namespace tarn::test
