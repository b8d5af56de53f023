// SPDX-License-Identifier: MIT
// smptool's own PDF writer writes, byte for byte, the document qpdf's
// QPDFWriter wrote from the same pages and options (qpdf_pdf_document.h, the
// writer as it was): object numbers and order, spacing, the cross-reference
// table, the trailer and its /ID, the version, the warnings and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "smptool/document_support.h"
#include "smptool/qpdf_pdf_document.h"
#include "smptool/test_pages.h"
#include "tools/smptool/documents/document_pages.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::test {
namespace {

using codec::CcittCoding;
using smptool::Coding;
using smptool::DocumentOptions;
using smptool::Page;

// Builds lists of pages and hands each list to two PDF writers, ours and the one that goes through
// qpdf, then compares their outcomes and, where a document was written, their files byte for byte.
// The helpers give a page its data in different states: a checked coded stream, the same stream
// without its end marker, bare pixels, or pixels coded beforehand. CASES pairs a page builder with
// document options, and the builder runs inside the test because it may need the test's folder.
// Agreement alone can't show that a case exercises what it is named for, so two plain tests check
// the carry decisions and a coding failure against fixed expectations.
CcittCoding ccittOf(Coding coding) {
    return coding == Coding::G3_1D   ? CcittCoding::G3_1D
           : coding == Coding::G3_2D ? CcittCoding::G3_2D
                                     : CcittCoding::G4;
}

// A page with the module's own SMP stream of `coding`, proven whole, to be
// carried.
Page carried(const TempFolder& folder, const host::Image& image, Coding coding) {
    // Counts over the whole run, so pages made in the same folder each get a file name of their
    // own.
    static int files = 0;
    const std::vector<std::uint8_t> data = smpData(folder, "page" + std::to_string(++files), image, coding);
    const smptool::StreamCheckResult checked =
        smptool::checkCodedStream(ccittOf(coding), data.data(), data.size(), image.width, image.height);
    // Only an EXPECT, because gtest's ASSERT macros need a function that returns void. After a
    // failure here the page is still returned and the test goes on.
    EXPECT_EQ(checked.check, smptool::StreamCheck::Whole) << checked.reason;
    Page page;
    page.image = image;
    page.coded = checked.stream;
    return page;
}

// As carried(), its stream cut before its end marker (EOFB, RTC): the first
// cut of its last bytes that still decodes whole to every row.
Page carriedWithoutEndMarker(const TempFolder& folder, const host::Image& image, Coding coding) {
    Page page = carried(folder, image, coding);
    const std::vector<std::uint8_t>& bytes = page.coded->bytes;
    // Tries the smallest cut first, so no more is lost than needed. Up to 15 bytes go, which is
    // enough for the longest marker: the RTC of G3 2D is six codes of 13 bits, 78 bits or about
    // ten bytes.
    for (std::size_t cut = 1; cut < 16 && cut < bytes.size(); ++cut) {
        const smptool::StreamCheckResult checked =
            smptool::checkCodedStream(ccittOf(coding), bytes.data(), bytes.size() - cut, image.width, image.height);
        if (checked.check == smptool::StreamCheck::Whole && !checked.stream.endMarker) {
            // This replaces the stream that `bytes` refers to, so the function has to return
            // without another turn of the loop.
            page.coded = checked.stream;
            return page;
        }
    }
    ADD_FAILURE() << "no cut of the stream leaves its rows whole without their end marker";
    return page;
}

// A page of pixels alone: the writer codes it as it writes it.
Page pixels(const host::Image& image) {
    Page page;
    page.image = image;
    return page;
}

// A page coded as Group 4 as it was read, its rows let go, as the
// conversions ready pages for a PDF (documents/document_pages.h).
Page recoded(const host::Image& image) {
    Page page = pixels(image);
    EXPECT_TRUE(smptool::preparePage(page, smptool::ImageFormat::Pdf, {}));
    // Checks that the stream really was made beforehand. Without it the case would no longer
    // differ from one built with pixels().
    EXPECT_TRUE(page.recoded.has_value());
    return page;
}

host::Image fax(std::uint32_t seed) {
    host::Image image = makePage(1728, 220, seed, 0);
    // The two resolutions differ, so a writer that mixed up the axes would give another page size:
    // 1728 pixels at 204 dpi are about 609.88 points wide, 220 rows at 98 dpi about 161.63 points
    // high.
    image.xResolution = 204;
    image.yResolution = 98;
    return image;
}

DocumentOptions onPaper(std::optional<smptool::PageFit> fit) {
    DocumentOptions options;
    options.paper = smptool::parsePaperSize("A4");
    // An unset fit is passed on unset, so that each writer has to apply its own default. The qpdf
    // writer takes PageFit::Into.
    options.fit = fit;
    return options;
}

DocumentOptions withInfo(const char* title, const char* author, const char* subject, const char* keywords,
                         const char* creator) {
    DocumentOptions options;
    // Filled by position. Two swapped strings would still compile, and both writers would agree on
    // the wrong entries, so the order here must follow DocumentInfo's.
    options.info = {title, author, subject, keywords, creator};
    return options;
}

DocumentOptions withBookmarks(std::vector<smptool::Bookmark> outline) {
    DocumentOptions options;
    options.outline = std::move(outline);
    return options;
}

Page withMetadata(Page page, const char* name, const char* artist, const char* dateTime) {
    page.metadata.documentName = name;
    page.metadata.artist = artist;
    page.metadata.dateTime = dateTime;
    return page;
}

struct OracleCase {
    const char* name;
    // A function rather than finished pages: the table is built at program start, before there is
    // a test to own the folder or to receive the helpers' failed expectations.
    std::function<std::vector<Page>(const TempFolder&)> pages;
    DocumentOptions options;
};

// Shared by many cases and const: a case that needs a variant changes a copy.
const host::Image SMALL = makePage(248, 61, 12, 100);
const host::Image LETTER = makePage(1240, 400, 5, 150);
const host::Image TALL = makePage(96, 400, 2, 300);
const host::Image NO_RESOLUTION = makePage(400, 50, 3, 0);

std::vector<Page> ofEverySize(const TempFolder& folder) {
    // Repeats sizes on purpose. The qpdf writer keeps one content stream for pages drawn alike, so
    // without paper these six pages need four: one for both LETTER pages, one for both TALL pages,
    // and one each for the fax page and the page without resolution.
    return {carried(folder, LETTER, Coding::G4),
            carried(folder, TALL, Coding::G4),
            pixels(fax(4)),
            carried(folder, LETTER, Coding::G4),
            recoded(TALL),
            pixels(NO_RESOLUTION)};
}

std::vector<Page> sevenPages(const TempFolder& folder) {
    std::vector<Page> pages;
    // Odd seeds are coded beforehand and even ones carried, so both kinds alternate. The bookmark
    // cases rely on there being seven pages: index 6 is the last page, and a bookmark to index 7
    // is left out.
    for (std::uint32_t seed = 1; seed <= 7; ++seed) {
        pages.push_back(seed % 2 == 0 ? carried(folder, makePage(320, 80, seed, 200), Coding::G4)
                                      : recoded(makePage(320, 80, seed, 200)));
    }
    return pages;
}

// A long document of two sizes, a bookmark every third page: the
// outline's middle items fall among the pages' streams, two by two.
std::vector<Page> longDocument(const TempFolder& folder) {
    std::vector<Page> pages;
    for (std::uint32_t seed = 0; seed < 150; ++seed) {
        // Every fifth page is carried at 1728 pixels wide, 30 in all. The other 120 are coded
        // beforehand, 640 wide for even seeds and 512 for odd ones, so neighbouring pages differ
        // in size and in length of data.
        pages.push_back(seed % 5 == 0 ? carried(folder, makePage(1728, 40, seed, 200), Coding::G4)
                                      : recoded(makePage(seed % 2 == 0 ? 640 : 512, 30, seed, 200)));
    }
    return pages;
}

DocumentOptions everyThirdPage() {
    DocumentOptions options;
    // The limit must match longDocument's page count. Pages 0, 3, ... 147 give 50 bookmarks, the
    // last titled "input 50.smp".
    for (std::size_t page = 0; page < 150; page += 3) {
        options.outline.push_back({"input " + std::to_string(page / 3 + 1) + ".smp", page});
    }
    return options;
}

const OracleCase CASES[] = {
    {"LongDocumentWithBookmarks", longDocument, everyThirdPage()},
    {"OnePageCodedAsWritten", [](const TempFolder&) { return std::vector<Page>{pixels(SMALL)}; }, {}},
    {"ManyPagesCarriedG4",
     [](const TempFolder& folder) {
         std::vector<Page> pages;
         for (std::uint32_t seed = 1; seed <= 12; ++seed) {
             pages.push_back(carried(folder, makePage(1728, 300, seed, 200), Coding::G4));
         }
         return pages;
     },
     {}},
    {"G3TwoDimensional",
     [](const TempFolder& folder) {
         return std::vector<Page>{carried(folder, fax(1), Coding::G3_2D), carried(folder, fax(2), Coding::G3_2D)};
     },
     {}},
    {"G3OneDimensional",
     [](const TempFolder& folder) { return std::vector<Page>{carried(folder, fax(3), Coding::G3_1D)}; },
     {}},
    {"G3WithoutEndOfBlock",
     [](const TempFolder& folder) {
         return std::vector<Page>{carriedWithoutEndMarker(folder, fax(5), Coding::G3_1D),
                                  carriedWithoutEndMarker(folder, fax(6), Coding::G3_2D),
                                  carried(folder, fax(7), Coding::G3_2D)};
     },
     {}},
    {"G4WithoutEndOfBlock",
     [](const TempFolder& folder) {
         return std::vector<Page>{carriedWithoutEndMarker(folder, fax(9), Coding::G4),
                                  carried(folder, fax(10), Coding::G4)};
     },
     {}},
    {"Recoded",
     [](const TempFolder&) {
         // The first two pages are equal, yet each keeps an image object of its own. Only their
         // content stream is shared.
         return std::vector<Page>{recoded(LETTER), recoded(LETTER), recoded(fax(8))};
     },
     {}},
    {"PagesOfDifferentSizes", ofEverySize, {}},
    {"OnPaperFitUnsaid", ofEverySize, onPaper(std::nullopt)},
    {"OnPaperInto", ofEverySize, onPaper(smptool::PageFit::Into)},
    {"OnPaperFill", ofEverySize, onPaper(smptool::PageFit::Fill)},
    {"OnPaperShrink", ofEverySize, onPaper(smptool::PageFit::Shrink)},
    {"OnPaperExact", ofEverySize, onPaper(smptool::PageFit::Exact)},
    {"OnLetterPaper", ofEverySize,
     [] {
         // Gives the paper by its measurements instead of a name and leaves the fit unset.
         DocumentOptions options;
         options.paper = smptool::parsePaperSize("8.5x11in");
         return options;
     }()},
    {"OneBookmark", sevenPages, withBookmarks({{"only.smp", 0}})},
    {"BookmarksInEveryScript", sevenPages,
     withBookmarks({{"a.smp", 0},
                    {"Ärger (1).smp", 1},
                    {"письмо.smp", 2},
                    {"書簡.smp", 2},
                    {"back\\slash).smp", 4},
                    {"past the end", 7},
                    {"🙂.smp", 6}})},
    {"BookmarksTwoByTwo", sevenPages,
     withBookmarks({{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5}, {"7", 6}})},
    {"InfoInPdfDocEncoding", sevenPages,
     withInfo("Café (draft) \\ one", "José Müller", "Letters, 1998", "fax; scan", "Scanner ©")},
    {"InfoInUtf16", sevenPages, withInfo("日本語の文書", "Ελένη", "Письма", "κλειδί", "スキャナ")},
    {"InfoFromThePages",
     [](const TempFolder& folder) {
         // The first page carries no date, so the second is the first dated page and supplies the
         // creation date in place of the fixed time.
         return std::vector<Page>{withMetadata(carried(folder, LETTER, Coding::G4), "Bestellung", "Zoë", ""),
                                  withMetadata(recoded(TALL), "second", "other", "2005:06:07 08:09:10")};
     },
     withInfo("", "", "A subject", "", "")},
    {"UnreadablePageDate",
     [](const TempFolder&) { return std::vector<Page>{withMetadata(recoded(SMALL), "", "", "yesterday")}; },
     {}},
    {"LargeEnoughForAUserUnit",
     [](const TempFolder&) {
         // 64000 pixels at 200 dpi are 23040 points, and 32767 rows at 72 dpi are 32767 points,
         // both past the 14400 units a PDF page traditionally may measure, so these pages need a
         // /UserUnit. One such page raises the minimum version of the whole document to 1.6. The
         // small page between them shows that the unit is set page by page.
         return std::vector<Page>{pixels(makePage(64000, 4, 8, 200)), pixels(SMALL),
                                  recoded(makePage(100, 32767, 9, 72))};
     },
     {}},
    {"LargeOnPaper", [](const TempFolder&) { return std::vector<Page>{pixels(makePage(64000, 4, 8, 200))}; },
     onPaper(smptool::PageFit::Into)},
    {"WithoutResolution", [](const TempFolder&) { return std::vector<Page>{pixels(NO_RESOLUTION)}; }, {}},
    {"WithoutResolutionOnPaper", [](const TempFolder&) { return std::vector<Page>{pixels(NO_RESOLUTION)}; },
     onPaper(smptool::PageFit::Shrink)},
    {"AnEmptyPageRefused",
     [](const TempFolder&) {
         // The empty page comes second, so the refusal has to name page 2 and not merely the first
         // page.
         return std::vector<Page>{pixels(SMALL), Page{}};
     },
     {}},
    {"AResolutionPastTheLimitRefused",
     [](const TempFolder&) {
         host::Image image = SMALL;
         // Only the horizontal resolution is out of range, which must be enough for a refusal.
         image.xResolution = 40000;
         return std::vector<Page>{pixels(image)};
     },
     {}},
};

// gtest finds this by argument-dependent lookup, so it must stay in OracleCase's namespace.
// Failures then print the case's name instead of the struct's raw bytes.
void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.name; }

