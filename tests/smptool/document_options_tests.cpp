// SPDX-License-Identifier: MIT
// The document options as people type them to smptool (run as a program):
// paper sizes and fits, the document's information in PDF and TIFF,
// bookmarks, resolutions, -o OUT, options refused where they cannot act,
// and `info` on a file that is not SMP. Outside readers judge: Ghostscript
// draws the pages, poppler and libtiff's tools read the fields, qpdf the
// outline.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "smptool/document_support.h"
#include "smptool/sanitized_build.h"
#include "smptool/test_pages.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/pages/document_options.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;
using smptool::ImageFormat;

std::string writeSmp(const fs::path& path, const host::Image& page) {
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(smptool::writeImage(builtModule(), path.string(), ImageFormat::Smp, {}, page).ok);
    return path.string();
}

// smptool with `arguments` (shell words, already quoted where needed).
int smptool(const std::string& arguments, std::string* output = nullptr) {
    std::string ignored;
    return runCommand(
        std::string(SANITIZED_CHILD_ENV) + "SOURCE_DATE_EPOCH=86400 '" SMPTOOL_EXECUTABLE "' " + arguments,
        output ? output : &ignored);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Page 1 of a PDF as Ghostscript draws it at `dpi`.
host::Image drawn(const std::string& pdf, int dpi) {
    const std::string pbm = pdf + ".pbm";
    std::string output;
    EXPECT_EQ(runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" + std::to_string(dpi) +
                             " -dFirstPage=1 -dLastPage=1 -o " + quoted(pbm) + " " + quoted(pdf),
                         &output),
              0)
        << output;
    return readPbm(pbm);
}

