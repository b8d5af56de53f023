// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_writer.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

namespace {

constexpr char PLUGIN_FILE[] = "libsmptool_pdf.so";

struct LoadedPlugin {
    const PdfPlugin* plugin = nullptr;
    std::string error;
};

// Beside the running program (the build tree), else in the library folder
// of an installed tree (../lib), as the module is found.
std::filesystem::path pluginPath() {
    std::error_code failure;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
    const std::filesystem::path folder = failure ? std::filesystem::path(".") : program.parent_path();
    const std::filesystem::path beside = folder / PLUGIN_FILE;
    if (std::filesystem::exists(beside, failure)) return beside;
    const std::filesystem::path installed = folder.parent_path() / "lib" / PLUGIN_FILE;
    if (std::filesystem::exists(installed, failure)) return installed;
    return beside;
}

// Loaded once for the process and kept: batch workers share it.
const LoadedPlugin& loadedPlugin() {
    static LoadedPlugin loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string path = pluginPath().string();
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

FileOutcome writePdf(const host::FilterModule&, const std::string& path, const WriteOptions&,
                     std::span<const Page> pages) {
    const LoadedPlugin& loaded = loadedPlugin();
    if (loaded.plugin == nullptr) return failure("cannot load smptool's PDF writer: " + loaded.error);
    return loaded.plugin->writeDocument(path, pages);
}

}  // namespace tarn::smptool