// The parameterized tests run as Documents/PdfWriterOracle. The plain tests below use the bare
// name and form a suite of their own, so a filter has to name both.
class PdfWriterOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(PdfWriterOracle, WritesTheBytesQpdfWrote) {
    const OracleCase& c = GetParam();
    // Must be in place before either writer runs. Each reads the time for itself, and a second's
    // difference would change the dates and, through the digest of the bytes before it, the /ID
    // too.
    const FixedCreationDate date("1700000000");
    TempFolder folder;
    // Both writers read this one vector, and the qpdf writer takes stored streams straight from it
    // while writing, so it has to outlive both calls.
    const std::vector<Page> pages = c.pages(folder);
    const std::string ours = (folder.path() / "ours.pdf").string();
    const std::string qpdfs = (folder.path() / "qpdf.pdf").string();
    const smptool::FileOutcome expected = writePdfDocumentThroughQpdf(qpdfs, pages, c.options);
    const smptool::FileOutcome written = smptool::writePdfDocument(ours, pages, c.options);
    EXPECT_EQ(written.ok, expected.ok);
    EXPECT_EQ(written.message, expected.message);
    EXPECT_EQ(written.warnings, expected.warnings);
    EXPECT_EQ(written.pageActions, expected.pageActions);
    EXPECT_EQ(written.pageReasons, expected.pageReasons);
    // A refused document is compared by its outcome alone, which the expectations above have
    // covered.
    if (!expected.ok) return;
    const std::vector<std::uint8_t> want = readAll(qpdfs);
    const std::vector<std::uint8_t> got = readAll(ours);
    // Two empty reads would compare equal and pass without having compared anything.
    ASSERT_FALSE(want.empty());
    if (got != want) {
        // Ends at the first byte that differs or, where one file is the beginning of the other, at
        // the shorter one's length.
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        const auto around = [at](const std::vector<std::uint8_t>& bytes) {
            // Shows up to 40 bytes on either side, clamped to the file: a difference at byte 25
            // shows bytes 0 to 64, and one at byte 1000 of a 1010-byte file shows 960 to 1009.
            const std::size_t from = at > 40 ? at - 40 : 0;
            return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 40, bytes.size())));
        };
        FAIL() << "the documents part at byte " << at << " of " << want.size() << " (ours " << got.size()
               << ")\nqpdf's: " << around(want) << "\nours:   " << around(got);
    }
}

