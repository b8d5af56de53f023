// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/image_files.h"

#include "tools/smptool/formats/netpbm_file.h"
#include "tools/smptool/formats/smp_file.h"
#ifdef TARN_HAVE_PNG
#include "tools/smptool/formats/png_file.h"
#endif
#ifdef TARN_HAVE_TIFF
#include "tools/smptool/formats/tiff_file.h"
#endif

namespace tarn::smptool {

namespace {

FileOutcome notInThisBuild(ImageFormat format) {
    FileOutcome outcome;
    outcome.message = std::string("this build of smptool has no ") + formatName(format) + " support (it handles " +
                      availableFormatNames() + ")";
    return outcome;
}

}  // namespace

FileOutcome readImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, host::Image& image) {
    switch (format) {
        case ImageFormat::Smp: return readSmp(module, path, options, image);
        case ImageFormat::Pbm:
        case ImageFormat::Pgm: return readNetpbm(path, options, image);
#ifdef TARN_HAVE_PNG
        case ImageFormat::Png: return readPng(path, options, image);
#endif
#ifdef TARN_HAVE_TIFF
        case ImageFormat::Tiff: return readTiff(path, options, image);
#endif
        default: return notInThisBuild(format);
    }
}

FileOutcome writeImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, const host::Image& image) {
    switch (format) {
        case ImageFormat::Smp: return writeSmp(module, path, options, image);
        case ImageFormat::Pbm: return writePbm(path, image);
        case ImageFormat::Pgm: return writePgm(path, image);
#ifdef TARN_HAVE_PNG
        case ImageFormat::Png: return writePng(path, image);
#endif
#ifdef TARN_HAVE_TIFF
        case ImageFormat::Tiff: return writeTiff(path, options, image);
#endif
        default: return notInThisBuild(format);
    }
}

const char* codingName(Coding coding) {
    switch (coding) {
        case Coding::None: return "none";
        case Coding::G3_1D: return "g3";
        case Coding::G3_2D: return "g3-2d";
        case Coding::G4: return "g4";
        case Coding::PackBits: return "packbits";
    }
    return "?";
}

}  // namespace tarn::smptool
