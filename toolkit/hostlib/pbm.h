// SPDX-License-Identifier: MIT
// Netpbm bitmaps: P4 (binary) written, P4 and P1 (plain) read. Their bits
// match ours: 1 is black, the most significant bit the leftmost pixel.
#pragma once

#include <string>

#include "toolkit/hostlib/image.h"

namespace tarn::host {

// Reads the file into `image`; on failure says why in `error`.
bool readPbm(const std::string& path, Image& image, std::string& error);
bool writePbm(const std::string& path, const Image& image, std::string& error);

}  // namespace tarn::host
