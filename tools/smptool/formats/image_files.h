// SPDX-License-Identifier: MIT
// Reading and writing an image file of any format smptool knows, with a
// plain outcome: whether it worked, why not in words, and warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_format.h"

namespace tarn::smptool {

// The largest image smptool allocates by default: 2^31 pixels, 256 MiB of
// bi-level rows, as the host runtime allows by default.
constexpr std::uint64_t DEFAULT_MAX_PIXELS = std::uint64_t{1} << 31;

struct ReadOptions {
    // Grey and colour pixels darker than this percentage of white are black.
    int thresholdPercent = 50;
    // The page of a multi-page TIFF file, counted from 1.
    int page = 1;
    // Damaged SMP data: keep the rows that can be read, the rest white.
    bool lenient = false;
    // Larger images are refused before anything of their size is allocated.
    std::uint64_t maxPixels = DEFAULT_MAX_PIXELS;
};

// How the pixels are coded in formats that offer a choice (SMP and TIFF).
enum class Coding { None, G3_1D, G3_2D, G4, PackBits };

struct WriteOptions {
    Coding coding = Coding::G4;
};

struct FileOutcome {
    bool ok = false;
    std::string message;                // why not, in words, when not ok
    std::vector<std::string> warnings;  // worth telling even when ok
};

FileOutcome readImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                      const ReadOptions& options, host::Image& image);
// Writes `path` directly; callers that must never leave a partial file
// write to a temporary name and publish it (see output_file.h).
FileOutcome writeImage(const host::FilterModule& module, const std::string& path, ImageFormat format,
                       const WriteOptions& options, const host::Image& image);

// "none", "g3", "g3-2d", "g4", "packbits".
const char* codingName(Coding coding);

}  // namespace tarn::smptool
