// SPDX-License-Identifier: MIT
#include "toolkit/kernel/bitmap_perspective.h"

#include "toolkit/kernel/bitmap_ops.h"

#include <algorithm>
#include <cstring>

namespace tarn::kernel {

namespace {

// Puts the stored rows of a bitmap into the requested vertical order, either inside its own
// storage or in a freshly allocated copy. changeViewPerspective checks the arguments, then picks
// the path; both paths compare the two orders through isTopDown and step through whole rows of
// bytesPerLine bytes, padding included. The copy path allocates before it writes to the
// destination, so a failed allocation leaves that descriptor untouched.
std::uint8_t* rowAt(std::uint8_t* bits, std::int32_t rowBytes, std::int32_t row) {
    return bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes);
}

void reverseRowsInPlace(HostBitmap& bitmap) {
    if (bitmap.bits == nullptr) {
        return;
    }
    const std::int32_t rowBytes = bitmap.bytesPerLine;
    // The indexes meet in the middle: with height 5, rows 0 and 4 swap, then 1 and 3, and row 2
    // stays. Heights 0 and 1 swap nothing.
    for (std::int32_t top = 0, bottom = bitmap.height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = rowAt(bitmap.bits, rowBytes, top);
        std::swap_ranges(upper, upper + rowBytes, rowAt(bitmap.bits, rowBytes, bottom));
    }
}

std::int32_t copyWithPerspective(HostBitmap& destination, const HostBitmap& bitmap, std::int32_t structSize,
                                 std::int32_t viewPerspective, const Allocator& allocator) {
    const std::int32_t rowBytes = bitmap.bytesPerLine;
    const std::int64_t storageSize = bitmap.bits == nullptr ? 0 : static_cast<std::int64_t>(rowBytes) * bitmap.height;
    std::uint8_t* storage = nullptr;
    if (storageSize > 0) {
        storage =
            static_cast<std::uint8_t*>(allocator.allocate(static_cast<std::size_t>(storageSize), allocator.context));
        if (storage == nullptr) {
            return ERR_NO_MEMORY;
        }
        const bool reverse = isTopDown(bitmap.viewPerspective) != isTopDown(viewPerspective);
        for (std::int32_t row = 0; row < bitmap.height; ++row) {
            // With height 3 and differing orders, new rows 0, 1, 2 come from old rows 2, 1, 0.
            const std::int32_t from = reverse ? bitmap.height - 1 - row : row;
            std::memcpy(rowAt(storage, rowBytes, row), rowAt(bitmap.bits, rowBytes, from),
                        static_cast<std::size_t>(rowBytes));
        }
    }
    // Carries over size, depth and palette, but also the source's pointer and ownership flag, so
    // the fields that must differ are set afterwards.
    std::memcpy(&destination, &bitmap, sizeof(HostBitmap));
    destination.structSize = static_cast<std::uint32_t>(structSize);
    destination.viewPerspective = viewPerspective;
    destination.bits = storage;
    destination.storageSize = static_cast<std::int32_t>(storageSize);
    if (storage != nullptr) {
        destination.flags |= BITMAP_OWNS_STORAGE;
    } else {
        // The flag may have come from the source; a copy without storage must not claim to own
        // any.
        destination.flags &= ~BITMAP_OWNS_STORAGE;
    }
    return RESULT_OK;
}

}  // namespace

std::int32_t changeViewPerspective(HostBitmap* destination, HostBitmap* bitmap, std::int32_t structSize,
                                   std::int32_t viewPerspective, const Allocator& allocator) {
    const bool inPlace = destination == nullptr || destination == bitmap;
    // The null test has to come first, because storageConsistent dereferences the bitmap.
    if (bitmap == nullptr || !descriptorFits(inPlace ? bitmap : destination, structSize) ||
        !storageConsistent(*bitmap)) {
        return ERR_FILE_FORMAT;
    }
    if (!inPlace) {
        return copyWithPerspective(*destination, *bitmap, structSize, viewPerspective, allocator);
    }
    if (isTopDown(bitmap->viewPerspective) != isTopDown(viewPerspective)) {
        reverseRowsInPlace(*bitmap);
        bitmap->viewPerspective = viewPerspective;
    }
    return RESULT_OK;
}

}  // namespace tarn::kernel
