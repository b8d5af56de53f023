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

#include "tools/smptool/pages/format_io.h"
#include "tools/smptool/pages/image_format.h"

namespace tarn::smptool {

struct FormatInfo {
    ImageFormat format;
    // The names --from and --to take, any case; the first is the format's name.
    std::vector<std::string> names;
    // The extensions that mark an input of this format, any case; outputs
    // get the first.
    std::vector<std::string> extensions;
    // Whether smptool reads and writes the format at all, in any build.
    bool reads = false;
    bool writes = false;
    // Whether one file holds several pages (a document).
    bool multiPage = false;
    // The target its writer carries a page's own coded stream into as it
    // is, under the table of codings' rules; none for a format that never does.
    std::optional<codec::CarryTarget> carriesInto = std::nullopt;
    // False for a format this build was made without (PNG, TIFF and PDF
    // need libpng, libtiff and qpdf).
    bool available = false;
    // Null where the format is not read or written, or not in this build.
    ReadFunction read = nullptr;
    WriteFunction write = nullptr;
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
// The names of this build's formats that `has` says yes to, in the table's
// order, for help texts and messages: "pdf, tiff".
std::string formatNamesWhere(bool (*has)(const FormatInfo& format));
// This build's document formats, "pdf, tiff"; those that carry coded streams.
std::string documentFormatNames();
std::string carryingFormatNames();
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
