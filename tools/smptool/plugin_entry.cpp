// SPDX-License-Identifier: MIT
#include "tools/smptool/plugin_entry.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tarn::smptool {

// Loads a shared library and looks up one symbol in it. The handle is dropped without being
// closed, which keeps the returned pointer valid. A failed lookup leaves `error` untouched, so
// callers pass it in empty.
void* findPluginEntry(const std::string& path, const char* entry, std::string& error) {
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(library, entry));
#else
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load with a
    // reason.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path;
        return nullptr;
    }
    return dlsym(library, entry);
#endif
}

}  // namespace tarn::smptool
