// SPDX-License-Identifier: MIT
// Changing elements of a row: where the colour changes, found by scanning
// eight bytes at a time and counting leading zeros, so that long runs cost
// a handful of word tests rather than a test per pixel.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarn::codec::encoder {

// One coded row: its pixels and its width.
struct RowView {
    const std::uint8_t* bits;
    std::int32_t width;
};

// The pixel at x (0 white, 1 black); x = -1 is the imaginary white pixel
// before the row.
inline unsigned pixelAt(RowView row, std::int32_t x) {
    if (x < 0) {
        return 0;
    }
    return (row.bits[static_cast<std::size_t>(x) >> 3] >> (7 - (x & 7))) & 1u;
}

// Eight row bytes as a big-endian word: the leftmost pixel in the top bit.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// The first position >= x whose pixel is not `colour`, or the width when the
// row keeps `colour` to its end. Bits past the width in the last byte may hold
// anything: a change found there lies at or past the width and so gives the
// width.
inline std::int32_t nextChange(RowView row, std::int32_t x, unsigned colour) {
    if (x >= row.width) {
        return row.width;
    }
    const std::size_t bytes = (static_cast<std::size_t>(row.width) + 7) / 8;
    const std::uint64_t flip64 = colour != 0 ? ~std::uint64_t{0} : 0;
    const unsigned flip8 = colour != 0 ? 0xFFu : 0u;
    std::size_t i = static_cast<std::size_t>(x) >> 3;
    // The first byte, its pixels before x cleared.
    unsigned first = (row.bits[i] ^ flip8) & (0xFFu >> (x & 7));
    if (first != 0) {
        const std::size_t pos = i * 8 + static_cast<std::size_t>(std::countl_zero(static_cast<std::uint8_t>(first)));
        return pos < static_cast<std::size_t>(row.width) ? static_cast<std::int32_t>(pos) : row.width;
    }
    ++i;
    std::size_t pos = static_cast<std::size_t>(row.width);
    for (; i + 8 <= bytes; i += 8) {
        const std::uint64_t word = loadBigEndian64(row.bits + i) ^ flip64;
        if (word != 0) {
            pos = i * 8 + static_cast<std::size_t>(std::countl_zero(word));
            return pos < static_cast<std::size_t>(row.width) ? static_cast<std::int32_t>(pos) : row.width;
        }
    }
    for (; i < bytes; ++i) {
        const unsigned byte = row.bits[i] ^ flip8;
        if (byte != 0) {
            pos = i * 8 + static_cast<std::size_t>(std::countl_zero(static_cast<std::uint8_t>(byte)));
            break;
        }
    }
    return pos < static_cast<std::size_t>(row.width) ? static_cast<std::int32_t>(pos) : row.width;
}

// b1 of two-dimensional coding: the first changing element of the reference
// row right of a0 whose colour is the opposite of `colour`, a0's colour. When
// the pixel at a0 on the reference row is already of the opposite colour, the
// change into it lies at or before a0, so its run is skipped first.
inline std::int32_t firstOppositeChange(RowView ref, std::int32_t a0, unsigned colour) {
    std::int32_t start = a0 + 1;
    if (pixelAt(ref, a0) != colour) {
        start = nextChange(ref, start, colour ^ 1u);
    }
    return nextChange(ref, start, colour);
}

}  // namespace tarn::codec::encoder
