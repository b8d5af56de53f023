// SPDX-License-Identifier: MIT
// Damage in a TIFF input is damage, as in an SMP input: every libtiff error
// or decoding warning on a page fails it strictly, naming the page, the row
// and libtiff's words, and --lenient keeps the rows read before it and
// counts the rest. Clean files of every compression libtiff writes are read
// without a word, and a page that is counted but cannot be read fails the
// file (leniently it is reported as lost). The files are made by libtiff
// and by smptool, then damaged here.
#include <gtest/gtest.h>

#ifdef TARN_HAVE_TIFF
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/formats/image_formats.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::test {
namespace {

using smptool::ImageFormat;

// How a TIFF fixture is written by libtiff.
struct TiffForm {
    // The case tables fill these fields by position: {COMPRESSION_LZW, 0, 8, 40} is LZW without
    // Group 3 options, 8-bit grey, 40 rows a strip. Empty braces keep the defaults, Group 4 at one
    // bit in a single strip. A new field must go at the end, or the tables change their meaning.
    std::uint16_t compression = COMPRESSION_CCITTFAX4;
    std::uint32_t t4Options = 0;      // for Group 3
    std::uint16_t bitsPerSample = 1;  // 1: white is 0; 8: grey, white 255
    std::uint32_t rowsPerStrip = 0;   // 0: one strip
};

// `page` written by libtiff in `form`.
bool writeLibtiff(const std::string& path, const host::Image& page, const TiffForm& form) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, form.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The two depths have opposite senses. At one bit the page's rows are written as they are, a
    // set bit being black; at eight bits the rows are built below with black as 0 and white as
    // 255.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, form.bitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression must be set before the Group 3 options: they are a tag of that codec, which
    // libtiff does not know until the codec is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, form.compression);
    if (form.compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, form.t4Options);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 form.rowsPerStrip != 0 ? form.rowsPerStrip : static_cast<std::uint32_t>(page.height));
    bool written = true;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(page.width));
    for (std::int32_t y = 0; y < page.height && written; ++y) {
        // TIFFWriteScanline takes a pointer to non-const data, hence the cast.
        std::uint8_t* row = const_cast<std::uint8_t*>(page.row(y));
        if (form.bitsPerSample == 8) {
            for (std::int32_t x = 0; x < page.width; ++x) grey[x] = page.black(x, y) ? 0 : 255;
            row = grey.data();
        }
        written = TIFFWriteScanline(tiff, row, static_cast<std::uint32_t>(y), 0) == 1;
    }
    // Writing the directory here gives a result to check, which TIFFClose does not. After a failed
    // row this is skipped, but the handle is still closed.
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

// Where each strip of the first page is, and how long libtiff says it is.
std::vector<std::pair<std::uint64_t, std::uint64_t>> strips(const std::string& path) {
    // Stays empty when the file cannot be opened. The damage functions index the result without
    // asking, so they need a file that libtiff has just been able to write or read.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return found;
    for (std::uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
        found.emplace_back(TIFFGetStrileOffset(tiff, s), TIFFGetStrileByteCount(tiff, s));
    }
    TIFFClose(tiff);
    return found;
}

std::uint16_t little16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t little32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened to unsigned before its shift: 0x80 << 24 is 2147483648, more than a
    // signed 32-bit int holds. The lower three bytes fit as they are.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | std::uint32_t{b[at + 3]} << 24;
}
void putLittle32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
    // Writes over four bytes in place, lowest first, so nothing after them moves and the file's
    // other offsets stay right: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The offsets of the directories of a little-endian classic TIFF, in order.
