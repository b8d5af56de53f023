// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/image_formats.h"

#include <mutex>

#ifdef TARN_IMAGES_LINKED
#include "tools/smptool/formats/grey_png.h"
#include "tools/smptool/formats/png_file.h"
#include "tools/smptool/formats/tiff_file.h"
#else
#include "tools/smptool/plugins/plugin_entry.h"
#endif

#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// Forwards PNG and TIFF calls through a table of function pointers that comes either from code
// linked in or from a plugin. Each public function asks loadedFormats() for the table and calls
// its entry, or falls back to a failure value when the table is null. The plugin is loaded at the
// first such call, and the result, good or bad, is shared by later calls.
struct LoadedFormats {
    const ImageFormatFunctions* functions = nullptr;
    std::string error;
};

#ifdef TARN_IMAGES_LINKED
const LoadedFormats& loadedFormats() {
    // Filled by position, and the two readers have the same type, as have the two writers, so a
    // swap would compile. The order must follow ImageFormatFunctions, here and in the plugin's own
    // copy of the list.
    static const ImageFormatFunctions functions{readPng, writePng, readTiff, writeTiff, countTiffPages, writeGreyPng};
    static const LoadedFormats loaded{&functions, {}};
    return loaded;
}
#else
constexpr char PLUGIN_FILE[] = "libsmptool_images.so";

// Loaded once for the process and kept.
const LoadedFormats& loadedFormats() {
    static LoadedFormats loaded;
    static std::once_flag once;
    // Threads that arrive during the loading wait here and then see the finished result. A null
    // result is not tried again: error keeps the reason for notLoaded() to report on each later
    // call.
    std::call_once(once, [] {
        loaded.functions = loadPluginTable<ImageFormatFunctions>(PLUGIN_FILE, TARN_IMAGES_PLUGIN_ENTRY, loaded.error);
    });
    return loaded;
}
#endif

FileOutcome notLoaded() { return failure("cannot load smptool's PNG and TIFF formats: " + loadedFormats().error); }

}  // namespace

FileOutcome readPngFile(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                        std::vector<Page>& pages) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->readPng(module, path, options, pages) : notLoaded();
}

FileOutcome writePngFile(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                         std::span<const Page> pages) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->writePng(module, path, options, pages) : notLoaded();
}

FileOutcome readTiffFile(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                         std::vector<Page>& pages) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->readTiff(module, path, options, pages) : notLoaded();
}

FileOutcome writeTiffFile(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                          std::span<const Page> pages) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->writeTiff(module, path, options, pages) : notLoaded();
}

// A count has no room for an error text, so 0 stands for a plugin that did not load as well as for
// a file that would not open.
std::uint32_t countTiffPagesOf(const std::string& path) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->countTiffPages(path) : 0;
}

FileOutcome writeGreyPngFile(const std::string& path, const GreyPicture& picture, const PictureSource& source) {
    const ImageFormatFunctions* formats = loadedFormats().functions;
    return formats != nullptr ? formats->writeGreyPng(path, picture, source) : notLoaded();
}

}  // namespace tarn::smptool
