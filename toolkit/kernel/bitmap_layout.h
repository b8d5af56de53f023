// SPDX-License-Identifier: MIT
// Row sizes of bitmaps: stored rows are padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <optional>

namespace tarn::kernel {

// The most row storage a single bitmap may have. Larger images are refused
// as out of memory before anything is allocated.
constexpr std::int64_t MAX_BITMAP_STORAGE = std::int64_t{1} << 30;

// ((width * bitsPerPixel + 31) / 32) * 4, or nothing if width or bitsPerPixel
// is negative or the result does not fit in 32 bits. For 1 bit a pixel this
// is the interface's paddedRowBytes (abi/toolkit_abi.h).
std::optional<std::int32_t> bitmapRowBytes(std::int32_t width, std::int32_t bitsPerPixel);

// ceil(width * bitsPerPixel / 8), with the same limits.
std::optional<std::int32_t> packedRowBytes(std::int32_t width, std::int32_t bitsPerPixel);

}  // namespace tarn::kernel
