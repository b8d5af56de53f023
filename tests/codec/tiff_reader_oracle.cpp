// SPDX-License-Identifier: MIT
// The in-memory TIFF behind the oracle: libtiff reads and writes a byte
// vector through TIFFClientOpen's callbacks, so no file is ever made.
#include "tests/codec/tiff_reader_oracle.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>

namespace tarn::test::encoder {

using tarn::codec::CcittCoding;

// Draws bi-level test images and runs CCITT coding through libtiff in both directions, as a
// reference to compare with. libtiffDecode and libtiffEncode both write strip 0 of a TIFF into a
// local MemoryFile, close it, then reopen the same bytes and read the strip back, decoded or raw.
// QuietLibtiff must live through those calls: it sends libtiff's errors to lastMessage, where
// failure() picks them up. That message and the handlers are shared by the whole process, so two
// such calls must not overlap.
Image::Image(std::int32_t w, std::int32_t h)
    : width(w), height(h), bits(stride() * static_cast<std::size_t>(std::max(h, 0)), 0) {}

// The top bit of a byte is its leftmost pixel, hence the reversed shift: x = 10 reads byte 1
// shifted right by 5. Nothing is checked against the width, so x and y must lie inside the buffer.
bool Image::pixel(std::int32_t x, std::int32_t y) const { return ((row(y)[x >> 3] >> (7 - (x & 7))) & 1) != 0; }

void Image::set(std::int32_t x, std::int32_t y, bool black) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    std::uint8_t& byte = row(y)[x >> 3];
    byte = black ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

Image Image::masked() const {
    Image copy = *this;
    // Width 31 uses 7 bits of its last byte, so keep is 0xFE and one bit is cleared. A width that
    // is a multiple of 8 has no padding and must skip this: the shift would be 8, keep would
    // become 0 and the last eight pixels of the row would be wiped.
    if (width % 8 != 0) {
        const auto keep = static_cast<std::uint8_t>(0xFFu << (8 - width % 8));
        for (std::int32_t y = 0; y < height; ++y) {
            copy.row(y)[stride() - 1] &= keep;
        }
    }
    return copy;
}

// ---- Test images ------------------------------------------------------------

Image randomImage(std::int32_t width, std::int32_t height, std::uint32_t seed, int blackPercent) {
    Image image(width, height);
    std::mt19937 random(seed);
    // percent draws 0 to 99, so blackPercent 0 gives a white image and 100 a black one. The
    // standard fixes the numbers mt19937 yields but not how the distribution maps them, so a seed
    // repeats its image with the same standard library.
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.set(x, y, percent(random) < blackPercent);
        }
    }
    return image;
}

Image checkerImage(std::int32_t width, std::int32_t height) {
    Image image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.set(x, y, (x + y) % 2 == 0);
        }
    }
    return image;
}

namespace {

// Rows of "glyphs": black rectangles of random sizes with gaps, a few rows of
// them, as a page of text looks to the coder.
Image textImage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    // Lines start 12 rows apart and need 8 rows plus a spare one below: height 50 gets lines at
    // rows 2, 14, 26 and 38, and a height of 10 or less stays white.
    for (std::int32_t top = 2; top + 8 < height; top += 12) {
        std::int32_t x = static_cast<std::int32_t>(random() % 6);
        while (x < width) {
            const auto glyph = static_cast<std::int32_t>(2 + random() % 7);
            const auto rise = static_cast<std::int32_t>(random() % 3);
            for (std::int32_t y = top + rise; y < top + 8; ++y) {
                for (std::int32_t gx = x; gx < std::min(x + glyph, width); ++gx) {
                    image.set(gx, y, (random() % 5) != 0);
                }
            }
            // The gap is at least 1 and the glyph at least 2, so x moves on by 3 or more and the
            // loop ends. About one time in eight the gap may reach 40, like a space between words.
            x += glyph + static_cast<std::int32_t>(1 + random() % (random() % 8 == 0 ? 40 : 4));
        }
    }
    return image;
}

Image filledImage(std::int32_t width, std::int32_t height, bool black) {
    Image image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.set(x, y, black);
        }
    }
    return image;
}

