// SPDX-License-Identifier: MIT
#include "native_operations.h"

#include <cstring>

namespace tarn::python {

std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
    return host::pixelLimitProblem(width, height, maxPixels, SETTING_NAMES.maxPixels);
}

LoadedPage loadPage(const host::FilterModule& module, const std::string& path, bool lenient, std::uint64_t maxPixels) {
    host::LoadPolicy policy;
    policy.lenient = lenient;
    policy.maxPixels = maxPixels;
    policy.names = SETTING_NAMES;
    host::PolicyLoad load = host::loadWithPolicy(module, path, policy);
    LoadedPage page;
    page.description = load.identified.description;
    if (!load.loaded.ok) {
        page.message = std::move(load.loaded.message);
        return page;
    }
    page.ok = true;
    page.damaged = load.loaded.damaged;
    page.image = std::move(load.loaded.image);
    return page;
}

std::string imageFromRows(const std::uint8_t* rows, std::size_t size, std::int64_t width, std::int64_t height,
                          std::int64_t stride, host::Image& image) {
    if (width < 1 || height < 1) {
        return "the image (" + std::to_string(width) + " x " + std::to_string(height) + " pixels) has no pixels";
    }
    if (width > SMP_MAX_PAGE_WIDTH || height > SMP_MAX_HEIGHT) {
        return "the image (" + std::to_string(width) + " x " + std::to_string(height) +
               " pixels) is larger than an SMP file holds (" + std::to_string(SMP_MAX_PAGE_WIDTH) + " x " +
               std::to_string(SMP_MAX_HEIGHT) + ")";
    }
    // Both are now small enough that none of these products overflow.
    const std::int64_t rowBytes = (width + 7) / 8;
    if (stride < rowBytes) {
        return "rows " + std::to_string(stride) + " bytes apart cannot hold " + std::to_string(width) + " pixels";
    }
    const std::uint64_t needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) +
                                 static_cast<std::uint64_t>(rowBytes);
    if (size < needed) {
        return "the rows hold " + std::to_string(size) + " bytes; " + std::to_string(height) + " rows of " +
               std::to_string(width) + " pixels need " + std::to_string(needed);
    }
    image = host::Image::blank(static_cast<std::int32_t>(rowBytes * 8), static_cast<std::int32_t>(height));
    // The bits right of the last pixel become white, so that a width that is
    // not a multiple of 8 is padded with white, never with what was there.
    const int usedBits = static_cast<int>(width % 8);
    const auto lastByteMask = static_cast<std::uint8_t>(usedBits == 0 ? 0xFF : 0xFF << (8 - usedBits));
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* target = image.row(y);
        std::memcpy(target, rows + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y),
                    static_cast<std::size_t>(rowBytes));
        target[rowBytes - 1] &= lastByteMask;
    }
    return {};
}

std::string savePage(const host::FilterModule& module, const std::string& path, const host::Image& image,
                     host::SmpCompression compression) {
    const host::SaveOutcome saved = host::saveSmp(module, path, image, compression);
    return saved.ok ? std::string() : saved.message;
}

}  // namespace tarn::python
