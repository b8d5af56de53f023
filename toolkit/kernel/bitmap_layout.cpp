// SPDX-License-Identifier: MIT
#include "toolkit/kernel/bitmap_layout.h"

#include "abi/toolkit_abi.h"

namespace tarn::kernel {

namespace {

// The row size in whole units of `unitBits` bits, given in bytes.
std::optional<std::int32_t> rowBytes(std::int32_t width, std::int32_t bitsPerPixel, std::int64_t unitBits) {
    if (width < 0 || bitsPerPixel < 0) {
        return std::nullopt;
    }
    const std::int64_t bits = static_cast<std::int64_t>(width) * bitsPerPixel;
    const std::int64_t bytes = (bits + unitBits - 1) / unitBits * (unitBits / 8);
    if (bytes > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(bytes);
}

}  // namespace

std::optional<std::int32_t> bitmapRowBytes(std::int32_t width, std::int32_t bitsPerPixel) {
    // Bi-level rows by the interface's own formula; for any width of 0 or
    // more it gives what the general one does and always fits.
    if (bitsPerPixel == 1 && width >= 0) {
        return static_cast<std::int32_t>(::paddedRowBytes(static_cast<std::uint32_t>(width)));
    }
    return rowBytes(width, bitsPerPixel, 32);
}

std::optional<std::int32_t> packedRowBytes(std::int32_t width, std::int32_t bitsPerPixel) {
    return rowBytes(width, bitsPerPixel, 8);
}

}  // namespace tarn::kernel
