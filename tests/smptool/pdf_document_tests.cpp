// SPDX-License-Identifier: MIT
// PDF documents: every coding of SMP page shows exactly its pixels in
// poppler, Ghostscript and MuPDF, at its true size; a carried stream is the
// SMP data byte for byte; every file passes `qpdf --check`.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <sstream>

#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::test {
namespace {

using codec::CcittCoding;
using smptool::Coding;
using smptool::Page;

void expectQpdfCheckPasses(const std::string& pdf) {
    if (!toolPresent("qpdf")) return;
    std::string output;
    EXPECT_EQ(runCommand("qpdf --check '" + pdf + "'", &output), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
}

// The page's SMP stream of `coding`, proven whole; or none (our G4).
Page smpPage(const TempFolder& folder, const std::string& name, const host::Image& image,
             std::optional<Coding> coding) {
    Page page;
    page.image = image;
    if (!coding) return page;
    const CcittCoding ccitt = *coding == Coding::G3_1D   ? CcittCoding::G3_1D
                              : *coding == Coding::G3_2D ? CcittCoding::G3_2D
                                                         : CcittCoding::G4;
    const std::vector<std::uint8_t> data = smpData(folder, name, image, *coding);
    const smptool::StreamCheckResult checked =
        smptool::checkCodedStream(ccitt, data.data(), data.size(), image.width, image.height);
    EXPECT_EQ(checked.check, smptool::StreamCheck::Whole) << checked.reason;
    page.coded = checked.stream;
    return page;
}

std::string writePdf(const TempFolder& folder, const std::vector<Page>& pages) {
    const std::string pdf = (folder.path() / "doc.pdf").string();
    const smptool::FileOutcome written = smptool::writePdfDocument(pdf, pages);
    EXPECT_TRUE(written.ok) << written.message;
    expectQpdfCheckPasses(pdf);
    return pdf;
}

struct Renderer {
    const char* name;
    const char* tool;
    const char* command;  // %d: dpi, %p: the PDF, %o: the PBM made
};

// Each draws page 1 as a PBM at the page's resolution: one pixel a pixel.
// (pdftoppm is left out: its Splash renderer smooths images even at one
// pixel a pixel, for img2pdf's files as for ours; pdfimages is poppler's
// exact view of the image.)
const Renderer RENDERERS[] = {
    {"pdfimages", "pdfimages", "pdfimages -f 1 -l 1 '%p' '%o.stem' && mv '%o.stem-000.pbm' '%o'"},
    {"ghostscript", "gs",
     "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r%d -dFirstPage=1 -dLastPage=1 -o '%o' '%p'"},
    {"mupdf", "mutool", "mutool draw -q -r %d -c mono -o '%o' '%p' 1"},
    // pikepdf, as OCR pipelines pull images out of PDFs (Debian's Python,
    // which has python3-pikepdf, first).
    {"pikepdf", "pikepdf",
     "$(command -v /usr/bin/python3 || command -v python3) -c 'import sys, pikepdf; "
     "pdf = pikepdf.open(sys.argv[1]); image = next(iter(pdf.pages[0].images.values())); "
     "pikepdf.PdfImage(image).as_pil_image().convert(\"1\").save(sys.argv[2], \"PPM\")' '%p' '%o'"},
};

// Whether a renderer's program (or for pikepdf, the Python module) is here.
bool rendererPresent(const Renderer& renderer) {
    if (std::string(renderer.tool) != "pikepdf") return toolPresent(renderer.tool);
    return runCommand("$(command -v /usr/bin/python3 || command -v python3) -c 'import pikepdf'") == 0;
}

std::string fill(std::string command, int dpi, const std::string& pdf, const std::string& pbm) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"%d", std::to_string(dpi)}, {"%p", pdf}, {"%o", pbm}}) {
        for (std::size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
    }
    return command;
}

struct PdfCoding {
    const char* name;
    std::optional<Coding> smpCoding;  // none: our G4 encoder
};

const PdfCoding PDF_CODINGS[] = {
    {"SmpG3_1D", Coding::G3_1D},
    {"SmpG3_2D", Coding::G3_2D},
    {"SmpG4", Coding::G4},
    {"Encoded", std::nullopt},
};

class PdfPixels : public ::testing::TestWithParam<std::tuple<PdfCoding, Renderer>> {};

TEST_P(PdfPixels, ShowExactlyThePagesPixels) {
    const auto& [coding, renderer] = GetParam();
    if (!rendererPresent(renderer)) GTEST_SKIP() << renderer.tool << " is not installed";
    TempFolder folder;
    const host::Image image = makePage(248, 61, 12, 100);
    const std::string pdf = writePdf(folder, {smpPage(folder, "page", image, coding.smpCoding)});
    const std::string pbm = (folder.path() / "page.pbm").string();
    std::string output;
    ASSERT_EQ(runCommand(fill(renderer.command, image.xResolution, pdf, pbm), &output), 0) << output;
    const host::Image shown = readPbm(pbm);
    ASSERT_EQ(shown.width, image.width);
    ASSERT_EQ(shown.height, image.height);
    EXPECT_EQ(pixelDifference(image, shown), "");
}