// `image` drawn on white paper of width x height pixels, each of its pixels
// xScale x yScale pixels large, its top-left corner at (left, top) (which
// may lie off the paper).
host::Image onPaper(const host::Image& image, std::int32_t width, std::int32_t height, std::int32_t left,
                    std::int32_t top, std::int32_t xScale, std::int32_t yScale) {
    host::Image paper = host::Image::blank(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t sx = (x - left) >= 0 ? (x - left) / xScale : -1;
            const std::int32_t sy = (y - top) >= 0 ? (y - top) / yScale : -1;
            if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height || !image.black(sx, sy)) continue;
            paper.row(y)[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return paper;
}

TEST(DocumentOptionText, TakesWhatPeopleType) {
    struct ResolutionCase {
        const char* text;
        int x, y;  // 0: refused
    };
    for (const ResolutionCase& c : {ResolutionCase{"300", 300, 300},
                                    {"204x196", 204, 196},
                                    {"72X72", 72, 72},
                                    {"0", 0, 0},
                                    {"-5", 0, 0},
                                    {"300x", 0, 0},
                                    {"3e2", 0, 0},
                                    {"40000", 0, 0},
                                    {"", 0, 0}}) {
        SCOPED_TRACE(c.text);
        const auto parsed = smptool::parseResolution(c.text);
        ASSERT_EQ(parsed.has_value(), c.x != 0);
        if (parsed) {
            EXPECT_EQ(std::pair(parsed->x, parsed->y), std::pair(c.x, c.y));
        }
    }
    struct PaperCase {
        const char* text;
        double width, height;  // points; 0: refused
    };
    for (const PaperCase& c : {PaperCase{"A4", 595.2756, 841.8898},
                               {"a3", 841.8898, 1190.5512},
                               {"A5", 419.5276, 595.2756},
                               {"Letter", 612, 792},
                               {"LEGAL", 612, 1008},
                               {"210x297mm", 595.2756, 841.8898},
                               {"21x29.7cm", 595.2756, 841.8898},
                               {"8.5x11in", 612, 792},
                               {"100ptx2in", 100, 144},
                               {"100x200", 0, 0},
                               {"1x1mm", 0, 0},
                               {"300x300in", 0, 0},
                               {"A6", 0, 0},
                               {"x297mm", 0, 0}}) {
        SCOPED_TRACE(c.text);
        const auto parsed = smptool::parsePaperSize(c.text);
        ASSERT_EQ(parsed.has_value(), c.width != 0);
        if (!parsed) continue;
        EXPECT_NEAR(parsed->width, c.width, 1e-3);
        EXPECT_NEAR(parsed->height, c.height, 1e-3);
    }
}

// A 1-inch square page (104 x 104 pixels at 104 dpi: SMP rows are whole
// bytes) on other paper, each fit drawn by Ghostscript at a resolution where
// the image's pixels are whole pixels of the drawing: centred, cut or
// stretched as the fit says.
TEST(DocumentPaper, EveryFitAsGhostscriptDrawsIt) {
    if (!toolPresent("gs") || !toolPresent("pdfinfo")) GTEST_SKIP() << "Ghostscript or poppler is not installed";
    TempFolder folder;
    const host::Image image = makePage(104, 104, 5, 104);
    const std::string smp = writeSmp(folder.path() / "square.smp", image);
    struct FitCase {
        const char* fit;
        const char* paper;
        int dpi;
        std::int32_t width, height, left, top, xScale, yScale;  // the expected drawing
        const char* pdfinfoSize;
    };
    const FitCase cases[] = {
        // Into 2 x 1 in: 1 in tall, centred across.
        {"into", "2x1in", 104, 208, 104, 52, 0, 1, 1, "144 x 72 pts"},
        // Fill 1 x 2 in: 2 in square, its middle inch across shown.
        {"fill", "1x2in", 52, 52, 104, -26, 0, 1, 1, "72 x 144 pts"},
        // Shrink onto larger paper: its true size, centred.
        {"shrink", "2x2in", 104, 208, 208, 52, 52, 1, 1, "144 x 144 pts"},
        // Exact: stretched across to the paper's 2 in.
        {"exact", "2x1in", 104, 208, 104, 0, 0, 2, 1, "144 x 72 pts"},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.fit);
        const std::string pdf = (folder.path() / (std::string(c.fit) + ".pdf")).string();
        std::string output;
        ASSERT_EQ(
            smptool("convert " + quoted(smp) + " --page-size " + c.paper + " --fit " + c.fit + " -o " + quoted(pdf),
                    &output),
            0)
            << output;
        ASSERT_EQ(runCommand("pdfinfo " + quoted(pdf), &output), 0);
        EXPECT_NE(output.find(c.pdfinfoSize), std::string::npos) << output;
        const host::Image shown = drawn(pdf, c.dpi);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(shown.height, c.height);
        EXPECT_EQ(pixelDifference(onPaper(image, c.width, c.height, c.left, c.top, c.xScale, c.yScale), shown), "");
    }
    // A4 is A4 to the hundredth of a point; no fit given is "into".
    const std::string a4 = (folder.path() / "a4.pdf").string();
    std::string output;
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(a4) + " --page-size A4", &output), 0) << output;
    ASSERT_EQ(runCommand("pdfinfo " + quoted(a4), &output), 0);
    EXPECT_NE(output.find("595.276 x 841.89 pts (A4)"), std::string::npos) << output;
}

