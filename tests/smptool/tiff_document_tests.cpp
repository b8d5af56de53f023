// SPDX-License-Identifier: MIT
// Multi-page TIFF documents, read back with libtiff: every page with its
// own size and resolution, pixel-exact; matching CCITT streams copied into
// the strips as they are, others coded.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "toolkit/codec/ccitt.h"
#include "tools/smptool/documents/tiff_document.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::test {
namespace {

using codec::CcittCoding;
using smptool::CarryAction;
using smptool::Coding;
using smptool::Page;

// Deleter for the unique_ptr below, so the file is closed even when an ASSERT leaves the test
// early. unique_ptr skips its deleter for a null pointer, so a failed TIFFOpen never reaches
// TIFFClose.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Codes the image as SMP data, then passes those bytes through checkCodedStream with the image's
// own size, so the page holds pixels and a checked stream for the same rows. `coding` and `ccitt`
// must name the same scheme, or the check reads the bytes as something they are not.
Page smpPage(const TempFolder& folder, const host::Image& image, Coding coding, CcittCoding ccitt) {
    Page page;
    page.image = image;
    const std::vector<std::uint8_t> data = smpData(folder, "page", image, coding);
    const smptool::StreamCheckResult checked =
        smptool::checkCodedStream(ccitt, data.data(), data.size(), image.width, image.height);
    // EXPECT, since gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a Page.
    EXPECT_EQ(checked.check, smptool::StreamCheck::Whole) << checked.reason;
    page.coded = checked.stream;
    return page;
}

struct TiffCase {
    const char* name;
    Coding smpCoding;
    CcittCoding ccitt;
    Coding tiffCoding;
    CarryAction expected;
};

// Equal SMP and TIFF codings must be copied; any difference, even between the two Group 3 forms,
// must be coded again.
const TiffCase TIFF_CASES[] = {
    {"G4_into_G4", Coding::G4, CcittCoding::G4, Coding::G4, CarryAction::Copied},
    {"G3_1D_into_G3_1D", Coding::G3_1D, CcittCoding::G3_1D, Coding::G3_1D, CarryAction::Copied},
    {"G3_2D_into_G3_2D", Coding::G3_2D, CcittCoding::G3_2D, Coding::G3_2D, CarryAction::Copied},
    {"G3_1D_into_G4", Coding::G3_1D, CcittCoding::G3_1D, Coding::G4, CarryAction::Recoded},
    {"G3_2D_into_G3_1D", Coding::G3_2D, CcittCoding::G3_2D, Coding::G3_1D, CarryAction::Recoded},
    {"G4_into_PackBits", Coding::G4, CcittCoding::G4, Coding::PackBits, CarryAction::Recoded},
};

class TiffDocument : public ::testing::TestWithParam<TiffCase> {};

// Three pages of different sizes and resolutions, each read back by
// libtiff with its size, resolution and pixels; copied strips are the SMP
// data as it is.
TEST_P(TiffDocument, HoldsEveryPageExactly) {
    const TiffCase& c = GetParam();
    TempFolder folder;
    std::vector<Page> pages;
    pages.push_back(smpPage(folder, makePage(1728, 90, 1, 200), c.smpCoding, c.ccitt));
    pages.push_back(smpPage(folder, makePage(96, 300, 2, 300), c.smpCoding, c.ccitt));
    host::Image fax = makePage(800, 41, 3, 204);
    // Different from the 204 given to makePage, so that swapped X and Y resolution tags would
    // show.
    fax.yResolution = 98;
    pages.push_back(smpPage(folder, fax, c.smpCoding, c.ccitt));

    const std::string path = (folder.path() / "doc.tif").string();
    smptool::WriteOptions options;
    options.coding = c.tiffCoding;
    const smptool::FileOutcome written = smptool::writeTiffDocument(path, pages, options);
    ASSERT_TRUE(written.ok) << written.message;
    // One action per page; the 3 has to follow the number of pages pushed above.
    EXPECT_EQ(written.pageActions, std::vector<CarryAction>(3, c.expected));

    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff.get()), 3);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const host::Image& image = pages[i].image;
        // Directories count from 0 in page order. Going on after a failure would compare this page
        // with another directory's tags and rows.
        ASSERT_EQ(TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(i)), 1);
        // TIFFGetField leaves its output alone when a tag is absent, so the zeros make a missing
        // tag fail below. It takes untyped pointers: these must stay 32-bit integers and floats.
        std::uint32_t width = 0, height = 0;
        float xDpi = 0, yDpi = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xDpi);
        TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yDpi);
        EXPECT_EQ(static_cast<std::int32_t>(width), image.width);
        EXPECT_EQ(static_cast<std::int32_t>(height), image.height);
        // Whole dpi values this small are exact in a float, so no tolerance is needed.
        EXPECT_EQ(xDpi, static_cast<float>(image.xResolution));
        EXPECT_EQ(yDpi, static_cast<float>(image.yResolution));
        host::Image back = host::Image::blank(image.width, image.height);
        for (std::int32_t y = 0; y < image.height; ++y) {
            // Rows are read in order from 0, as compressed strips decode sequentially. The bits
            // arrive as stored, without photometric conversion.
            ASSERT_EQ(TIFFReadScanline(tiff.get(), back.row(y), static_cast<std::uint32_t>(y), 0), 1);
        }
        EXPECT_EQ(pixelDifference(image, back), "");
        // Raw bytes are compared only for copied pages. Strip 0 must equal the whole stream, so
        // this also requires the page to lie in a single strip.
        if (c.expected == CarryAction::Copied) {
            const auto size = static_cast<std::size_t>(TIFFRawStripSize(tiff.get(), 0));
            std::vector<std::uint8_t> strip(size);
            ASSERT_EQ(TIFFReadRawStrip(tiff.get(), 0, strip.data(), static_cast<tmsize_t>(size)),
                      static_cast<tmsize_t>(size));
            EXPECT_EQ(strip, pages[i].coded->bytes);
        }
    }
}

