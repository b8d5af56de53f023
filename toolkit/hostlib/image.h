// SPDX-License-Identifier: MIT
// A bi-level image as the host keeps it: rows top first, each padded to a
// multiple of 4 bytes like the kernel's bitmaps, 0 bits white, 1 bits black,
// the most significant bit of a byte the leftmost pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/toolkit_abi.h"

namespace tarn::host {

struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t xResolution = 0;  // dots per inch; 0 when unknown
    std::int32_t yResolution = 0;
    std::int32_t bytesPerLine = 0;
    std::vector<std::uint8_t> bits;

    // For a width of 0 or more, which every caller has checked.
    static std::int32_t paddedBytesPerLine(std::int32_t width) {
        return static_cast<std::int32_t>(paddedRowBytes(static_cast<std::uint32_t>(width)));
    }

    // A white image; the caller has checked that its size can be allocated.
    static Image blank(std::int32_t width, std::int32_t height) {
        Image image;
        image.width = width;
        image.height = height;
        image.bytesPerLine = paddedBytesPerLine(width);
        image.bits.assign(static_cast<std::size_t>(image.bytesPerLine) * static_cast<std::size_t>(height), 0);
        return image;
    }
    std::uint8_t* row(std::int32_t y) { return bits.data() + static_cast<std::size_t>(y) * bytesPerLine; }
    const std::uint8_t* row(std::int32_t y) const { return bits.data() + static_cast<std::size_t>(y) * bytesPerLine; }
    bool black(std::int32_t x, std::int32_t y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

}  // namespace tarn::host
