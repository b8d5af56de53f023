// SPDX-License-Identifier: MIT
// The formats smptool reads and writes, one row each: the one place that
// says what a format is called, which files are its, who reads and writes
// it, whether it holds several pages and whether this build has it. The
// command line's choices, the dispatch, the help text and the message for a
// format this build lacks all come from here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/smptool/formats/format_io.h"

namespace tarn::smptool {

enum class ImageFormat { Smp, Pbm, Pgm, Png, Tiff, Pdf };

struct FormatInfo {
    ImageFormat format;
    // The names --from and --to take, any case; the first is the format's name.
    std::vector<std::string> names;
    // The extensions that mark an input of this format, any case; outputs
    // get the first.
    std::vector<std::string> extensions;
    // Null where this build has no such format, or where smptool only
    // writes it (PDF).
    ReadFunction read;
    WriteFunction write;
    bool multiPage;
    // False for a format this build was made without (PNG, TIFF and PDF
    // need libpng, libtiff and qpdf, which the Windows build does not have).
    bool available;
    // True for a format smptool writes but never reads, in any build (PDF).
    bool writeOnly = false;
};

// Every row, in the order help texts list them.
const std::vector<FormatInfo>& formatTable();
const FormatInfo& formatInfo(ImageFormat format);

// By any of its names, any case.
std::optional<ImageFormat> formatFromName(std::string_view name);
// By the path's extension, any case; a .pnm file (any netpbm kind, which the
// reader tells apart) counts as PBM.
std::optional<ImageFormat> formatFromPath(const std::string& path);
// True when the path's extension is one of the format's.
bool hasExtensionOf(const std::string& path, ImageFormat format);

const char* formatName(ImageFormat format);
// The extension an output file of this format gets: ".smp", ".tif", ...
const char* formatExtension(ImageFormat format);
bool formatAvailable(ImageFormat format);
// "smp, pbm, pgm, png, tiff", the names of the formats this build handles.
std::string availableFormatNames();
// Every name of every format, for the command line to choose from: a format
// this build lacks is accepted there and refused with notInThisBuild().
std::vector<std::string> formatChoiceNames();
// "this build of smptool has no png support (it handles smp, pbm, pgm)".
std::string notInThisBuild(ImageFormat format);
// False for a write-only format.
bool formatReadable(ImageFormat format);
// "smptool writes pdf files but does not read them".
std::string notReadable(ImageFormat format);

}  // namespace tarn::smptool
