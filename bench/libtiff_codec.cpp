// SPDX-License-Identifier: MIT
#include "bench/libtiff_codec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tarn::bench {

const char* methodName(Method method) {
    switch (method) {
        case Method::G3_1D: return "G3_1D";
        case Method::G3_2D: return "G3_2D";
        case Method::G4: return "G4";
        case Method::PackBits: return "PackBits";
    }
    // Reached only when the value matches none of the cases above, so callers get a printable
    // string and not a null pointer.
    return "?";
}

namespace {

void errorHandler(const char* module, const char* format, va_list args) {
    // The module name may be null, and passing null to `%s` is undefined, hence the dash.
    std::fprintf(stderr, "libtiff error (%s): ", module != nullptr ? module : "-");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
}

void warningHandler(const char*, const char*, va_list) {}

MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Copies at most what is left after the position and moves the position on by that much. With 10
// bytes, position 8 and a request for 4, it copies 2, returns 2 and leaves the position at 10.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    // A seek may have put the position past the end. This test must come before the subtraction
    // below, which is unsigned and would wrap to a huge count.
    if (size <= 0 || file.position >= file.bytes.size()) {
        return 0;
    }
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.bytes.size() - file.position);
    std::memcpy(buffer, file.bytes.data() + file.position, static_cast<std::size_t>(count));
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    if (size <= 0) {
        return 0;
    }
    const std::uint64_t end = file.position + static_cast<std::uint64_t>(size);
    // Only a write that passes the end grows the file; one inside it overwrites in place, as when
    // libtiff goes back to fill in an offset. With 10 bytes, position 8 and size 4, the file grows
    // to 12. A gap left by an earlier seek past the end is filled with zeros.
    if (end > file.bytes.size()) {
        file.bytes.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(file.bytes.data() + file.position, buffer, static_cast<std::size_t>(size));
    file.position = end;
    return size;
}

// Offsets are unsigned, so a negative one arrives wrapped and the addition wraps it back: from 10,
// an offset of -4 gives 6. The position is not checked against the file's size; readProc and
// writeProc deal with one past the end.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = fileOf(handle);
    switch (whence) {
        case SEEK_SET: file.position = offset; break;
        case SEEK_CUR: file.position += offset; break;
        case SEEK_END: file.position = file.bytes.size() + offset; break;
        default: return static_cast<toff_t>(-1);
    }
    return file.position;
}

// The MemoryFile belongs to whoever opened it, so its bytes outlive TIFFClose; finish() and the
// two TIFF makers take them afterwards.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return fileOf(handle).bytes.size(); }

// Hands libtiff the vector's own storage, without a copy. The pointer holds only as long as the
// vector is not resized. Returning 1 reports that the mapping succeeded.
int mapProc(thandle_t handle, void** base, toff_t* size) {
    MemoryFile& file = fileOf(handle);
    *base = file.bytes.data();
    *size = file.bytes.size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

// The file's address becomes the handle that every callback gets back, so the file must stay alive
// and in place until TIFFClose. Returns null when libtiff can't open it.
TIFF* openMemory(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                          unmapProc);
}

// Tags of a single-strip bi-level page; 0 is white (MinIsWhite), as in the
// codec's rows. The vertical resolution is by default fine fax (196 dpi),
// above 150, so that libtiff's 2D coder uses K = 4 like the benchmarks' own
// coder.
bool setPageTags(TIFF* tif, Method method, std::int32_t width, std::int32_t height, double xDpi = 204.0,
                 double yDpi = 196.0) {
    int compression = COMPRESSION_PACKBITS;
    switch (method) {
        case Method::G3_1D:
        case Method::G3_2D: compression = COMPRESSION_CCITTFAX3; break;
        case Method::G4: compression = COMPRESSION_CCITTFAX4; break;
        case Method::PackBits: compression = COMPRESSION_PACKBITS; break;
    }
    // TIFFSetField is variadic, so each value must be passed in the type libtiff reads for that
    // tag, hence the casts. Rows per strip equal to the height makes strip 0 the whole page.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) == 1 &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) == 1 &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) == 1 && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1 &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height)) == 1 &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, xDpi) == 1 && TIFFSetField(tif, TIFFTAG_YRESOLUTION, yDpi) == 1 &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) == 1;
    // The fax option tags belong to the codec and are known to libtiff only once the compression
    // is set, so they come last. PackBits has none.
    if (ok && method == Method::G3_1D) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, static_cast<std::uint32_t>(0)) == 1;
    } else if (ok && method == Method::G3_2D) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, static_cast<std::uint32_t>(GROUP3OPT_2DENCODING)) == 1;
    } else if (ok && method == Method::G4) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, static_cast<std::uint32_t>(0)) == 1;
    }
    return ok;
}

}  // namespace

// The handlers are global to libtiff and so apply to every TIFF opened in the process.
void installLibtiffHandlers() {
    TIFFSetErrorHandler(errorHandler);
    TIFFSetWarningHandler(warningHandler);
}

