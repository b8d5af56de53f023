// SPDX-License-Identifier: MIT
// What a file that is not SMP is, for `info` to say so ("a TIFF file with
// 10 pages") rather than only what it is not: told from its first bytes,
// and for TIFF its pages counted, without reading any image.
#pragma once

#include <string>

namespace tarn::smptool {

// "a TIFF file with 10 pages", "a PNG file", ...; empty when the file is
// none of the formats smptool knows.
std::string describeOtherFile(const std::string& path);

}  // namespace tarn::smptool
