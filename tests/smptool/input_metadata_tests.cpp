// SPDX-License-Identifier: MIT
// What a TIFF input says about its pages (its name, description, author,
// program, scan date, device and copyright) goes into the documents made of
// it through the convert command: into a PDF's information as tiff2pdf
// puts it, onto each page of a TIFF as tiffcp keeps it, under what the
// command line gives; read back with qpdf and libtiff, and held to tiff2pdf
// and tiffcp themselves where they are installed.
#include <gtest/gtest.h>

#ifdef TARN_HAVE_TIFF
#include <tiffio.h>
#include <qpdf/QPDF.hh>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "smptool/command_run.h"
#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/documents/document_date.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/pages/page_metadata.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// A page's text tags, by libtiff's tag number.
using Tags = std::map<ttag_t, std::string>;

// Every text tag the conversion carries, in the order a failure names them.
const ttag_t TEXT_TAGS[] = {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_ARTIST,
                            TIFFTAG_SOFTWARE,     TIFFTAG_DATETIME,         TIFFTAG_MAKE,
                            TIFFTAG_MODEL,        TIFFTAG_COPYRIGHT};

// What a scanner writes: every tag, a 2005 date.
const Tags SCANNED = {{TIFFTAG_DOCUMENTNAME, "My scan"},
                      {TIFFTAG_IMAGEDESCRIPTION, "Receipt"},
                      {TIFFTAG_ARTIST, "Ann Artist"},
                      {TIFFTAG_SOFTWARE, "ScanSoft 2"},
                      {TIFFTAG_DATETIME, "2005:06:07 08:09:10"},
                      {TIFFTAG_MAKE, "Acme"},
                      {TIFFTAG_MODEL, "Scanner 9"},
                      {TIFFTAG_COPYRIGHT, "(c) Ann"}};

Tags with(Tags tags, ttag_t tag, const std::string& value) {
    tags[tag] = value;
    return tags;
}

Tags without(Tags tags, ttag_t tag) {
    tags.erase(tag);
    return tags;
}

// A TIFF of one small Group 4 page (16 x 2, two strokes) a directory, each
// with its tags, written by libtiff as a scanning program would.
std::string writeTaggedTiff(const fs::path& path, const std::vector<Tags>& pages) {
    Tiff tiff(TIFFOpen(path.string().c_str(), "w"));
    EXPECT_NE(tiff, nullptr);
    if (tiff == nullptr) return path.string();
    TIFF* t = tiff.get();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(pages.size()));
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        for (const auto& [tag, value] : pages[p]) TIFFSetField(t, tag, value.c_str());
        std::uint8_t rows[2][2] = {{0x0F, 0xF0}, {0xF0, 0x0F}};
        for (std::uint32_t y = 0; y < 2; ++y) EXPECT_EQ(TIFFWriteScanline(t, rows[y], y, 0), 1);
        EXPECT_EQ(TIFFWriteDirectory(t), 1);
    }
    return path.string();
}

// Each page's text tags as libtiff reads them back.
std::vector<Tags> readTags(const std::string& path) {
    std::vector<Tags> pages;
    Tiff tiff(TIFFOpen(path.c_str(), "r"));
    EXPECT_NE(tiff, nullptr) << path;
    if (tiff == nullptr) return pages;
    do {
        Tags& tags = pages.emplace_back();
        for (const ttag_t tag : TEXT_TAGS) {
            const char* text = nullptr;
            if (TIFFGetField(tiff.get(), tag, &text) == 1 && text != nullptr) tags[tag] = text;
        }
    } while (TIFFReadDirectory(tiff.get()) == 1);
    return pages;
}

// The PDF's information dictionary, as UTF-8 (qpdf decodes PDFDocEncoding
// and UTF-16 alike).
std::map<std::string, std::string> readInfo(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::map<std::string, std::string> info;
    QPDFObjectHandle dictionary = pdf.getTrailer().getKey("/Info");
    for (const std::string& key : dictionary.getKeys()) info[key] = dictionary.getKey(key).getUTF8Value();
    return info;
}

