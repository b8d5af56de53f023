// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_pages.h"

#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::smptool {

namespace {

// The target and coding a document codes its pages in, or nothing when its
// writer codes them some other way (TIFF in G3, PackBits or uncompressed,
// through libtiff's encoder, keeps the rows).
std::optional<CarryTarget> groupFourDocument(ImageFormat to, Coding coding) {
    if (to == ImageFormat::Pdf) return CarryTarget::Pdf;
    if (to == ImageFormat::Tiff && coding == Coding::G4) return CarryTarget::Tiff;
    return std::nullopt;
}

// A page read without its rows whose own CCITT stream is whole, coded as
// Group 4 from its changing elements alone: no row is drawn or scanned.
bool transcodedToG4(const Page& page, CodedStream& coded) {
    if (!page.image.bits.empty() || !page.coded) return false;
    const std::optional<codec::CcittCoding> coding = codings::codingRow(page.coded->coding).ccitt;
    return coding && transcodeToG4(*coding, page.coded->bytes.data(), page.coded->bytes.size(), page.image.width,
                                   page.image.height, coded);
}

}  // namespace

bool preparePage(Page& page, ImageFormat to, const WriteOptions& options) {
    applyResolution(page.image, options.resolution);
    const std::optional<CarryTarget> target = groupFourDocument(to, options.coding);
    if (!target || page.recoded) return true;
    const CarryDecision carry = decideCarry(page, *target, options.coding);
    if (carry.stream != nullptr) return true;
    page.notCarriedBecause = carry.reason;
    if (CodedStream transcoded; transcodedToG4(page, transcoded)) {
        page.recoded = std::move(transcoded);
        page.coded.reset();
        return true;
    }
    host::Image scratch;
    const host::Image* pixels = pagePixels(page, scratch);
    CodedStream coded;
    if (pixels == nullptr || !encodeG4(*pixels, coded)) return false;
    // The encoder grows its buffer as it goes; a page kept for the whole
    // document keeps only what it uses.
    coded.bytes.shrink_to_fit();
    page.recoded = std::move(coded);
    // The rows, and a stream that will not be carried, are no longer needed.
    page.image.bits.clear();
    page.image.bits.shrink_to_fit();
    page.coded.reset();
    return true;
}

bool preparePages(std::vector<Page>& pages, ImageFormat to, const WriteOptions& options, std::size_t& failedPage) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!preparePage(pages[i], to, options)) {
            failedPage = i;
            return false;
        }
    }
    return true;
}

const CodedStream* documentStream(const Page& page, const CodedStream* carried, Coding coding) {
    if (carried != nullptr) return carried;
    if (page.recoded && page.recoded->coding == coding) return &*page.recoded;
    return nullptr;
}

}  // namespace tarn::smptool