// The case's name becomes part of the test's name, so it must be unique in CASES and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, PdfWriterOracle, ::testing::ValuesIn(CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// The streams of the cases are what they are named for, and go the way
// the carry rules send them: whole G4 with its end marker carried as it
// is; G4 without its end marker, and G3 with or without one, coded again as
// our G4 (PDF carries G3 never, G4 only whole).
TEST(PdfWriterOracle, CarriesTheStreamsTheCasesAreNamedFor) {
    TempFolder folder;
    // The expectations below go by position in this list: G4 cut and whole, G3 1D cut, G3 2D cut
    // and whole.
    const std::vector<Page> pages = {
        carriedWithoutEndMarker(folder, fax(9), Coding::G4), carried(folder, fax(10), Coding::G4),
        carriedWithoutEndMarker(folder, fax(5), Coding::G3_1D), carriedWithoutEndMarker(folder, fax(6), Coding::G3_2D),
        carried(folder, fax(7), Coding::G3_2D)};
    EXPECT_FALSE(pages[0].coded->endMarker);
    EXPECT_TRUE(pages[1].coded->endMarker);
    EXPECT_FALSE(pages[2].coded->endMarker);
    EXPECT_FALSE(pages[3].coded->endMarker);
    EXPECT_TRUE(pages[4].coded->endMarker);
    const smptool::FileOutcome written = smptool::writePdfDocument((folder.path() / "doc.pdf").string(), pages, {});
    ASSERT_TRUE(written.ok) << written.message;
    using smptool::CarryAction;
    EXPECT_EQ(written.pageActions,
              (std::vector<CarryAction>{CarryAction::Recoded, CarryAction::Copied, CarryAction::Recoded,
                                        CarryAction::Recoded, CarryAction::Recoded}));
    // Stops the test on a wrong count, since the lines below index the reasons.
    ASSERT_EQ(written.pageReasons.size(), pages.size());
    EXPECT_NE(written.pageReasons[0].find("no whole end marker"), std::string::npos) << written.pageReasons[0];
    EXPECT_EQ(written.pageReasons[1], "");
    EXPECT_EQ(written.pageReasons[2], "the output does not carry G3 1D");
    EXPECT_EQ(written.pageReasons[3], "the output does not carry G3 2D");
    EXPECT_EQ(written.pageReasons[4], "the output does not carry G3 2D");
}