std::string writeSmp(const fs::path& path) {
    EXPECT_TRUE(
        smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, smptool::WriteOptions{}, makePage(64, 8, 1))
            .ok);
    return path.string();
}

// What a case gives on the command line.
struct Given {
    std::string title;
    std::string author;
    std::string subject;
    std::string creator;
};

struct PdfCase {
    const char* name;
    // Each input a TIFF of these pages; an input of no pages is an SMP file.
    std::vector<std::vector<Tags>> inputs;
    Given given;
    // The information the PDF holds besides /Producer and /ModDate.
    std::map<std::string, std::string> expected;
    // A word the conversion's messages hold (empty: it says nothing).
    const char* said = "";
};

// SOURCE_DATE_EPOCH of the cases: 1970-01-02.
constexpr const char* EPOCH = "86400";
const std::string EPOCH_PDF = "D:19700102000000Z";
const std::string EPOCH_TIFF = "1970:01:02 00:00:00";
const std::string SCAN_PDF = "D:20050607080910";

const PdfCase PDF_CASES[] = {
    {"ScannedTagsAsTiff2pdfMapsThem",
     {{SCANNED}},
     {},
     {{"/Title", "My scan"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", SCAN_PDF}}},
    {"CommandLineWins",
     {{SCANNED}},
     {"Ledger", "Clerk", "Accounts", "Desk"},
     {{"/Title", "Ledger"},
      {"/Subject", "Accounts"},
      {"/Author", "Clerk"},
      {"/Creator", "Desk"},
      {"/CreationDate", SCAN_PDF}}},
    {"CommandLineWinsFieldByField",
     {{SCANNED}},
     {"Ledger", "", "", ""},
     {{"/Title", "Ledger"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", SCAN_PDF}}},
    {"UndatedScanIsDatedByItsConversion",
     {{without(SCANNED, TIFFTAG_DATETIME)}},
     {},
     {{"/Title", "My scan"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", EPOCH_PDF}}},
    {"ZeroDateIsNoDate", {{{{TIFFTAG_DATETIME, "0000:00:00 00:00:00"}}}}, {}, {{"/CreationDate", EPOCH_PDF}}},
    {"BlankDateIsNoDate", {{{{TIFFTAG_DATETIME, "    :  :     :  :  "}}}}, {}, {{"/CreationDate", EPOCH_PDF}}},
    {"UnreadableDateIsSaid",
     {{{{TIFFTAG_DATETIME, "last Tuesday"}}}},
     {},
     {{"/CreationDate", EPOCH_PDF}},
     "page 1's DateTime \"last Tuesday\" is not a date"},
    {"DashedDateIsRead", {{{{TIFFTAG_DATETIME, "2005-06-07 08:09:10"}}}}, {}, {{"/CreationDate", SCAN_PDF}}},
    // Bytes that are not UTF-8 are Latin-1; UTF-8 stays what it says.
    {"Latin1AndUtf8Text",
     {{{{TIFFTAG_ARTIST, "Jos\xe9"}, {TIFFTAG_IMAGEDESCRIPTION, "caf\xc3\xa9 \xe2\x82\xac"}}}},
     {},
     {{"/Author", "Jos\xc3\xa9"}, {"/Subject", "caf\xc3\xa9 \xe2\x82\xac"}, {"/CreationDate", EPOCH_PDF}}},
    // Field by field, the first page that has one, in the document's order.
    {"SeveralPagesFirstWithEachField",
     {{with(with(SCANNED, TIFFTAG_DOCUMENTNAME, "First"), TIFFTAG_ARTIST, ""),
       with(with(SCANNED, TIFFTAG_DOCUMENTNAME, "Second"), TIFFTAG_DATETIME, "2006:01:01 00:00:00")}},
     {},
     {{"/Title", "First"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", SCAN_PDF}}},
    {"FirstDatedPageDatesTheDocument",
     {{without(SCANNED, TIFFTAG_DATETIME)}, {with(SCANNED, TIFFTAG_DATETIME, "2006:01:01 00:00:00")}},
     {},
     {{"/Title", "My scan"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", "D:20060101000000"}}},
    {"SmpInputTakesNothingAway",
     {{}, {SCANNED}},
     {},
     {{"/Title", "My scan"},
      {"/Subject", "Receipt"},
      {"/Author", "Ann Artist"},
      {"/Creator", "ScanSoft 2"},
      {"/CreationDate", SCAN_PDF}}},
    {"SmpAloneAsEver", {{}}, {}, {{"/CreationDate", EPOCH_PDF}}},
};

// The inputs of a case, written in `folder`.
std::vector<std::string> writeInputs(const TempFolder& folder, const std::vector<std::vector<Tags>>& inputs) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path name = folder.path() / ("in" + std::to_string(i));
        paths.push_back(inputs[i].empty() ? writeSmp(name.string() + ".smp")
                                          : writeTaggedTiff(name.string() + ".tif", inputs[i]));
    }
    return paths;
}

CommandRun convert(const std::vector<std::string>& inputs, const std::string& output, const Given& given = {},
                   smptool::Coding coding = smptool::Coding::G4) {
    smptool::ConvertOptions options;
    options.inputs = inputs;
    options.output = output;
    options.write.coding = coding;
    options.write.document.info.title = given.title;
    options.write.document.info.author = given.author;
    options.write.document.info.subject = given.subject;
    options.write.document.info.creator = given.creator;
    return runConvertCommand(options);
}

class InputMetadataIntoPdf : public ::testing::TestWithParam<PdfCase> {};

TEST_P(InputMetadataIntoPdf, FillsTheInformationUnderTheCommandLine) {
    const PdfCase& c = GetParam();
    const FixedCreationDate date(EPOCH);
    TempFolder folder;
    const std::string pdf = (folder.path() / "out.pdf").string();
    const CommandRun run = convert(writeInputs(folder, c.inputs), pdf, c.given);
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    if (*c.said == '\0') {
        EXPECT_EQ(run.messages, "");
    } else {
        EXPECT_NE(run.messages.find(c.said), std::string::npos) << run.messages;
    }
    std::map<std::string, std::string> info = readInfo(pdf);
    EXPECT_EQ(info["/Producer"], "smptool " TARN_VERSION);
    // The document was made, and so modified, when the run says.
    EXPECT_EQ(info["/ModDate"], EPOCH_PDF);
    info.erase("/Producer");
    info.erase("/ModDate");
    EXPECT_EQ(info, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputMetadataIntoPdf, ::testing::ValuesIn(PDF_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

struct TiffCase {
    const char* name;
    std::vector<Tags> pages;  // of one input
    Given given;
    smptool::Coding coding;
    std::vector<Tags> expected;  // each page's text tags
};

const std::string OUR_SOFTWARE = "smptool " TARN_VERSION;

const TiffCase TIFF_CASES[] = {
    // Every tag byte for byte, as tiffcp keeps them, also bytes past ASCII
    // that are not UTF-8; whether the page's stream is copied or coded again.
    {"KeepsEveryTagOfACopiedPage",
     {with(SCANNED, TIFFTAG_ARTIST, "Jos\xe9")},
     {},
     smptool::Coding::G4,
     {with(SCANNED, TIFFTAG_ARTIST, "Jos\xe9")}},
    {"KeepsEveryTagOfARecodedPage", {SCANNED}, {}, smptool::Coding::PackBits, {SCANNED}},
    {"CommandLineWins",
     {SCANNED},
     {"Ledger", "Clerk", "Accounts", ""},
     smptool::Coding::G4,
     {with(with(with(SCANNED, TIFFTAG_DOCUMENTNAME, "Ledger"), TIFFTAG_ARTIST, "Clerk"), TIFFTAG_IMAGEDESCRIPTION,
           "Accounts")}},
    {"UntaggedPageAsEver",
     {{}},
     {},
     smptool::Coding::G4,
     {{{TIFFTAG_SOFTWARE, OUR_SOFTWARE}, {TIFFTAG_DATETIME, EPOCH_TIFF}}}},
    // A date that cannot be read is kept, as tiffcp keeps it.
    {"KeepsAnUnreadableDate",
     {{{TIFFTAG_DATETIME, "last Tuesday"}}},
     {},
     smptool::Coding::G4,
     {{{TIFFTAG_SOFTWARE, OUR_SOFTWARE}, {TIFFTAG_DATETIME, "last Tuesday"}}}},
    {"EachPageItsOwn",
     {with(SCANNED, TIFFTAG_DOCUMENTNAME, "First"), without(SCANNED, TIFFTAG_DATETIME), {}},
     {"", "Clerk", "", ""},
     smptool::Coding::G3_1D,
     {with(with(SCANNED, TIFFTAG_DOCUMENTNAME, "First"), TIFFTAG_ARTIST, "Clerk"),
      with(with(SCANNED, TIFFTAG_ARTIST, "Clerk"), TIFFTAG_DATETIME, EPOCH_TIFF),
      {{TIFFTAG_SOFTWARE, OUR_SOFTWARE}, {TIFFTAG_DATETIME, EPOCH_TIFF}, {TIFFTAG_ARTIST, "Clerk"}}}},
};

class InputMetadataIntoTiff : public ::testing::TestWithParam<TiffCase> {};

TEST_P(InputMetadataIntoTiff, KeepsEachPagesTagsUnderTheCommandLine) {
    const TiffCase& c = GetParam();
    const FixedCreationDate date(EPOCH);
    TempFolder folder;
    const std::string in = writeTaggedTiff(folder.path() / "in.tif", c.pages);
    const std::string out = (folder.path() / "out.tif").string();
    const CommandRun run = convert({in}, out, c.given, c.coding);
    ASSERT_EQ(run.status, smptool::EXIT_DONE) << run.messages;
    EXPECT_EQ(readTags(out), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InputMetadataIntoTiff, ::testing::ValuesIn(TIFF_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// The scan's date is the page's own: SOURCE_DATE_EPOCH moves the document's
// modification date only, and reruns under one value are byte for byte
// the same.
TEST(InputMetadata, ScanDateStaysWhateverSourceDateEpochSays) {
    TempFolder folder;
    const std::string in = writeTaggedTiff(folder.path() / "in.tif", {SCANNED});
    std::vector<std::vector<std::uint8_t>> pdfs;
    for (const char* epoch : {"86400", "86400", "1798761600"}) {
        const FixedCreationDate date(epoch);
        const std::string pdf = (folder.path() / ("out" + std::to_string(pdfs.size()) + ".pdf")).string();
        const std::string tif = (folder.path() / ("out" + std::to_string(pdfs.size()) + ".tif")).string();
        ASSERT_EQ(convert({in}, pdf).status, smptool::EXIT_DONE);
        ASSERT_EQ(convert({in}, tif).status, smptool::EXIT_DONE);
        EXPECT_EQ(readInfo(pdf)["/CreationDate"], SCAN_PDF);
        EXPECT_EQ(readTags(tif).at(0).at(TIFFTAG_DATETIME), "2005:06:07 08:09:10");
        pdfs.push_back(readAll(pdf));
    }
    EXPECT_EQ(pdfs[0], pdfs[1]);
    EXPECT_NE(pdfs[0], pdfs[2]);
    EXPECT_EQ(readInfo((folder.path() / "out2.pdf").string())["/ModDate"], "D:20270101000000Z");
}

// Held to the tools themselves: tiff2pdf's information (but its /Producer,
// and its /ModDate, which is the scan's date there and the run's here) and
// tiffcp's tags are ours, for a scanner's TIFF with a Latin-1 byte; only
// the Copyright, which tiffcp drops, is kept here.
TEST(InputMetadata, AgreesWithTiff2pdfAndTiffcp) {
    if (!toolPresent("tiff2pdf") || !toolPresent("tiffcp")) GTEST_SKIP() << "libtiff-tools are not installed";
    const FixedCreationDate date(EPOCH);
    TempFolder folder;
    const std::string in = writeTaggedTiff(folder.path() / "in.tif", {with(SCANNED, TIFFTAG_ARTIST, "Jos\xe9")});
    const std::string ours = (folder.path() / "ours.pdf").string();
    const std::string theirs = (folder.path() / "theirs.pdf").string();
    ASSERT_EQ(convert({in}, ours).status, smptool::EXIT_DONE);
    std::string said;
    ASSERT_EQ(runCommand("tiff2pdf -o '" + theirs + "' '" + in + "' 2>&1", &said), 0) << said;
    std::map<std::string, std::string> expected = readInfo(theirs);
    std::map<std::string, std::string> actual = readInfo(ours);
    ASSERT_EQ(expected["/Author"], "Jos\xc3\xa9");
    for (auto* info : {&expected, &actual}) {
        info->erase("/Producer");
        info->erase("/ModDate");
    }
    EXPECT_EQ(actual, expected);

    const std::string copied = (folder.path() / "tiffcp.tif").string();
    const std::string converted = (folder.path() / "ours.tif").string();
    ASSERT_EQ(runCommand("tiffcp '" + in + "' '" + copied + "' 2>&1", &said), 0) << said;
    ASSERT_EQ(convert({in}, converted).status, smptool::EXIT_DONE);
    std::vector<Tags> kept = readTags(converted);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0][TIFFTAG_COPYRIGHT], "(c) Ann");
    kept[0].erase(TIFFTAG_COPYRIGHT);
    EXPECT_EQ(kept, readTags(copied));
}

struct DateCase {
    const char* text;
    std::optional<std::string> pdf;  // nothing: not a date
};

const DateCase DATE_CASES[] = {
    {"2005:06:07 08:09:10", "D:20050607080910"},
    {"2005-06-07 08:09:10", "D:20050607080910"},
    {"2005/06/07T08:09:10", "D:20050607080910"},
    {"2005:06:07 08:09:10  ", "D:20050607080910"},
    {"2004:02:29 23:59:59", "D:20040229235959"},
    {"2000:02:29 00:00:00", "D:20000229000000"},
    {"1900:02:29 00:00:00", std::nullopt},
    {"2005:02:29 00:00:00", std::nullopt},
    {"2005:13:01 00:00:00", std::nullopt},
    {"2005:06:31 00:00:00", std::nullopt},
    {"2005:06:07 24:00:00", std::nullopt},
    {"2005:06:07 08:60:00", std::nullopt},
    {"2005:06:07 08:09:60", std::nullopt},
    {"2005:06-07 08:09:10", std::nullopt},
    {"2005:06:07 08:09", std::nullopt},
    {"2005:06:07 08:09:10Z", std::nullopt},
    {"2005:06:07 08:09:1x", std::nullopt},
    {"0000:00:00 00:00:00", std::nullopt},
    {"", std::nullopt},
};

TEST(InputMetadata, ReadsTiffDatesAndNothingElse) {
    for (const DateCase& c : DATE_CASES) {
        const std::optional<smptool::CalendarTime> time = smptool::readTiffDate(c.text);
        EXPECT_EQ(time.has_value(), c.pdf.has_value()) << c.text;
        if (time && c.pdf) {
            EXPECT_EQ(smptool::pdfDate(*time), *c.pdf) << c.text;
        }
    }
}

TEST(InputMetadata, ShowsTextAsUtf8OrElseLatin1) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xf0\x9f\x93\xa0 fax", "\xf0\x9f\x93\xa0 fax"},
        {"Jos\xe9", "Jos\xc3\xa9"},
        // One byte that is not UTF-8 makes the whole text Latin-1.
        {"caf\xc3\xa9 \xe9", "caf\xc3\x83\xc2\xa9 \xc3\xa9"},
        // Overlong, surrogate, cut short, past U+10FFFF: not UTF-8.
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(smptool::utf8Text(bytes), shown) << bytes;
}

}  // namespace
}  // namespace tarn::test

#endif  // TARN_HAVE_TIFF
