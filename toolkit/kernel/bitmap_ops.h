// SPDX-License-Identifier: MIT
// Bitmap descriptors: setting them up, their palette, reading their rows and
// releasing their storage.
#pragma once

#include "abi/toolkit_abi.h"
#include "toolkit/kernel/allocator.h"

#include <cstdint>

namespace tarn::kernel {

// Whether a caller's descriptor of `structSize` bytes can hold everything the
// kernel keeps in one.
bool descriptorFits(const HostBitmap* bitmap, std::int32_t structSize);

// Whether the stored rows of `bitmap` lie within its storage.
bool storageConsistent(const HostBitmap& bitmap);

// Zeroes the descriptor and describes a width x height bitmap without storage.
// 0 x 0 at depth 0 gives the empty descriptor (no depth, no rows, owns no
// storage), whatever the descriptor held. ERR_FILE_FORMAT (descriptor left
// as it was) for a descriptor that is null or too small, negative sizes, an
// unknown pixel depth or a row that does not fit in 32 bits.
std::int32_t initBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerPixel);

// Copies `count` 4-byte entries into the palette. ERR_FILE_FORMAT for a null
// target, a count outside 0..16 or null entries with a count.
std::int32_t setPalette(HostBitmap* target, const std::uint8_t* entries, std::int32_t count);

// Copies min(byteCount, bytesPerLine) bytes of stored row `row` to `buffer`
// and returns how many; 0 if there is nothing to copy or an argument is bad.
std::int32_t getRow(const HostBitmap* bitmap, void* buffer, std::int32_t row, std::int32_t byteCount);

// Releases owned storage through `allocator` and leaves the descriptor without
// storage. ERR_FILE_FORMAT for a null bitmap.
std::int32_t freeBitmap(HostBitmap* bitmap, const Allocator& allocator);

}  // namespace tarn::kernel
