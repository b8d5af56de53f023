// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/tiff_document.h"

#include <tiffio.h>

#include <memory>

#include "toolkit/codec/bit_reader.h"
#include "tools/smptool/documents/coded_stream.h"
#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

constexpr std::uint64_t EOL_ZEROS = 11;

bool startsWithEol(const std::vector<std::uint8_t>& bytes) {
    codec::BitReader reader(bytes.data(), bytes.size());
    return reader.skipZeros() >= EOL_ZEROS && reader.available() > 0;
}

std::uint16_t compressionTag(Coding coding) {
    switch (coding) {
        case Coding::None: return COMPRESSION_NONE;
        case Coding::G3_1D:
        case Coding::G3_2D: return COMPRESSION_CCITTFAX3;
        case Coding::G4: return COMPRESSION_CCITTFAX4;
        case Coding::PackBits: return COMPRESSION_PACKBITS;
    }
    return COMPRESSION_CCITTFAX4;
}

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
    TIFFSetField(t, TIFFTAG_COMPRESSION, compressionTag(coding));
    // Our G3 streams carry an EOL before every row and no fill bits.
    if (coding == Coding::G3_1D) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    if (coding == Coding::G3_2D) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    // One strip a page: readers of bi-level TIFF expect nothing else.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.height));
    if (image.xResolution > 0 && image.yResolution > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(image.xResolution));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(image.yResolution));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    TIFFSetField(t, TIFFTAG_SOFTWARE, "smptool " TARN_VERSION);
}

bool writeRaw(TIFF* t, const std::vector<std::uint8_t>& bytes) {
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

bool tiffCanCarry(const CodedStream& stream, Coding coding) {
    if (stream.coding != coding) return false;
    switch (stream.coding) {
        case Coding::G4: return true;
        case Coding::G3_1D:
        case Coding::G3_2D: return startsWithEol(stream.bytes);
        case Coding::None:
        case Coding::PackBits: break;
    }
    return false;
}

FileOutcome writeTiffDocument(const std::string& path, std::span<const Page> pages, const WriteOptions& options) {
    if (pages.empty()) return failure("a TIFF document needs at least one page");
    if (pages.size() > UINT16_MAX) return failure("a TIFF document holds at most 65,535 pages");
    // Large documents need BigTIFF ("8") past 4 GiB; fax pages rarely come
    // near, and classic TIFF is what every fax reader takes.
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    if (tiff == nullptr) return failure("cannot create the TIFF document");
    TIFF* t = tiff.get();
    FileOutcome outcome;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const host::Image& image = pages[i].image;
        const std::string name = "page " + std::to_string(i + 1);
        if (image.width < 1 || image.height < 1) return failure(name + ": TIFF cannot hold an empty image");
        setPageTags(t, image, options.coding, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(pages.size()));
        bool written = false;
        CarryAction action = pages[i].salvaged ? CarryAction::Salvaged : CarryAction::Recoded;
        if (pages[i].coded && !pages[i].reoriented && tiffCanCarry(*pages[i].coded, options.coding)) {
            written = writeRaw(t, pages[i].coded->bytes);
            action = CarryAction::Copied;
        } else if (options.coding == Coding::G4) {
            CodedStream coded;
            written = encodeG4(image, coded) && writeRaw(t, coded.bytes);
        } else {
            written = writeRows(t, image);
        }
        if (!written || TIFFWriteDirectory(t) != 1) return failure(name + ": cannot write the TIFF document");
        outcome.pageActions.push_back(action);
    }
    if (TIFFFlush(t) != 1) return failure("cannot write the TIFF document");
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::smptool
