// SPDX-License-Identifier: MIT
#include "tools/smptool/file_kind.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "toolkit/hostlib/utf8_path.h"

#ifdef TARN_HAVE_TIFF
#include "tools/smptool/formats/image_formats.h"
#endif

namespace tarn::smptool {

namespace {

// Names a file's kind from its first eight bytes, whatever its extension. Only a TIFF is looked at
// further, by path, to count its pages. An empty result means the file could not be opened or
// matched no signature.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string tiffDescription([[maybe_unused]] const std::string& path) {
#ifdef TARN_HAVE_TIFF
    const std::uint32_t pages = countTiffPagesOf(path);
    if (pages == 1) return "a TIFF file with 1 page";
    if (pages > 1) return "a TIFF file with " + std::to_string(pages) + " pages";
    // A count of 0 ends here: the signature matched but no page was found.
    return "a damaged TIFF file";
#else
    return "a TIFF file";
#endif
}

}  // namespace

std::string describeOtherFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(host::openUtf8File(path, "rb"));
    if (file == nullptr) return {};
    unsigned char start[8] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file.get());
    file.reset();
    const auto startsWith = [&](const char* magic, std::size_t size) {
        // A three-byte file "II*" would otherwise match "II*\0" through the zeros that start is
        // filled with.
        return got >= size && std::memcmp(start, magic, size) == 0;
    };
    // II is little-endian and MM big-endian; '*' (42) marks classic TIFF, '+' (43) BigTIFF.
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4)) {
        return tiffDescription(path);
    }
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) return "a PNG file";
    if (startsWith("%PDF-", 5)) return "a PDF file (which smptool writes but does not read)";
    // Netpbm: "P1"/"P4" bitmaps, "P2"/"P5" grey maps, then white space.
    if (got >= 3 && start[0] == 'P' && std::strchr(" \t\r\n", start[2]) != nullptr) {
        if (start[1] == '1' || start[1] == '4') return "a PBM file";
        if (start[1] == '2' || start[1] == '5') return "a PGM file";
    }
    return {};
}

}  // namespace tarn::smptool
