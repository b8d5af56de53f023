// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_writer.h"

#include <dlfcn.h>

#include <mutex>

#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

namespace {

constexpr char PLUGIN_FILE[] = "libsmptool_pdf.so";

struct LoadedPlugin {
    const PdfPlugin* plugin = nullptr;
    std::string error;
};

// Loaded once for the process and kept: batch workers share it.
const LoadedPlugin& loadedPlugin() {
    static LoadedPlugin loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = host::runtimeFilePath(PLUGIN_FILE);
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            loaded.error = dlerror();
            return;
        }
        using Entry = const PdfPlugin* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(library, TARN_PDF_PLUGIN_ENTRY));
        if (entry == nullptr) {
            loaded.error = path + " has no " TARN_PDF_PLUGIN_ENTRY;
            return;
        }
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