INSTANTIATE_TEST_SUITE_P(CodingsAndReaders, PdfPixels,
                         ::testing::Combine(::testing::ValuesIn(PDF_CODINGS), ::testing::ValuesIn(RENDERERS)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// The image streams as qpdf reads them back, page by page.
std::vector<std::string> rawImageStreams(const std::string& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::vector<std::string> streams;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        for (auto& [name, image] : page.getImages()) {
            auto buffer = image.getRawStreamData();
            streams.emplace_back(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
        }
    }
    return streams;
}

// The CCITT image in the form tiff2pdf and img2pdf write: white is zero
// (no /BlackIs1 true, no /Decode), parameters at their defaults left out.
TEST(PdfDocument, WritesCcittImagesInTheirUsualForm) {
    TempFolder folder;
    const host::Image image = makePage(248, 61, 12, 100);
    const std::string pdf =
        writePdf(folder, {smpPage(folder, "page", image, Coding::G4), smpPage(folder, "g3", image, Coding::G3_2D)});
    QPDF document;
    document.processFile(pdf.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        for (auto& [name, xobject] : page.getImages()) {
            QPDFObjectHandle dict = xobject.getDict();
            EXPECT_EQ(dict.getKey("/Filter").getName(), "/CCITTFaxDecode");
            EXPECT_FALSE(dict.hasKey("/Decode"));
            EXPECT_FALSE(dict.hasKey("/ImageMask"));
            EXPECT_EQ(dict.getKey("/DecodeParms").unparse(), "<< /Columns 248 /K -1 /Rows 61 >>");
        }
    }
}

TEST(PdfDocument, CarriesTheSmpStreamByteForByte) {
    TempFolder folder;
    const host::Image image = makePage(1728, 300, 5, 200);
    const std::vector<std::uint8_t> data = smpData(folder, "page", image, Coding::G4);
    const std::string pdf = writePdf(folder, {smpPage(folder, "page", image, Coding::G4)});
    const std::vector<std::string> streams = rawImageStreams(pdf);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0], std::string(data.begin(), data.end()));
}

// Pages of different sizes and resolutions, each at its own true size, in
// the order given.
TEST(PdfDocument, HoldsMixedSizesAndResolutions) {
    if (!toolPresent("pdfimages") || !toolPresent("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    TempFolder folder;
    const std::vector<host::Image> images = {makePage(1728, 120, 1, 200), makePage(96, 400, 2, 300),
                                             makePage(400, 50, 3, 0)};
    host::Image fax = makePage(1728, 200, 4, 0);
    fax.xResolution = 204;
    fax.yResolution = 98;
    std::vector<Page> pages;
    for (const host::Image& image : images) pages.push_back(smpPage(folder, "p", image, Coding::G4));
    pages.push_back(smpPage(folder, "fax", fax, std::nullopt));
    const std::string pdf = (folder.path() / "doc.pdf").string();
    const smptool::FileOutcome written = smptool::writePdfDocument(pdf, pages);
    ASSERT_TRUE(written.ok) << written.message;
    ASSERT_EQ(written.warnings.size(), 1u);
    EXPECT_NE(written.warnings[0].find("page 3 has no resolution"), std::string::npos);
    expectQpdfCheckPasses(pdf);

    std::string list;
    ASSERT_EQ(runCommand("pdfimages -list '" + pdf + "'", &list), 0) << list;
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    const std::int32_t expectedDpi[][2] = {{200, 200}, {300, 300}, {200, 200}, {204, 98}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        int pageNumber = 0, number = 0, width = 0, height = 0, components = 0, bits = 0, xPpi = 0, yPpi = 0;
        std::string type, colour, encoding, interpolate, object, id, size, ratio;
        fields >> pageNumber >> number >> type >> width >> height >> colour >> components >> bits >> encoding >>
            interpolate >> object >> id >> xPpi >> yPpi;
        SCOPED_TRACE(line);
        EXPECT_EQ(pageNumber, static_cast<int>(i + 1));
        EXPECT_EQ(width, pages[i].image.width);
        EXPECT_EQ(height, pages[i].image.height);
        EXPECT_EQ(encoding, "ccitt");
        EXPECT_EQ(bits, 1);
        EXPECT_EQ(xPpi, expectedDpi[i][0]);
        EXPECT_EQ(yPpi, expectedDpi[i][1]);
    }
}

struct BoxCase {
    const char* name;
    std::int32_t width, height, xDpi, yDpi;
    double boxWidth, boxHeight, userUnit;
};

// True size in points: pixels * 72 / dpi, in units of userUnit points.
const BoxCase BOX_CASES[] = {
    {"Fax", 1728, 2292, 204, 196, 1728 * 72.0 / 204, 2292 * 72.0 / 196, 1},
    {"NoResolution", 200, 100, 0, 0, 72, 36, 1},
    {"Tiny", 16, 2, 200, 200, 5.76, 0.72, 1},
    {"Widest", 262143, 10, 200, 200, 262143 * 72.0 / 200 / 7, 3.6 / 7, 7},
    {"Tallest", 100, 32767, 72, 72, 100.0 / 3, 32767.0 / 3, 3},
};

TEST(PdfDocument, SizesPagesTrueWithinTheReadersLimits) {
    for (const BoxCase& c : BOX_CASES) {
        SCOPED_TRACE(c.name);
        const smptool::PdfPageBox box = smptool::pdfPageBox(c.width, c.height, c.xDpi, c.yDpi);
        EXPECT_NEAR(box.width, c.boxWidth, 1e-6);
        EXPECT_NEAR(box.height, c.boxHeight, 1e-6);
        EXPECT_EQ(box.userUnit, c.userUnit);
        EXPECT_LE(std::max(box.width, box.height), 14400.0);
    }
}

// A page larger than the readers' limit at one point a unit is written with
// /UserUnit and a PDF 1.6 header, and still checks.
TEST(PdfDocument, WritesAHugePageWithAUserUnit) {
    TempFolder folder;
    const std::string pdf = writePdf(folder, {smpPage(folder, "wide", makePage(64000, 4, 8, 200), std::nullopt)});
    const std::vector<std::uint8_t> bytes = readAll(pdf);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.6");
    QPDF document;
    document.processFile(pdf.c_str());
    QPDFObjectHandle page = QPDFPageDocumentHelper(document).getAllPages().at(0).getObjectHandle();
    EXPECT_EQ(page.getKey("/UserUnit").getNumericValue(), 2);
    QPDFObjectHandle info = document.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "smptool " TARN_VERSION);
    EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value().rfind("D:", 0), 0u);
}

