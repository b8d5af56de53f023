// SPDX-License-Identifier: MIT
// Netpbm images. Read: P1 and P4 bitmaps, P2 and P5 grey maps (thresholded).
// Written: P4 (.pbm) and P5 (.pgm, levels 0 and 255). A PBM's bits match
// ours: 1 is black, the most significant bit the leftmost pixel. Netpbm
// holds no resolution.
#pragma once

#include <string>

#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

FileOutcome readNetpbm(const std::string& path, const ReadOptions& options, host::Image& image);
FileOutcome writePbm(const std::string& path, const host::Image& image);
FileOutcome writePgm(const std::string& path, const host::Image& image);

}  // namespace tarn::smptool
