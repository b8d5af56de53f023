// SPDX-License-Identifier: MIT
// libtiff over an in-memory file: write one strip coded by libtiff and read it
// back raw, or write a raw strip and let libtiff decode it.
#include "codec/tiff_writer_oracle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarn::test {

// Draws bi-level bitmaps, passes them through libtiff's fax codecs in either direction, and adds,
// finds or cuts end-of-line markers in coded streams. libtiffEncode and libtiffDecode follow one
// path: open a MessageScope, write strip 0 into a MemoryFile, close the writer, set the position
// back to 0, and read the strip with a second handle. Errors that libtiff reports meanwhile reach
// the caller's string through the thread-local currentError, and a single one makes the result
// empty. The marker functions need no libtiff: withoutEofb builds on the positions eolBitEnds
// returns, and appendRtc works bit by bit.
Bitmap::Bitmap(std::int32_t w, std::int32_t h)
    : width(w), height(h), bits(static_cast<std::size_t>(w + 7) / 8 * static_cast<std::size_t>(h), 0) {}

bool Bitmap::pixel(std::int32_t x, std::int32_t y) const { return ((row(y)[x / 8] >> (7 - x % 8)) & 1) != 0; }

void Bitmap::set(std::int32_t x, std::int32_t y, bool black) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
    std::uint8_t& byte = row(y)[x / 8];
    byte = static_cast<std::uint8_t>(black ? (byte | mask) : (byte & ~mask));
}

namespace {

// ---- Images ------------------------------------------------------------------

std::uint32_t nextRandom(std::uint32_t& state) {
    // A linear congruential step modulo 2^32, by unsigned wrap-around. The low bits of such a
    // generator repeat after short periods, so the lowest 8 are dropped before callers take small
    // remainders.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Bitmap solid(std::int32_t width, std::int32_t height, bool black) {
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) image.set(x, y, black);
    return image;
}

// Dark blocks of glyph-sized random strokes on white, like lines of text.
Bitmap textLike(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Bitmap image(width, height);
    std::uint32_t state = seed;
    // Height 72 takes five lines, at rows 2, 16, 30, 44 and 58; a height of 12 or less stays
    // white.
    for (std::int32_t top = 2; top + 10 < height; top += 14) {
        for (std::int32_t left = static_cast<std::int32_t>(nextRandom(state) % 9); left + 6 < width;) {
            const std::int32_t glyph = 3 + static_cast<std::int32_t>(nextRandom(state) % 6);
            for (std::int32_t y = top; y < top + 10; ++y)
                for (std::int32_t x = left; x < std::min(left + glyph, width); ++x)
                    if (nextRandom(state) % 3 != 0) image.set(x, y, true);
            // Gaps between glyphs, and wider ones between words.
            const std::int32_t gap = 1 + static_cast<std::int32_t>(nextRandom(state) % 5);
            // Glyphs are 3 to 8 wide and gaps 1 to 5, or 9 to 45 about one time in seven, so left
            // grows by at least 4 and the loop ends.
            left += glyph + (nextRandom(state) % 7 == 0 ? 9 * gap : gap);
        }
    }
    return image;
}

// Rows alternating: even rows black at every even pixel, odd rows at every odd.
Bitmap checkerboard(std::int32_t width, std::int32_t height) {
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) image.set(x, y, (x + y) % 2 == 0);
    return image;
}

// One black pixel per row, at the first or the last pixel in turn, and a row
// black only at both ends.
Bitmap rowEnds(std::int32_t width, std::int32_t height) {
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // Going by y % 3: 0 blackens the first pixel, 1 leaves the row white, and 2 blackens both
        // ends, the first of them in the next statement.
        if (y % 3 != 1) image.set(y % 3 == 0 ? 0 : width - 1, y, true);
        if (y % 3 == 2) image.set(0, y, true);
    }
    return image;
}

// Long runs of both colours, ending or starting at the row ends, so that runs
// need make-up codes (two of them beyond 2560 pixels).
Bitmap longRuns(std::int32_t width, std::int32_t height) {
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // split moves right row by row without reaching either end of a wide image: with 5200 by
        // 24 it goes from 208 to 4992. The product comes before the division so that the steps
        // keep their precision.
        const std::int32_t split = (width * (y + 1)) / (height + 1);
        for (std::int32_t x = 0; x < width; ++x) image.set(x, y, (x < split) == (y % 2 == 0));
    }
    return image;
}

// ---- libtiff over memory -------------------------------------------------------

struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// The handle is the address openMemory gave libtiff, so the MemoryFile must stay in place until
// TIFFClose.
MemoryFile& fileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    // A position past the end must not reach the subtraction, which would wrap to a huge count.
    const std::size_t available = file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    const std::size_t count = std::min(available, static_cast<std::size_t>(size));
    if (count > 0) std::memcpy(buffer, file.bytes.data() + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile& file = fileOf(handle);
    const auto count = static_cast<std::size_t>(size);
    if (file.bytes.size() < file.position + count) file.bytes.resize(file.position + count);
    if (count > 0) std::memcpy(file.bytes.data() + file.position, buffer, count);
    file.position += count;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = fileOf(handle);
    std::size_t base = 0;
    if (whence == SEEK_CUR) base = file.position;
    if (whence == SEEK_END) base = file.bytes.size();
    file.position = base + static_cast<std::size_t>(offset);
    return static_cast<toff_t>(file.position);
}

int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<toff_t>(fileOf(handle).bytes.size()); }
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages go to the current call's `error`, not to stderr.
thread_local std::string* currentError = nullptr;

void recordMessage(const char* module, const char* format, va_list args) {
    if (currentError == nullptr) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *currentError += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

// Directs libtiff's errors on this thread to one string for the life of the object. The previous
// target is put back at the end, so scopes may nest, provided they end in reverse order, as locals
// do.
class MessageScope {
public:
    explicit MessageScope(std::string* error) : previous_(currentError) {
        // The handlers are process-wide, so a static sets them once, on first use; currentError
        // does the routing per thread.
        [[maybe_unused]] static const bool installed = [] {
            TIFFSetErrorHandler(recordMessage);
            TIFFSetWarningHandler(nullptr);
            return true;
        }();
        // With no string from the caller, scratch_ collects the text, so failed() works either
        // way.
        currentError = error != nullptr ? error : &scratch_;
        // failed() tests for an empty string, so text left from an earlier call would count as a
        // failure.
        currentError->clear();
    }
    ~MessageScope() { currentError = previous_; }
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
    bool failed() const { return !currentError->empty(); }

private:
    std::string* previous_;
    std::string scratch_;
};

TIFF* openMemory(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                          memoryMap, memoryUnmap);
}

bool setTags(TIFF* tiff, std::int32_t width, std::int32_t height, const TiffCoding& coding) {
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1;
    ok = ok && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height)) == 1;
    // Must come before the two tags below, which libtiff accepts only with a fax codec selected.
    ok = ok && TIFFSetField(tiff, TIFFTAG_COMPRESSION, coding.compression) == 1;
    if (ok && coding.compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, coding.t4Options) == 1;
    // A negative faxMode leaves the codec's own default in force.
    if (ok && coding.faxMode >= 0) ok = TIFFSetField(tiff, TIFFTAG_FAXMODE, coding.faxMode) == 1;
    return ok;
}

}  // namespace

std::vector<NamedBitmap> oracleImages() {
    std::vector<NamedBitmap> images;
    // 5200: runs that need two make-up codes.
    const std::int32_t widths[] = {1, 7, 8, 31, 32, 33, 64, 1700, 1728, 2560, 2600, 5200};
    for (const std::int32_t width : widths) {
        const std::string suffix = "_w" + std::to_string(width);
        const std::int32_t height = width >= 1700 ? 24 : 40;
        images.push_back({"white" + suffix, solid(width, height, false)});
        images.push_back({"black" + suffix, solid(width, height, true)});
        images.push_back({"random" + suffix, randomBitmap(width, height, static_cast<std::uint32_t>(width), 50)});
        images.push_back({"sparse" + suffix, randomBitmap(width, height, static_cast<std::uint32_t>(width) + 7, 4)});
        images.push_back({"checker" + suffix, checkerboard(width, height)});
        images.push_back({"alternating" + suffix, alternatingRows(width, height)});
        images.push_back({"rowends" + suffix, rowEnds(width, height)});
        images.push_back({"longruns" + suffix, longRuns(width, height)});
        // Three times the height gives room for eight lines of glyphs at 120 rows and five at 72.
        if (width >= 31)
            images.push_back({"text" + suffix, textLike(width, height * 3, 11u * static_cast<std::uint32_t>(width))});
    }
    return images;
}

// Rows are identical, unlike those of checkerboard, which shift by a pixel: in two-dimensional
// coding the edges here lie straight below those of the row above.
Bitmap alternatingRows(std::int32_t width, std::int32_t height) {
    Bitmap image(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; x += 2) image.set(x, y, true);
    return image;
}

