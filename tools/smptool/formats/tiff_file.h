// SPDX-License-Identifier: MIT
// TIFF through libtiff. Written: bi-level pages, one directory each (see
// documents/tiff_document.h), Group 4 unless told otherwise, with the
// resolution in dots per inch. Read: any page libtiff
// reads; bi-level strips directly, everything else through libtiff's RGBA
// interface in bands of rows, composed over white and thresholded; either
// way turned upright as the Orientation tag says.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

FileOutcome readTiff(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                     std::vector<Page>& pages);
// The pages (directories) libtiff finds in the file; 0 when it cannot open it.
std::uint32_t countTiffPages(const std::string& path);

FileOutcome writeTiff(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                      std::span<const Page> pages);

}  // namespace tarn::smptool