// The information people give, in any language, read back by poppler and
// qpdf from PDF and by tiffinfo from TIFF; the dates from SOURCE_DATE_EPOCH.
TEST(DocumentInformation, InPdfAndTiffInAnyLanguage) {
    TempFolder folder;
    const std::string smp = writeSmp(folder.path() / "letter.smp", makePage(64, 32, 2, 200));
    const std::string title = "Brief für Zoë";  // PDFDocEncoding holds it
    const std::string author = "東京 Ōsaka";    // it does not: UTF-16
    const std::string fields = " --title " + quoted(title) + " --author " + quoted(author) +
                               " --subject 'Order 42' --keywords 'fax, order' --creator 'Scanner 3'";
    const std::string pdf = (folder.path() / "letter.pdf").string();
    std::string output;
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(pdf) + fields, &output), 0) << output;

    QPDF document;
    document.processFile(pdf.c_str());
    QPDFObjectHandle info = document.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), title);
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), author);
    EXPECT_EQ(info.getKey("/Subject").getUTF8Value(), "Order 42");
    EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "fax, order");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "Scanner 3");
    EXPECT_EQ(info.getKey("/Title").getStringValue().rfind("\xFE\xFF", 0), std::string::npos);
    EXPECT_EQ(info.getKey("/Author").getStringValue().rfind("\xFE\xFF", 0), 0u);
    EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:19700102000000Z");
    EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), "D:19700102000000Z");
    if (toolPresent("pdfinfo")) {
        ASSERT_EQ(runCommand("pdfinfo " + quoted(pdf), &output), 0);
        EXPECT_NE(output.find("Title:           " + title), std::string::npos) << output;
        EXPECT_NE(output.find("Author:          " + author), std::string::npos) << output;
    }

    if (!toolPresent("tiffinfo")) return;
    const std::string tif = (folder.path() / "letter.tif").string();
    const std::string tiffFields =
        " --title " + quoted(title) + " --author " + quoted(author) + " --subject 'Order 42'";
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(tif) + tiffFields, &output), 0) << output;
    ASSERT_EQ(runCommand("tiffinfo " + quoted(tif), &output), 0);
    for (const std::string& line :
         {"DocumentName: " + title, "Artist: " + author, std::string("ImageDescription: Order 42"),
          std::string("DateTime: 1970:01:02 00:00:00")}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // libtiff's own tools take the tags as they are.
    if (!toolPresent("tiffcp") || !toolPresent("tiff2pdf")) return;
    const std::string copy = (folder.path() / "copy.tif").string();
    EXPECT_EQ(runCommand("tiffcp " + quoted(tif) + " " + quoted(copy), &output), 0) << output;
    EXPECT_EQ(runCommand("tiff2pdf -o " + quoted(copy + ".pdf") + " " + quoted(copy), &output), 0) << output;
    ASSERT_EQ(runCommand("tiffinfo " + quoted(copy), &output), 0);
    EXPECT_NE(output.find("DocumentName: " + title), std::string::npos) << output;
}

struct OutlineItem {
    std::string title;
    int page;  // from 0
    bool operator==(const OutlineItem&) const = default;
};

std::vector<OutlineItem> outline(const std::string& pdf) {
    QPDF document;
    document.processFile(pdf.c_str());
    std::vector<QPDFObjectHandle> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        pages.push_back(page.getObjectHandle());
    }
    std::vector<OutlineItem> items;
    QPDFOutlineDocumentHelper outlines(document);
    for (QPDFOutlineObjectHelper& item : outlines.getTopLevelOutlines()) {
        const QPDFObjectHandle target = item.getDestPage();
        int page = -1;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].getObjGen() == target.getObjGen()) page = static_cast<int>(i);
        }
        items.push_back({item.getTitle(), page});
    }
    return items;
}

// One bookmark an input, at its first page, named after the file; none with
// --no-bookmarks or for one input; a joined folder titled after itself.
TEST(DocumentBookmarks, OneAnInputAtItsFirstPage) {
    TempFolder folder;
    const fs::path letters = folder.path() / "src" / "letters";
    const std::string a = writeSmp(letters / "p1.smp", makePage(64, 16, 1, 200));
    const std::string b = writeSmp(letters / "p2.smp", makePage(64, 16, 2, 200));
    const std::string c = writeSmp(letters / "p10.smp", makePage(64, 16, 3, 200));
    const std::string joined = (folder.path() / "two.tif").string();
    std::string output;
    ASSERT_EQ(smptool("convert " + quoted(a) + " " + quoted(b) + " " + quoted(joined), &output), 0) << output;

    const std::string pdf = (folder.path() / "all.pdf").string();
    ASSERT_EQ(
        smptool("convert --all-pages " + quoted(c) + " " + quoted(joined) + " " + quoted(a) + " -o " + quoted(pdf),
                &output),
        0)
        << output;
    EXPECT_EQ(outline(pdf), (std::vector<OutlineItem>{{"p10.smp", 0}, {"two.tif", 1}, {"p1.smp", 3}}));

    ASSERT_EQ(smptool("convert " + quoted(c) + " " + quoted(a) + " --no-bookmarks " + quoted(pdf), &output), 0);
    EXPECT_TRUE(outline(pdf).empty());
    ASSERT_EQ(smptool("convert " + quoted(c) + " " + quoted(pdf), &output), 0);
    EXPECT_TRUE(outline(pdf).empty());

    const fs::path dst = folder.path() / "dst";
    ASSERT_EQ(smptool("batch " + quoted((folder.path() / "src").string()) + " " + quoted(dst.string()) +
                          " --to pdf --join-folders --no-sync",
                      &output),
              0)
        << output;
    const std::string folderPdf = (dst / "letters.pdf").string();
    EXPECT_EQ(outline(folderPdf), (std::vector<OutlineItem>{{"p1.smp", 0}, {"p2.smp", 1}, {"p10.smp", 2}}));
    QPDF document;
    document.processFile(folderPdf.c_str());
    EXPECT_EQ(document.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "letters");
}

