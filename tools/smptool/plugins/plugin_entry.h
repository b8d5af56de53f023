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

// The same for the library `file` beside smptool (host::runtimeFilePath),
// with the reason always given when there is no entry.
void* findPluginEntryBeside(const char* file, const char* entry, std::string& error);

// A plugin's table of functions: what its entry point, a function of no
// arguments, returns; null with the reason in `error`.
template <class Table>
const Table* loadPluginTable(const char* file, const char* entry, std::string& error) {
    void* found = findPluginEntryBeside(file, entry, error);
    if (found == nullptr) return nullptr;
    using Entry = const Table* (*)();
    return reinterpret_cast<Entry>(found)();
}

}  // namespace tarn::smptool
