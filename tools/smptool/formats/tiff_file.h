// SPDX-License-Identifier: MIT
// TIFF through libtiff. Written: a bi-level page, Group 4 unless told
// otherwise, with the resolution in dots per inch. Read: any page libtiff
// reads; bi-level strips directly, everything else through libtiff's RGBA
// interface in bands of rows, composed over white and thresholded.
#pragma once

#include <string>

#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

FileOutcome readTiff(const std::string& path, const ReadOptions& options, host::Image& image);
FileOutcome writeTiff(const std::string& path, const WriteOptions& options, const host::Image& image);

}  // namespace tarn::smptool
