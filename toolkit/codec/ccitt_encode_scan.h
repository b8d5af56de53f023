// SPDX-License-Identifier: MIT
// Changing elements of a row: where the colour changes, found by scanning
// eight bytes at a time and counting leading zeros, so that long runs cost
// a handful of word tests rather than a test per pixel.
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

// The pixel at x (0 white, 1 black); x = -1 is the imaginary white pixel
// before the row.
inline unsigned pixelAt(RowView row, std::int32_t x) { return x >= 0 && isBlack(row.bits, x) ? 1u : 0u; }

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
    const std::size_t bytes = rowBytes(row.width);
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

// b1 and b2 of two-dimensional coding, from the reference row's changing
// elements found left to right, each once: a0 only moves right, so changes
// at or left of it are never needed again. Searching afresh from a0 for every
// code would rescan the same stretch of the reference row once per code,
// which costs width times changes on a busy row over a quiet one.
class ReferenceChanges {
public:
    explicit ReferenceChanges(RowView ref) : ref_(ref) {}

    // b1: the first changing element right of a0 whose colour is the opposite
    // of `colour`, a0's colour (the width when there is none); b2: the next
    // changing element after b1.
    void find(std::int32_t a0, unsigned colour, std::int32_t& b1, std::int32_t& b2) {
        while (count_ > 0 && next_[0] <= a0) {
            next_[0] = next_[1];
            next_[1] = next_[2];
            --count_;
        }
        if (count_ == 0 && last_ < a0) {
            // a0 jumped past every change found: go on from a0 itself.
            last_ = a0;
            lastColour_ = pixelAt(ref_, a0);
        }
        while (count_ < 3) next_[count_++] = scanNext();
        // next_[0] is the first change right of a0; when it is a change into
        // a0's colour, b1 is the change after it.
        const int first = next_[0] < ref_.width && pixelAt(ref_, next_[0]) == colour ? 1 : 0;
        b1 = next_[first];
        b2 = next_[first + 1];
    }

private:
    std::int32_t scanNext() {
        if (last_ >= ref_.width) return ref_.width;
        last_ = nextChange(ref_, last_ < 0 ? 0 : last_, lastColour_);
        lastColour_ ^= 1u;
        return last_;
    }

    RowView ref_;
    std::int32_t next_[3] = {};
    int count_ = 0;
    std::int32_t last_ = -1;   // the last change found; -1 before the row
    unsigned lastColour_ = 0;  // the colour from last_ on (white before the row)
};

}  // namespace tarn::codec::encoder
