// SPDX-License-Identifier: MIT
// Checks of a bitmap descriptor's row geometry, header-only so that the fax
// library, which sees the kernel only through its exports, makes the same
// checks as the kernel's own operations.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"

namespace tarn::kernel {

// Whether the stored rows of `bitmap` lie within its storage: no storage,
// or bytesPerLine x height bytes within storageSize.
inline bool rowsWithinStorage(const HostBitmap& bitmap) {
    if (bitmap.bits == nullptr) {
        return true;
    }
    if (bitmap.height < 0 || bitmap.bytesPerLine < 0 || bitmap.storageSize < 0) {
        return false;
    }
    return static_cast<std::int64_t>(bitmap.bytesPerLine) * bitmap.height <= bitmap.storageSize;
}

// Whether the rows of a 1-bit bitmap can be walked without a size that wraps
// on a 32-bit target: each row holds the width's pixels and all rows
// together fit in a 32-bit size, as every kernel size does.
inline bool rowGeometrySound(const HostBitmap& bitmap) {
    if (bitmap.width < 0 || bitmap.height < 0 || bitmap.bytesPerLine < 0) {
        return false;
    }
    const std::int64_t pixelBytes = (static_cast<std::int64_t>(bitmap.width) + 7) / 8;
    return bitmap.bytesPerLine >= pixelBytes &&
           static_cast<std::int64_t>(bitmap.bytesPerLine) * bitmap.height <= INT32_MAX;
}

}  // namespace tarn::kernel
