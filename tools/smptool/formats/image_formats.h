// SPDX-License-Identifier: MIT
// PNG and TIFF, read and written with libpng and libtiff. Those libraries,
// with the seven that libtiff loads in turn, cost about 4 ms of every start
// of a process on Linux, more than converting a page: so there they live in
// a plugin of their own, libsmptool_images.so, loaded on the first PNG or
// TIFF file, and every other conversion starts without them. On Windows,
// where smptool.exe holds them linked in and they cost nothing to start,
// they are called directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/smptool/formats/grey_png.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// What the plugin hands over (formats/png_file.h, formats/tiff_file.h).
struct ImageFormatFunctions {
    ReadFunction readPng;
    WriteFunction writePng;
    ReadFunction readTiff;
    WriteFunction writeTiff;
    // The pages libtiff finds in a file; 0 when it cannot open it.
    std::uint32_t (*countTiffPages)(const std::string& path);
    // A thumbnail's grey picture (formats/grey_png.h).
    FileOutcome (*writeGreyPng)(const std::string& path, const GreyPicture& picture, const PictureSource& source);
};

// The plugin's one export, looked up by this name.
#define TARN_IMAGES_PLUGIN_ENTRY "tarnSmptoolImagesPlugin"

// The format table's PNG and TIFF functions: they load the plugin on first
// use (once for the process; batch workers share it) and call it, or fail
// with the reason it could not be loaded.
FileOutcome readPngFile(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                        std::vector<Page>& pages);
FileOutcome writePngFile(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                         std::span<const Page> pages);
FileOutcome readTiffFile(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                         std::vector<Page>& pages);
FileOutcome writeTiffFile(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                          std::span<const Page> pages);
// 0 also when the plugin cannot be loaded.
std::uint32_t countTiffPagesOf(const std::string& path);
FileOutcome writeGreyPngFile(const std::string& path, const GreyPicture& picture, const PictureSource& source);

}  // namespace tarn::smptool