std::vector<std::size_t> directories(const std::vector<std::uint8_t>& b) {
    // Bytes 4 to 7 of the file give the first directory. Each directory is a 2-byte count, 12
    // bytes an entry and the 4-byte offset of the next, where 0 ends the chain: with 14 entries at
    // 1000, the next offset is at 1000 + 2 + 168 = 1170. The limit of 100 ends a chain that runs
    // in a circle.
    std::vector<std::size_t> found;
    for (std::size_t at = little32(b, 4); at != 0 && at + 2 <= b.size() && found.size() < 100;) {
        found.push_back(at);
        at = little32(b, at + 2 + 12 * std::size_t{little16(b, at)});
    }
    return found;
}

// The value field of the first page's entry for `tag` (a single LONG is held there).
std::size_t entryValue(const std::vector<std::uint8_t>& b, std::uint16_t tag) {
    const std::size_t directory = directories(b).front();
    for (std::size_t e = 0; e < little16(b, directory); ++e) {
        const std::size_t entry = directory + 2 + 12 * e;
        // An entry is a 2-byte tag, a 2-byte type, a 4-byte count and then the value, hence the 8.
        // The field holds the value itself when that fits in four bytes, otherwise an offset to
        // it.
        if (little16(b, entry) == tag) return entry + 8;
    }
    // Offset 0 is the file's own header and can be no entry, so 0 stands for a tag that is not
    // there.
    return 0;
}

smptool::FileOutcome readTiffPages(const std::string& path, const smptool::ReadOptions& options,
                                   std::vector<smptool::Page>& pages) {
    return smptool::readPages(builtModule(), path, ImageFormat::Tiff, options, pages);
}

struct DamageCase {
    const char* name;
    TiffForm form;  // the bi-level page, written by libtiff; none: by smptool (Group 4)
    bool bySmptool;
    // Damages the file: `strips` gives each strip's offset and size.
    void (*damage)(std::vector<std::uint8_t>& file, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& strips);
    const char* libtiffSays;  // a part of libtiff's words for it
};

void zeroMiddleOfStrip(std::vector<std::uint8_t>& file, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& s) {
    // Starting at the middle leaves the first half of the strip to be decoded, so there are rows
    // to salvage. The strip must have at least 128 bytes, or the 64 zeros would run past its end.
    const std::size_t middle = s[0].first + s[0].second / 2;
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(middle), 64, std::uint8_t{0});
}

void shortStripByteCount(std::vector<std::uint8_t>& file,
                         const std::vector<std::pair<std::uint64_t, std::uint64_t>>& s) {
    // The data stays whole and the directory claims half of it, so the decoder runs out early.
    // This needs a page in a single strip: with several, the field would hold the offset of a list
    // of counts, and the list would not be changed.
    putLittle32(file, entryValue(file, TIFFTAG_STRIPBYTECOUNTS), static_cast<std::uint32_t>(s[0].second / 2));
}

void junkInFifthStrip(std::vector<std::uint8_t>& file, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& s) {
    // With 40 rows a strip, the 600 rows make 15 strips and the fifth begins at row 160, so four
    // whole strips come before the damage. The first two bytes are left alone because they hold
    // the 9-bit clear code that an LZW strip opens with.
    const std::size_t at = s[4].first + 2;
    // XOR with a value other than zero changes each byte it touches, whatever was there, and the
    // second condition keeps the change inside a short strip.
    for (std::size_t i = 0; i < 12 && i + 2 < s[4].second; ++i) file[at + i] ^= 0xA5;
}

// The last field is matched against libtiff's own wording, so a libtiff that words an error
// differently fails these cases though the damage is still found. In the first case the form is
// not used, as smptool writes that file.
const DamageCase DAMAGE_CASES[] = {
    {"SmptoolGroup4ZeroedInTheMiddle", {}, true, zeroMiddleOfStrip, "Premature EOL"},
    {"Group4StripByteCountsShort", {}, false, shortStripByteCount, "Premature EOF"},
    {"Group3ZeroedInTheMiddle", {COMPRESSION_CCITTFAX3, 0, 1, 0}, false, zeroMiddleOfStrip, "line"},
    {"Group3TwoDimensionalZeroed",
     {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, 0},
     false,
     zeroMiddleOfStrip,
     "line"},
    {"GreyLzwJunkInAStrip", {COMPRESSION_LZW, 0, 8, 40}, false, junkInFifthStrip, "code not yet in table"},
    {"PackBitsStripByteCountsShort", {COMPRESSION_PACKBITS, 0, 1, 0}, false, shortStripByteCount, "lack of data"},
};

