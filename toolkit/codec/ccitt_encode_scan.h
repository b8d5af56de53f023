// SPDX-License-Identifier: MIT
// Changing elements of a row: where the colour changes, found by scanning
// eight bytes at a time and counting leading zeros, so that long runs cost
// a handful of word tests rather than a test per pixel. Each row's list is
// found once and serves again as the next row's reference.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/codec/row_bits.h"

namespace tarn::codec::encoder {

// One coded row: its pixels and its width.
struct RowView {
    const std::uint8_t* bits;
    std::int32_t width;
};

// Eight row bytes as a big-endian word: the leftmost pixel in the top bit.
inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        v = __builtin_bswap64(v);
    }
    return v;
}

// Where a row's changing elements go: room for one per pixel and the
// sentinels after them, as many as the 2D row coder reads past the last
// change: b1 is at most one past the reference row's first sentinel (under
// a VL code at the row's end), and the element after b1 is read; the row's
// own a2 is read with a1 on its first sentinel.
constexpr std::size_t CHANGE_SENTINELS = 3;
inline std::size_t changeListSize(std::int32_t width) { return static_cast<std::size_t>(width) + CHANGE_SENTINELS; }

// Calls `visit(position)` for each of the row's changing elements (the
// positions where the colour changes, left to right, the first one to black;
// the pixel before the row is white). The row goes 64 pixels at a time into
// a mask of its changes, so that each change costs a count of leading zeros
// and a clear, rather than a search from the last change, which is what rows
// of many short runs need; a chunk without changes costs one test.
template <class Visit>
inline void forEachChange(RowView row, Visit&& visit) {
    const std::size_t bytes = rowBytes(row.width);
    const std::size_t chunks = (bytes + 7) / 8;
    std::uint64_t before = 0;  // the last pixel of the chunk before, in bit 63
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const std::size_t at = chunk * 8;
        std::uint64_t pixels = 0;
        if (at + 8 <= bytes) {
            pixels = loadBigEndian64(row.bits + at);
        } else {
            for (std::size_t i = at; i < bytes; ++i) pixels |= std::uint64_t{row.bits[i]} << (56 - 8 * (i - at));
        }
        // Bit 63 - j is set when pixel j of the chunk differs from the one
        // before it.
        std::uint64_t changes = pixels ^ ((pixels >> 1) | before);
        before = pixels << 63;
        // Pixels at or past the width are not the row's.
        const auto first = static_cast<std::int32_t>(at * 8);
        if (row.width - first < 64) changes &= ~(~std::uint64_t{0} >> (row.width - first));
        while (changes != 0) {
            const int j = std::countl_zero(changes);
            changes ^= (std::uint64_t{1} << 63) >> j;
            visit(first + j);
        }
    }
}

// Writes the row's changing elements to `out`, which holds
// changeListSize(width), and CHANGE_SENTINELS copies of the width after
// them; returns how many changes there are.
inline std::size_t findChanges(RowView row, std::int32_t* out) {
    std::size_t count = 0;
    forEachChange(row, [&](std::int32_t change) { out[count++] = change; });
    for (std::size_t i = 0; i < CHANGE_SENTINELS; ++i) out[count + i] = row.width;
    return count;
}

}  // namespace tarn::codec::encoder