// ---- Encoder ----------------------------------------------------------------

LibtiffEncoder::LibtiffEncoder(Method method, std::int32_t width, std::int32_t height) {
    tif_ = openMemory(file_, "w");
    if (tif_ != nullptr && !setPageTags(tif_, method, width, height)) {
        TIFFClose(tif_);
        tif_ = nullptr;
    }
}

LibtiffEncoder::~LibtiffEncoder() {
    if (tif_ != nullptr) {
        TIFFClose(tif_);
    }
}

// Strip 0 is the whole page, so one call takes all the rows. libtiff returns -1 on failure and
// otherwise a byte count.
bool LibtiffEncoder::encode(const std::uint8_t* rows, std::size_t size) {
    // libtiff takes a non-const buffer but only reads it when encoding.
    return TIFFWriteEncodedStrip(tif_, 0, const_cast<std::uint8_t*>(rows), static_cast<tmsize_t>(size)) >= 0;
}

// Closing makes libtiff write out what it still holds, including the directory, so it must come
// before the bytes are taken. The null keeps the destructor from closing a second time.
std::vector<std::uint8_t> LibtiffEncoder::finish() {
    if (tif_ != nullptr) {
        TIFFClose(tif_);
        tif_ = nullptr;
    }
    return std::move(file_.bytes);
}

// ---- Decoder ----------------------------------------------------------------

LibtiffDecoder::LibtiffDecoder(std::vector<std::uint8_t> tiffFile) {
    // The bytes must be in place before opening, since libtiff reads the header at once.
    file_.bytes = std::move(tiffFile);
    // The `c` turns off strip chopping, by which libtiff may present one big uncompressed strip as
    // several.
    tif_ = openMemory(file_, "rc");
}

LibtiffDecoder::~LibtiffDecoder() {
    if (tif_ != nullptr) {
        TIFFClose(tif_);
    }
}

// The decoded size, with rows padded to whole bytes: 1728 x 2292 pixels at one bit give 216 x 2292
// = 495072 bytes. An error gives 0.
std::size_t LibtiffDecoder::stripSize() const {
    const tmsize_t size = TIFFStripSize(tif_);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

bool LibtiffDecoder::decode(std::uint8_t* out, std::size_t size) {
    return TIFFReadEncodedStrip(tif_, 0, out, static_cast<tmsize_t>(size)) >= 0;
}

// Returns the strip still compressed, as stored. The array of counts belongs to libtiff and must
// not be freed here.
std::vector<std::uint8_t> LibtiffDecoder::rawStrip() {
    toff_t* counts = nullptr;
    if (TIFFGetField(tif_, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
        return {};
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(counts[0]));
    const tmsize_t got = TIFFReadRawStrip(tif_, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    // Trims to what was really read; a failed read leaves the vector empty.
    raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return raw;
}

// Wraps data that is already compressed: libtiff stores it untouched, so it must really be in the
// coding that `method` declares.
std::vector<std::uint8_t> makeTiffWithRawStrip(Method method, std::int32_t width, std::int32_t height,
                                               const std::vector<std::uint8_t>& coded) {
    MemoryFile file;
    TIFF* tif = openMemory(file, "w");
    if (tif == nullptr) {
        return {};
    }
    bool ok = setPageTags(tif, method, width, height);
    // libtiff takes a non-const buffer but only reads it when writing.
    ok = ok &&
         TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size())) >= 0;
    // Closed on failure too, to free the handle, and before the bytes are moved out, because
    // closing writes the directory.
    TIFFClose(tif);
    return ok ? std::move(file.bytes) : std::vector<std::uint8_t>{};
}

// Writes one directory per page. After a failure `ok` stays false, the remaining pages are skipped
// over and the result is empty.
std::vector<std::uint8_t> makeG4Tiff(const std::vector<G4TiffPage>& pages) {
    MemoryFile file;
    TIFF* tif = openMemory(file, "w");
    if (tif == nullptr) {
        return {};
    }
    bool ok = true;
    for (const G4TiffPage& page : pages) {
        ok = ok && setPageTags(tif, Method::G4, page.width, page.height, page.xDpi, page.yDpi);
        if (pages.size() > 1) {
            ok = ok && TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1;
        }
        // libtiff takes non-const buffers but only reads them when writing.
        if (page.g4 != nullptr) {
            // Data that is already G4 is stored as it is; otherwise libtiff encodes the page's
            // rows itself.
            ok = ok && TIFFWriteRawStrip(tif, 0, const_cast<std::uint8_t*>(page.g4->data()),
                                         static_cast<tmsize_t>(page.g4->size())) >= 0;
        } else {
            ok = ok && TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(page.rows),
                                             static_cast<tmsize_t>(page.rowsSize)) >= 0;
        }
        // Ends this page and starts an empty directory, which is why the tags are set anew for
        // each page and strip 0 then means the next page's strip.
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok ? std::move(file.bytes) : std::vector<std::uint8_t>{};
}

}  // namespace tarn::bench
