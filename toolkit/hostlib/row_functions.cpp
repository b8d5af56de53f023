// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/row_functions.h"

#include <cstring>

namespace tarn::host {

namespace {

// The colour record handed out with the rows; only byte 10 means anything.
struct ColourRecord {
    std::uint8_t bytes[16];
};

// Perceived brightness of a palette entry (blue, green, red, 0).
int brightness(const std::uint8_t* entry) { return (entry[0] * 11 + entry[1] * 59 + entry[2] * 30) / 100; }

}  // namespace

std::int32_t TARN_CALL hostRowSink(std::intptr_t sinkContext, HostBitmap* target, const void* row,
                                   std::int32_t rowFlags, std::int32_t rowIndex, std::int32_t rowCount, std::intptr_t) {
    if (rowIndex < 0 || rowCount != 1 || target->bits == nullptr) return ERR_FILE_READ;
    // The target was made for the file as it was identified; the module
    // delivers the file as it read it. When the two differ (the file was
    // replaced in between), the rows are refused before a byte is copied:
    // a shorter row would be read past its end.
    const std::int32_t rowBytes = krnBlockSize(const_cast<void*>(row));
    const bool lastTooEarly = (rowFlags & ROW_FLAG_LAST) != 0 && rowIndex != target->height - 1;
    if (rowBytes != target->bytesPerLine || rowIndex >= target->height || lastTooEarly) {
        if (auto* report = reinterpret_cast<RowSinkReport*>(sinkContext); report != nullptr) {
            report->mismatch = true;
            report->rowIndex = rowIndex;
            report->rowBytes = rowBytes;
            report->lastRowTooEarly = lastTooEarly;
        }
        return ERR_FILE_READ;
    }
    std::memcpy(target->bits + static_cast<std::size_t>(rowIndex) * static_cast<std::size_t>(target->bytesPerLine), row,
                static_cast<std::size_t>(target->bytesPerLine));
    return RESULT_OK;
}

std::int32_t TARN_CALL hostBeginRows(HostBitmap* bitmap, void** rowSource, std::intptr_t, std::int32_t*,
                                     std::uint8_t** rowBuffer, std::int32_t, std::intptr_t, std::intptr_t,
                                     const std::uint8_t** colourInfo) {
    *rowSource = nullptr;
    *rowBuffer = nullptr;
    *colourInfo = nullptr;
    auto* buffer = static_cast<std::uint8_t*>(krnAlloc(bitmap->bytesPerLine));
    auto* colour = static_cast<ColourRecord*>(krnAllocZeroed(sizeof(ColourRecord), 1));
    if (buffer == nullptr || colour == nullptr) {
        krnFree(buffer);
        krnFree(colour);
        return ERR_NO_MEMORY;
    }
    // 0 bits dark when entry 0 is darker than entry 1; a bitmap without a
    // palette is white on 0.
    const bool zeroIsDark = bitmap->paletteCount >= 2 && brightness(bitmap->palette) < brightness(bitmap->palette + 4);
    colour->bytes[COLOUR_INFO_DARK_BYTE] = zeroIsDark ? 0 : 255;
    *rowSource = bitmap;
    *rowBuffer = buffer;
    *colourInfo = colour->bytes;
    return RESULT_OK;
}

std::int32_t TARN_CALL hostGetRows(HostBitmap* bitmap, void*, std::uint8_t* rowBuffer, std::int32_t rowIndex,
                                   std::int32_t rowCount, std::int32_t, std::intptr_t, std::intptr_t,
                                   const std::uint8_t*) {
    if (rowIndex < 0 || rowIndex >= bitmap->height || rowCount != 1 || bitmap->bits == nullptr) return ERR_FILE_READ;
    // The rows in the order they are shown, top first, whichever way the
    // bitmap stores them.
    const std::int32_t stored = bitmap->viewPerspective == VIEW_TOP_DOWN ? rowIndex : bitmap->height - 1 - rowIndex;
    std::memcpy(rowBuffer,
                bitmap->bits + static_cast<std::size_t>(stored) * static_cast<std::size_t>(bitmap->bytesPerLine),
                static_cast<std::size_t>(bitmap->bytesPerLine));
    return RESULT_OK;
}

std::int32_t TARN_CALL hostEndRows(HostBitmap*, void** rowSource, std::int32_t*, std::uint8_t** rowBuffer,
                                   const std::uint8_t** colourInfo) {
    krnFree(*rowBuffer);
    krnFree(const_cast<std::uint8_t*>(*colourInfo));
    *rowSource = nullptr;
    *rowBuffer = nullptr;
    *colourInfo = nullptr;
    return RESULT_OK;
}

}  // namespace tarn::host
