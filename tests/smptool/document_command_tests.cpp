// SPDX-License-Identifier: MIT
// Documents as the convert and batch commands make them: several inputs
// into one PDF or TIFF, coded data carried when proven whole (and the
// report saying so), standard input and output, every page of a TIFF,
// one document a folder in the natural order of its names, shards of whole
// folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "module/smp_header.h"
#include "samples/smp_file_builder.h"
#include "smptool/captured_output.h"
#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "toolkit/hostlib/smp_io.h"
#include "tools/smptool/batch_command.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::Coding;
using smptool::ImageFormat;

std::string writeSmpFile(const fs::path& path, const host::Image& page, Coding coding = Coding::G4) {
    fs::create_directories(path.parent_path());
    smptool::WriteOptions options;
    options.coding = coding;
    EXPECT_TRUE(smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, options, page).ok);
    return path.string();
}

std::vector<std::uint8_t> smpStream(const std::string& path) {
    const std::vector<std::uint8_t> file = readAll(path);
    return {file.begin() + SMP_HEADER_SIZE, file.end()};
}

CommandRun convert(std::vector<std::string> paths, void (*adjust)(smptool::ConvertOptions&) = nullptr,
                   std::FILE* in = stdin, std::FILE* out = stdout) {
    smptool::ConvertOptions options;
    options.output = paths.back();
    paths.pop_back();
    options.inputs = paths;
    if (adjust != nullptr) adjust(options);
    return runConvertCommand(options, in, out);
}

// The report's lines, each cut to "input page action rows_lost" by its fields.
std::vector<std::string> reportLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A path as a JSON string: Windows paths have backslashes to escape.
std::string quoted(const std::string& path) {
    std::string text = "\"";
    for (const char c : path) {
        if (c == '\\' || c == '"') text += '\\';
        text += c;
    }
    return text + "\"";
}

std::string reportLine(const std::string& input, int page, const std::string& output, const char* action, int rowsLost,
                       const std::string& reason = {}) {
    return "{\"input\": " + quoted(input) + ", \"page\": " + std::to_string(page) + ", \"output\": " + quoted(output) +
           ", \"action\": \"" + action + "\", \"rows_lost\": " + std::to_string(rowsLost) +
           (reason.empty() ? std::string() : ", \"reason\": \"" + reason + "\"") + "}";
}

