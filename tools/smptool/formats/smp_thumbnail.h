// SPDX-License-Identifier: MIT
// The thumbnail of an SMP page: the file identified by the module and
// checked against the host's load policy, as every SMP read is, then its
// data read straight from that same open file and decoded by the codec
// into the shrunk grey picture alone (codec/scaled_decode.h), never into a
// page of pixels, so that a folder of pages costs little more than reading
// their files. Damage is never salvaged: a damaged page has no thumbnail.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "tools/smptool/formats/grey_png.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// The largest side a thumbnail may be asked for: the largest size desktops
// keep (1024) and then some; a picture of this size is 16 MiB.
constexpr std::int32_t MAX_THUMBNAIL_SIZE = 4096;

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of the thumbnail of a page of width x height pixels at the
// resolution given (0 when unknown: square pixels): the page's shape as it
// is on paper, its longest side `longest` pixels, but never larger than the
// page along either side (a page smaller than the thumbnail keeps its size).
// At least 1 x 1.
PictureSize thumbnailSize(std::int32_t width, std::int32_t height, std::int32_t xResolution, std::int32_t yResolution,
                          std::int32_t longest);

struct ThumbnailRead {
    FileOutcome outcome;  // its message names no file: the caller does
    GreyPicture picture;
    host::ImageDescription page;  // what identification found, when it is an SMP file
    bool notSmp = false;          // the file is no SMP file at all
};

// The thumbnail of the page in the SMP file at `path`, its longest side
// `longest` pixels (see thumbnailSize), under the pixel limit `maxPixels`.
ThumbnailRead readSmpThumbnail(const host::FilterModule& module, const std::string& path, std::uint64_t maxPixels,
                               std::int32_t longest);

}  // namespace tarn::smptool
