// SPDX-License-Identifier: MIT
// libpng reports errors by longjmp. The functions that call it with setjmp
// armed hold no objects with destructors, so a jump skips nothing that needs
// running; everything they allocate is owned by the callers' objects.
#include "tools/smptool/formats/png_file.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/codec/row_bits.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/formats/png_errors.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// Turns a PNG into a black-and-white page through libpng, and writes such a page back as a 1-bit
// grey PNG. Reading goes from the signature to the header, which fixes the transforms and the
// sample layout, then to the rows, thresholded into a blank image. Writing checks that the page
// can be held before it opens the output, then hands libpng pointers to the image's own rows. The
// helpers that arm setjmp return false after a libpng error, and the words for it are then in the
// PngError given when the libpng struct was made.
constexpr double METRES_PER_INCH = 0.0254;

// What the header says, after the transforms that give 8-bit samples.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;  // 1 grey, 2 grey + alpha, 3 colour, 4 colour + alpha
    bool interlaced = false;
    // Dots per inch; 0 when the file gives no resolution in metres.
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
};

bool readHeader(png_structp png, png_infop info, std::FILE* file, PngLayout& layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);  // palette to colour, grey below 8 bits to 8, transparency to alpha
    png_set_strip_16(png);
    // The pass count is 7 for an interlaced image and 1 otherwise. This has to be asked before
    // png_read_update_info, which settles the transforms.
    layout.interlaced = png_set_interlace_handling(png) > 1;
    // From here the getters describe the transformed rows, so a palette image with transparency
    // reports 4 channels, not 1.
    png_read_update_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.channels = png_get_channels(png, info);
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    // With an unknown unit, pHYs gives only the pixel's proportions, so the resolution stays 0.
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        // Rounding recovers the whole dpi: 300 dpi is kept as 11811 dots a metre, and 11811 *
        // 0.0254 = 299.9994 gives 300 again.
        layout.xResolution = static_cast<std::int32_t>(std::lround(xPerMetre * METRES_PER_INCH));
        layout.yResolution = static_cast<std::int32_t>(std::lround(yPerMetre * METRES_PER_INCH));
    }
    return true;
}

