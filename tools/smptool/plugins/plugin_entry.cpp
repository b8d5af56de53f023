// SPDX-License-Identifier: MIT
#include "tools/smptool/plugins/plugin_entry.h"

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/utf8_path.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarn::smptool {

// Finds a plugin's entry point by loading its library and looking up one symbol, either at a given
// path or beside the program. The second way builds the path, calls the first and fills in the
// reason it leaves out. Handles are not closed, so the pointers stay valid.
void* findPluginEntry(const std::string& path, const char* entry, std::string& error) {
#ifdef _WIN32
    HMODULE library = LoadLibraryW(host::systemPath(path).c_str());
    if (library == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(library, entry));
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path;
        return nullptr;
    }
    return dlsym(library, entry);
#endif
}

void* findPluginEntryBeside(const char* file, const char* entry, std::string& error) {
    const std::string path = host::runtimeFilePath(file);
    void* found = findPluginEntry(path, entry, error);
    // A null with no reason means the library loaded but lacks the symbol. This test relies on
    // `error` arriving empty.
    if (found == nullptr && error.empty()) error = path + " has no " + entry;
    return found;
}

}  // namespace tarn::smptool
