// SPDX-License-Identifier: MIT
#include "tools/smptool/convert_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "toolkit/hostlib/pbm.h"

namespace tarn::smptool {

namespace {

enum class FileKind { Smp, Pbm, Unknown };

FileKind kindOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".smp") return FileKind::Smp;
    if (extension == ".pbm") return FileKind::Pbm;
    return FileKind::Unknown;
}

bool read(const host::FilterModule& module, const ConvertOptions& options, host::Image& image) {
    std::string error;
    if (kindOf(options.input) == FileKind::Pbm) {
        if (host::readPbm(options.input, image, error)) return true;
        std::fprintf(stderr, "smptool: %s: %s\n", options.input.c_str(), error.c_str());
        return false;
    }
    host::LoadSettings settings;
    settings.lenient = options.lenient;
    host::LoadOutcome loaded = host::loadSmp(module, options.input, settings);
    if (!loaded.ok) {
        std::fprintf(stderr, "smptool: %s: %s%s\n", options.input.c_str(), loaded.message.c_str(),
                     loaded.result == ERR_FILE_READ && !options.lenient ? " (--lenient keeps what can be read)" : "");
        return false;
    }
    if (loaded.damaged) {
        std::fprintf(stderr, "smptool: %s: damaged image data; the rows that could not be read are white\n",
                     options.input.c_str());
    }
    image = std::move(loaded.image);
    return true;
}

bool write(const host::FilterModule& module, const ConvertOptions& options, const host::Image& image) {
    std::string error;
    if (kindOf(options.output) == FileKind::Pbm) {
        if (host::writePbm(options.output, image, error)) return true;
        std::fprintf(stderr, "smptool: %s: %s\n", options.output.c_str(), error.c_str());
        return false;
    }
    if (image.width % 8 != 0) {
        std::fprintf(stderr, "smptool: %s: width %d is not a multiple of 8; saving the first %d pixels of each row\n",
                     options.output.c_str(), image.width, image.width / 8 * 8);
    }
    const host::SaveOutcome saved = host::saveSmp(module, options.output, image, options.compression);
    if (!saved.ok) {
        std::fprintf(stderr, "smptool: %s: %s\n", options.output.c_str(),
                     saved.result == ERR_FILE_FORMAT ? "the image is too large for an SMP file (at most 262143 x 32767)"
                                                     : saved.message.c_str());
        return false;
    }
    return true;
}

}  // namespace

int runConvert(const host::FilterModule& module, const ConvertOptions& options) {
    const FileKind from = kindOf(options.input);
    const FileKind to = kindOf(options.output);
    if (from == FileKind::Unknown || to == FileKind::Unknown || from == to) {
        std::fprintf(stderr, "smptool: convert goes between .smp and .pbm files: %s -> %s\n", options.input.c_str(),
                     options.output.c_str());
        return 2;
    }
    host::Image image;
    if (!read(module, options, image)) return 1;
    return write(module, options, image) ? 0 : 1;
}

}  // namespace tarn::smptool