// --default-dpi for pages without a resolution, --dpi for every page: the
// page's size and the resolution fields change, never a pixel.
TEST(DocumentResolution, FallbackAndOverrideChangeSizesNotPixels) {
    if (!toolPresent("pdfinfo") || !toolPresent("pdfimages")) GTEST_SKIP() << "poppler-utils are not installed";
    TempFolder folder;
    const host::Image none = makePage(304, 225, 4, 0);
    const std::string smp = writeSmp(folder.path() / "none.smp", none);
    struct Case {
        const char* options;
        const char* size;
    };
    for (const Case& c : {Case{"", "109.44 x 81 pts"}, Case{"--default-dpi 96", "228 x 168.75 pts"},
                          Case{"--default-dpi 100x50", "218.88 x 324 pts"}, Case{"--dpi 300", "72.96 x 54 pts"}}) {
        SCOPED_TRACE(c.options);
        const std::string pdf = (folder.path() / "none.pdf").string();
        std::string output;
        ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(pdf) + " " + c.options, &output), 0) << output;
        ASSERT_EQ(runCommand("pdfinfo " + quoted(pdf), &output), 0);
        EXPECT_NE(output.find("Page size:       " + std::string(c.size)), std::string::npos) << output;
        const std::string stem = (folder.path() / "extracted").string();
        ASSERT_EQ(runCommand("pdfimages " + quoted(pdf) + " " + quoted(stem), &output), 0) << output;
        EXPECT_EQ(pixelDifference(none, readPbm(stem + "-000.pbm")), "");
    }
    // A page that has one keeps it under --default-dpi; --dpi replaces it, in TIFF too.
    const std::string fine = writeSmp(folder.path() / "fine.smp", makePage(64, 32, 5, 200));
    const std::string tif = (folder.path() / "fine.tif").string();
    if (!toolPresent("tiffinfo")) return;
    for (const auto& [options, expected] :
         {std::pair<std::string, std::string>{"--default-dpi 96", "200, 200"}, {"--dpi 204x196", "204, 196"}}) {
        std::string output;
        ASSERT_EQ(smptool("convert " + quoted(fine) + " " + quoted(tif) + " " + options, &output), 0) << output;
        ASSERT_EQ(runCommand("tiffinfo " + quoted(tif), &output), 0);
        EXPECT_NE(output.find("Resolution: " + expected + " pixels/inch"), std::string::npos) << options << output;
    }
}

// A resolution read from an input that an output cannot hold is refused,
// naming it and the limit, never wrapped: SMP's header and PDF pages stop
// at 32,767 dpi (40,000 once became -25,536, 65,536 became 0). --dpi gives
// such pages one that fits; TIFF holds 40,000 as it is.
TEST(DocumentResolution, OneThatDoesNotFitIsRefusedUnlessDpiGivesOne) {
    TempFolder folder;
    struct Case {
        std::int32_t dpi;
        const char* output;
        const char* refusal;  // null: written, keeping the input's resolution
    };
    const Case cases[] = {
        {40000, "out.smp", "a resolution of 40000x40000 dpi does not fit an SMP file (at most 32767 dpi)"},
        {65536, "out.smp", "a resolution of 65536x65536 dpi does not fit an SMP file (at most 32767 dpi)"},
        {32768, "out.pdf", "page 1: a resolution of 32768x32768 dpi does not fit a PDF page (at most 32767 dpi)"},
        {32767, "out.smp", nullptr},
        {40000, "out.tif", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi into " + c.output);
        const std::string tif = (folder.path() / "in.tif").string();
        fs::remove(tif);
        ASSERT_TRUE(smptool::writeImage(builtModule(), tif, ImageFormat::Tiff, {}, makePage(64, 16, 1, c.dpi)).ok);
        const fs::path out = folder.path() / c.output;
        fs::remove(out);
        std::string output;
        const int status = smptool("convert " + quoted(tif) + " " + quoted(out.string()), &output);
        if (c.refusal != nullptr) {
            EXPECT_EQ(status, smptool::EXIT_SOME_FAILED) << output;
            EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
            EXPECT_NE(output.find("--dpi"), std::string::npos) << output;
            EXPECT_FALSE(fs::exists(out));
            // --dpi gives the page a resolution that fits.
            ASSERT_EQ(smptool("convert " + quoted(tif) + " " + quoted(out.string()) + " --dpi 300", &output), 0)
                << output;
        } else {
            ASSERT_EQ(status, 0) << output;
        }
        const std::int32_t expected = c.refusal != nullptr ? 300 : c.dpi;
        if (std::string(c.output) == "out.pdf") {
            QPDF pdf;
            pdf.processFile(out.string().c_str());
            QPDFObjectHandle box =
                QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey("/MediaBox");
            EXPECT_NEAR(box.getArrayItem(2).getNumericValue(), 64 * 72.0 / expected, 1e-4);
            continue;
        }
        std::vector<smptool::Page> pages;
        ASSERT_TRUE(
            smptool::readPages(builtModule(), out.string(), *smptool::formatFromPath(out.string()), {}, pages).ok);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages.front().image.xResolution, expected);
        EXPECT_EQ(pages.front().image.yResolution, expected);
    }
}

