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
    // As in encodeRow1D, a local copy of the writer stays in registers, and
    // so do the two cursors below, in place of lists and indices.
    BitWriter bits = out;
    std::int32_t a0 = -1;  // the imaginary white pixel before the row
    unsigned colour = 0;   // a0's: 0 white, 1 black
    // a1 is *a: the row's first change right of a0 (a pass code moves a0 but
    // not past a1), and a2 the one after it. b1 is *b: the first reference
    // change right of a0 whose colour is the opposite of a0's. Even elements
    // change to black, odd ones to white, so b is on an even one while a0
    // is white and on an odd one while it is black, and moves right two at
    // a time; b2 is b[1]. The changes of a row increase strictly, and the
    // sentinels (the width) stop every scan, as it only runs while a0 <
    // width. b is kept on b1 between codes: reference[0] is right of -1.
    const std::int32_t* a = changes;
    const std::int32_t* b = reference;
    while (a0 < width) {
        const std::int32_t a1 = *a;
        const std::int32_t b1 = *b;
        if (b[1] < a1) {
            // Pass codes, as many as the reference row's pairs left of a1
            // (a row white under a busy one), as one word: a0 moves under
            // each b2, and b1 is then the element after it, right of a0, so
            // b needs no scan.
            unsigned passes = 0;
            do {
                ++passes;
                b += 2;
            } while (b[1] < a1);
            a0 = b[-1];
            for (; passes > 6; passes -= 6) bits.put(0x111111u, 24);
            bits.put(0x111111u >> (24 - 4 * passes), 4 * passes);
            continue;
        }
        if (const std::int32_t d = a1 - b1; d >= -3 && d <= 3) {
            bits.put(VERTICAL_CODES[d + 3]);
            a0 = a1;
            ++a;
            colour ^= 1u;
            // The row's end ends the row, before a scan that would run past
            // the sentinels (as after the horizontal mode below).
            if (a1 >= width) break;
            // b1 of the other colour: the element before the old b1 when it
            // lies right of a1 (a1 left of b1; any element before that lies
            // left of the old a0), else the one after it or further on.
            // Both choices by arithmetic rather than branches, as they go
            // either way on a busy page (see decodeRow2D): the element before
            // b1 (reference[-1] is -1) or after it, and then one step on,
            // which leaves a second step (b2 at a1 under a VR code) to the
            // loop.
            const std::int32_t* next = b + 1 - 2 * static_cast<std::ptrdiff_t>(b[-1] > a1);
            next += 2 * static_cast<std::ptrdiff_t>(*next <= a1);
            while (*next <= a1) next += 2;
            b = next;
            continue;
        }
        const std::int32_t a2 = a[1];
        const std::int32_t first = a1 - std::max(a0, std::int32_t{0});
        const std::int32_t second = a2 - a1;
        if (first < 64 && second < 64) {
            // The mode code and both terminating codes in one put: 3 + 8 +
            // 12 bits at the most.
            const CodeWord one = (colour != 0 ? BLACK_TERMINATING : WHITE_TERMINATING)[first];
            const CodeWord two = (colour != 0 ? WHITE_TERMINATING : BLACK_TERMINATING)[second];
            bits.put((1u << (one.length + two.length)) | (std::uint32_t{one.code} << two.length) | two.code,
                     3u + one.length + two.length);
        } else {
            bits.put(HORIZONTAL_CODE);
            putAnyRun(bits, first, colour);
            putAnyRun(bits, second, colour ^ 1u);
        }
        a0 = a2;
        a += 2;
        if (a0 >= width) break;
        while (*b <= a0) b += 2;
    }
    out = bits;
}

}  // namespace tarn::codec::encoder
