// SPDX-License-Identifier: MIT
// PNG through libpng. Written: 1-bit grey with the resolution in pHYs.
// Read: any PNG, grey or colour, composed over white and thresholded.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

FileOutcome readPng(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                    std::vector<Page>& pages);
FileOutcome writePng(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages);

}  // namespace tarn::smptool
