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
    // in registers between the many puts of a busy row. A white run of 0
    // comes first when the row starts black.
    BitWriter bits = out;
    std::int32_t a0 = 0;
    unsigned colour = 0;
    forEachChange(row, [&](std::int32_t a1) {
        putAnyRun(bits, a1 - a0, colour);
        a0 = a1;
        colour ^= 1u;
    });
    putAnyRun(bits, row.width - a0, colour);
    out = bits;
}

void encodeChanges1D(BitWriter& out, const std::int32_t* changes, std::int32_t width) {
    BitWriter bits = out;
    std::int32_t a0 = 0;
    unsigned colour = 0;
    for (const std::int32_t* change = changes; *change < width; ++change) {
        putAnyRun(bits, *change - a0, colour);
        a0 = *change;
        colour ^= 1u;
    }
    putAnyRun(bits, width - a0, colour);
    out = bits;
}

void encodeChanges2D(BitWriter& out, const std::int32_t* changes, const std::int32_t* reference, std::int32_t width) {
    // As in encodeRow1D, a local copy of the writer stays in registers.
    BitWriter bits = out;
    std::int32_t a0 = -1;  // the imaginary white pixel before the row
    unsigned colour = 0;
    // a1 is changes[i]: the row's first change right of a0 (a pass code
    // moves a0 but not past a1), and a2 the one after it. b1 is
    // reference[b]: the first reference change right of a0 whose colour is
    // the opposite of a0's. Even elements change to black, odd ones to
    // white, so b is even while a0 is white and odd while it is black, and
    // moves right two at a time; b2 is reference[b + 1]. The changes of a
    // row increase strictly, and the sentinels (the width) stop every scan,
    // as it only runs while a0 < width.
    std::size_t i = 0;
    std::size_t b = 0;
    while (a0 < width) {
        while (reference[b] <= a0) b += 2;
        const std::int32_t a1 = changes[i];
        const std::int32_t b1 = reference[b];
        const std::int32_t b2 = reference[b + 1];
        if (b2 < a1) {
            bits.put(PASS_CODE);
            a0 = b2;
            b += 2;
        } else if (const std::int32_t d = a1 - b1; d >= -3 && d <= 3) {
            bits.put(VERTICAL_CODES[d + 3]);
            a0 = a1;
            ++i;
            colour ^= 1u;
            // b1 of the other colour: the element before the old b1 may lie
            // right of a1 when a1 is left of b1; any before that lies left
            // of the old a0.
            b = b > 0 ? b - 1 : 1;
        } else {
            const std::int32_t a2 = changes[i + 1];
            bits.put(HORIZONTAL_CODE);
            putAnyRun(bits, a1 - std::max(a0, std::int32_t{0}), colour);
            putAnyRun(bits, a2 - a1, colour ^ 1u);
            a0 = a2;
            i += 2;
        }
    }
    out = bits;
}

}  // namespace tarn::codec::encoder
