// SPDX-License-Identifier: MIT
// Bits of a packed bi-level row, the layout every part of the project shares:
// MSB-first, a 1 bit is black, a row of `width` pixels takes whole bytes and
// the bits past the width in its last byte are 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn::codec {

// A row with fewer changing elements than one in this many pixels is sparse
// (text has about one in 25 pixels, a halftone one in 2): the 2D row coder
// takes the codes of such a row in runs of V0, and the drawing its runs one
// at a time.
constexpr std::size_t SPARSE_WIDTH_PER_CHANGE = 8;

// Whether a row of `changes` changing elements in `width` pixels is sparse.
constexpr bool isSparseRow(std::size_t changes, std::int64_t width) {
    return changes < static_cast<std::size_t>(width) / SPARSE_WIDTH_PER_CHANGE;
}

// The 2D row decoder takes the codes under a row in runs of V0 up to this
// many pixels a change, a busier row than the sparse one above: its runs
// cost no branch where no V0 follows, so that the dense lines of small text
// (one change in 6 to 8 pixels) gain by them too, where the single V0 loop
// of a busy row mispredicts its end at almost every code.
constexpr std::size_t SPARSE_REFERENCE_WIDTH_PER_CHANGE = 6;

// Whether the 2D row decoder takes the codes under a reference row of
// `changes` changing elements in `width` pixels as sparse.
constexpr bool isSparseReference(std::size_t changes, std::int64_t width) {
    return changes < static_cast<std::size_t>(width) / SPARSE_REFERENCE_WIDTH_PER_CHANGE;
}

// Bytes in a packed row of `width` pixels (0 for a width below 1).
constexpr std::size_t rowBytes(std::int64_t width) { return width < 1 ? 0 : (static_cast<std::size_t>(width) + 7) / 8; }

// The bits of a row's last byte that hold pixels: 0xFF when the width is a
// multiple of 8.
constexpr std::uint8_t lastByteMask(std::int64_t width) {
    return static_cast<std::uint8_t>(0xFFu << ((8 - width % 8) % 8));
}

// Clears the bits past the width in the last byte of `row`.
inline void clearRowTail(std::uint8_t* row, std::int64_t width) {
    if (width > 0) row[rowBytes(width) - 1] &= lastByteMask(width);
}

// Makes pixel x of `row` black.
inline void setBlack(std::uint8_t* row, std::int64_t x) { row[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8)); }

// True when pixel x of `row` is black.
constexpr bool isBlack(const std::uint8_t* row, std::int64_t x) { return (row[x / 8] & (0x80u >> (x % 8))) != 0; }

}  // namespace tarn::codec
