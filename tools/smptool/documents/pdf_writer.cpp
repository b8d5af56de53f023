// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_writer.h"

#include <mutex>

#include "tools/smptool/pages/format_support.h"
#include "tools/smptool/plugins/plugin_entry.h"

namespace tarn::smptool {

namespace {

#ifdef _WIN32
// Hands PDF writing to a plugin that is loaded on the first call. The outcome of that load, table
// or error text, is kept for the process, so after a failed load later calls return the same error
// without trying again.
constexpr char PLUGIN_FILE[] = "smptool_pdf.dll";
#else
constexpr char PLUGIN_FILE[] = "libsmptool_pdf.so";
#endif

struct LoadedPlugin {
    const PdfPlugin* plugin = nullptr;
    std::string error;
};

// Loaded once for the process and kept: batch workers share it.
const LoadedPlugin& loadedPlugin() {
    // Function statics outlive every caller, and call_once makes concurrent first callers wait
    // until both fields are set.
    static LoadedPlugin loaded;
    static std::once_flag once;
    std::call_once(
        once, [] { loaded.plugin = loadPluginTable<PdfPlugin>(PLUGIN_FILE, TARN_PDF_PLUGIN_ENTRY, loaded.error); });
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