// An option that would do nothing, or a value that is not one, is refused
// (exit 2) before anything is written.
TEST(DocumentOptionRefusal, BeforeAnythingIsWritten) {
    TempFolder folder;
    const std::string smp = writeSmp(folder.path() / "a.smp", makePage(64, 16, 1, 200));
    const std::string tif = quoted((folder.path() / "out.tif").string());
    const std::string png = quoted((folder.path() / "out.png").string());
    const std::string pbm = quoted((folder.path() / "out.pbm").string());
    const std::string pdf = quoted((folder.path() / "out.pdf").string());
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--page-size A4 " + tif, "--page-size puts pages on paper in PDF documents only"},
        {"--fit fill " + pdf, "give --page-size too"},
        {"--keywords x " + tif, "--keywords goes into PDF documents only"},
        {"--creator x " + tif, "--creator goes into PDF documents only"},
        {"--title x " + png, "go into documents (pdf, tiff)"},
        {"--no-bookmarks " + tif, "--no-bookmarks is about PDF documents only"},
        {"--dpi 300 " + pbm, "which pbm files do not keep"},
        {"--dpi 0 " + pdf, "is not a resolution"},
        {"--default-dpi 300y300 " + pdf, "is not a resolution"},
        {"--page-size 100x200 " + pdf, "is not a paper size"},
        {"--fit sideways --page-size A4 " + pdf, "--fit"},
        {"--recode " + pbm, "pbm output is always coded anew"},
        {"--threshold 30 " + png, "SMP input is black and white already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        EXPECT_EQ(smptool("convert " + quoted(smp) + " " + c.arguments, &output), smptool::EXIT_USAGE) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "out.pdf"));
    EXPECT_FALSE(fs::exists(folder.path() / "out.tif"));
    // -o OUT is the same as OUT last, byte for byte.
    std::string output;
    const std::string last = (folder.path() / "last.pdf").string();
    const std::string named = (folder.path() / "named.pdf").string();
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(last), &output), 0) << output;
    ASSERT_EQ(smptool("convert -o " + quoted(named) + " " + quoted(smp), &output), 0) << output;
    EXPECT_EQ(readAll(last), readAll(named));
    EXPECT_EQ(smptool("convert " + quoted(smp), &output), smptool::EXIT_USAGE) << output;
}

