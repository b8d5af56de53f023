// SPDX-License-Identifier: MIT
// A grey picture as a PNG for a file manager's thumbnail: 8 bits grey and 8
// bits alpha (opaque), not interlaced, as desktop thumbnails are stored, with
// the facts of the page it shows in the text chunks such thumbnails carry.
// Written by libpng, in the images plugin on Linux (image_formats.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// 0 black, 255 white, `width` bytes a row.
struct GreyPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> grey;
};

// What the thumbnail says of its source, in its text chunks.
struct PictureSource {
    std::string mimeType;     // Thumb::Mimetype
    std::int32_t width = 0;   // Thumb::Image::Width
    std::int32_t height = 0;  // Thumb::Image::Height
    std::string software;     // Software
};

// Writes the picture to `path` (created or truncated); the message names no
// file, the caller does.
FileOutcome writeGreyPng(const std::string& path, const GreyPicture& picture, const PictureSource& source);

}  // namespace tarn::smptool
