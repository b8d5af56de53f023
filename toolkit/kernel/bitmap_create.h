// SPDX-License-Identifier: MIT
// krnCreateBitmap: a bitmap with its own copy of the caller's pixel rows.
#pragma once

#include "abi/toolkit_abi.h"
#include "toolkit/kernel/allocator.h"

#include <cstdint>

namespace tarn::kernel {

// What the new bitmap is made from.
struct BitmapSource {
    std::int32_t layout;  // KRN_SOURCE_PACKED_ROWS, KRN_SOURCE_PADDED_ROWS or KRN_SOURCE_NONE
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;  // only 1 is supported
    std::int32_t paletteCount;  // 0..16 entries at `palette`
    const std::uint8_t* palette;
    std::int32_t viewPerspective;  // stored as given; VIEW_TOP_DOWN: data's first row is the top row
    const void* data;              // height rows in `layout`
    std::int32_t dataSize;         // bytes readable at `data`
};

// Describes the bitmap in `bitmap` and copies its rows into storage from
// `allocator`, padding each row to a multiple of 4 bytes with zero bits;
// with KRN_SOURCE_NONE the storage is left white for the caller to fill.
// Never reads more than source.dataSize bytes. Results:
// - ERR_FILE_FORMAT: descriptor null or too small (left untouched), or an
//   unknown layout, negative size, unsupported depth or bad palette;
// - ERR_NO_MEMORY: the storage exceeds MAX_BITMAP_STORAGE or cannot be had;
// - ERR_FILE_READ: the data is shorter than the image;
// - RESULT_OK; an empty image (width or height 0) gets no storage.
// Except for a null or too small descriptor, the descriptor is always written:
// zeroed after ERR_FILE_FORMAT, describing the image but without storage
// (BITMAP_OWNS_STORAGE clear) after the other failures.
std::int32_t createBitmap(HostBitmap* bitmap, std::int32_t structSize, const BitmapSource& source,
                          const Allocator& allocator);

}  // namespace tarn::kernel