// Each helper arms setjmp anew, because a jump into one that has already returned would be
// undefined.
bool readRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Every pass of an interlaced image into the whole image's rows.
bool readAllPasses(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Only sets black bits, so the image's row must start out white. A grey equal to the cut-off stays
// white: with a cut-off of 128, 127 turns black and 128 does not.
void thresholdRow(const std::uint8_t* samples, const PngLayout& layout, int cutOff, host::Image& image,
                  std::int32_t y) {
    std::uint8_t* row = image.row(y);
    for (png_uint_32 x = 0; x < layout.width; ++x) {
        // Widened before multiplying, so that the offset is not computed in 32 bits.
        const std::uint8_t* pixel = samples + static_cast<std::size_t>(x) * layout.channels;
        const bool colour = layout.channels >= 3;
        int grey = colour ? luminance(pixel[0], pixel[1], pixel[2]) : pixel[0];
        // Alpha is the last channel of a pixel: index 1 of 2, or index 3 of 4.
        if (layout.channels == 2 || layout.channels == 4) grey = overWhite(grey, pixel[layout.channels - 1]);
        if (grey < cutOff) codec::setBlack(row, x);
    }
}

// PNG keeps dots a metre in 31 bits: the highest whole dpi that fits.
constexpr std::int64_t PNG_MAX_RESOLUTION = static_cast<std::int64_t>(PNG_UINT_31_MAX * METRES_PER_INCH);

bool writeAll(png_structp png, png_infop info, std::FILE* file, const host::Image& image, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Without both resolutions no pHYs is written. It has to be set before png_write_info, which
    // writes the chunks that precede the pixels.
    if (image.xResolution > 0 && image.yResolution > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(image.xResolution / METRES_PER_INCH)),
                     static_cast<png_uint_32>(std::lround(image.yResolution / METRES_PER_INCH)), PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // PNG grey 0 is black, so the bits go inverted.
    png_set_invert_mono(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

FileOutcome readPng(const host::FilterModule&, const std::string& path, const ReadOptions& options,
                    std::vector<Page>& pages) {
    File file(host::openUtf8File(path, "rb"));
    if (file == nullptr) return failure(std::string("cannot open: ") + std::strerror(errno));
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return failure("not a PNG file");
    }
    // libpng keeps a pointer to this, so it is declared before the struct's release guard and
    // outlives the struct.
    PngError error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    struct Release {
        png_structp& png;
        png_infop& info;
        ~Release() { png_destroy_read_struct(&png, &info, nullptr); }
    } release{png, info};
    // Covers both allocations, as info is also null when png could not be made.
    if (info == nullptr) return failure("not enough memory");
    // The eight signature bytes are already consumed from the file, so libpng must be told not to
    // expect them again.
    png_set_sig_bytes(png, sizeof signature);

    PngLayout layout;
    if (!readHeader(png, info, file.get(), layout)) return failure(error.message);
    // The size comes from the header alone, so it is checked before any memory is reserved for the
    // pixels.
    if (const std::string refused = checkPixelLimit(layout.width, layout.height, options.maxPixels); !refused.empty()) {
        return failure(refused);
    }
    host::Image image =
        host::Image::blank(static_cast<std::int32_t>(layout.width), static_cast<std::int32_t>(layout.height));
    image.xResolution = layout.xResolution;
    image.yResolution = layout.yResolution;
    const int cutOff = greyCutOff(options.thresholdPercent);
    const std::size_t sampleBytes = static_cast<std::size_t>(layout.width) * layout.channels;
    // Interlaced images arrive in passes over the whole image; others a row
    // at a time through one row of samples.
    const png_uint_32 bufferRows = layout.interlaced ? layout.height : 1;
    // For 1000 x 500 colour pixels this is 3000 bytes when not interlaced, 1,500,000 when
    // interlaced.
    std::vector<std::uint8_t> samples(sampleBytes * bufferRows);
    std::vector<png_bytep> rows(bufferRows);
    for (png_uint_32 y = 0; y < bufferRows; ++y) rows[y] = samples.data() + sampleBytes * y;
    if (layout.interlaced) {
        // A row is complete only after the last pass, so thresholding waits for all of them.
        if (!readAllPasses(png, rows.data())) return failure(error.message);
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            thresholdRow(rows[y], layout, cutOff, image, static_cast<std::int32_t>(y));
        }
    } else {
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            if (!readRow(png, rows[0])) return failure(error.message);
            thresholdRow(rows[0], layout, cutOff, image, static_cast<std::int32_t>(y));
        }
    }
    // Reached only when every row was read; a failure leaves `pages` as it was given.
    pages.push_back({std::move(image), std::nullopt, false});
    return success();
}

FileOutcome writePng(const host::FilterModule&, const std::string& path, const WriteOptions&,
                     std::span<const Page> pages) {
    // Only the first page is written, and `pages` must not be empty.
    const host::Image& image = pages.front().image;
    if (image.width < 1 || image.height < 1) return failure("PNG cannot hold an empty image");
    // Refused before the file is opened, since opening with "wb" would empty a file already there.
    if (std::string refusal = resolutionRefusal(image, PNG_MAX_RESOLUTION, "a PNG file"); !refusal.empty()) {
        return failure(refusal);
    }
    File file(host::openUtf8File(path, "wb"));
    if (file == nullptr) return failure(std::string("cannot create: ") + std::strerror(errno));
    PngWriting writing;
    if (writing.info == nullptr) return failure("not enough memory");
    // The rows can be passed as they lie: PNG also packs 1-bit pixels with the leftmost in the top
    // bit, and libpng takes only the bytes the width needs, not the row's padding.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::int32_t y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.row(y));
    const bool written = writeAll(writing.png, writing.info, file.get(), image, rows.data());
    // The file is closed inside this call, so an error in flushing the last bytes still reaches
    // the outcome.
    return pngWritten(written, std::move(file), writing.error);
}

}  // namespace tarn::smptool
