// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_writer.h"

#include <mutex>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

namespace {

#ifdef _WIN32
constexpr char PLUGIN_FILE[] = "smptool_pdf.dll";
#else
constexpr char PLUGIN_FILE[] = "libsmptool_pdf.so";
#endif

struct LoadedPlugin {
    const PdfPlugin* plugin = nullptr;
    std::string error;
};

// The plugin's entry point, or null with the reason in `error`. The library
// stays loaded for the life of the process.
void* findPluginEntry(const std::string& path, std::string& error) {
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(library, TARN_PDF_PLUGIN_ENTRY));
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
        return nullptr;
    }
    return dlsym(library, TARN_PDF_PLUGIN_ENTRY);
#endif
}

// Loaded once for the process and kept: batch workers share it.
const LoadedPlugin& loadedPlugin() {
    static LoadedPlugin loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = host::runtimeFilePath(PLUGIN_FILE);
        void* found = findPluginEntry(path, loaded.error);
        if (found == nullptr) {
            if (loaded.error.empty()) loaded.error = path + " has no " TARN_PDF_PLUGIN_ENTRY;
            return;
        }
        using Entry = const PdfPlugin* (*)();
        const auto entry = reinterpret_cast<Entry>(found);
        loaded.plugin = entry();
    });
    return loaded;
}

}  // namespace

FileOutcome writePdf(const host::FilterModule&, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages) {
    const LoadedPlugin& loaded = loadedPlugin();
    if (loaded.plugin == nullptr) return failure("cannot load smptool's PDF writer: " + loaded.error);
    return loaded.plugin->writeDocument(path, pages, options.document);
}

}  // namespace tarn::smptool
