// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/load_policy.h"

#include <climits>

#include "module/smp_header.h"

namespace tarn::host {

std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels,
                              const char* maxPixelsName) {
    if (width < 0 || height < 0) return "the file gives a negative size";
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > maxPixels) {
        return "the image (" + std::to_string(width) + " x " + std::to_string(height) + " pixels) is larger than the " +
               std::to_string(maxPixels) + " pixels allowed (" + maxPixelsName + ")";
    }
    // Image rows are indexed with 32-bit sizes.
    if (width > INT32_MAX - 32 || height > INT32_MAX) return "the image is too large";
    return {};
}

std::uint64_t maxImageBytesFor(std::uint64_t maxPixels) {
    return (maxPixels + 7) / 8 + std::uint64_t{4} * SMP_MAX_HEIGHT;
}

PolicyLoad loadWithPolicy(const FilterModule& module, const std::string& path, const LoadPolicy& policy) {
    PolicyLoad load;
    load.identified = identifyFile(module, path);
    // The header's size is checked against the limit first, for a message
    // in pixels; the host runtime's own limit in bytes stands behind it.
    if (load.identified.status == IdentifyStatus::Smp) {
        const ImageDescription& d = load.identified.description;
        if (std::string refused = pixelLimitProblem(d.width, d.height, policy.maxPixels, policy.names.maxPixels);
            !refused.empty()) {
            load.loaded.result = ERR_NO_MEMORY;
            load.loaded.message = std::move(refused);
            return load;
        }
    }
    LoadSettings settings;
    settings.lenient = policy.lenient;
    settings.maxImageBytes = maxImageBytesFor(policy.maxPixels);
    // The file is identified once: a file that is SMP is loaded as that
    // identification described it, anything else gets loadSmp's words.
    load.loaded = load.identified.status == IdentifyStatus::Smp
                      ? loadIdentified(module, path, load.identified.description, settings)
                      : loadSmp(module, path, settings);
    if (!load.loaded.ok && load.loaded.result == ERR_FILE_READ && !policy.lenient) {
        load.loaded.message += std::string(" (") + policy.names.lenient + " keeps what can be read)";
    }
    return load;
}

}  // namespace tarn::host
