// SPDX-License-Identifier: MIT
// smptool thumbnail: the picture a file manager shows for an SMP file, as
// its thumbnailer entry (share/thumbnailers/smptool.thumbnailer) runs it,
// once for every file it shows: so it is quick, and it writes nothing at all
// for a file that is damaged or no SMP file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/load_policy.h"
#include "tools/smptool/formats/smp_thumbnail.h"

namespace tarn::smptool {

// The size file managers ask for most (their large thumbnails).
constexpr std::int32_t DEFAULT_THUMBNAIL_SIZE = 256;

// The type name of SMP files the desktop knows them by (share/mime/packages/tarnsmp.xml).
constexpr char SMP_MIME_TYPE[] = "image/x-smp";

struct ThumbnailOptions {
    std::string input;
    std::string output;  // the PNG, replaced if it exists: the caller named it for us
    std::int32_t size = DEFAULT_THUMBNAIL_SIZE;
    std::uint64_t maxPixels = host::DEFAULT_MAX_PIXELS;
};

// Writes the thumbnail of the page in options.input to options.output,
// which takes its name only once complete. EXIT_DONE, or EXIT_SOME_FAILED
// with one line on `messages` naming the file and why, and no output.
int runThumbnail(const host::FilterModule& module, const ThumbnailOptions& options, std::FILE* messages);

}  // namespace tarn::smptool