void expectQpdfClean(const std::string& pdf) {
    if (!toolPresent("qpdf")) return;
    std::string output;
    EXPECT_EQ(runCommand("qpdf --check '" + pdf + "'", &output), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
}

// The pages of a TIFF file, as smptool reads them back (through libtiff).
std::vector<smptool::Page> tiffPages(const std::string& path) {
    smptool::ReadOptions options;
    options.allPages = true;
    std::vector<smptool::Page> pages;
    const smptool::FileOutcome read = smptool::readPages(builtModule(), path, ImageFormat::Tiff, options, pages);
    EXPECT_TRUE(read.ok) << read.message;
    return pages;
}

// Page `n` (from 1) of a PDF as poppler's pdfimages extracts it.
host::Image pdfPage(const std::string& pdf, int n, const fs::path& folder) {
    const std::string stem = (folder / ("extracted-" + std::to_string(n))).string();
    std::string output;
    const std::string page = std::to_string(n);
    EXPECT_EQ(runCommand("pdfimages -f " + page + " -l " + page + " '" + pdf + "' '" + stem + "'", &output), 0)
        << output;
    return readPbm(stem + "-000.pbm");
}

bool contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct CodingCase {
    const char* name;
    Coding smp;
    Coding tiff;      // --compression for the TIFF document
    bool pdfCopied;   // PDF takes Group 4 only; Group 3 is coded again as Group 4
    bool tiffCopied;  // TIFF takes the same coding, G3 with its EOLs
    // Why a page's stream is not copied, as the report says it.
    const char* pdfReason;
    const char* tiffReason;
};

const CodingCase CODING_CASES[] = {
    {"G3_1D", Coding::G3_1D, Coding::G3_1D, false, true, "the output does not carry G3 1D", ""},
    {"G3_2D", Coding::G3_2D, Coding::G3_2D, false, true, "the output does not carry G3 2D", ""},
    {"G4", Coding::G4, Coding::G4, true, true, "", ""},
    {"Uncompressed", Coding::None, Coding::G4, false, false, "", ""},
    // A stream the TIFF document cannot take: the page, read without its
    // rows, is decoded for its new coding.
    {"G4IntoG3", Coding::G4, Coding::G3_1D, true, false, "", "the output is coded G3 1D"},
    {"G3_2DIntoG4", Coding::G3_2D, Coding::G4, false, false, "the output does not carry G3 2D",
     "the output is coded G4"},
    {"G4IntoUncompressed", Coding::G4, Coding::None, true, false, "", "the output is coded uncompressed"},
};

class DocumentCommand : public ::testing::TestWithParam<CodingCase> {};

// Two SMP pages of one coding, of different sizes and resolutions, into a
// PDF and a TIFF document: pixel-exact page by page, in the order given,
// the streams copied byte for byte where the output takes them.
TEST_P(DocumentCommand, EveryCodingIntoPdfAndTiff) {
    const CodingCase& c = GetParam();
    TempFolder folder;
    host::Image first = makePage(1728, 90, 11, 200);
    host::Image second = makePage(96, 300, 12, 300);
    second.yResolution = 150;
    const std::string a = writeSmpFile(folder.path() / "a.smp", first, c.smp);
    const std::string b = writeSmpFile(folder.path() / "b.smp", second, c.smp);
    const std::string report = (folder.path() / "report.jsonl").string();
    const char* pdfAction = c.pdfCopied ? "copied" : "recoded";
    const char* tiffAction = c.tiffCopied ? "copied" : "recoded";

    const std::string pdf = (folder.path() / "doc.pdf").string();
    static std::string reportPath;
    reportPath = report;
    const CommandRun toPdf = convert({a, b, pdf}, [](smptool::ConvertOptions& o) { o.reportPath = reportPath; });
    ASSERT_EQ(toPdf.status, smptool::EXIT_DONE) << toPdf.messages;
    EXPECT_EQ(reportLines(report), (std::vector<std::string>{reportLine(a, 1, pdf, pdfAction, 0, c.pdfReason),
                                                             reportLine(b, 1, pdf, pdfAction, 0, c.pdfReason)}));
    expectQpdfClean(pdf);
    if (c.pdfCopied) {
        const std::vector<std::uint8_t> file = readAll(pdf);
        EXPECT_TRUE(contains(file, smpStream(a)));
        EXPECT_TRUE(contains(file, smpStream(b)));
    }
    if (toolPresent("pdfimages")) {
        EXPECT_EQ(pixelDifference(first, pdfPage(pdf, 1, folder.path())), "");
        EXPECT_EQ(pixelDifference(second, pdfPage(pdf, 2, folder.path())), "");
    }

    const std::string tif = (folder.path() / "doc.tif").string();
    static Coding tiffCoding;
    tiffCoding = c.tiff;
    fs::remove(report);  // a report is added to: each run's lines are read alone
    const CommandRun toTiff = convert({a, b, tif}, [](smptool::ConvertOptions& o) {
        o.reportPath = reportPath;
        o.write.coding = tiffCoding;
    });
    ASSERT_EQ(toTiff.status, smptool::EXIT_DONE) << toTiff.messages;
    EXPECT_EQ(reportLines(report), (std::vector<std::string>{reportLine(a, 1, tif, tiffAction, 0, c.tiffReason),
                                                             reportLine(b, 1, tif, tiffAction, 0, c.tiffReason)}));
    const std::vector<smptool::Page> pages = tiffPages(tif);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pixelDifference(first, pages[0].image), "");
    EXPECT_EQ(pixelDifference(second, pages[1].image), "");
    EXPECT_EQ(pages[0].image.xResolution, 200);
    EXPECT_EQ(pages[1].image.xResolution, 300);
    EXPECT_EQ(pages[1].image.yResolution, 150);

    // --recode codes every page again, whatever it could carry.
    fs::remove(report);
    const CommandRun recoded = convert({a, b, pdf}, [](smptool::ConvertOptions& o) {
        o.reportPath = reportPath;
        o.recode = true;
    });
    ASSERT_EQ(recoded.status, smptool::EXIT_DONE) << recoded.messages;
    EXPECT_EQ(reportLines(report),
              (std::vector<std::string>{reportLine(a, 1, pdf, "recoded", 0), reportLine(b, 1, pdf, "recoded", 0)}));
    expectQpdfClean(pdf);
}

