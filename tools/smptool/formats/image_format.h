// SPDX-License-Identifier: MIT
// The image file formats smptool reads and writes, known by name and by
// file extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::smptool {

enum class ImageFormat { Smp, Pbm, Pgm, Png, Tiff };

// "smp", "pbm", "pgm", "png", "tiff" (also "tif"), any case.
std::optional<ImageFormat> formatFromName(std::string_view name);
// By the path's extension: .smp, .pbm, .pgm, .pnm (read as netpbm), .png,
// .tif, .tiff, any case.
std::optional<ImageFormat> formatFromPath(const std::string& path);

const char* formatName(ImageFormat format);
// The extension an output file of this format gets: ".smp", ".tif", ...
const char* formatExtension(ImageFormat format);
// Every extension that marks an input file of this format.
std::vector<std::string> formatExtensions(ImageFormat format);
// False for a format this build was made without (PNG and TIFF need libpng
// and libtiff, which the Windows build does not have).
bool formatAvailable(ImageFormat format);
// "smp, pbm, pgm, png, tiff", the names this build handles.
std::string availableFormatNames();

}  // namespace tarn::smptool
