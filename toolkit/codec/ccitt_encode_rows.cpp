// SPDX-License-Identifier: MIT
#include "toolkit/codec/ccitt_encode_rows.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec::encoder {
namespace {

constexpr std::int32_t LONGEST_MAKEUP = 2560;
constexpr std::int32_t FIRST_EXTENDED = 1792;

// putRun, with the terminating code alone of a run below 64 (most runs of a
// busy row) written without the make-up tests. The longer runs are put
// through a copy of the writer, so that the caller's own never has its
// address taken and can stay in registers.
inline void putAnyRun(BitWriter& bits, std::int32_t run, unsigned colour) {
    if (run < 64) {
        bits.put((colour != 0 ? BLACK_TERMINATING : WHITE_TERMINATING)[run]);
        return;
    }
    BitWriter copy = bits;
    putRun(copy, run, colour);
    bits = copy;
}

}  // namespace

void putRun(BitWriter& bits, std::int32_t run, unsigned colour) {
    const CodeWord* terminating = colour != 0 ? BLACK_TERMINATING : WHITE_TERMINATING;
    const CodeWord* makeup = colour != 0 ? BLACK_MAKEUP : WHITE_MAKEUP;
    while (run >= LONGEST_MAKEUP) {
        bits.put(EXTENDED_MAKEUP[(LONGEST_MAKEUP - FIRST_EXTENDED) / 64]);
        run -= LONGEST_MAKEUP;
    }
    if (run >= FIRST_EXTENDED) {
        bits.put(EXTENDED_MAKEUP[(run - FIRST_EXTENDED) / 64]);
    } else if (run >= 64) {
        bits.put(makeup[run / 64 - 1]);
    }
    bits.put(terminating[run % 64]);
}

void encodeRow1D(BitWriter& out, RowView row) {
    // The writer is worked on in a local copy, so that its accumulator stays
    // in registers between the many puts of a busy row.
    BitWriter bits = out;
    // The row goes 64 pixels at a time into a mask of its changes: bit 63 - j
    // is set when pixel j of the chunk differs from the pixel before it (the
    // one before the row is white). Each change then costs a count of
    // leading zeros and a clear, rather than a search from the last change,
    // which is what rows of many short runs need; a chunk without changes
    // costs one test. A white run of 0 comes first when the row starts black.
    const std::size_t bytes = rowBytes(row.width);
    const std::size_t chunks = (bytes + 7) / 8;
    std::int32_t a0 = 0;
    unsigned colour = 0;
    std::uint64_t before = 0;  // the last pixel of the chunk before, in bit 63
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        const std::size_t at = chunk * 8;
        std::uint64_t pixels = 0;
        if (at + 8 <= bytes) {
            pixels = loadBigEndian64(row.bits + at);
        } else {
            for (std::size_t i = at; i < bytes; ++i) pixels |= std::uint64_t{row.bits[i]} << (56 - 8 * (i - at));
        }
        std::uint64_t changes = pixels ^ ((pixels >> 1) | before);
        before = pixels << 63;
        // Pixels at or past the width are not the row's.
        const auto first = static_cast<std::int32_t>(at * 8);
        if (row.width - first < 64) changes &= ~(~std::uint64_t{0} >> (row.width - first));
        while (changes != 0) {
            const int j = std::countl_zero(changes);
            changes ^= (std::uint64_t{1} << 63) >> j;
            const std::int32_t a1 = first + j;
            putAnyRun(bits, a1 - a0, colour);
            a0 = a1;
            colour ^= 1u;
        }
    }
    putAnyRun(bits, row.width - a0, colour);
    out = bits;
}

void encodeRow2D(BitWriter& out, RowView row, RowView ref) {
    // As in encodeRow1D, a local copy of the writer stays in registers.
    BitWriter bits = out;
    std::int32_t a0 = -1;  // the imaginary white pixel before the row
    unsigned colour = 0;
    ReferenceChanges changes(ref);
    // a1 is kept across pass codes, which move a0 but not past a1: scanning
    // the row afresh each time would cost width times passes.
    std::int32_t a1 = -1;
    while (a0 < row.width) {
        if (a1 <= a0) a1 = nextChange(row, a0 + 1, colour);
        std::int32_t b1;
        std::int32_t b2;
        changes.find(a0, colour, b1, b2);
        if (b2 < a1) {
            bits.put(PASS_CODE);
            a0 = b2;
        } else if (const std::int32_t d = a1 - b1; d >= -3 && d <= 3) {
            bits.put(VERTICAL_CODES[d + 3]);
            a0 = a1;
            colour ^= 1u;
        } else {
            const std::int32_t a2 = nextChange(row, a1, colour ^ 1u);
            bits.put(HORIZONTAL_CODE);
            putAnyRun(bits, a1 - std::max(a0, std::int32_t{0}), colour);
            putAnyRun(bits, a2 - a1, colour ^ 1u);
            a0 = a2;
        }
    }
    out = bits;
}

}  // namespace tarn::codec::encoder