// SOURCE_DATE_EPOCH fixes the creation date, and with it every byte.
TEST(PdfDocument, TakesItsCreationDateFromSourceDateEpoch) {
    const FixedCreationDate sameDate("86400");
    TempFolder first;
    TempFolder second;
    const host::Image image = makePage(64, 8, 3, 200);
    const std::string a = writePdf(first, {smpPage(first, "page", image, std::nullopt)});
    const std::string b = writePdf(second, {smpPage(second, "page", image, std::nullopt)});
    EXPECT_EQ(readAll(a), readAll(b));
    QPDF document;
    document.processFile(a.c_str());
    EXPECT_EQ(document.getTrailer().getKey("/Info").getKey("/CreationDate").getUTF8Value(), "D:19700102000000Z");
}

// The /ID names the document by its bytes: the same document gets the same
// /ID on a rerun, documents that differ anywhere (a pixel, a date) get
// different ones, and neither half is qpdf's static /ID for tests.
TEST(PdfDocument, NamesEachDocumentByItsOwnId) {
    const auto idOf = [](const std::string& pdf) {
        QPDF document;
        document.processFile(pdf.c_str());
        QPDFObjectHandle id = document.getTrailer().getKey("/ID");
        EXPECT_TRUE(id.isArray() && id.getArrayNItems() == 2);
        const std::string first = id.getArrayItem(0).getStringValue();
        EXPECT_EQ(first, id.getArrayItem(1).getStringValue()) << "a document written once has both halves alike";
        EXPECT_EQ(first.size(), 16u);
        EXPECT_NE(first, "\x31\x41\x59\x26\x53\x58\x97\x93\x23\x84\x62\x64\x33\x83\x27\x95");
        return first;
    };
    struct Version {
        const char* name;
        const char* epoch;
        std::uint32_t seed;
    };
    const Version versions[] = {
        {"first", "86400", 3}, {"rerun", "86400", 3}, {"a pixel", "86400", 4}, {"a date", "86401", 3}};
    std::vector<std::string> ids;
    for (const Version& version : versions) {
        SCOPED_TRACE(version.name);
        const FixedCreationDate date(version.epoch);
        TempFolder folder;
        ids.push_back(
            idOf(writePdf(folder, {smpPage(folder, "page", makePage(64, 8, version.seed, 200), Coding::G4)})));
    }
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[0], ids[3]);
    EXPECT_NE(ids[2], ids[3]);
}

TEST(PdfDocument, RefusesNoPagesAndEmptyPages) {
    TempFolder folder;
    const std::string pdf = (folder.path() / "doc.pdf").string();
    EXPECT_FALSE(smptool::writePdfDocument(pdf, {}).ok);
    Page empty;
    const smptool::FileOutcome refused = smptool::writePdfDocument(pdf, std::span<const Page>(&empty, 1));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("empty"), std::string::npos);
}

}  // namespace
}  // namespace tarn::test
