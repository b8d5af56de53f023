// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/image_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tarn::smptool {

namespace {

// Maps image formats to and from their names and file extensions, and tells which of them this
// build has. Lookups lower the case of the given text, then compare it with the lower-case strings
// that formatName and formatExtensions return. Text that matches nothing gives nullopt, and the
// caller decides what that means.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Both lookups and availableFormatNames walk this list, so a new enumerator has to be added here
// as well as to the switches; its order is the order of the names in messages.
constexpr ImageFormat ALL_FORMATS[] = {ImageFormat::Smp, ImageFormat::Pbm, ImageFormat::Pgm, ImageFormat::Png,
                                       ImageFormat::Tiff};

}  // namespace

std::optional<ImageFormat> formatFromName(std::string_view name) {
    const std::string key = lowered(name);
    if (key == "tif") return ImageFormat::Tiff;
    for (ImageFormat format : ALL_FORMATS) {
        if (key == formatName(format)) return format;
    }
    return std::nullopt;
}

std::optional<ImageFormat> formatFromPath(const std::string& path) {
    // Only the last extension counts, dot included: "scan.v2.TIF" gives ".tif". A path without one
    // gives an empty string, which matches no format.
    const std::string extension = lowered(std::filesystem::path(path).extension().string());
    if (extension == ".pnm") return ImageFormat::Pbm;  // any netpbm image; the reader tells P1/P2/P4/P5 apart
    for (ImageFormat format : ALL_FORMATS) {
        for (const std::string& known : formatExtensions(format)) {
            if (extension == known) return format;
        }
    }
    return std::nullopt;
}

const char* formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Smp: return "smp";
        case ImageFormat::Pbm: return "pbm";
        case ImageFormat::Pgm: return "pgm";
        case ImageFormat::Png: return "png";
        case ImageFormat::Tiff: return "tiff";
    }
    return "?";
}

const char* formatExtension(ImageFormat format) {
    switch (format) {
        case ImageFormat::Smp: return ".smp";
        case ImageFormat::Pbm: return ".pbm";
        case ImageFormat::Pgm: return ".pgm";
        case ImageFormat::Png: return ".png";
        case ImageFormat::Tiff: return ".tif";
    }
    return "";
}

std::vector<std::string> formatExtensions(ImageFormat format) {
    // Inputs may end in either spelling, while formatExtension names the single one that outputs
    // get.
    if (format == ImageFormat::Tiff) return {".tif", ".tiff"};
    return {formatExtension(format)};
}

bool formatAvailable(ImageFormat format) {
    // Each case exists only when its library's macro is undefined; with both defined, every format
    // falls to the default.
    switch (format) {
#ifndef TARN_HAVE_PNG
        case ImageFormat::Png: return false;
#endif
#ifndef TARN_HAVE_TIFF
        case ImageFormat::Tiff: return false;
#endif
        default: return true;
    }
}

std::string availableFormatNames() {
    std::string names;
    for (ImageFormat format : ALL_FORMATS) {
        if (!formatAvailable(format)) continue;
        if (!names.empty()) names += ", ";
        names += formatName(format);
    }
    return names;
}

}  // namespace tarn::smptool