// A page that must be coded as it is written and cannot be (its stream,
// never proven, does not decode, and it has no rows) fails the document
// with the page's number, as qpdf's writer failed it.
TEST(PdfWriterOracle, FailsAPageThatCannotBeCoded) {
    TempFolder folder;
    Page broken;
    // Size and resolution are valid, so the page passes the checks made before writing. The
    // failure then comes only when its data is asked for, after the document has been begun.
    broken.image.width = 64;
    broken.image.height = 8;
    broken.image.xResolution = broken.image.yResolution = 200;
    broken.coded = smptool::CodedStream{Coding::G4, std::vector<std::uint8_t>(12, 0x00), true};
    const std::vector<Page> pages = {pixels(SMALL), broken};
    const smptool::FileOutcome expected = writePdfDocumentThroughQpdf((folder.path() / "qpdf.pdf").string(), pages, {});
    const smptool::FileOutcome written = smptool::writePdfDocument((folder.path() / "ours.pdf").string(), pages, {});
    EXPECT_FALSE(expected.ok);
    // The qpdf writer's message is built from the text of a caught exception, so only the part
    // that matters is looked for, while ours is compared whole. The page at index 1 is reported as
    // page 2.
    EXPECT_NE(expected.message.find("page 2 cannot be coded"), std::string::npos) << expected.message;
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.message, "cannot write the PDF document: page 2 cannot be coded");
}

}  // namespace
}  // namespace tarn::test
