// SPDX-License-Identifier: MIT
// smptool's plugins (PDF; PNG and TIFF natively): a library loaded on the
// first file that needs it, and its one entry point.
#pragma once

#include <string>

namespace tarn::smptool {

// The entry point `entry` of the library at `path`, or null with the reason
// in `error` (empty when the library loaded but has no such entry). The
// library stays loaded for the life of the process.
void* findPluginEntry(const std::string& path, const char* entry, std::string& error);

}  // namespace tarn::smptool
