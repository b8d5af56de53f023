// SPDX-License-Identifier: MIT
#include "toolkit/kernel/bitmap_create.h"

#include "toolkit/kernel/bitmap_layout.h"
#include "toolkit/kernel/bitmap_ops.h"

#include <cstring>

namespace tarn::kernel {

namespace {

// Makes a 1-bit bitmap that owns a zero-padded copy of the caller's rows. createBitmap checks the
// source, has initBitmap and setPalette fill the descriptor, and compares the sizes with the
// limits before it allocates; copyRows then fills the storage. The pointer and the ownership flag
// are set last, so a failure on the way leaves nothing to free.
bool paletteValid(const BitmapSource& source) {
    return source.paletteCount >= 0 && source.paletteCount <= BITMAP_MAX_PALETTE &&
           (source.palette != nullptr || source.paletteCount == 0);
}

// Copies the rows into fresh storage, clearing the bits of each row's last
// byte that lie beyond the image width (pixels are stored high bit first)
// and zeroing the padding bytes after it: every byte is written once.
void copyRows(std::uint8_t* storage, std::int32_t storedRowBytes, const std::uint8_t* data, std::int32_t sourceRowBytes,
              const BitmapSource& source) {
    // Dereferenced without a test because createBitmap has already had initBitmap refuse a
    // negative width, and at 1 bit a pixel the size always fits.
    const std::int32_t usedBytes = *packedRowBytes(source.width, source.bitsPerPixel);
    const int spareBits = static_cast<int>((static_cast<std::int64_t>(source.width) * source.bitsPerPixel) % 8);
    // spareBits counts the pixel bits used in the last byte, 0 meaning a full one. Width 10 uses 2
    // bytes with 2 bits in the second, so the mask is 0xC0; the stored row is 4 bytes, and the
    // last 2 are zeroed.
    const auto lastMask = static_cast<std::uint8_t>(spareBits == 0 ? 0xFF : 0xFF << (8 - spareBits));
    for (std::int32_t row = 0; row < source.height; ++row) {
        std::uint8_t* target = storage + static_cast<std::size_t>(row) * static_cast<std::size_t>(storedRowBytes);
        std::memcpy(target, data + static_cast<std::size_t>(row) * static_cast<std::size_t>(sourceRowBytes),
                    static_cast<std::size_t>(usedBytes));
        if (usedBytes > 0) {
            target[usedBytes - 1] &= lastMask;
        }
        std::memset(target + usedBytes, 0, static_cast<std::size_t>(storedRowBytes - usedBytes));
    }
}

}  // namespace

std::int32_t createBitmap(HostBitmap* bitmap, std::int32_t structSize, const BitmapSource& source,
                          const Allocator& allocator) {
    // Tested first because the failure path below writes sizeof(HostBitmap) bytes to the
    // descriptor.
    if (!descriptorFits(bitmap, structSize)) {
        return ERR_FILE_FORMAT;
    }
    // From here on every failure leaves a descriptor that owns nothing.
    if ((source.layout != KRN_SOURCE_PACKED_ROWS && source.layout != KRN_SOURCE_PADDED_ROWS &&
         source.layout != KRN_SOURCE_NONE) ||
        source.bitsPerPixel != 1 || !paletteValid(source) ||
        initBitmap(bitmap, structSize, source.width, source.height, source.bitsPerPixel) != RESULT_OK) {
        std::memset(bitmap, 0, sizeof(HostBitmap));
        bitmap->structSize = static_cast<std::uint32_t>(structSize);
        return ERR_FILE_FORMAT;
    }
    bitmap->viewPerspective = source.viewPerspective;
    // The result can be ignored: paletteValid has already made the same checks.
    setPalette(bitmap, source.palette, source.paletteCount);

    // Computed in 64 bits so it cannot wrap; the limit also lets the later cast to 32 bits keep
    // the value.
    const std::int64_t storageSize = static_cast<std::int64_t>(bitmap->bytesPerLine) * source.height;
    if (storageSize > MAX_BITMAP_STORAGE) {
        return ERR_NO_MEMORY;
    }
    // For width 10, packed rows follow each other every 2 bytes, padded ones every 4.
    const std::int32_t sourceRowBytes = source.layout == KRN_SOURCE_PACKED_ROWS
                                            ? *packedRowBytes(source.width, source.bitsPerPixel)
                                            : bitmap->bytesPerLine;
    const std::int64_t needed =
        source.layout == KRN_SOURCE_NONE ? 0 : static_cast<std::int64_t>(sourceRowBytes) * source.height;
    // An image without pixels needs no data, so a null pointer is accepted for it. Bytes beyond
    // the needed ones are ignored.
    if (needed > 0 && (source.data == nullptr || source.dataSize < needed)) {
        return ERR_FILE_READ;
    }
    // The allocator's contract asks for a size above 0.
    if (storageSize == 0) {
        return RESULT_OK;
    }

    auto* storage =
        static_cast<std::uint8_t*>(allocator.allocate(static_cast<std::size_t>(storageSize), allocator.context));
    if (storage == nullptr) {
        return ERR_NO_MEMORY;
    }
    if (source.layout != KRN_SOURCE_NONE) {
        copyRows(storage, bitmap->bytesPerLine, static_cast<const std::uint8_t*>(source.data), sourceRowBytes, source);
    } else {
        std::memset(storage, 0, static_cast<std::size_t>(storageSize));
    }
    bitmap->bits = storage;
    bitmap->storageSize = static_cast<std::int32_t>(storageSize);
    bitmap->flags |= BITMAP_OWNS_STORAGE;
    return RESULT_OK;
}

}  // namespace tarn::kernel
