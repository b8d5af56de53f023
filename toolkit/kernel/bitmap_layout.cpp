// SPDX-License-Identifier: MIT
#include "toolkit/kernel/bitmap_layout.h"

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

std::optional<std::int32_t> paddedRowBytes(std::int32_t width, std::int32_t bitsPerPixel) {
    return rowBytes(width, bitsPerPixel, 32);
}

std::optional<std::int32_t> packedRowBytes(std::int32_t width, std::int32_t bitsPerPixel) {
    return rowBytes(width, bitsPerPixel, 8);
}

}  // namespace tarn::kernel