// Black pixels at the first and last column, on alternate rows, with the
// rest white; and the opposite on the other rows.
Image rowEndsImage(std::int32_t width, std::int32_t height) {
    Image image(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        // The two conditions together repeat after six rows: row 0 has both ends black, rows 1, 3
        // and 5 the last pixel, rows 2 and 4 the first. At width 1 both ends are the same pixel.
        image.set(y % 2 == 0 ? 0 : width - 1, y, true);
        if (y % 3 == 0) {
            image.set(width - 1, y, true);
        }
    }
    return image;
}

// Random rows whose bits past the width are random too.
Image garbagePaddingImage(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Image image = randomImage(width, height, seed, 30);
    std::mt19937 random(seed ^ 0x5A5A5A5Au);
    for (std::int32_t y = 0; y < height; ++y) {
        // Width 33 has a stride of 5 bytes, so columns 33 to 39 are filled; a width divisible by 8
        // gets no garbage.
        for (std::int32_t x = width; x < static_cast<std::int32_t>(image.stride() * 8); ++x) {
            image.set(x, y, (random() & 1) != 0);
        }
    }
    return image;
}

// Thin black columns, one every 20 pixels and one at the row's end, whose
// edges go straight down but for one column a row moved by a pixel: the
// row coders' runs of V0 codes, of every length from 0 to the whole row,
// broken at every place and ending at the row's end.
Image columnsImage(std::int32_t width, std::int32_t height) {
    Image image(width, height);
    const std::int32_t columns = (width + 19) / 20;
    for (std::int32_t y = 0; y < height; ++y) {
        // moved takes values from 0 to columns, and the value columns matches no c, which leaves
        // that row straight. Width 64 has 4 columns, and moved goes 0, 2, 4, 1, 3 and round again.
        const std::int32_t moved = (y * 7) % (columns + 1);
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t x = c * 20 + (c == moved ? 1 : 0);
            for (std::int32_t i = x; i < std::min(x + 3, width); ++i) image.set(i, y, true);
        }
        // This overwrites whatever the column loop put in the last pixel: on rows divisible by 4
        // it is set back to white, even where a column reached it.
        image.set(width - 1, y, y % 4 != 0);
    }
    return image;
}

// Runs of every length from 0 (as a colour change left out) up to beyond
// 2560, both colours, laid out row after row: row y holds runs of lengths
// y * step + 1, y * step + 2, ..., alternating colours.
Image everyRunImage(std::int32_t width, std::int32_t height) {
    Image image(width, height);
    // length carries on from row to row. At width 5200, row 0 holds runs of 1 to 101 pixels (5151
    // in total) and the first 49 pixels of run 102; row 1 then starts with 103. A run cut by the
    // row's end has used up its length.
    std::int32_t length = 1;
    for (std::int32_t y = 0; y < height; ++y) {
        bool black = y % 2 == 1;
        for (std::int32_t x = 0; x < width;) {
            for (std::int32_t i = 0; i < length && x < width; ++i, ++x) {
                image.set(x, y, black);
            }
            black = !black;
            length = length >= 2700 ? 1 : length + 1;
        }
    }
    return image;
}

}  // namespace

