// SPDX-License-Identifier: MIT
#include "toolkit/kernel/bitmap_ops.h"

#include "toolkit/kernel/bitmap_checks.h"
#include "toolkit/kernel/bitmap_layout.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tarn::kernel {

namespace {

// Fills, reads and releases bitmap descriptors. initBitmap sets the geometry without storage,
// setPalette replaces the colours, getRow copies one row out after checking it against the
// storage, and freeBitmap gives back storage the descriptor owns. The ownership flag alone tells
// owned rows from borrowed ones, so whoever attaches storage must set it correctly.
bool knownDepth(std::int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: return true;
        default: return false;
    }
}

}  // namespace

bool descriptorFits(const HostBitmap* bitmap, std::int32_t structSize) {
    // The sign is tested before the cast, which would turn -1 into a huge size that passes.
    return bitmap != nullptr && structSize >= 0 && static_cast<std::size_t>(structSize) >= sizeof(HostBitmap);
}

bool storageConsistent(const HostBitmap& bitmap) { return rowsWithinStorage(bitmap); }

// Whatever the descriptor held is overwritten, not released, so a caller must free owned storage
// first. A refusal leaves the descriptor untouched.
std::int32_t initBitmap(HostBitmap* bitmap, std::int32_t structSize, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerPixel) {
    // 0 x 0 at depth 0 asks for the empty descriptor, which is how a caller
    // readies one before it learns the image: no depth, no rows, no storage.
    const bool empty = width == 0 && height == 0 && bitsPerPixel == 0;
    if (!descriptorFits(bitmap, structSize) || height < 0 || (!empty && !knownDepth(bitsPerPixel))) {
        return ERR_FILE_FORMAT;
    }
    // A negative width or a row too long for 32 bits comes back as nothing. Width 10 at depth 1
    // gives 4 bytes.
    const auto rowBytes = empty ? std::optional<std::int32_t>{0} : bitmapRowBytes(width, bitsPerPixel);
    if (!rowBytes) {
        return ERR_FILE_FORMAT;
    }
    std::memset(bitmap, 0, sizeof(HostBitmap));
    bitmap->structSize = static_cast<std::uint32_t>(structSize);
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytesPerLine = *rowBytes;
    bitmap->viewPerspective = VIEW_TOP_DOWN;
    return RESULT_OK;
}

std::int32_t setPalette(HostBitmap* target, const std::uint8_t* entries, std::int32_t count) {
    if (target == nullptr || count < 0 || count > BITMAP_MAX_PALETTE || (entries == nullptr && count > 0)) {
        return ERR_FILE_FORMAT;
    }
    // Unused entries are cleared so that the palette holds exactly `count`.
    std::memset(target->palette, 0, sizeof(target->palette));
    if (count > 0) {
        // Each entry takes 4 bytes.
        std::memcpy(target->palette, entries, static_cast<std::size_t>(count) * 4);
    }
    target->paletteCount = count;
    return RESULT_OK;
}

std::int32_t getRow(const HostBitmap* bitmap, void* buffer, std::int32_t row, std::int32_t byteCount) {
    // A refused request answers 0 and leaves the buffer alone. The storage check guarantees that
    // the row copied below lies inside the storage.
    if (bitmap == nullptr || buffer == nullptr || byteCount < 0 || bitmap->bits == nullptr ||
        !storageConsistent(*bitmap) || row < 0 || row >= bitmap->height) {
        return 0;
    }
    // A larger request is cut to one row: asking for 300 bytes of a 216-byte row copies 216, and
    // the rest of the buffer is not written.
    const std::int32_t copied = std::min(byteCount, bitmap->bytesPerLine);
    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap->bytesPerLine);
    std::memcpy(buffer, bitmap->bits + start, static_cast<std::size_t>(copied));
    return copied;
}

std::int32_t freeBitmap(HostBitmap* bitmap, const Allocator& allocator) {
    if (bitmap == nullptr) {
        return ERR_FILE_FORMAT;
    }
    // Storage the descriptor only points at belongs to someone else.
    if ((bitmap->flags & BITMAP_OWNS_STORAGE) != 0 && bitmap->bits != nullptr) {
        allocator.release(bitmap->bits, allocator.context);
    }
    // Cleared for borrowed rows too, so a second call finds nothing to release.
    bitmap->bits = nullptr;
    bitmap->storageSize = 0;
    bitmap->flags &= ~BITMAP_OWNS_STORAGE;
    return RESULT_OK;
}

}  // namespace tarn::kernel