// GoogleTest finds this function by the argument's type and prints the case by name, where it
// would otherwise show the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class TiffDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(TiffDamage, FailsStrictlyAndKeepsTheRowsBeforeItLeniently) {
    const DamageCase& c = GetParam();
    TempFolder folder;
    const host::Image page = makePage(400, 600, 11, 200);
    const std::string whole = folder.file("whole.tif");
    if (c.bySmptool) {
        ASSERT_TRUE(smptool::writeImage(builtModule(), whole, ImageFormat::Tiff, {}, page).ok);
    } else {
        ASSERT_TRUE(writeLibtiff(whole, page, c.form));
    }
    std::vector<std::uint8_t> file = readAll(whole);
    // The strips are measured in the file on disk, still whole, and the damage goes into the copy
    // in memory. The two have the same bytes, so the offsets fit both.
    c.damage(file, strips(whole));
    const std::string damaged = folder.write("damaged.tif", file);

    // Whether or not the reader is asked to keep a page's own stream.
    for (const bool keepCoded : {false, true}) {
        SCOPED_TRACE(keepCoded ? "kept for a PDF" : "decoded");
        smptool::ReadOptions options;
        // These three options change together: the second round asks for the page's own stream to
        // go into a PDF and for pixels on demand. Damage must be found by the read itself there
        // too, with the same message, and not be carried along in the stream.
        options.keepCoded = keepCoded;
        options.pixelsOnDemand = keepCoded;
        options.carryTarget = keepCoded ? std::optional(codec::CarryTarget::Pdf) : std::nullopt;
        std::vector<smptool::Page> pages;
        const smptool::FileOutcome strict = readTiffPages(damaged, options, pages);
        EXPECT_FALSE(strict.ok);
        EXPECT_EQ(strict.message.rfind("page 1: damaged TIFF image data at row", 0), 0u) << strict.message;
        EXPECT_NE(strict.message.find(c.libtiffSays), std::string::npos) << strict.message;
        EXPECT_NE(strict.message.find("--lenient keeps what can be read"), std::string::npos) << strict.message;

        options.lenient = true;
        // Emptied so that the size check below counts the pages of the lenient read alone.
        pages.clear();
        const smptool::FileOutcome lenient = readTiffPages(damaged, options, pages);
        ASSERT_TRUE(lenient.ok) << lenient.message;
        ASSERT_EQ(pages.size(), 1u);
        const smptool::Page& salvaged = pages.front();
        EXPECT_TRUE(salvaged.salvaged);
        // A salvaged page must not offer its coded stream: the stream still has the damage in it,
        // and the pixels are what can be used.
        EXPECT_FALSE(salvaged.coded.has_value());
        // At least one row must be counted as lost, and the whole page at most; where exactly the
        // decoder stops is left open. The warning must give the same number as the page.
        ASSERT_GT(salvaged.rowsLost, 0);
        ASSERT_LE(salvaged.rowsLost, page.height);
        ASSERT_EQ(lenient.warnings.size(), 1u);
        EXPECT_NE(lenient.warnings[0].find(std::to_string(salvaged.rowsLost) + " rows lost"), std::string::npos)
            << lenient.warnings[0];
        // The rows before the damage are the page's own; the rest white.
        const std::int32_t kept = page.height - salvaged.rowsLost;
        for (std::int32_t y = 0; y < page.height; ++y) {
            for (std::int32_t x = 0; x < page.width; ++x) {
                ASSERT_EQ(salvaged.image.black(x, y), y < kept && page.black(x, y)) << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffDamage, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// Files read on many threads at once, as a batch reads them: each read
// hears libtiff's words about its own file only.
TEST(TiffDamage, IsHeardByTheReadOfThatFileAlone) {
    TempFolder folder;
    const host::Image page = makePage(400, 300, 6, 200);
    const std::string clean = folder.file("clean.tif");
    ASSERT_TRUE(smptool::writeImage(builtModule(), clean, ImageFormat::Tiff, {}, page).ok);
    std::vector<std::uint8_t> file = readAll(clean);
    zeroMiddleOfStrip(file, strips(clean));
    const std::string damaged = folder.write("damaged.tif", file);

    // 200 reads in all. Which file is read depends on the sum of thread and turn, so thread 0
    // begins with the damaged file and thread 1 with the clean one, and each then alternates;
    // reads of both kinds are likely to overlap.
    constexpr int THREADS = 8;
    constexpr int READS = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and must outlive the threads, which the joins below see
        // to.
        threads.emplace_back([&, t] {
            for (int i = 0; i < READS; ++i) {
                const bool readDamaged = (i + t) % 2 == 0;
                std::vector<smptool::Page> pages;
                const smptool::FileOutcome read = readTiffPages(readDamaged ? damaged : clean, {}, pages);
                // A message that reached the wrong read shows on either side: the damaged file
                // would lack libtiff's words, or the clean one would fail or carry a warning.
                // `pages[0]` is reached only after the size has been checked.
                const bool right = readDamaged ? !read.ok && read.message.find("(libtiff: ") != std::string::npos
                                               : read.ok && read.warnings.empty() && pages.size() == 1 &&
                                                     pixelDifference(page, pages[0].image).empty();
                if (!right) ++wrong;
            }
        });
    }
    // The count is final once all the threads have ended, so it is checked after the joins.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Every compression libtiff writes (and this build of it reads), as libtiff
// writes it and as tiffcp copies it, and every coding smptool writes: read
// without a word, the pixels the page's own.
TEST(CleanTiff, OfEveryCompressionIsReadWithoutAWord) {
    TempFolder folder;
    const host::Image page = makePage(300, 160, 4, 200);
    struct Made {
        std::string path;
        bool lossy;
    };
    std::vector<Made> files;
    // The page has 160 rows, so 16 rows a strip make ten strips and 32 make five: the reader has
    // to pass from strip to strip without a word as well.
    const std::pair<const char*, TiffForm> forms[] = {
        {"none", {COMPRESSION_NONE, 0, 1, 0}},
        {"rle", {COMPRESSION_CCITTRLE, 0, 1, 0}},
        {"g3", {COMPRESSION_CCITTFAX3, 0, 1, 0}},
        {"g3-2d", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, 0}},
        {"g3-fill", {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, 1, 0}},
        {"g4", {COMPRESSION_CCITTFAX4, 0, 1, 0}},
        {"g4-strips", {COMPRESSION_CCITTFAX4, 0, 1, 16}},
        {"lzw", {COMPRESSION_LZW, 0, 1, 0}},
        {"packbits", {COMPRESSION_PACKBITS, 0, 1, 0}},
        {"deflate", {COMPRESSION_ADOBE_DEFLATE, 0, 1, 0}},
        {"lzma", {COMPRESSION_LZMA, 0, 1, 0}},
        {"zstd", {COMPRESSION_ZSTD, 0, 1, 0}},
        {"grey-none", {COMPRESSION_NONE, 0, 8, 32}},
        {"grey-lzw", {COMPRESSION_LZW, 0, 8, 32}},
        {"grey-deflate", {COMPRESSION_ADOBE_DEFLATE, 0, 8, 32}},
        {"grey-jpeg", {COMPRESSION_JPEG, 0, 8, 32}},
        {"grey-zstd", {COMPRESSION_ZSTD, 0, 8, 32}},
    };
    for (const auto& [name, form] : forms) {
        // The header defines the compression numbers whether or not this libtiff was built with
        // the codec, so a missing codec is found here, when the test runs, and its form is left
        // out.
        if (TIFFIsCODECConfigured(form.compression) == 0) continue;
        const std::string path = folder.file(std::string(name) + ".tif");
        ASSERT_TRUE(writeLibtiff(path, page, form)) << name;
        // JPEG does not give back the exact pixels, so its files are held to every check but the
        // last one, the comparison with the page.
        files.push_back({path, form.compression == COMPRESSION_JPEG});
        if (toolPresent("tiffcp")) {
            const std::string copy = folder.file(std::string(name) + "-tiffcp.tif");
            ASSERT_EQ(runCommand("tiffcp '" + path + "' '" + copy + "'"), 0) << name;
            files.push_back({copy, form.compression == COMPRESSION_JPEG});
        }
    }
    for (const smptool::Coding coding : {smptool::Coding::G4, smptool::Coding::G3_1D, smptool::Coding::G3_2D,
                                         smptool::Coding::PackBits, smptool::Coding::None}) {
        const std::string path = folder.file("smptool-" + std::to_string(static_cast<int>(coding)) + ".tif");
        smptool::WriteOptions options;
        options.coding = coding;
        ASSERT_TRUE(smptool::writeImage(builtModule(), path, ImageFormat::Tiff, options, page).ok);
        files.push_back({path, false});
    }
    for (const Made& made : files) {
        for (const bool keepCoded : {false, true}) {
            smptool::ReadOptions options;
            options.keepCoded = keepCoded;
            options.pixelsOnDemand = keepCoded;
            std::vector<smptool::Page> pages;
            const smptool::FileOutcome read = readTiffPages(made.path, options, pages);
            ASSERT_TRUE(read.ok) << made.path << ": " << read.message;
            // GoogleTest evaluates what follows << only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(read.warnings.empty()) << made.path << ": " << read.warnings.front();
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_FALSE(pages[0].salvaged) << made.path;
            // Declared before `pixels` and in the same turn of the loop, so it lives as long as
            // the pointer that pagePixels returns is in use.
            host::Image scratch;
            const host::Image* pixels = smptool::pagePixels(pages[0], scratch);
            ASSERT_NE(pixels, nullptr) << made.path;
            if (!made.lossy) {
                EXPECT_EQ(pixelDifference(page, *pixels), "") << made.path;
            }
        }
    }
}

// A three-page TIFF whose third page cannot be read, into each kind of
// output: strictly the file fails naming the page, nothing written;
// leniently the two pages are written, the third told of and reported lost.
struct LostPageCase {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>& file, std::size_t thirdDirectory);
};

const LostPageCase LOST_PAGE_CASES[] = {
    {"TagsZeroed",
     [](std::vector<std::uint8_t>& file, std::size_t third) {
         // The count is read before the fill wipes it out. With 14 entries, 2 + 168 + 4 = 174
         // bytes go: count, entries and next offset. The second directory still points here, so
         // the page is counted although nothing is left to describe it.
         std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(third), 2 + 12 * little16(file, third) + 4,
                     std::uint8_t{0});
     }},
    {"EntryCountGarbage",
     [](std::vector<std::uint8_t>& file, std::size_t third) {
         // Fewer entries than it has: the chain still counts it, its strips are gone.
         file[third] = 5;
         // The count is stored low byte first, so 5 and 0 make five entries. The next offset is
         // then looked for at 2 + 60 bytes in, among the bytes of the entries that no longer
         // count; the page count checked in the test shows whether the chain still comes to three.
         file[third + 1] = 0;
     }},
};