std::vector<NamedImage> oracleImages() {
    std::vector<NamedImage> images;
    // The widths sit around byte and 32-bit word edges, and around 2560, the longest run one
    // make-up code carries in T.4; in one-dimensional coding a white row of 5200 needs that code
    // twice.
    const std::int32_t widths[] = {1, 7, 8, 31, 32, 33, 64, 1700, 1728, 2560, 2561, 5200};
    // seed goes up with each image drawn from it, so adding or moving an entry changes the random
    // images after it.
    std::uint32_t seed = 1;
    for (const std::int32_t w : widths) {
        const std::string ws = std::to_string(w);
        for (const std::int32_t h : {0, 1, 2}) {
            images.push_back({"random" + ws + "x" + std::to_string(h), randomImage(w, h, seed++, 40)});
        }
        images.push_back({"random" + ws + "x50", randomImage(w, 50, seed++, 50)});
        images.push_back({"sparse" + ws + "x50", randomImage(w, 50, seed++, 3)});
        images.push_back({"dense" + ws + "x50", randomImage(w, 50, seed++, 97)});
        images.push_back({"text" + ws + "x50", textImage(w, 50, seed++)});
        images.push_back({"white" + ws + "x2", filledImage(w, 2, false)});
        images.push_back({"black" + ws + "x2", filledImage(w, 2, true)});
        images.push_back({"checker" + ws + "x50", checkerImage(w, 50)});
        images.push_back({"rowEnds" + ws + "x50", rowEndsImage(w, 50)});
        images.push_back({"garbagePadding" + ws + "x50", garbagePaddingImage(w, 50, seed++)});
        images.push_back({"columns" + ws + "x60", columnsImage(w, 60)});
    }
    images.push_back({"everyRun5200x120", everyRunImage(5200, 120)});
    images.push_back({"everyRun1728x400", everyRunImage(1728, 400)});
    return images;
}

// ---- libtiff ----------------------------------------------------------------

namespace {

// A growable in-memory file for TIFFClientOpen.
struct MemoryFile {
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A seek may leave pos beyond the end; that counts as nothing available, and the read returns
    // 0.
    const std::size_t available = file->pos < file->data.size() ? file->data.size() - file->pos : 0;
    const std::size_t n = std::min(available, static_cast<std::size_t>(size));
    if (n > 0) {
        std::memcpy(buffer, file->data.data() + file->pos, n);
    }
    file->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const auto n = static_cast<std::size_t>(size);
    // With 10 bytes stored and pos at 16, writing 4 grows the vector to 20 and leaves bytes 10 to
    // 15 zero, as a gap in a file would be.
    if (file->data.size() < file->pos + n) {
        file->data.resize(file->pos + n);
    }
    if (n > 0) {
        std::memcpy(file->data.data() + file->pos, buffer, n);
    }
    file->pos += n;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const auto base = whence == SEEK_CUR ? file->pos : whence == SEEK_END ? file->data.size() : std::size_t{0};
    // toff_t is unsigned, so a negative offset arrives as a huge value and the sum wraps round to
    // the right place.
    file->pos = base + static_cast<std::size_t>(offset);
    return static_cast<toff_t>(file->pos);
}

// The bytes belong to the caller's MemoryFile and must outlast TIFFClose, since the same data is
// opened again for reading.
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<toff_t>(static_cast<MemoryFile*>(handle)->data.size()); }
// Returning 0 tells libtiff there is no mapping, so it reads through memoryRead.
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}

TIFF* openMemory(MemoryFile& file, const char* mode) {
    // The writer leaves pos where it last wrote, and the reader has to find the header at 0.
    file.pos = 0;
    return TIFFClientOpen("memory", mode, static_cast<thandle_t>(&file), memoryRead, memoryWrite, memorySeek,
                          memoryClose, memorySize, memoryMap, memoryUnmap);
}

// libtiff's last error or warning, kept instead of printed.
std::string lastMessage;
void keepMessage(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastMessage = std::string(module != nullptr ? module : "") + ": " + text;
}

struct QuietLibtiff {
    QuietLibtiff() {
        // Without this, failure() could report the message of an earlier call.
        lastMessage.clear();
        oldError = TIFFSetErrorHandler(keepMessage);
        oldWarning = TIFFSetWarningHandler(nullptr);
    }
    ~QuietLibtiff() {
        TIFFSetErrorHandler(oldError);
        TIFFSetWarningHandler(oldWarning);
    }
    QuietLibtiff(const QuietLibtiff&) = delete;
    QuietLibtiff& operator=(const QuietLibtiff&) = delete;
    TIFFErrorHandler oldError;
    TIFFErrorHandler oldWarning;
};