// The case name ends the test's name, as in Codings/TiffDocument.HoldsEveryPageExactly/G4_into_G4,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codings, TiffDocument, ::testing::ValuesIn(TIFF_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

// The carry decision asks the prover: a G3 stream is taken into a TIFF page
// of its own coding only when framed as TIFF readers expect it, an EOL
// before the first row included; anything else is coded again, with why.
TEST(TiffDocumentCarry, TakesGroup3OnlyWithAnEolFirst) {
    const host::Image image = makePage(64, 6, 3);
    std::vector<std::uint8_t> framed;
    ASSERT_EQ(codec::encodeCcitt(codec::CcittCoding::G3_1D, image.bits.data(), image.bytesPerLine, image.width,
                                 image.height, 0, framed),
              codec::EncodeStatus::Ok);
    // The same rows without the first EOL (12 bits: eleven 0s and a 1).
    std::vector<std::uint8_t> unframed;
    // Moves the stream 12 bits to the left. `bit` runs 12, 20, 28, so `shift` is always 4 and each
    // output byte joins the low half of one byte to the high half of the next: 00 1A BC becomes AB
    // C0. Past the end, zeros fill in, and the result is one byte shorter.
    for (std::size_t bit = 12; bit < framed.size() * 8; bit += 8) {
        const std::size_t at = bit / 8;
        const unsigned shift = bit % 8;
        const unsigned high = framed[at];
        const unsigned low = at + 1 < framed.size() ? framed[at + 1] : 0;
        unframed.push_back(static_cast<std::uint8_t>(((high << shift) | (low >> (8 - shift))) & 0xFF));
    }
    // The page ends with the call, so the checks below only compare `stream` with null and never
    // read through it.
    const auto decide = [&image](const std::vector<std::uint8_t>& bytes, Coding output) {
        smptool::Page page;
        page.image = image;
        page.coded = smptool::CodedStream{Coding::G3_1D, bytes, true};
        return smptool::decideCarry(page, smptool::CarryTarget::Tiff, output);
    };
    EXPECT_NE(decide(framed, Coding::G3_1D).stream, nullptr);
    // Same rows and same coding as the accepted stream, so the lost EOL alone must cause the
    // refusal, and the reason must name it.
    const smptool::CarryDecision missing = decide(unframed, Coding::G3_1D);
    EXPECT_EQ(missing.stream, nullptr);
    EXPECT_NE(missing.reason.find("EOL"), std::string::npos) << missing.reason;
    // Correct framing is not enough: a one-dimensional stream is refused for two-dimensional Group
    // 3 output as well as for G4.
    EXPECT_EQ(decide(framed, Coding::G3_2D).stream, nullptr);
    EXPECT_EQ(decide(framed, Coding::G4).stream, nullptr);
}

}  // namespace
}  // namespace tarn::test
