// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/tiff_file.h"

#include <tiffio.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/codec/row_bits.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/documents/tiff_document.h"
#include "tools/smptool/formats/orientation.h"
#include "tools/smptool/pages/coded_stream.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

constexpr double CENTIMETRES_PER_INCH = 2.54;
constexpr std::uint32_t RGBA_BAND_ROWS = 64;

// libtiff's handlers are process-wide; the message they keep is the
// calling thread's, so that threads converting at once keep their own. A
// plain array, not a string: under MinGW's run time an object of a thread's
// own with a destructor is ended after its storage is given back, and the
// string's free of a pointer read from freed memory corrupts the heap of
// smptool.exe, which has TIFF built in.
thread_local char lastTiffError[512];

// A write or read of libtiff's that fails (its own write() on the file
// falling short) leaves the system's reason in errno, which libtiff's text
// ("Error writing data ...") does not give; where there is one, it is the
// message. errno is cleared when the handlers are readied for a call, so a
// reason found here belongs to this failure.
void onError(const char* module, const char* format, va_list arguments) {
    const int cause = errno;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::snprintf(lastTiffError, sizeof lastTiffError, "%s", cause != 0 ? std::strerror(cause) : text);
    (void)module;
}

void onWarning(const char*, const char*, va_list) {}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(onError);
        TIFFSetWarningHandler(onWarning);
    });
    errno = 0;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's Windows TIFFOpen takes names in the ANSI code page; ours are UTF-8.
TIFF* openTiff(const std::string& path, const char* mode, TIFFOpenOptions* options = nullptr) {
#ifdef _WIN32
    return TIFFOpenWExt(host::systemPath(path).c_str(), mode, options);
#else
    return TIFFOpenExt(path.c_str(), mode, options);
#endif
}

// libtiff counts a row's bytes in its tmsize_t: on 32-bit Windows a row of
// more than this makes its size 0, and libtiff refuses the file as it opens
// it. 64-bit libtiff would open it and fail later in other words; the file
// is refused alike on both, in the 32-bit words.
constexpr std::uint64_t MAX_TIFF_ROW_BYTES = INT32_MAX;
constexpr const char* NOT_OPENED = "not a TIFF file, or it cannot be opened";

FileOutcome libtiffFailure(const char* what) {
    return failure(lastTiffError[0] == '\0' ? std::string(what) : std::string(what) + ": " + lastTiffError);
}

std::int32_t dotsPerInch(float value, std::uint16_t unit) {
    if (!(value > 0) || unit == RESUNIT_NONE) return 0;
    const double perInch = unit == RESUNIT_CENTIMETER ? value * CENTIMETRES_PER_INCH : value;
    return perInch < INT32_MAX ? static_cast<std::int32_t>(std::lround(perInch)) : 0;
}

void readResolution(TIFF* tiff, host::Image& image) {
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1 && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1) {
        image.xResolution = dotsPerInch(x, unit);
        image.yResolution = dotsPerInch(y, unit);
    }
}

// One sample per pixel, one bit per sample, white or black is 0: the rows
// are ours already, up to inversion.
bool isBilevelStrips(TIFF* tiff) {
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) return false;
    return bits == 1 && samples == 1 && TIFFIsTiled(tiff) == 0 &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

FileOutcome readBilevel(TIFF* tiff, host::Image& image) {
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool invert = photometric == PHOTOMETRIC_MINISBLACK;
    const std::size_t rowBytes = codec::rowBytes(image.width);
    if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != rowBytes) return failure("an unexpected TIFF row size");
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        if (TIFFReadScanline(tiff, row, static_cast<std::uint32_t>(y), 0) != 1) {
            return libtiffFailure("damaged TIFF image data");
        }
        if (invert) {
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        }
        codec::clearRowTail(row, image.width);
    }
    return success();
}

