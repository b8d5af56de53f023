// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/smp_file.h"

#include "module/smp_header.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/smp_io.h"
#include "tools/smptool/formats/format_support.h"

namespace tarn::smptool {

FileOutcome readSmp(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                    std::vector<Page>& pages) {
    // The header's size is checked against the limit first, for a message
    // in pixels; the host runtime's own limit in bytes stands behind it.
    const host::IdentifyResult identified = host::identifyFile(module, path);
    if (identified.status == host::IdentifyStatus::Smp) {
        const host::ImageDescription& d = identified.description;
        if (const std::string refused = checkPixelLimit(d.width, d.height, options.maxPixels); !refused.empty()) {
            return failure(refused);
        }
    }
    host::LoadSettings settings;
    settings.lenient = options.lenient;
    // Rows are padded to 4 bytes: up to 4 bytes a row beyond the pixels.
    settings.maxImageBytes = (options.maxPixels + 7) / 8 + std::uint64_t{4} * SMP_MAX_HEIGHT;
    host::LoadOutcome loaded = host::loadSmp(module, path, settings);
    if (!loaded.ok) {
        const bool damaged = loaded.result == ERR_FILE_READ && !options.lenient;
        return failure(loaded.message + (damaged ? " (--lenient keeps what can be read)" : ""));
    }
    FileOutcome outcome;
    outcome.ok = true;
    if (loaded.damaged) outcome.warnings.push_back("damaged image data; the rows that could not be read are white");
    // The coded stream is not carried yet: the page holds the decoded rows.
    pages.push_back({std::move(loaded.image), std::nullopt, false});
    return outcome;
}

FileOutcome writeSmp(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages) {
    const host::Image& image = pages.front().image;
    if (image.width > SMP_MAX_WIDTH || image.height > SMP_MAX_HEIGHT) {
        return failure("the image (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " pixels) is larger than an SMP file holds (" + std::to_string(SMP_MAX_WIDTH) + " x " +
                       std::to_string(SMP_MAX_HEIGHT) + ")");
    }
    if (image.width < 8) return failure("SMP holds whole bytes of a row: the image is narrower than 8 pixels");
    host::SmpCompression compression = host::SmpCompression::G4;
    switch (options.coding) {
        case Coding::None: compression = host::SmpCompression::None; break;
        case Coding::G3_1D: compression = host::SmpCompression::G3_1D; break;
        case Coding::G3_2D: compression = host::SmpCompression::G3_2D; break;
        case Coding::G4: compression = host::SmpCompression::G4; break;
        case Coding::PackBits: return failure("SMP files are not written with PackBits (none, g3, g3-2d or g4)");
    }
    FileOutcome outcome;
    if (image.width % 8 != 0) {
        outcome.warnings.push_back("width " + std::to_string(image.width) +
                                   " is not a multiple of 8; saving the first " + std::to_string(image.width / 8 * 8) +
                                   " pixels of each row");
    }
    const host::SaveOutcome saved = host::saveSmp(module, path, image, compression);
    if (!saved.ok) return failure(saved.message);
    outcome.ok = true;
    return outcome;
}

}  // namespace tarn::smptool