void PrintTo(const LostPageCase& c, std::ostream* out) { *out << c.name; }

class LostTiffPage : public ::testing::TestWithParam<LostPageCase> {};

TEST_P(LostTiffPage, FailsTheFileOrIsReportedLost) {
    TempFolder folder;
    std::vector<smptool::Page> written;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) written.push_back({makePage(200, 120, seed, 200), {}, false});
    const std::string whole = folder.file("three.tif");
    ASSERT_TRUE(smptool::writePages(builtModule(), whole, ImageFormat::Tiff, {}, written).ok);
    std::vector<std::uint8_t> file = readAll(whole);
    // Checked with ASSERT because the next line takes the third directory.
    ASSERT_EQ(directories(file).size(), 3u);
    GetParam().damage(file, directories(file)[2]);
    const std::string damaged = folder.write("damaged.tif", file);
    // Had the damage cut the chain, this would be an ordinary file of two pages, and the strict
    // runs below would have no failure to find.
    ASSERT_EQ(smptool::countTiffPagesOf(damaged), 3u) << "the damage must leave the page counted";

    for (const char* to : {"tif", "pdf", "png"}) {
        SCOPED_TRACE(to);
        // A PNG holds one page, so this output is a set of files with the page's number before the
        // suffix, as in strict-1.png, and needs allPages. The TIFF and the PDF take all the pages
        // in one file.
        const bool numbered = std::string(to) == "png";
        smptool::ConvertOptions options;
        options.inputs = {damaged};
        options.output = folder.file(std::string("strict.") + to);
        options.read.allPages = numbered;
        const CommandRun strict = runConvertCommand(options);
        EXPECT_EQ(strict.status, 1) << strict.messages;
        EXPECT_NE(strict.messages.find("page 3 of 3 cannot be read"), std::string::npos) << strict.messages;
        // Holds for PNG as well: the name without a number is not written, whatever happens to the
        // numbered ones.
        EXPECT_FALSE(std::filesystem::exists(options.output));
        // Numbered files are written as their pages are read: the pages
        // before the failure are there, the failed one is not.
        EXPECT_EQ(std::filesystem::exists(folder.file("strict-1.png")), numbered);
        EXPECT_EQ(std::filesystem::exists(folder.file("strict-2.png")), numbered);
        EXPECT_FALSE(std::filesystem::exists(folder.file("strict-3.png")));

        // A name other than the strict run's, so that strict-1.png and strict-2.png, which that
        // run left behind, cannot pass for the lenient run's files.
        const std::string output = folder.file(std::string("out.") + to);
        options.output = output;
        options.read.lenient = true;
        options.reportPath = folder.file(std::string("report-") + to + ".jsonl");
        const CommandRun lenient = runConvertCommand(options);
        ASSERT_EQ(lenient.status, 0) << lenient.messages;
        EXPECT_NE(lenient.messages.find("warning: " + damaged + ": page 3 of 3 cannot be read"), std::string::npos)
            << lenient.messages;
        std::ifstream report(options.reportPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(report, line);) lines.push_back(line);
        // Three lines for two written pages: the lost page has its own line, in page order.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("\"page\": 1"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"page\": 2"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find("\"page\": 3"), std::string::npos) << lines[2];
        // A page that cannot be read at all has no count of rows, so the report says null and not
        // a number.
        EXPECT_NE(lines[2].find("\"action\": \"lost\", \"rows_lost\": null"), std::string::npos) << lines[2];
        if (numbered) {
            EXPECT_TRUE(std::filesystem::exists(folder.file("out-2.png")));
            EXPECT_FALSE(std::filesystem::exists(folder.file("out-3.png")));
        } else if (std::string(to) == "tif") {
            EXPECT_EQ(smptool::countTiffPagesOf(output), 2u);
        } else if (toolPresent("pdfinfo")) {
            // Checked where pdfinfo is installed. The run of spaces is part of how pdfinfo lines
            // up its columns and must match exactly.
            std::string info;
            ASSERT_EQ(runCommand("pdfinfo '" + output + "'", &info), 0) << info;
            EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, LostTiffPage, ::testing::ValuesIn(LOST_PAGE_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tarn::test
#endif