FileOutcome readThroughRgba(TIFF* tiff, int cutOff, host::Image& image) {
    char reason[1024] = "";
    if (TIFFRGBAImageOK(tiff, reason) != 1) return failure(std::string("a TIFF image libtiff cannot read: ") + reason);
    TIFFRGBAImage rgba{};
    if (TIFFRGBAImageBegin(&rgba, tiff, 0, reason) != 1) {
        return failure(std::string("a TIFF image libtiff cannot read: ") + reason);
    }
    struct End {
        TIFFRGBAImage& rgba;
        ~End() { TIFFRGBAImageEnd(&rgba); }
    } end{rgba};
    // libtiff's RGBA reader would flip a page stored bottom-up or mirrored
    // but not turn one stored a quarter round (it treats 5 to 8 as 1 to 4),
    // and would flip each band of rows on its own. Asking for the file's
    // own orientation gets the rows as stored, and the caller makes them
    // upright on both paths alike.
    rgba.req_orientation = rgba.orientation;
    const auto width = static_cast<std::uint32_t>(image.width);
    std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * RGBA_BAND_ROWS);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(image.height); top += RGBA_BAND_ROWS) {
        const std::uint32_t rows = std::min<std::uint32_t>(RGBA_BAND_ROWS, image.height - top);
        rgba.row_offset = static_cast<int>(top);
        rgba.col_offset = 0;
        if (TIFFRGBAImageGet(&rgba, band.data(), width, rows) != 1) return libtiffFailure("damaged TIFF image data");
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint8_t* row = image.row(static_cast<std::int32_t>(top + r));
            const std::uint32_t* pixels = band.data() + static_cast<std::size_t>(r) * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = pixels[x];
                // libtiff hands colour premultiplied by alpha: over white
                // adds the white that shows through.
                const int grey =
                    luminance(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)) + (255 - static_cast<int>(TIFFGetA(p)));
                if (grey < cutOff) codec::setBlack(row, x);
            }
        }
    }
    return success();
}

}  // namespace

namespace {

// The page's one Group 4 strip, read raw and proven whole by one strict
// decode that also gives the pixels, when it can be carried as it is:
// one strip, FillOrder 1 (a FillOrder 2 strip would need its bits
// reversed; it is decoded by libtiff and coded again), white as 0, no
// turn or mirror. Nothing (and `image` untouched) otherwise.
std::optional<CodedStream> provenG4Strip(TIFF* tiff, host::Image& image, std::uint16_t orientation) {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!isBilevelStrips(tiff) || compression != COMPRESSION_CCITTFAX4 || fillOrder != FILLORDER_MSB2LSB ||
        photometric != PHOTOMETRIC_MINISWHITE || TIFFNumberOfStrips(tiff) != 1 ||
        (isOrientation(orientation) && orientation != UPRIGHT)) {
        return std::nullopt;
    }
    toff_t* sizes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes) != 1 || sizes == nullptr) return std::nullopt;
    // A strip larger than its rows could ever need (4 bytes a pixel is far
    // past any G4 page) is not read raw; libtiff reads what it can.
    const std::uint64_t size = sizes[0];
    const std::uint64_t largest = static_cast<std::uint64_t>(image.width) * image.height / 2 + 4096;
    if (size == 0 || size > largest) return std::nullopt;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(size));
    const tmsize_t got = TIFFReadRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    if (got <= 0) return std::nullopt;
    host::Image decoded;
    decoded.xResolution = image.xResolution;
    decoded.yResolution = image.yResolution;
    StreamCheckResult checked = checkCodedStream(codec::CcittCoding::G4, raw.data(), static_cast<std::size_t>(got),
                                                 image.width, image.height, &decoded);
    // A damaged strip goes the ordinary way, where libtiff's reader
    // refuses it (or salvages nothing): it is never carried.
    if (checked.check != StreamCheck::Whole) return std::nullopt;
    image = std::move(decoded);
    return std::move(checked.stream);
}