INSTANTIATE_TEST_SUITE_P(Codings, DocumentCommand, ::testing::ValuesIn(CODING_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// Many inputs are read at once: the document keeps their order, and of
// two damaged inputs both are reported, in order, and nothing is written.
TEST(DocumentCommandOrder, ManyInputsKeepTheirOrderAndEveryFailureIsReported) {
    TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(writeSmpFile(folder.path() / ("p" + std::to_string(i) + ".smp"),
                                     makePage(64 + 8 * (i % 3), 4 + i, static_cast<std::uint32_t>(60 + i))));
    }
    const std::string tif = (folder.path() / "doc.tif").string();
    std::vector<std::string> arguments = paths;
    arguments.push_back(tif);
    const CommandRun run = convert(arguments);
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    const std::vector<smptool::Page> pages = tiffPages(tif);
    ASSERT_EQ(pages.size(), paths.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const int n = static_cast<int>(i);
        EXPECT_EQ(
            pixelDifference(makePage(64 + 8 * (n % 3), 4 + n, static_cast<std::uint32_t>(60 + n)), pages[i].image), "");
    }

    for (const int damaged : {29, 11}) {
        std::vector<std::uint8_t> bytes = readAll(paths[static_cast<std::size_t>(damaged)]);
        bytes.resize(SMP_HEADER_SIZE + (bytes.size() - SMP_HEADER_SIZE) / 2);
        folder.write("p" + std::to_string(damaged) + ".smp", bytes);
    }
    const std::string pdf = (folder.path() / "doc.pdf").string();
    arguments.back() = pdf;
    const CommandRun failed = convert(arguments);
    EXPECT_EQ(failed.status, smptool::EXIT_SOME_FAILED);
    // Every damaged page is named, in the inputs' order, so that one run shows all there is to mend.
    const std::size_t first = failed.messages.find("p11.smp: ");
    EXPECT_NE(first, std::string::npos) << failed.messages;
    EXPECT_NE(failed.messages.find("p29.smp: ", first), std::string::npos) << failed.messages;
    EXPECT_FALSE(fs::exists(pdf));
}

// A G4 stream cut short is never copied: it fails and writes nothing, or
// with --lenient its salvaged rows are coded again and the report counts
// the rows lost.
TEST(DocumentCommandDamage, NeverCopiesADamagedStream) {
    TempFolder folder;
    const std::string whole = writeSmpFile(folder.path() / "whole.smp", makePage(512, 200, 3));
    // A page of its own, so that its stream is in no other page's.
    std::vector<std::uint8_t> bytes = readAll(writeSmpFile(folder.path() / "other.smp", makePage(512, 200, 4)));
    bytes.resize(SMP_HEADER_SIZE + (bytes.size() - SMP_HEADER_SIZE) / 2);
    const std::string cut = folder.write("cut.smp", bytes);
    const std::string pdf = (folder.path() / "doc.pdf").string();

    const CommandRun strict = convert({whole, cut, pdf});
    EXPECT_EQ(strict.status, smptool::EXIT_SOME_FAILED);
    EXPECT_NE(strict.messages.find("cut.smp: the coded data ends"), std::string::npos) << strict.messages;
    EXPECT_FALSE(fs::exists(pdf));

    static std::string reportPath;
    reportPath = (folder.path() / "report.jsonl").string();
    const CommandRun lenient = convert({whole, cut, pdf}, [](smptool::ConvertOptions& o) {
        o.reportPath = reportPath;
        o.read.lenient = true;
    });
    ASSERT_EQ(lenient.status, smptool::EXIT_DONE) << lenient.messages;
    EXPECT_NE(lenient.messages.find("warning: " + cut + ": damaged coded data, first at row "), std::string::npos)
        << lenient.messages;
    const std::vector<std::string> lines = reportLines(reportPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], reportLine(whole, 1, pdf, "copied", 0));
    EXPECT_NE(lines[1].find("\"action\": \"salvaged\", \"rows_lost\": "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("\"rows_lost\": 0}"), std::string::npos) << lines[1];
    // The salvaged page is whole in size: the rows that could be read, then white.
    if (toolPresent("pdfimages")) {
        const host::Image shown = pdfPage(pdf, 2, folder.path());
        ASSERT_EQ(shown.height, 200);
        const host::Image original = makePage(512, 200, 4);
        EXPECT_TRUE(std::equal(original.row(0), original.row(0) + 64, shown.row(0)));
        const std::uint8_t* last = shown.row(199);
        EXPECT_TRUE(std::all_of(last, last + 64, [](std::uint8_t b) { return b == 0; }));
    }
    expectQpdfClean(pdf);
}

// A one-page format with several inputs is a usage error that writes
// nothing; so is '-' without the format named.
TEST(DocumentCommandUsage, RefusesWhatCannotBeWritten) {
    TempFolder folder;
    const std::string a = writeSmpFile(folder.path() / "a.smp", makePage(64, 8, 1));
    const std::string b = writeSmpFile(folder.path() / "b.smp", makePage(64, 8, 2));
    for (const char* output : {"out.png", "out.smp", "out.pbm"}) {
        const std::string path = (folder.path() / output).string();
        const CommandRun run = convert({a, b, path});
        EXPECT_EQ(run.status, smptool::EXIT_USAGE) << output;
        EXPECT_NE(run.messages.find("holds one page; 2 inputs"), std::string::npos) << run.messages;
        EXPECT_FALSE(fs::exists(path)) << output;
    }
    EXPECT_EQ(convert({a, "-"}).status, smptool::EXIT_USAGE);
    EXPECT_EQ(convert({"-", (folder.path() / "x.pbm").string()}).status, smptool::EXIT_USAGE);
    EXPECT_EQ(convert({a, (folder.path() / "doc.pdf").string(), (folder.path() / "x.tif").string()}).status,
              smptool::EXIT_USAGE);
    EXPECT_FALSE(fs::exists(folder.path() / "x.pbm"));
    EXPECT_FALSE(fs::exists(folder.path() / "x.tif"));
}

// smptool's spooled standard streams in the temporary folder.
std::set<std::string> spoolFiles() {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find("smptool-stdin") != std::string::npos || name.find("smptool-stdout") != std::string::npos) {
            names.insert(name);
        }
    }
    return names;
}

