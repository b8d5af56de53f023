// SPDX-License-Identifier: MIT
// libpng reports errors by longjmp: the function that calls it with setjmp
// armed holds no objects with destructors, so a jump skips nothing.
#include "tools/smptool/formats/grey_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/formats/png_errors.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// Turns a grey picture into an 8-bit grey-and-alpha PNG with text chunks about its source.
// writeGreyPng() checks the sizes, builds the samples, row pointers and text entries, opens the
// file and then hands them to writeAll(), which makes the libpng calls that fill it. The buffers
// belong to the caller, so they outlive a jump out of libpng and are still destroyed normally. The
// result and writing.error then go through pngWritten().
bool writeAll(png_structp png, png_infop info, std::FILE* file, const GreyPicture& picture, png_textp texts,
              int textCount, png_bytepp rows) {
    // Control comes back here with a non-zero value when a libpng call below fails, so this must
    // be armed before the first of them.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Text set before png_write_info() goes out ahead of the pixels.
    png_set_text(png, info, texts, textCount);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

FileOutcome writeGreyPng(const std::string& path, const GreyPicture& picture, const PictureSource& source) {
    // Checked before the file is opened, so a bad picture neither creates nor truncates anything
    // at `path`.
    if (picture.width < 1 || picture.height < 1 ||
        picture.grey.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return failure("no picture to write");
    }
    // Grey and an opaque alpha, pixel by pixel.
    std::vector<png_byte> samples(picture.grey.size() * 2);
    for (std::size_t i = 0; i < picture.grey.size(); ++i) {
        samples[2 * i] = picture.grey[i];
        samples[2 * i + 1] = 0xFF;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    // A picture 3 wide and 2 high has 12 samples, and its row 1 starts at sample 6.
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = samples.data() + y * 2 * static_cast<std::size_t>(picture.width);

    const std::string width = std::to_string(source.width);
    const std::string height = std::to_string(source.height);
    struct Text {
        const char* key;
        const std::string& value;
    };
    const Text given[] = {{"Thumb::Mimetype", source.mimeType},
                          {"Thumb::Image::Width", width},
                          {"Thumb::Image::Height", height},
                          {"Software", source.software}};
    std::vector<png_text> texts;
    for (const Text& text : given) {
        // An empty mimeType or software is left out; the sizes are written even when 0, since "0"
        // is not empty.
        if (text.value.empty()) continue;
        png_text entry{};
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        entry.key = const_cast<png_charp>(text.key);
        entry.text = const_cast<png_charp>(text.value.c_str());
        entry.text_length = text.value.size();
        texts.push_back(entry);
    }

    File file(host::openUtf8File(path, "wb"));
    if (file == nullptr) return failure(std::string("cannot create: ") + std::strerror(errno));
    PngWriting writing;
    if (writing.info == nullptr) return failure("not enough memory");
    const bool written = writeAll(writing.png, writing.info, file.get(), picture, texts.data(),
                                  static_cast<int>(texts.size()), rows.data());
    return pngWritten(written, std::move(file), writing.error);
}

}  // namespace tarn::smptool