// A SOURCE_DATE_EPOCH that is not a date a document can write is refused
// (exit 2) before anything is read, where a date is written: PDF and TIFF.
// Standard output closed (`>&-`) fails where something was to be written to
// it. `--` ends the options, so an output may start with '-'.
TEST(CommandLineTruths, DatesStandardOutputAndDoubleDash) {
    TempFolder folder;
    const std::string smp = writeSmp(folder.path() / "a.smp", makePage(64, 16, 1, 200));
    const auto run = [&](const std::string& environment, const std::string& arguments, std::string& output) {
        // In a subshell, so that its messages still reach the pipe when it
        // closes standard output.
        return runCommand(
            "(" + std::string(SANITIZED_CHILD_ENV) + environment + " '" SMPTOOL_EXECUTABLE "' " + arguments + ")",
            &output);
    };
    std::string output;
    for (const char* epoch : {"abc", "-5", "1.5", "253402300800", "99999999999999999999"}) {
        for (const char* name : {"out.pdf", "out.tif"}) {
            SCOPED_TRACE(std::string(epoch) + " into " + name);
            const std::string out = quoted((folder.path() / name).string());
            EXPECT_EQ(run(std::string("SOURCE_DATE_EPOCH=") + epoch, "convert " + quoted(smp) + " " + out, output),
                      smptool::EXIT_USAGE)
                << output;
            EXPECT_NE(output.find("SOURCE_DATE_EPOCH is " + std::string(epoch)), std::string::npos) << output;
            EXPECT_FALSE(fs::exists(folder.path() / name));
        }
    }
    // A PNG has no date to write; the last second of 9999 is one.
    EXPECT_EQ(run("SOURCE_DATE_EPOCH=abc", "convert " + quoted(smp) + " " + quoted((folder.path() / "a.png").string()),
                  output),
              0)
        << output;
    const std::string last = (folder.path() / "last.pdf").string();
    ASSERT_EQ(run("SOURCE_DATE_EPOCH=253402300799", "convert " + quoted(smp) + " " + quoted(last), output), 0)
        << output;
    EXPECT_TRUE(fs::exists(last));

    for (const std::string& arguments :
         {"info " + quoted(smp), "info --json " + quoted(smp), "convert " + quoted(smp) + " - --to pbm"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run("", arguments + " >&-", output), smptool::EXIT_SOME_FAILED) << output;
        EXPECT_NE(output.find("standard output is closed"), std::string::npos) << output;
    }
#ifndef _WIN32
    EXPECT_EQ(run("", "info " + quoted(smp) + " >/dev/full", output), smptool::EXIT_SOME_FAILED) << output;
    EXPECT_NE(output.find("cannot write to standard output"), std::string::npos) << output;
#endif
    // Into a file, a closed standard output is no matter.
    EXPECT_EQ(run("", "convert " + quoted(smp) + " " + quoted((folder.path() / "b.pbm").string()) + " >&-", output), 0)
        << output;

    const fs::path dashed = folder.path() / "-dashed.pdf";
    EXPECT_EQ(run("", "convert " + quoted(smp) + " -- " + quoted(dashed.string()), output), 0) << output;
    EXPECT_TRUE(fs::exists(dashed));
    // Relative, as people type it: -two.pdf in the current folder.
    EXPECT_EQ(runCommand("cd " + quoted(folder.path().string()) + " && " + SANITIZED_CHILD_ENV +
                             "'" SMPTOOL_EXECUTABLE "' convert a.smp a.smp -- -two.pdf",
                         &output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(folder.path() / "-two.pdf"));
}

// `info` on files that are not SMP says what they are.
TEST(InfoOnOtherFiles, SaysWhatTheyAre) {
    TempFolder folder;
    const std::string smp = writeSmp(folder.path() / "a.smp", makePage(64, 16, 1, 200));
    const std::string tif = (folder.path() / "three.tif").string();
    const std::string pdf = (folder.path() / "one.pdf").string();
    std::string output;
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(smp) + " " + quoted(smp) + " " + quoted(tif), &output), 0)
        << output;
    ASSERT_EQ(smptool("convert " + quoted(smp) + " " + quoted(pdf), &output), 0) << output;
    const fs::path text = folder.path() / "notes.txt";
    std::ofstream(text) << "plain notes\n";
    EXPECT_EQ(smptool("info " + quoted(tif) + " " + quoted(pdf) + " " + quoted(text.string()), &output),
              smptool::EXIT_SOME_FAILED);
    EXPECT_NE(output.find("three.tif: a TIFF file with 3 pages, not an SMP file"), std::string::npos) << output;
    EXPECT_NE(output.find("one.pdf: a PDF file (which smptool writes but does not read), not an SMP file"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("notes.txt: not an SMP file"), std::string::npos) << output;
}

}  // namespace
}  // namespace tarn::test
