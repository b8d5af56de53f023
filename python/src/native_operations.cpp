// SPDX-License-Identifier: MIT
#include "native_operations.h"

#include <cstring>
#include <utility>

#include "module/smp_format.h"

namespace tarn::python {

namespace {

// Wraps the host library's calls that identify, load and save an SMP file, and turns their status
// values and result codes into a Failure with a kind and words. Nothing is kept between calls:
// results go back by value, except the image that imageFromRows fills for its caller. A default
// Failure, of kind None, means success, so a caller tests the failure before it uses the rest of a
// result.
Failure failure(FailureKind kind, std::string reason, int errorNumber = 0) {
    return Failure{kind, errorNumber, std::move(reason)};
}

// The kind of a failed load, from the module's result code.
FailureKind kindOfLoadResult(std::int32_t result) {
    switch (result) {
        case ERR_FILE_READ: return FailureKind::Damaged;
        case ERR_NO_MEMORY: return FailureKind::TooLarge;
        case ERR_FILE_OPEN: return FailureKind::System;
        // Any code without a case of its own lands here, so a new result code is reported as Smp
        // until it gets one.
        default: return FailureKind::Smp;
    }
}

}  // namespace

IdentifiedPage identifyPage(const host::FilterModule& module, const std::string& path) {
    const host::IdentifyResult identified = host::identifyFile(module, path);
    IdentifiedPage page;
    switch (identified.status) {
        case host::IdentifyStatus::Smp:
            page.smp = true;
            page.description = identified.description;
            break;
        // Not being an SMP file is an answer here, not a failure: smp stays false and the failure
        // stays None.
        case host::IdentifyStatus::NotSmp: break;
        case host::IdentifyStatus::CannotOpen:
            page.failure = failure(FailureKind::System, "cannot open: " + identified.reason, identified.errorNumber);
            break;
    }
    return page;
}

std::string pixelLimitProblem(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
    return host::pixelLimitProblem(width, height, maxPixels, MAX_PIXELS_NAME);
}

LoadedPage loadPage(const host::FilterModule& module, const std::string& path, bool lenient, std::uint64_t maxPixels,
                    const std::string& lenientHint) {
    host::LoadPolicy policy;
    policy.lenient = lenient;
    policy.maxPixels = maxPixels;
    // c_str() points into lenientHint, which outlives the policy because both are needed only
    // during this call.
    policy.names = host::SettingNames{MAX_PIXELS_NAME, lenientHint.c_str()};
    host::PolicyLoad load = host::loadWithPolicy(module, path, policy);
    LoadedPage page;
    // Copied before the checks, so a refused load still carries the description it was given.
    page.description = load.identified.description;
    // Tested before the result code, because only this branch passes on the system's error number.
    if (load.identified.status == host::IdentifyStatus::CannotOpen) {
        page.failure =
            failure(FailureKind::System, "cannot open: " + load.identified.reason, load.identified.errorNumber);
        return page;
    }
    if (!load.loaded.ok) {
        const host::ImageDescription& d = load.identified.description;
        // A header that gives a negative size is a damaged header, whichever
        // check of the policy met it first.
        const bool negative = load.identified.status == host::IdentifyStatus::Smp && (d.width < 0 || d.height < 0);
        // A width of -8 in an identified file thus gives Damaged, even where the result code alone
        // would give Smp.
        page.failure = failure(negative ? FailureKind::Damaged : kindOfLoadResult(load.loaded.result),
                               std::move(load.loaded.message));
        return page;
    }
    page.damaged = load.loaded.damaged;
    // The message is kept only for a damaged page, so damageMessage stays empty after an undamaged
    // load.
    if (page.damaged) page.damageMessage = std::move(load.loaded.message);
    page.image = std::move(load.loaded.image);
    return page;
}

Failure imageFromRows(const std::uint8_t* rows, std::size_t size, std::int64_t width, std::int64_t height,
                      std::int64_t stride, host::Image& image) {
    const std::string pixels = "the image (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    if (width < 1 || height < 1) return failure(FailureKind::Argument, pixels + " has no pixels");
    // Compared as 64-bit values, before the casts to 32 bits below could cut a large size down to
    // a plausible one.
    if (width > SMP_MAX_PAGE_WIDTH || height > SMP_MAX_HEIGHT) {
        return failure(FailureKind::TooLarge, pixels + " is larger than an SMP file holds (" +
                                                  std::to_string(SMP_MAX_PAGE_WIDTH) + " x " +
                                                  std::to_string(SMP_MAX_HEIGHT) + ")");
    }
    // Both are now small enough that none of these products overflow.
    const std::int64_t rowBytes = (width + 7) / 8;
    // A width of 10 needs 2 bytes a row. Zero and negative strides are refused here too, since
    // rowBytes is at least 1.
    if (stride < rowBytes) {
        return failure(FailureKind::Argument, "rows " + std::to_string(stride) + " bytes apart cannot hold " +
                                                  std::to_string(width) + " pixels");
    }
    // The last row needs only its pixel bytes, not a whole stride: width 10, height 3 and stride 4
    // need 4 * 2 + 2 = 10 bytes.
    const std::uint64_t needed = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) +
                                 static_cast<std::uint64_t>(rowBytes);
    if (size < needed) {
        return failure(FailureKind::Argument, "the rows hold " + std::to_string(size) + " bytes; " +
                                                  std::to_string(height) + " rows of " + std::to_string(width) +
                                                  " pixels need " + std::to_string(needed));
    }
    // The caller's image is replaced only after every check has passed. A width of 10 becomes 16
    // here.
    image = host::Image::blank(static_cast<std::int32_t>(rowBytes * 8), static_cast<std::int32_t>(height));
    // The bits right of the last pixel become white, so that a width that is
    // not a multiple of 8 is padded with white, never with what was there.
    const int usedBits = static_cast<int>(width % 8);
    // For width 10, usedBits is 2 and 0xFF << 6 is cut to 0xC0, which keeps the two leftmost
    // pixels. A multiple of 8 keeps the whole byte.
    const auto lastByteMask = static_cast<std::uint8_t>(usedBits == 0 ? 0xFF : 0xFF << (8 - usedBits));
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* target = image.row(y);
        // Steps by stride but copies only rowBytes, so bytes between the rows never reach the
        // image.
        std::memcpy(target, rows + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y),
                    static_cast<std::size_t>(rowBytes));
        target[rowBytes - 1] &= lastByteMask;
    }
    return {};
}

Failure savePage(const host::FilterModule& module, const std::string& path, const host::Image& image,
                 host::SmpCompression compression) {
    const host::SaveOutcome saved = host::saveSmp(module, path, image, compression);
    if (saved.ok) return {};
    // Failing to create or write the file counts as System, with errorNumber left at 0; codes not
    // named here become Smp.
    const FailureKind kind = saved.result == ERR_FILE_CREATE || saved.result == ERR_FILE_WRITE ? FailureKind::System
                             : saved.result == ERR_NO_MEMORY                                   ? FailureKind::TooLarge
                                                                                               : FailureKind::Smp;
    return failure(kind, saved.message);
}

}  // namespace tarn::python
