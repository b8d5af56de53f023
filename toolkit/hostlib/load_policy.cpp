// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/load_policy.h"

#include <climits>

#include "module/smp_format.h"

namespace tarn::host {

std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels,
                              const char* maxPixelsName) {
    // Has to come before the casts below: as unsigned values, -1 x -1 would multiply to 1 and pass
    // the limit.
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
    // The pixels are rounded up to whole bytes, then 4 bytes are added for each possible row,
    // because padding can outweigh the pixels: 1 x 1000 needs 125 bytes unpadded but 4000 as
    // stored. The default 2^31 pixels give 256 MiB plus that allowance.
    return (maxPixels + 7) / 8 + std::uint64_t{4} * SMP_MAX_HEIGHT;
}

PolicyCheck checkWithPolicy(const FilterModule& module, const std::string& path, const LoadPolicy& policy) {
    PolicyCheck check;
    check.file = IdentifiedFile::open(module, path);
    const IdentifyResult& identified = check.file.identified();
    switch (identified.status) {
        case IdentifyStatus::CannotOpen:
            check.result = ERR_FILE_OPEN;
            check.refusal = "cannot open: " + identified.reason;
            return check;
        case IdentifyStatus::NotSmp:
            check.result = ERR_FILE_FORMAT;
            check.refusal = "not an SMP file";
            return check;
        case IdentifyStatus::Smp: break;
    }
    // The header's size is checked against the limit first, for a message
    // in pixels; the host runtime's own limit in bytes stands behind it.
    const ImageDescription& d = identified.description;
    if (std::string refused = pixelLimitProblem(d.width, d.height, policy.maxPixels, policy.names.maxPixels);
        !refused.empty()) {
        // The same code loadIdentified gives when its byte limit is exceeded.
        check.result = ERR_NO_MEMORY;
        check.refusal = std::move(refused);
        return check;
    }
    // A file of exactly MAX_SMP_FILE_BYTES still passes.
    if (check.file.size() > MAX_SMP_FILE_BYTES) {
        check.result = ERR_FILE_READ;
        check.refusal = "the file (" + std::to_string(check.file.size()) + " bytes) is larger than the " +
                        std::to_string(MAX_SMP_FILE_BYTES) + " bytes an SMP file is read from";
    }
    return check;
}

PolicyLoad loadChecked(const FilterModule& module, const PolicyCheck& checked, const LoadPolicy& policy) {
    PolicyLoad load;
    // Copied before the refusal test, so the caller learns what was identified even when nothing
    // is loaded.
    load.identified = checked.file.identified();
    if (!checked.ok()) {
        load.loaded.result = checked.result;
        load.loaded.message = checked.refusal;
        return load;
    }
    LoadSettings settings;
    settings.lenient = policy.lenient;
    settings.maxImageBytes = maxImageBytesFor(policy.maxPixels);
    // Passing the open file, not its path, keeps the load on the handle that was checked.
    load.loaded = loadIdentified(module, checked.file, settings);
    // A changed file also ends in ERR_FILE_READ, but lenient loading would not help there, so the
    // hint is left out. With the default names it reads "(lenient loading keeps what can be
    // read)".
    if (!load.loaded.ok && load.loaded.result == ERR_FILE_READ && !policy.lenient && !load.loaded.changed) {
        load.loaded.message += std::string(" (") + policy.names.lenient + " keeps what can be read)";
    }
    return load;
}

PolicyLoad loadWithPolicy(const FilterModule& module, const std::string& path, const LoadPolicy& policy) {
    // The temporary check lives until loadChecked returns, so its file stays held throughout the
    // load.
    return loadChecked(module, checkWithPolicy(module, path, policy), policy);
}

}  // namespace tarn::host