// SMP from standard input, PBM to standard output; nothing left behind in
// the temporary folder.
TEST(DocumentCommandStreams, ReadsStandardInputAndWritesStandardOutput) {
    TempFolder folder;
    const host::Image page = makePage(128, 20, 5);
    const std::string smp = writeSmpFile(folder.path() / "a.smp", page);
    const std::vector<std::uint8_t> bytes = readAll(smp);
    const std::set<std::string> before = spoolFiles();
    // A named file, not std::tmpfile(), which fails now and then under Wine.
    std::FILE* in = std::fopen(folder.file("stdin.smp").c_str(), "w+b");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), in), bytes.size());
    std::rewind(in);
    CapturedOutput out;
    const CommandRun run = convert(
        {"-", "-"},
        [](smptool::ConvertOptions& o) {
            o.from = ImageFormat::Smp;
            o.to = ImageFormat::Pbm;
        },
        in, out.stream());
    std::fclose(in);
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    const std::string written = out.text();
    const std::string pbm = folder.write("out.pbm", std::vector<std::uint8_t>(written.begin(), written.end()));
    EXPECT_EQ(pixelDifference(page, readPbm(pbm)), "");
    EXPECT_EQ(spoolFiles(), before);
}

// Every page of a multi-page TIFF: into a document as they are, or into
// numbered one-page files; a TIFF G4 strip is carried into a PDF.
TEST(DocumentCommandPages, AllPagesIntoADocumentOrNumberedFiles) {
    TempFolder folder;
    const host::Image first = makePage(200, 40, 21);
    const host::Image second = makePage(64, 90, 22, 300);
    const std::string a = writeSmpFile(folder.path() / "a.smp", first);
    const std::string b = writeSmpFile(folder.path() / "b.smp", second);
    const std::string tif = (folder.path() / "two.tif").string();
    ASSERT_EQ(convert({a, b, tif}).status, smptool::EXIT_DONE);

    const std::string png = (folder.path() / "page.png").string();
    const CommandRun numbered = convert({tif, png}, [](smptool::ConvertOptions& o) { o.read.allPages = true; });
    ASSERT_EQ(numbered.status, smptool::EXIT_DONE) << numbered.messages;
    EXPECT_FALSE(fs::exists(png));
    for (const auto& [name, expected] : {std::pair{"page-1.png", &first}, std::pair{"page-2.png", &second}}) {
        host::Image read;
        ASSERT_TRUE(smptool::readImage(builtModule(), (folder.path() / name).string(), ImageFormat::Png, {}, read).ok);
        EXPECT_EQ(pixelDifference(*expected, read), "") << name;
    }

    static std::string reportPath;
    reportPath = (folder.path() / "report.jsonl").string();
    const std::string pdf = (folder.path() / "two.pdf").string();
    const CommandRun toPdf = convert({tif, pdf}, [](smptool::ConvertOptions& o) {
        o.read.allPages = true;
        o.reportPath = reportPath;
    });
    ASSERT_EQ(toPdf.status, smptool::EXIT_DONE) << toPdf.messages;
    EXPECT_EQ(reportLines(reportPath),
              (std::vector<std::string>{reportLine(tif, 1, pdf, "copied", 0), reportLine(tif, 2, pdf, "copied", 0)}));
    expectQpdfClean(pdf);
    if (toolPresent("pdfimages")) {
        EXPECT_EQ(pixelDifference(first, pdfPage(pdf, 1, folder.path())), "");
        EXPECT_EQ(pixelDifference(second, pdfPage(pdf, 2, folder.path())), "");
    }
}

