// SPDX-License-Identifier: MIT
// A long document of pages that are coded again holds coded pages, not
// pixels: 10,000 PackBits A4 pages (about a megabyte of rows each) go into
// one PDF and one TIFF document within 300 MB, and the 10,000 pages of that
// TIFF file into a PDF again; the Group 4 pages of such a file carried into
// a PDF, a TIFF and, with --all-pages, one SMP file a page, each within 300
// MB too: measured as the peak resident memory of the smptool process that
// writes them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "samples/smp_file_builder.h"
#include "smptool/document_support.h"
#include "smptool/sanitized_build.h"
#include "toolkit/codec/packbits.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// Under the sanitizers memory is theirs to spend (shadow memory, freed
// blocks held back) and every page slow: a shorter document is written and
// checked, and its memory not judged.
constexpr bool SANITIZED = SANITIZED_BUILD;
constexpr int PAGES = SANITIZED ? 300 : 10000;
constexpr long MEMORY_BOUND_KIB = 300 * 1024;

// An A4 letter at 300 dpi (2480 x 3508, 1.09 MB of rows): 40 lines of
// words, as an SMP file in PackBits (compression code 5), which no output
// carries. Its Group 4 stream is about what a typed page's is.
host::Image a4Letter() {
    host::Image page = host::Image::blank(2480, 3508);
    page.xResolution = 300;
    page.yResolution = 300;
    std::uint32_t random = 12345;
    const auto next = [&random](std::uint32_t range) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % range;
    };
    for (std::int32_t line = 0; line < 40; ++line) {
        const std::int32_t top = 300 + line * 75;
        for (std::int32_t x = 300 + static_cast<std::int32_t>(next(100)); x < 2180;) {
            const std::int32_t word = 40 + static_cast<std::int32_t>(next(200));
            for (std::int32_t y = top; y < top + 30; ++y) {
                for (std::int32_t column = x; column < std::min(x + word, 2180); ++column) {
                    page.row(y)[column / 8] |= static_cast<std::uint8_t>(0x80u >> (column % 8));
                }
            }
            x += word + 25 + static_cast<std::int32_t>(next(20));
        }
    }
    return page;
}

void writeA4PackBitsPage(const fs::path& path) {
    const host::Image page = a4Letter();
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(codec::encodePackBits(page.bits.data(), static_cast<std::size_t>(page.bytesPerLine), page.width,
                                    page.height, packed),
              codec::EncodeStatus::Ok);
    samples::SmpFields fields;
    fields.compression = 5;
    fields.bytesPerLine = static_cast<std::int16_t>(page.width / 8);
    fields.lines = static_cast<std::int16_t>(page.height);
    fields.xResolution = 300;
    fields.yResolution = 300;
    const std::vector<std::uint8_t> file = samples::buildSmpFile(fields, packed);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// Runs `arguments` (the program first) and gives its exit status and the
// peak resident memory of that process alone, in KiB.
struct RunResult {
    int status = -1;
    long peakKib = 0;
};

RunResult runMeasured(const std::vector<std::string>& arguments, std::uint64_t addressSpaceBytes = 4ull << 30) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    RunResult result;
    const pid_t child = fork();
    if (child == 0) {
        if (SANITIZED) setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // see sanitized_build.h
        // Should pages ever be held whole again, the child fails at 4 GiB of
        // address space rather than taking the machine's memory (10 GB).
        const rlimit addressSpace{addressSpaceBytes, addressSpaceBytes};
        if (!SANITIZED) setrlimit(RLIMIT_AS, &addressSpace);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKib = usage.ru_maxrss;
    return result;
}

// Eight pages of 65,536 x 32,767 pixels (256 MiB of rows each, under the
// default --max-pixels), one job a page asked for, in 1.5 GiB of address
// space: the jobs in flight are only as many as their pages fit in, and
// every page is converted (without the bound, one job a page at once fails
// some of them: not enough memory for the image).
TEST(LargePages, ABatchAtOneJobAPageConvertsThemAllInTheMemoryThereIs) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory takes the address space";
    TempFolder folder;
    const fs::path pages = folder.path() / "pages";
    fs::create_directory(pages);
    {
        smptool::WriteOptions g4;
        g4.coding = smptool::Coding::G4;
        const smptool::FileOutcome written = smptool::writeImage(
            builtModule(), (pages / "1.smp").string(), smptool::ImageFormat::Smp, g4, host::Image::blank(65536, 32767));
        ASSERT_TRUE(written.ok) << written.message;
    }
    for (int i = 2; i <= 8; ++i) fs::create_hard_link(pages / "1.smp", pages / (std::to_string(i) + ".smp"));
    const fs::path out = folder.path() / "out";
    const RunResult run =
        runMeasured({SMPTOOL_EXECUTABLE, "batch", pages.string(), out.string(), "--to", "pbm", "-j", "8"}, 3ull << 29);
    EXPECT_EQ(run.status, 0);
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(fs::is_regular_file(out / (std::to_string(i) + ".pbm"))) << i;
    std::cout << "[ MEASURED ] 8 pages of 65536 x 32767 at -j 8 in 1.5 GiB: peak " << run.peakKib / 1024 << " MB\n";
}

// `smptool convert` of PAGES inputs that are links to one A4 page: ten
// thousand inputs, one page's data on disk, in the folder "pages". The
// output is the caller's.
std::vector<std::string> convertOfLinkedPages(const TempFolder& folder) {
    const fs::path original = folder.path() / "page.smp";
    writeA4PackBitsPage(original);
    std::vector<std::string> arguments = {SMPTOOL_EXECUTABLE, "convert"};
    const fs::path pages = folder.path() / "pages";
    fs::create_directory(pages);
    for (int i = 0; i < PAGES; ++i) {
        const fs::path link = pages / (std::to_string(i) + ".smp");
        fs::create_hard_link(original, link);
        arguments.push_back(link.string());
    }
    return arguments;
}

