// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/tiff_document.h"

#include <tiffio.h>

#include <memory>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/documents/document_date.h"
#include "tools/smptool/documents/document_info.h"
#include "tools/smptool/documents/document_pages.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// libtiff takes a resolution as a float, exact for whole numbers up to 2^24.
constexpr std::int64_t TIFF_MAX_RESOLUTION = std::int64_t{1} << 24;

// Writes a list of pages into one TIFF file, a directory for each, in list order. For each page
// writeTiffDocument sets the tags, then stores the data in one of three ways: the page's own
// stream written raw, our Group 4 encoder's bytes written raw, or rows handed to libtiff to code.
// The tags must come first, because libtiff takes size, compression and strip layout from them,
// and TIFFWriteDirectory then ends the page and makes room for the next one's tags. The first
// failure ends the whole write.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's Windows TIFFOpen takes names in the ANSI code page; ours are UTF-8.
TIFF* openTiff(const std::string& path, const char* mode) {
#ifdef _WIN32
    return TIFFOpenW(host::systemPath(path).c_str(), mode);
#else
    return TIFFOpen(path.c_str(), mode);
#endif
}

// The table's TIFF values are libtiff's.
static_assert(codings::TIFF_COMPRESSION_NONE == COMPRESSION_NONE &&
              codings::TIFF_COMPRESSION_CCITT_T4 == COMPRESSION_CCITTFAX3 &&
              codings::TIFF_COMPRESSION_CCITT_T6 == COMPRESSION_CCITTFAX4 &&
              codings::TIFF_COMPRESSION_PACKBITS == COMPRESSION_PACKBITS &&
              codings::TIFF_T4_2D_ENCODING == GROUP3OPT_2DENCODING);

void setPageTags(TIFF* t, const host::Image& image, Coding coding, std::uint16_t page, std::uint16_t pages) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, page, pages);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const codings::CodingRow& row = codings::codingRow(coding);
    TIFFSetField(t, TIFFTAG_COMPRESSION, row.tiffCompression);
    // Our G3 streams carry an EOL before every row and no fill bits.
    if (row.tiffT4Options) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, *row.tiffT4Options);
    // One strip a page: readers of bi-level TIFF expect nothing else.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.height));
    if (image.xResolution > 0 && image.yResolution > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(image.xResolution));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(image.yResolution));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
}

// The document's information in every page's directory, where TIFF readers
// look for it (tiffinfo shows it page by page, tiffcp copies it): the title
// as DocumentName, the author as Artist, the subject as ImageDescription,
// over each page's own tags from its input, which are kept as tiffcp keeps
// them, byte for byte (documents/document_info.h). TIFF has no tags of its
// own for keywords or the creating program; those stay PDF's. Text from the
// command line is written as UTF-8, which is how readers of these ASCII
// tags take anything past ASCII today.
void setDocumentTags(TIFF* t, const PageMetadata& tags) {
    for (const auto& [tag, value] : {std::pair<ttag_t, const std::string*>{TIFFTAG_DOCUMENTNAME, &tags.documentName},
                                     {TIFFTAG_IMAGEDESCRIPTION, &tags.imageDescription},
                                     {TIFFTAG_ARTIST, &tags.artist},
                                     {TIFFTAG_SOFTWARE, &tags.software},
                                     {TIFFTAG_DATETIME, &tags.dateTime},
                                     {TIFFTAG_MAKE, &tags.make},
                                     {TIFFTAG_MODEL, &tags.model},
                                     {TIFFTAG_COPYRIGHT, &tags.copyright}}) {
        if (!value->empty()) TIFFSetField(t, tag, value->c_str());
    }
}

bool writeRaw(TIFF* t, const std::vector<std::uint8_t>& bytes) {
    // Raw writing skips libtiff's encoder, so the bytes must already be in the coding the tags
    // name. Strip 0 is the whole page, and a short count or -1 is a failure.
    return TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(bytes.data()), static_cast<tmsize_t>(bytes.size())) ==
           static_cast<tmsize_t>(bytes.size());
}

bool writeRows(TIFF* t, const host::Image& image) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        if (TIFFWriteScanline(t, const_cast<std::uint8_t*>(image.row(y)), static_cast<std::uint32_t>(y), 0) != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

FileOutcome writeTiffDocument(const std::string& path, std::span<const Page> pages, const WriteOptions& options) {
    if (pages.empty()) return failure("a TIFF document needs at least one page");
    if (pages.size() > UINT16_MAX) return failure("a TIFF document holds at most 65,535 pages");
    // Large documents need BigTIFF ("8") past 4 GiB; fax pages rarely come
    // near, and classic TIFF is what every fax reader takes.
    Tiff tiff(openTiff(path, "w"));
    if (tiff == nullptr) return failure("cannot create the TIFF document");
    TIFF* t = tiff.get();
    FileOutcome outcome;
    const std::time_t made = documentTime();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const host::Image& image = pages[i].image;
        const std::string name = "page " + std::to_string(i + 1);
        if (image.width < 1 || image.height < 1) return failure(name + ": TIFF cannot hold an empty image");
        if (std::string refusal = resolutionRefusal(image, TIFF_MAX_RESOLUTION, "a TIFF file"); !refusal.empty()) {
            return failure(name + ": " + refusal);
        }
        setPageTags(t, image, options.coding, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(pages.size()));
        setDocumentTags(t, tiffPageTags(options.document.info, pages[i].metadata, made));
        bool written = false;
        const CarryDecision carry = decideCarry(pages[i], CarryTarget::Tiff, options.coding);
        if (const CodedStream* ready = documentStream(pages[i], carry.stream, options.coding); ready != nullptr) {
            written = writeRaw(t, ready->bytes);
        } else {
            // A page read without its pixels is decoded for its new coding.
            host::Image scratch;
            const host::Image* pixels = pagePixels(pages[i], scratch);
            if (pixels != nullptr && options.coding == Coding::G4) {
                CodedStream coded;
                written = encodeG4(*pixels, coded) && writeRaw(t, coded.bytes);
            } else if (pixels != nullptr) {
                written = writeRows(t, *pixels);
            }
        }
        if (!written || TIFFWriteDirectory(t) != 1) return failure(name + ": cannot write the TIFF document");
        recordCarry(outcome, pages[i], carry, carry.stream != nullptr);
    }
    if (TIFFFlush(t) != 1) return failure("cannot write the TIFF document");
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::smptool