FileOutcome readDirectory(TIFF* tiff, const ReadOptions& options, std::vector<Page>& pages) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        width == 0) {
        return failure("a TIFF page without a size");
    }
    std::uint16_t orientation = UPRIGHT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // Both the stored page and the upright one are allocated.
    for (const auto& [w, h] : {std::pair{width, height}, std::pair{height, width}}) {
        if (const std::string refused = checkPixelLimit(w, h, options.maxPixels); !refused.empty()) {
            return failure(refused);
        }
    }
    host::Image image = host::Image::blank(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    readResolution(tiff, image);
    std::optional<CodedStream> coded;
    if (options.keepCoded) coded = provenG4Strip(tiff, image, orientation);
    if (coded) {
        pages.push_back({std::move(image), std::move(coded), false});
        return success();
    }
    const FileOutcome outcome = isBilevelStrips(tiff)
                                    ? readBilevel(tiff, image)
                                    : readThroughRgba(tiff, greyCutOff(options.thresholdPercent), image);
    if (!outcome.ok) return outcome;
    // Viewers show the page as the Orientation tag says; so does every output.
    const bool reoriented = isOrientation(orientation) && orientation != UPRIGHT;
    if (reoriented) image = uprightImage(image, orientation);
    pages.push_back({std::move(image), std::nullopt, reoriented});
    return outcome;
}

}  // namespace

FileOutcome readTiff(const host::FilterModule&, const std::string& path, const ReadOptions& options,
                     std::vector<Page>& pages) {
    installHandlers();
    lastTiffError[0] = '\0';
    // "m": read through plain file reads, not a memory map, so that a file
    // truncated under us is a read error and not a fault.
    Tiff tiff(openTiff(path, "rm"));
    if (tiff == nullptr) return libtiffFailure(NOT_OPENED);
    if (TIFFScanlineSize64(tiff.get()) > MAX_TIFF_ROW_BYTES) {
        return failure(std::string(NOT_OPENED) + ": Cannot handle zero scanline size");
    }
    if (!options.allPages) {
        // Counting walks the chain of directories only, not their images.
        if (options.page > 1 || options.singlePageOnly) {
            const tdir_t count = TIFFNumberOfDirectories(tiff.get());
            if (options.page > 1 && static_cast<tdir_t>(options.page) > count) {
                return failure(pageMissing(options.page, count));
            }
            if (options.page == 0 && count > 1) return failure(severalPages(count));
        }
        if (options.page > 1 && TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(options.page - 1)) != 1) {
            return libtiffFailure(("page " + std::to_string(options.page) + " cannot be read").c_str());
        }
        return readDirectory(tiff.get(), options, pages);
    }
    // Every page in the file's order; the first that fails fails the file,
    // naming its page.
    for (int page = 1;; ++page) {
        FileOutcome outcome = readDirectory(tiff.get(), options, pages);
        if (!outcome.ok) {
            outcome.message = "page " + std::to_string(page) + ": " + outcome.message;
            return outcome;
        }
        // A document codes each page before the next is read (ReadOptions::pageRead).
        if (options.pageRead && !options.pageRead(pages.back())) {
            return failure("page " + std::to_string(page) + " cannot be coded");
        }
        if (TIFFReadDirectory(tiff.get()) != 1) return outcome;
    }
}

FileOutcome writeTiff(const host::FilterModule&, const std::string& path, const WriteOptions& options,
                      std::span<const Page> pages) {
    installHandlers();
    lastTiffError[0] = '\0';
    FileOutcome outcome = writeTiffDocument(path, pages, options);
    if (!outcome.ok && lastTiffError[0] != '\0') outcome.message += std::string(": ") + lastTiffError;
    return outcome;
}

namespace {

// libtiff's complaints about a damaged file are not for a page count to print.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::uint32_t countTiffPages(const std::string& path) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (options == nullptr) return 0;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    TIFF* tiff = openTiff(path, "rh", options.get());
    if (tiff == nullptr) return 0;
    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return pages;
}

}  // namespace tarn::smptool