CommandRun batch(const fs::path& source, const fs::path& destination, ImageFormat to, const std::string& shard,
                 const std::string& report = {}) {
    smptool::BatchCommandOptions options;
    options.plan.source = source.string();
    options.plan.destination = destination.string();
    options.plan.to = to;
    options.plan.joinFolders = true;
    if (!shard.empty()) options.plan.shard = *smptool::parseShard(shard);
    options.run.threads = 3;
    options.reportPath = report;
    CapturedOutput messages;
    const int status = smptool::runBatchCommand(builtModule(), options, messages.stream());
    return {status, messages.text()};
}

std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> names;
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(root).generic_string());
    }
    return names;
}

// One document a folder, its pages in the natural order of their names;
// the source folder's own files named after it. Shards take whole folders
// and together make exactly what one batch makes.
TEST(DocumentCommandBatch, JoinsFoldersInNaturalOrderAndShardsWholeFolders) {
    // One creation date for every run, so that the shards' documents can be
    // compared byte for byte with the whole batch's.
    const FixedCreationDate sameDate("1798761600");
    TempFolder folder;
    const fs::path source = folder.path() / "archive";
    const fs::path destination = folder.path() / "documents";
    std::vector<std::string> letters;
    for (const char* name : {"p10.smp", "p2.smp", "p1.smp"}) {
        letters.push_back(writeSmpFile(source / "letters" / name, makePage(64, 8 + letters.size(), 30)));
    }
    for (int f = 0; f < 6; ++f) {
        writeSmpFile(source / "boxes" / ("box" + std::to_string(f)) / "scan.smp", makePage(32, 4, 40 + f));
    }
    const std::string top = writeSmpFile(source / "cover.smp", makePage(16, 4, 50));
    const std::string report = (folder.path() / "report.jsonl").string();

    const CommandRun all = batch(source, destination, ImageFormat::Pdf, {}, report);
    ASSERT_EQ(all.status, smptool::EXIT_DONE) << all.messages;
    std::set<std::string> expected = {"archive.pdf", "letters.pdf"};
    for (int f = 0; f < 6; ++f) expected.insert("boxes/box" + std::to_string(f) + ".pdf");
    EXPECT_EQ(filesUnder(destination), expected);
    std::vector<std::string> letterLines;
    for (const std::string& line : reportLines(report)) {
        if (line.find("letters.pdf") != std::string::npos) letterLines.push_back(line);
    }
    const std::string lettersPdf = (destination / "letters.pdf").string();
    EXPECT_EQ(letterLines, (std::vector<std::string>{reportLine(letters[2], 1, lettersPdf, "copied", 0),
                                                     reportLine(letters[1], 1, lettersPdf, "copied", 0),
                                                     reportLine(letters[0], 1, lettersPdf, "copied", 0)}));
    for (const std::string& file : expected) expectQpdfClean((destination / file).string());

    // Into TIFF, the pages in natural order: p1 (8 rows), p2 (9), p10 (10).
    const fs::path tiffs = folder.path() / "tiffs";
    ASSERT_EQ(batch(source, tiffs, ImageFormat::Tiff, {}).status, smptool::EXIT_DONE);
    const std::vector<smptool::Page> pages = tiffPages((tiffs / "letters.tif").string());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].image.height, 10);
    EXPECT_EQ(pages[1].image.height, 9);
    EXPECT_EQ(pages[2].image.height, 8);

    std::set<std::string> sharded;
    std::size_t total = 0;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const fs::path part = folder.path() / ("shard" + std::string(1, shard[0]));
        const CommandRun run = batch(source, part, ImageFormat::Pdf, shard);
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        for (const std::string& file : filesUnder(part)) {
            EXPECT_EQ(readAll((part / file).string()), readAll((destination / file).string())) << file;
            expectQpdfClean((part / file).string());
            sharded.insert(file);
            ++total;
        }
    }
    EXPECT_EQ(sharded, expected);
    EXPECT_EQ(total, expected.size());
    (void)top;

    // A one-page format cannot hold a folder.
    const CommandRun refused = batch(source, folder.path() / "pngs", ImageFormat::Png, {});
    EXPECT_EQ(refused.status, smptool::EXIT_USAGE);
    EXPECT_FALSE(fs::exists(folder.path() / "pngs"));
}

