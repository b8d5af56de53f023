// SPDX-License-Identifier: MIT
// Netpbm images. Read: P1 and P4 bitmaps, P2 and P5 grey maps (thresholded).
// Written: P4 (.pbm) and P5 (.pgm, levels 0 and 255). A PBM's bits match
// ours: 1 is black, the most significant bit the leftmost pixel. Netpbm
// holds no resolution.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

FileOutcome readNetpbm(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                       std::vector<Page>& pages);
FileOutcome writePbm(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages);
FileOutcome writePgm(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages);

}  // namespace tarn::smptool