void setTags(TIFF* tiff, CcittCoding coding, std::int32_t width, std::int32_t height, std::int32_t k) {
    const TiffCoding tc = tiffCodingOf(coding);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip spans the image, which is why the callers handle strip 0 alone.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    // The compression goes first: libtiff knows GROUP3OPTIONS only once the Group 3 codec is in
    // place.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, tc.compression);
    if (tc.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, tc.t4Options);
    }
    // libtiff's G3 2D coder takes K from the vertical resolution.
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0f);
    // 200 lines an inch makes libtiff pick K 4, and 100 makes it pick K 2.
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, k == 4 ? 200.0f : 100.0f);
}

std::string failure(const char* what) {
    return std::string(what) + (lastMessage.empty() ? "" : " (" + lastMessage + ")");
}

}  // namespace

TiffCoding tiffCodingOf(CcittCoding coding) {
    switch (coding) {
        case CcittCoding::G3_1D: return {COMPRESSION_CCITTFAX3, 0};
        case CcittCoding::G3_2D: return {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING};
        case CcittCoding::G4: break;
    }
    // G4 leaves the switch to arrive here, as would a value with no case.
    return {COMPRESSION_CCITTFAX4, 0};
}

std::optional<Image> libtiffDecode(CcittCoding coding, const std::vector<std::uint8_t>& stream, std::int32_t width,
                                   std::int32_t height, std::string* error) {
    QuietLibtiff quiet;
    MemoryFile file;
    TIFF* out = openMemory(file, "w");
    if (out == nullptr) {
        if (error) *error = failure("open for writing");
        return std::nullopt;
    }
    setTags(out, coding, width, height, 2);
    // TIFFWriteRawStrip takes a non-const pointer, so it gets a copy and the caller's stream stays
    // as it was.
    std::vector<std::uint8_t> copy = stream;
    const bool written = TIFFWriteRawStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0;
    // Closing writes the directory, without which the reopening below would fail, and it frees the
    // handle when the write failed too; so it comes before the check.
    TIFFClose(out);
    if (!written) {
        if (error) *error = failure("TIFFWriteRawStrip");
        return std::nullopt;
    }
    // "c": no splitting of the strip into chunks when it is read back.
    TIFF* in = openMemory(file, "rc");
    if (in == nullptr) {
        if (error) *error = failure("open for reading");
        return std::nullopt;
    }
    Image image(width, height);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, image.bits.data(), static_cast<tmsize_t>(image.bits.size()));
    TIFFClose(in);
    // A short count is a failure as well as -1: the strip must fill the image exactly.
    if (got != static_cast<tmsize_t>(image.bits.size())) {
        if (error) *error = failure("TIFFReadEncodedStrip");
        return std::nullopt;
    }
    // Padding is cleared so that a comparison with a masked source sees pixels alone.
    return image.masked();
}

std::optional<std::vector<std::uint8_t>> libtiffEncode(CcittCoding coding, const Image& image, std::int32_t k,
                                                       std::string* error) {
    // K matters to G3 2D alone; the other codings accept whatever k is given.
    if (coding == CcittCoding::G3_2D && k != 2 && k != 4) {
        if (error) *error = "libtiff codes G3 2D with K 2 or 4 only";
        return std::nullopt;
    }
    QuietLibtiff quiet;
    MemoryFile file;
    TIFF* out = openMemory(file, "w");
    if (out == nullptr) {
        if (error) *error = failure("open for writing");
        return std::nullopt;
    }
    setTags(out, coding, image.width, image.height, k);
    std::vector<std::uint8_t> copy = image.bits;
    const bool written = TIFFWriteEncodedStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size())) >= 0;
    TIFFClose(out);
    if (!written) {
        if (error) *error = failure("TIFFWriteEncodedStrip");
        return std::nullopt;
    }
    TIFF* in = openMemory(file, "rc");
    if (in == nullptr) {
        if (error) *error = failure("open for reading");
        return std::nullopt;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(in, 0)));
    const tmsize_t got = TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(in);
    if (got < 0) {
        if (error) *error = failure("TIFFReadRawStrip");
        return std::nullopt;
    }
    // The buffer was sized from the strip's recorded length; what counts is the number of bytes
    // read.
    raw.resize(static_cast<std::size_t>(got));
    return raw;
}

}  // namespace tarn::test::encoder