Bitmap randomBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed, int blackPercent) {
    Bitmap image(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            image.set(x, y, static_cast<int>(nextRandom(state) % 100) < blackPercent);
    return image;
}

std::optional<std::vector<std::uint8_t>> libtiffEncode(const Bitmap& image, const TiffCoding& coding,
                                                       std::string* error) {
    // Comes before the first libtiff call so that errors from opening are caught too.
    MessageScope messages(error);
    MemoryFile file;
    TIFF* writer = openMemory(file, "w");
    if (writer == nullptr) return std::nullopt;
    bool ok = setTags(writer, image.width, image.height, coding);
    // libtiff codes from a buffer it may change.
    std::vector<std::uint8_t> rows = image.bits;
    ok = ok && TIFFWriteEncodedStrip(writer, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
    TIFFClose(writer);
    // Checked after TIFFClose, because closing still writes the directory and can report errors of
    // its own.
    if (!ok || messages.failed()) return std::nullopt;

    file.position = 0;
    TIFF* reader = openMemory(file, "r");
    if (reader == nullptr) return std::nullopt;
    const tmsize_t rawSize = TIFFRawStripSize(reader, 0);
    std::vector<std::uint8_t> stream(rawSize > 0 ? static_cast<std::size_t>(rawSize) : 0);
    const tmsize_t read =
        stream.empty() ? 0 : TIFFReadRawStrip(reader, 0, stream.data(), static_cast<tmsize_t>(stream.size()));
    TIFFClose(reader);
    if (read < 0 || messages.failed()) return std::nullopt;
    stream.resize(static_cast<std::size_t>(read));
    return stream;
}

std::optional<Bitmap> libtiffDecode(const std::vector<std::uint8_t>& stream, std::int32_t width, std::int32_t height,
                                    const TiffCoding& coding, std::string* error) {
    MessageScope messages(error);
    MemoryFile file;
    TIFF* writer = openMemory(file, "w");
    if (writer == nullptr) return std::nullopt;
    bool ok = setTags(writer, width, height, coding);
    std::vector<std::uint8_t> raw = stream;
    ok = ok && TIFFWriteRawStrip(writer, 0, raw.data(), static_cast<tmsize_t>(raw.size())) >= 0;
    TIFFClose(writer);
    if (!ok || messages.failed()) return std::nullopt;

    file.position = 0;
    TIFF* reader = openMemory(file, "r");
    if (reader == nullptr) return std::nullopt;
    // FAXMODE is a pseudo-tag that is not stored in the file, so the writer's setting has to be
    // repeated for the reader.
    if (coding.faxMode >= 0) TIFFSetField(reader, TIFFTAG_FAXMODE, coding.faxMode);
    Bitmap image(width, height);
    const tmsize_t read = TIFFReadEncodedStrip(reader, 0, image.bits.data(), static_cast<tmsize_t>(image.bits.size()));
    TIFFClose(reader);
    if (read < 0 || messages.failed()) return std::nullopt;
    return image;
}

// The marker starts on the byte boundary after the existing data; zero bits before it just
// lengthen the first run of zeros, which readers take as fill.
void appendRtc(std::vector<std::uint8_t>& stream, bool twoDimensional) {
    std::uint32_t pending = 0;
    int count = 0;
    auto put = [&](std::uint32_t bits, int length) {
        for (int i = length - 1; i >= 0; --i) {
            pending = (pending << 1) | ((bits >> i) & 1u);
            if (++count == 8) {
                stream.push_back(static_cast<std::uint8_t>(pending));
                pending = 0;
                count = 0;
            }
        }
    };
    for (int i = 0; i < 6; ++i) twoDimensional ? put(0x003, 13) : put(0x001, 12);
    // Six 12-bit codes make 72 bits, exactly 9 bytes. Six 13-bit codes make 78, so 6 bits remain
    // and are shifted up by 2 to fill a tenth byte.
    if (count > 0) stream.push_back(static_cast<std::uint8_t>(pending << (8 - count)));
}

std::vector<std::size_t> eolBitEnds(const std::vector<std::uint8_t>& stream) {
    std::vector<std::size_t> ends;
    std::size_t zeros = 0;
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
        if (((stream[bit / 8] >> (7 - bit % 8)) & 1) == 0) {
            ++zeros;
            continue;
        }
        // bit + 1 is the position just after the 1: the bytes 00 10 hold eleven zeros and a 1 at
        // bit 11, giving 12. Longer runs of zeros count too, as fill before the code.
        if (zeros >= 11) ends.push_back(bit + 1);
        zeros = 0;
    }
    return ends;
}

std::vector<std::uint8_t> withoutEofb(const std::vector<std::uint8_t>& stream) {
    const std::vector<std::size_t> ends = eolBitEnds(stream);
    if (ends.size() != 2) return stream;  // no EOFB as libtiff writes it
    // Counting 12 back from the 1 leaves further zeros with the data they may belong to. At least
    // eleven zeros come before that 1, so start cannot be negative.
    const std::size_t start = ends[0] - 12;
    // Rounds up to keep a partly used byte. With start = 13, 2 bytes stay and the mask's low byte
    // is 0xF8, which keeps 5 bits and clears the marker's.
    std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>((start + 7) / 8));
    if (start % 8 != 0) cut.back() = static_cast<std::uint8_t>(cut.back() & (0xFF00u >> (start % 8)));
    return cut;
}

}  // namespace tarn::test
