// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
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

// What libtiff said while one file was read. Its handlers are given to
// that one file (TIFFOpenExt), so that threads reading files at once each
// hear their own, and they hear every error and warning, also those of a
// call that returns success: libtiff's decoders report a damaged row and go
// on, handing back rows of their own invention.
struct HeardFromLibtiff {
    // The last error, for a call that fails: libtiff tells the cause first
    // ("Integer overflow in ...") and its verdict last ("Cannot handle zero
    // scanline size"), the words a person can act on.
    std::string error;
    // While a page's image data is read: the first error or warning that
    // says the data is damaged.
    bool readingData = false;
    std::string damage;
};

// The warnings that say a page's data is damaged or cut short: the fax
// codecs' (a row ending early or running long, a code that is none, the
// data ending before the rows), and the other codecs' and the strip
// reader's words for data that is missing or wrong. Warnings about tags
// (an unknown tag, a value out of range) come while a directory is read,
// never here; the rest said while data is read (old-style LZW codes, a
// JPEG strip's odd size) are about the form of good data.
bool isDamageWarning(std::string_view text) {
    static constexpr std::string_view DAMAGE[] = {"premature",       "line length mismatch",
                                                  "bad code",        "read error",
                                                  "can't read",      "cannot read",
                                                  "not enough data", "corrupt",
                                                  "discarding",      "decoding error",
                                                  "truncated",       "whereas",
                                                  "lack of data",    "invalid",
                                                  "bogus",           "damaged"};
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string_view words : DAMAGE) {
        if (lower.find(words) != std::string::npos) return true;
    }
    return false;
}

std::string heardText(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

// Both return 1: the message is heard here only, not by the process-wide handlers.
int heardError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& heard = *static_cast<HeardFromLibtiff*>(user);
    const std::string text = heardText(format, arguments);
    heard.error = text;
    if (heard.readingData && heard.damage.empty()) heard.damage = text;
    return 1;
}

int heardWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& heard = *static_cast<HeardFromLibtiff*>(user);
    if (!heard.readingData || !heard.damage.empty()) return 1;
    const std::string text = heardText(format, arguments);
    if (isDamageWarning(text)) heard.damage = text;
    return 1;
}

// A TIFF opened for reading with `heard` as its handlers' own.
Tiff openHearing(const std::string& path, const char* mode, HeardFromLibtiff& heard) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), heardError, &heard);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), heardWarning, &heard);
    return Tiff(openTiff(path, mode, options.get()));
}

FileOutcome heardFailure(const HeardFromLibtiff& heard, const std::string& what) {
    return failure(heard.error.empty() ? what : what + ": " + heard.error);
}

// Hears damage while it lives: a page's image data is being read.
struct ReadingData {
    HeardFromLibtiff& heard;
    explicit ReadingData(HeardFromLibtiff& h) : heard(h) {
        heard.readingData = true;
        heard.damage.clear();
    }
    ~ReadingData() { heard.readingData = false; }
    ReadingData(const ReadingData&) = delete;
    ReadingData& operator=(const ReadingData&) = delete;
};

// How a page whose data broke in its stored rows from `firstBad` (from 0)
// ends: strictly it fails, naming the page, the rows and libtiff's words;
// leniently the rows before are kept, the rest made white, and it is told.
struct PageDamage {
    int page = 1;
    bool lenient = false;
};

FileOutcome damagedRows(const PageDamage& where, host::Image& image, std::int32_t firstBad, std::int32_t lastBad,
                        const HeardFromLibtiff& heard, Page& page) {
    const std::string rows = firstBad == lastBad
                                 ? "row " + std::to_string(firstBad + 1)
                                 : "rows " + std::to_string(firstBad + 1) + " to " + std::to_string(lastBad + 1);
    const std::string words =
        heard.damage.empty() ? std::string("libtiff cannot decode it") : "libtiff: " + heard.damage;
    const std::string prefix = "page " + std::to_string(where.page) + ": damaged TIFF image data";
    if (!where.lenient) return failure(prefix + " at " + rows + " (" + words + "; --lenient keeps what can be read)");
    for (std::int32_t y = firstBad; y < image.height; ++y) {
        std::fill_n(image.row(y), static_cast<std::size_t>(image.bytesPerLine), std::uint8_t{0});
    }
    page.salvaged = true;
    page.rowsLost = image.height - firstBad;
    FileOutcome outcome = success();
    outcome.warnings.push_back(prefix + ", first at " + rows + " (" + words + "); " + std::to_string(page.rowsLost) +
                               " rows lost (white), the rest coded again");
    return outcome;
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

FileOutcome readBilevel(TIFF* tiff, host::Image& image, HeardFromLibtiff& heard, const PageDamage& where, Page& page) {
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool invert = photometric == PHOTOMETRIC_MINISBLACK;
    const std::size_t rowBytes = codec::rowBytes(image.width);
    if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != rowBytes) return failure("an unexpected TIFF row size");
    const ReadingData reading(heard);
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        // libtiff decodes the row asked for and no further: damage heard now is in this row.
        if (TIFFReadScanline(tiff, row, static_cast<std::uint32_t>(y), 0) != 1 || !heard.damage.empty()) {
            return damagedRows(where, image, y, y, heard, page);
        }
        if (invert) {
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        }
        codec::clearRowTail(row, image.width);
    }
    return success();
}

