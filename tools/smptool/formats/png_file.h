// SPDX-License-Identifier: MIT
// PNG through libpng. Written: 1-bit grey with the resolution in pHYs.
// Read: any PNG, grey or colour, composed over white and thresholded.
#pragma once

#include <string>

#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

FileOutcome readPng(const std::string& path, const ReadOptions& options, host::Image& image);
FileOutcome writePng(const std::string& path, const host::Image& image);

}  // namespace tarn::smptool