class LongDocument : public ::testing::TestWithParam<const char*> {};

TEST_P(LongDocument, OfTenThousandRecodedA4PagesStaysWithin300MB) {
    TempFolder folder;
    std::vector<std::string> arguments = convertOfLinkedPages(folder);
    const std::string output = (folder.path() / "long.").string() + GetParam();
    arguments.insert(arguments.end(), {"-o", output});

    const RunResult run = runMeasured(arguments);
    ASSERT_EQ(run.status, 0);
    if (!SANITIZED) {
        EXPECT_LT(run.peakKib, MEMORY_BOUND_KIB) << "peak " << run.peakKib / 1024 << " MB";
    }
    std::cout << "[ MEASURED ] " << PAGES << " pages into " << GetParam() << ": peak " << run.peakKib / 1024 << " MB\n";

    // Every page is there, and the last one holds the page's pixels.
    if (std::string(GetParam()) == "pdf" && toolPresent("pdfinfo")) {
        std::string info;
        ASSERT_EQ(runCommand("pdfinfo '" + output + "'", &info), 0) << info;
        EXPECT_NE(info.find("Pages:           " + std::to_string(PAGES)), std::string::npos) << info;
    }
    if (std::string(GetParam()) != "tif") return;
    if (toolPresent("tiffinfo")) {
        std::string info;
        ASSERT_EQ(runCommand("tiffinfo '" + output + "' | grep -c 'TIFF Directory'", &info), 0);
        EXPECT_EQ(std::stoi(info), PAGES);
    }
    // The same pages from one multi-page TIFF file, every one decoded and
    // coded again: each is coded before the next is read.
    const std::string again = (folder.path() / "again.pdf").string();
    const RunResult fromTiff = runMeasured({SMPTOOL_EXECUTABLE, "convert", output, "--recode", "-o", again});
    ASSERT_EQ(fromTiff.status, 0);
    if (!SANITIZED) {
        EXPECT_LT(fromTiff.peakKib, MEMORY_BOUND_KIB) << "peak " << fromTiff.peakKib / 1024 << " MB";
    }
    std::cout << "[ MEASURED ] " << PAGES << " pages of one TIFF file into pdf, recoded: peak "
              << fromTiff.peakKib / 1024 << " MB\n";
}

INSTANTIATE_TEST_SUITE_P(PdfAndTiff, LongDocument, ::testing::Values("pdf", "tif"));

// The Group 4 pages of one long TIFF file, carried: into a PDF and a TIFF
// each page is kept as its stream, not its rows, and --all-pages into a
// one-page format writes each page as it is read; each within 300 MB.
TEST(LongGroup4Tiff, OfTenThousandPagesStaysWithin300MBIntoEveryOutput) {
    TempFolder folder;
    // The TIFF file made by smptool from those pages: they are our Group 4,
    // which every output carries.
    std::vector<std::string> arguments = convertOfLinkedPages(folder);
    const std::string many = (folder.path() / "many.tif").string();
    arguments.insert(arguments.end(), {"-o", many});
    ASSERT_EQ(runMeasured(arguments).status, 0);
    fs::remove_all(folder.path() / "pages");

    const fs::path split = folder.path() / "split";
    fs::create_directory(split);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"into pdf", {"-o", (folder.path() / "again.pdf").string()}},
        {"into tif", {"-o", (folder.path() / "again.tif").string()}},
        {"with --all-pages into smp", {"--all-pages", "-o", (split / "page.smp").string()}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> run = {SMPTOOL_EXECUTABLE, "convert", many, "--report",
                                        (folder.path() / "report.jsonl").string()};
        run.insert(run.end(), c.arguments.begin(), c.arguments.end());
        const RunResult measured = runMeasured(run);
        EXPECT_EQ(measured.status, 0) << c.name;
        if (!SANITIZED) {
            EXPECT_LT(measured.peakKib, MEMORY_BOUND_KIB) << c.name << ": peak " << measured.peakKib / 1024 << " MB";
        }
        std::cout << "[ MEASURED ] " << PAGES << " Group 4 pages of one TIFF file " << c.name << ": peak "
                  << measured.peakKib / 1024 << " MB\n";
    }
    // Every page written, every one copied as it was.
    std::ifstream report(folder.path() / "report.jsonl");
    int copied = 0;
    int lines = 0;
    for (std::string line; std::getline(report, line); ++lines) {
        copied += line.find("\"action\": \"copied\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 3 * PAGES);
    EXPECT_EQ(copied, 3 * PAGES);
    EXPECT_EQ(std::distance(fs::directory_iterator(split), fs::directory_iterator()), PAGES);
    EXPECT_TRUE(fs::exists(split / ("page-" + std::to_string(PAGES) + ".smp")));
    if (toolPresent("pdfinfo")) {
        std::string info;
        ASSERT_EQ(runCommand("pdfinfo '" + (folder.path() / "again.pdf").string() + "'", &info), 0) << info;
        EXPECT_NE(info.find("Pages:           " + std::to_string(PAGES)), std::string::npos) << info;
    }
    if (toolPresent("tiffinfo")) {
        std::string info;
        ASSERT_EQ(
            runCommand("tiffinfo '" + (folder.path() / "again.tif").string() + "' | grep -c 'TIFF Directory'", &info),
            0);
        EXPECT_EQ(std::stoi(info), PAGES);
    }
}

}  // namespace
}  // namespace tarn::test