// Streams the module decodes but the common readers resolve differently are
// coded again, never copied, and the report says why: a G4 stream with a
// horizontal-mode run of 0 pixels (which libtiff and MuPDF keep as a change
// and we cancel) comes out of PDF and TIFF with exactly the module's pixels.
TEST(DocumentCommandProfile, AStreamReadersResolveDifferentlyIsRecodedWithItsReason) {
    TempFolder folder;
    // 144 x 2: H (white 5, black 0), V0; V0; EOFB.
    const char* bits =
        "001"
        "1100"
        "0000110111"
        "1"
        "1"
        "000000000001"
        "000000000001";
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; bits[i] != '\0'; ++i) {
        if (i % 8 == 0) stream.push_back(0);
        if (bits[i] == '1') stream.back() |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    samples::SmpFields fields;
    fields.compression = SMP_CCITT_G4;
    fields.bytesPerLine = 144 / 8;
    fields.lines = 2;
    const std::string smp = folder.write("zero-run.smp", samples::buildSmpFile(fields, stream));
    const host::LoadOutcome loaded = host::loadSmp(builtModule(), smp);
    ASSERT_TRUE(loaded.ok) << loaded.message;

    static std::string reportPath;
    for (const char* extension : {".pdf", ".tif"}) {
        SCOPED_TRACE(extension);
        const std::string output = (folder.path() / (std::string("out") + extension)).string();
        reportPath = (folder.path() / (std::string("report") + extension + ".jsonl")).string();
        const CommandRun run = convert({smp, output}, [](smptool::ConvertOptions& o) { o.reportPath = reportPath; });
        ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
        const std::vector<std::string> lines = reportLines(reportPath);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"action\": \"recoded\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("a run of 0 pixels inside a row"), std::string::npos) << lines[0];
        if (std::string(extension) == ".pdf" && toolPresent("pdfimages")) {
            EXPECT_EQ(pixelDifference(loaded.image, pdfPage(output, 1, folder.path())), "");
        }
        if (std::string(extension) == ".tif") {
            const std::vector<smptool::Page> pages = tiffPages(output);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pixelDifference(loaded.image, pages[0].image), "");
        }
    }
}

}  // namespace
}  // namespace tarn::test