FileOutcome readThroughRgba(TIFF* tiff, int cutOff, host::Image& image, HeardFromLibtiff& heard,
                            const PageDamage& where, Page& page) {
    char reason[1024] = "";
    if (TIFFRGBAImageOK(tiff, reason) != 1) return failure(std::string("a TIFF image libtiff cannot read: ") + reason);
    TIFFRGBAImage rgba{};
    // Stopping on an error: otherwise a strip that cannot be read is skipped
    // and its rows are left as they were.
    if (TIFFRGBAImageBegin(&rgba, tiff, 1, reason) != 1) {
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
    const ReadingData reading(heard);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(image.height); top += RGBA_BAND_ROWS) {
        const std::uint32_t rows = std::min<std::uint32_t>(RGBA_BAND_ROWS, image.height - top);
        rgba.row_offset = static_cast<int>(top);
        rgba.col_offset = 0;
        // Each band decodes its strips from their start: the bands before
        // were heard whole, so damage heard now lies in this band's rows.
        if (TIFFRGBAImageGet(&rgba, band.data(), width, rows) != 1 || !heard.damage.empty()) {
            return damagedRows(where, image, static_cast<std::int32_t>(top), static_cast<std::int32_t>(top + rows - 1),
                               heard, page);
        }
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
// decode, when it can be carried as it is: one strip, FillOrder 1 (a
// FillOrder 2 strip would need its bits reversed; it is decoded by libtiff
// and coded again), white as 0, no turn or mirror. The same decode gives
// the pixels, or with pixelsOnDemand only measures the stream and the page
// comes without them, as an SMP page does: a long document of carried
// pages then holds their streams, not their rows. Nothing (and `image`
// untouched) otherwise.
std::optional<CodedStream> provenG4Strip(TIFF* tiff, const ReadOptions& options, host::Image& image,
                                         std::uint16_t orientation) {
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
    // A strip cut short by the end of the file is read by libtiff, which says so.
    if (got != static_cast<tmsize_t>(raw.size())) return std::nullopt;
    host::Image decoded;
    decoded.xResolution = image.xResolution;
    decoded.yResolution = image.yResolution;
    StreamCheckResult checked =
        checkCodedStream(codec::CcittCoding::G4, raw.data(), raw.size(), image.width, image.height,
                         options.pixelsOnDemand ? nullptr : &decoded, options.carryTarget);
    // A damaged strip goes the ordinary way, where libtiff's reader hears
    // the damage: it is never carried.
    if (checked.check != StreamCheck::Whole) return std::nullopt;
    if (options.pixelsOnDemand) {
        decoded.width = image.width;
        decoded.height = image.height;
        decoded.bytesPerLine = host::Image::paddedBytesPerLine(image.width);
    }
    image = std::move(decoded);
    return std::move(checked.stream);
}

FileOutcome readDirectory(TIFF* tiff, const ReadOptions& options, const PageDamage& where, HeardFromLibtiff& heard,
                          std::vector<Page>& pages) {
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
    Page page;
    host::Image& image = page.image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    readResolution(tiff, image);
    if (options.keepCoded) {
        const ReadingData reading(heard);
        page.coded = provenG4Strip(tiff, options, image, orientation);
    }
    if (page.coded) {
        pages.push_back(std::move(page));
        return success();
    }
    host::Image blank = host::Image::blank(image.width, image.height);
    blank.xResolution = image.xResolution;
    blank.yResolution = image.yResolution;
    image = std::move(blank);
    FileOutcome outcome = isBilevelStrips(tiff)
                              ? readBilevel(tiff, image, heard, where, page)
                              : readThroughRgba(tiff, greyCutOff(options.thresholdPercent), image, heard, where, page);
    if (!outcome.ok) return outcome;
    // Viewers show the page as the Orientation tag says; so does every output.
    page.reoriented = isOrientation(orientation) && orientation != UPRIGHT;
    if (page.reoriented) image = uprightImage(image, orientation);
    pages.push_back(std::move(page));
    return outcome;
}

void keepWarnings(FileOutcome& into, const FileOutcome& from) {
    into.warnings.insert(into.warnings.end(), from.warnings.begin(), from.warnings.end());
}

// What the page's directory says beside its pixels, its text tags as the
// file holds them.
PageMetadata readMetadata(TIFF* tiff) {
    PageMetadata metadata;
    for (const auto& [tag, field] : {std::pair<ttag_t, std::string*>{TIFFTAG_DOCUMENTNAME, &metadata.documentName},
                                     {TIFFTAG_IMAGEDESCRIPTION, &metadata.imageDescription},
                                     {TIFFTAG_ARTIST, &metadata.artist},
                                     {TIFFTAG_SOFTWARE, &metadata.software},
                                     {TIFFTAG_DATETIME, &metadata.dateTime},
                                     {TIFFTAG_MAKE, &metadata.make},
                                     {TIFFTAG_MODEL, &metadata.model},
                                     {TIFFTAG_COPYRIGHT, &metadata.copyright}}) {
        const char* text = nullptr;
        if (TIFFGetField(tiff, tag, &text) == 1 && text != nullptr) *field = text;
    }
    return metadata;
}

// A page read from the current directory, with what the directory says of it.
FileOutcome readPage(TIFF* tiff, const ReadOptions& options, const PageDamage& where, HeardFromLibtiff& heard,
                     std::vector<Page>& pages) {
    const std::size_t before = pages.size();
    FileOutcome outcome = readDirectory(tiff, options, where, heard, pages);
    if (outcome.ok && pages.size() > before) pages.back().metadata = readMetadata(tiff);
    return outcome;
}

}  // namespace

FileOutcome readTiff(const host::FilterModule&, const std::string& path, const ReadOptions& options,
                     std::vector<Page>& pages) {
    // What is not heard by the file's own handlers (nothing that libtiff
    // says of a file opened here) goes to the quiet process-wide ones.
    installHandlers();
    HeardFromLibtiff heard;
    // "m": read through plain file reads, not a memory map, so that a file
    // truncated under us is a read error and not a fault.
    Tiff tiff = openHearing(path, "rm", heard);
    if (tiff == nullptr) return heardFailure(heard, NOT_OPENED);
    if (TIFFScanlineSize64(tiff.get()) > MAX_TIFF_ROW_BYTES) {
        return failure(std::string(NOT_OPENED) + ": Cannot handle zero scanline size");
    }
    // Counting walks the chain of directories only, not their images: the
    // pages `info` tells of, every one of which is read or accounted for.
    const tdir_t count = TIFFNumberOfDirectories(tiff.get());
    if (!options.allPages) {
        if (options.page > 1 && static_cast<tdir_t>(options.page) > count) {
            return failure(pageMissing(options.page, count));
        }
        if (options.page == 0 && options.singlePageOnly && count > 1) return failure(severalPages(count));
        const int page = std::max(options.page, 1);
        if (page > 1 && TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page - 1)) != 1) {
            return heardFailure(heard, "page " + std::to_string(page) + " cannot be read");
        }
        return readPage(tiff.get(), options, {page, options.lenient}, heard, pages);
    }
    // Every page in the file's order. One that fails fails the file, naming
    // it; leniently a page whose data is damaged keeps what was read, and
    // the pages past one whose directory cannot be read are told as lost.
    FileOutcome outcome = success();
    for (int page = 1;; ++page) {
        const FileOutcome read = readPage(tiff.get(), options, {page, options.lenient}, heard, pages);
        if (!read.ok) {
            // Damage names its page itself, as it does when one page is read.
            if (read.message.rfind("page ", 0) == 0) return read;
            return failure("page " + std::to_string(page) + ": " + read.message);
        }
        keepWarnings(outcome, read);
        // A document codes each page before the next is read (ReadOptions::pageRead).
        if (options.pageRead && !options.pageRead(pages.back())) {
            return failure("page " + std::to_string(page) + " cannot be coded");
        }
        heard.error.clear();
        if (TIFFReadDirectory(tiff.get()) == 1) continue;
        if (static_cast<tdir_t>(page) >= count) return outcome;
        const std::string lost = "page " + std::to_string(page + 1) + " of " + std::to_string(count) +
                                 " cannot be read" + (heard.error.empty() ? "" : ": " + heard.error);
        if (!options.lenient) return failure(lost + " (--lenient keeps the pages before it)");
        for (tdir_t missing = static_cast<tdir_t>(page) + 1; missing <= count; ++missing) {
            outcome.lostPages.push_back({static_cast<int>(missing), lost});
        }
        outcome.warnings.push_back(
            lost + "; " +
            (static_cast<tdir_t>(page) + 1 == count
                 ? "it is lost"
                 : "pages " + std::to_string(page + 1) + " to " + std::to_string(count) + " are lost"));
        return outcome;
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
