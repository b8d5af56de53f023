// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/format_table.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/formats/netpbm_file.h"
#include "tools/smptool/formats/smp_file.h"
#if defined(TARN_HAVE_PNG) || defined(TARN_HAVE_TIFF)
#include "tools/smptool/formats/image_formats.h"
#endif
#ifdef TARN_HAVE_PDF
#include "tools/smptool/documents/pdf_writer.h"
#endif

namespace tarn::smptool {

namespace {

#ifdef TARN_HAVE_PNG
// Holds one static table of formats and answers questions about names, extensions, build support
// and page capability by scanning it. The compile-time switches here settle which PNG, TIFF and
// PDF functions the table's rows point to. A format left out of the build keeps its row, with null
// functions and available set to false, so its name is still recognised and a caller can explain
// the refusal. Lookups take the first matching row, so the order of the rows decides both ties and
// the order of names in messages.
constexpr bool HAVE_PNG = true;
constexpr ReadFunction READ_PNG = readPngFile;
constexpr WriteFunction WRITE_PNG = writePngFile;
#else
constexpr bool HAVE_PNG = false;
constexpr ReadFunction READ_PNG = nullptr;
constexpr WriteFunction WRITE_PNG = nullptr;
#endif
#ifdef TARN_HAVE_TIFF
constexpr bool HAVE_TIFF = true;
constexpr ReadFunction READ_TIFF = readTiffFile;
constexpr WriteFunction WRITE_TIFF = writeTiffFile;
#else
constexpr bool HAVE_TIFF = false;
constexpr ReadFunction READ_TIFF = nullptr;
constexpr WriteFunction WRITE_TIFF = nullptr;
#endif
#ifdef TARN_HAVE_PDF
constexpr bool HAVE_PDF = true;
constexpr WriteFunction WRITE_PDF = writePdf;
#else
constexpr bool HAVE_PDF = false;
constexpr WriteFunction WRITE_PDF = nullptr;
#endif

// std::tolower is undefined for negative values other than EOF, so the lambda takes each character
// as unsigned char; bytes above 127 could otherwise arrive negative.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The extension keeps its dot, as the table's entries do: "a.TIF" gives ".tif". A name without an
// extension, or a bare ".tif" with nothing before the dot, gives an empty string, which matches no
// row.
std::string extensionOf(const std::string& path) { return lowered(host::pathFromUtf8(path).extension().string()); }

bool contains(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

// Built on the first call and kept for the process; the language makes that first call
// thread-safe. formatName() and formatExtension() hand out pointers into its strings, so the table
// must stay constant.
const std::vector<FormatInfo>& formatTable() {
    // A .pnm file may hold any netpbm kind, so it belongs to both PBM and
    // PGM (batch --from pbm and --from pgm both take it); by the path alone
    // it counts as PBM, the first row that has it.
    static const std::vector<FormatInfo> formats{
        {.format = ImageFormat::Smp,
         .names = {"smp"},
         .extensions = {".smp"},
         .reads = true,
         .writes = true,
         .carriesInto = codec::CarryTarget::Smp,
         .available = true,
         .read = readSmp,
         .write = writeSmp},
        {.format = ImageFormat::Pbm,
         .names = {"pbm"},
         .extensions = {".pbm", ".pnm"},
         .reads = true,
         .writes = true,
         .available = true,
         .read = readNetpbm,
         .write = writePbm},
        {.format = ImageFormat::Pgm,
         .names = {"pgm"},
         .extensions = {".pgm", ".pnm"},
         .reads = true,
         .writes = true,
         .available = true,
         .read = readNetpbm,
         .write = writePgm},
        {.format = ImageFormat::Png,
         .names = {"png"},
         .extensions = {".png"},
         .reads = true,
         .writes = true,
         .available = HAVE_PNG,
         .read = READ_PNG,
         .write = WRITE_PNG},
        {.format = ImageFormat::Tiff,
         .names = {"tiff", "tif"},
         .extensions = {".tif", ".tiff"},
         .reads = true,
         .writes = true,
         .multiPage = true,
         .carriesInto = codec::CarryTarget::Tiff,
         .available = HAVE_TIFF,
         .read = READ_TIFF,
         .write = WRITE_TIFF},
        // smptool makes PDF documents but does not read them.
        {.format = ImageFormat::Pdf,
         .names = {"pdf"},
         .extensions = {".pdf"},
         .reads = false,
         .writes = true,
         .multiPage = true,
         .carriesInto = codec::CarryTarget::Pdf,
         .available = HAVE_PDF,
         .write = WRITE_PDF},
    };
    return formats;
}

const FormatInfo& formatInfo(ImageFormat format) {
    for (const FormatInfo& row : formatTable()) {
        if (row.format == format) return row;
    }
    return formatTable().front();  // unreachable: every enumerator has a row
}

std::optional<ImageFormat> formatFromName(std::string_view name) {
    const std::string key = lowered(name);
    for (const FormatInfo& row : formatTable()) {
        if (contains(row.names, key)) return row.format;
    }
    return std::nullopt;
}

// For "scan.PNM" the key is ".pnm", which the PBM row matches before the PGM row is reached;
// hasExtensionOf() with Pgm is still true for the same path.
std::optional<ImageFormat> formatFromPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    for (const FormatInfo& row : formatTable()) {
        if (contains(row.extensions, extension)) return row.format;
    }
    return std::nullopt;
}

bool hasExtensionOf(const std::string& path, ImageFormat format) {
    return contains(formatInfo(format).extensions, extensionOf(path));
}

// front() needs each row to have at least one name; formatExtension() needs the same of the
// extensions.
const char* formatName(ImageFormat format) { return formatInfo(format).names.front().c_str(); }

const char* formatExtension(ImageFormat format) { return formatInfo(format).extensions.front().c_str(); }

bool formatAvailable(ImageFormat format) { return formatInfo(format).available; }

std::string availableFormatNames() {
    return formatNamesWhere([](const FormatInfo&) { return true; });
}

// `has` is a plain function pointer, so a lambda passed here cannot capture anything.
std::string formatNamesWhere(bool (*has)(const FormatInfo& format)) {
    std::string names;
    for (const FormatInfo& row : formatTable()) {
        // Formats this build lacks are dropped before `has` is asked, so no message built from
        // here offers them.
        if (!row.available || !has(row)) continue;
        if (!names.empty()) names += ", ";
        names += row.names.front();
    }
    return names;
}

// With TIFF and PDF both built in, this gives "tiff, pdf", in table order.
std::string documentFormatNames() {
    return formatNamesWhere([](const FormatInfo& format) { return format.multiPage; });
}

std::string carryingFormatNames() {
    return formatNamesWhere([](const FormatInfo& format) { return format.carriesInto.has_value(); });
}

// Unlike formatNamesWhere(), this takes rows whether available or not, and all their names, so
// "tif" appears beside "tiff".
std::vector<std::string> formatChoiceNames() {
    std::vector<std::string> names;
    for (const FormatInfo& row : formatTable()) names.insert(names.end(), row.names.begin(), row.names.end());
    return names;
}

std::string notInThisBuild(ImageFormat format) {
    return std::string("this build of smptool has no ") + formatName(format) + " support (it handles " +
           availableFormatNames() + ")";
}

// Speaks of the format and not of the build: it is true for PNG even where READ_PNG is null, so
// formatAvailable() has to be asked separately.
bool formatReadable(ImageFormat format) { return formatInfo(format).reads; }

std::string notReadable(ImageFormat format) {
    return std::string("smptool writes ") + formatName(format) + " files but does not read them";
}

}  // namespace tarn::smptool
