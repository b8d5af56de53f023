// SPDX-License-Identifier: MIT
#include "toolkit/codec/ccitt_encode_rows.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec::encoder {
namespace {

constexpr std::int32_t LONGEST_MAKEUP = 2560;
constexpr std::int32_t FIRST_EXTENDED = 1792;
constexpr unsigned RUN_SCAN = static_cast<unsigned>(RUN_SCAN_ELEMENTS);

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

namespace {

// How many of the elements at `a` and `b` are equal, in a row, up to
// RUN_SCAN of them, and left of the width: `left` is how many of a's lie
// left of it (a row's changes increase, and its sentinels are the width).
// Both lists hold RUN_SCAN elements from any place the row coder scans: `a`
// is at most on its list's first sentinel, and `b` one past its own (under a
// VL code at the row's end).
inline unsigned equalRunAhead(const std::int32_t* a, const std::int32_t* b, std::ptrdiff_t left) {
#if defined(__SSE2__)
    static_assert(RUN_SCAN == 16);
    // Each comparison's 32-bit results (all 1s or 0s) are packed with
    // signed saturation, which keeps them, to one byte each: one mask of
    // all sixteen in one move.
    auto equalFour = [&](unsigned at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
    };
    const __m128i bytes =
        _mm_packs_epi16(_mm_packs_epi32(equalFour(0), equalFour(4)), _mm_packs_epi32(equalFour(8), equalFour(12)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return std::min(static_cast<unsigned>(std::countr_one(mask)), static_cast<unsigned>(left));
#else
    unsigned equal = 0;
    unsigned going = 1;
    for (unsigned i = 0; i < RUN_SCAN; ++i) {
        going &= static_cast<unsigned>(a[i] == b[i]) & static_cast<unsigned>(static_cast<std::ptrdiff_t>(i) < left);
        equal += going;
    }
    return equal;
#endif
}

// As encodeChanges2D, SPARSE for rows of few changes.
template <bool SPARSE>
void encodeRow2D(BitWriter& out, const std::int32_t* changes, std::size_t count, const std::int32_t* reference,
                 std::int32_t width) {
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
    [[maybe_unused]] const std::int32_t* const end = changes + count;  // the first sentinel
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
            // A sparse row puts the code together with the V0 codes after it.
            const CodeWord vertical = VERTICAL_CODES[d + 3];
            if constexpr (!SPARSE) bits.put(vertical);
            a0 = a1;
            ++a;
            colour ^= 1u;
            // The row's end ends the row, before a scan that would run past
            // the sentinels (as after the horizontal mode below).
            if (a1 >= width) {
                if constexpr (SPARSE) bits.put(vertical);
                break;
            }
            // b1 of the other colour: the element before the old b1 when it
            // lies right of a1 (a1 left of b1; any element before that lies
            // left of the old a0), else b2 when it lies right of a1, else
            // the element after b2: a vertical code is chosen only where b2
            // is not left of a1, so b2 at a1 is the one case left, and the
            // element after it lies right of a1. The two elements either side
            // of b1 are loaded together and the choice made by arithmetic,
            // with no load that waits on another: the moves of b are the
            // chain every code of a row waits on, and a busy page sends the
            // choice either way (see decodeRow2D). The two tests exclude each
            // other (an element before b1 right of a1 puts b2 there too).
            b += 1 + 2 * static_cast<std::ptrdiff_t>(b[1] <= a1) - 2 * static_cast<std::ptrdiff_t>(b[-1] > a1);
            if constexpr (SPARSE) {
                // The codes after are V0 for as long as the two rows'
                // changes stay equal (the edges of text going straight
                // down): a1 under b1 makes b1 the next element. The equal
                // elements are counted several at a time, with no branch on
                // each, and stop short of the row's end, which the loop
                // codes.
                unsigned run = 0;
                unsigned equal;
                do {
                    equal = equalRunAhead(a, b, end - a);
                    a += equal;
                    b += equal;
                    run += equal;
                } while (equal == RUN_SCAN);
                a0 = a[-1];
                colour ^= run & 1u;
                // The code and the run's 1 bits in one put (7 + 24 bits at
                // the most); a longer run 24 bits at a time, the last put
                // never empty.
                if (run > 24) {
                    bits.put(vertical);
                    for (; run > 24; run -= 24) bits.put(0xFFFFFFu, 24);
                    bits.put(0xFFFFFFu >> (24 - run), run);
                } else {
                    bits.put((std::uint32_t{vertical.code} << run) | ((1u << run) - 1u), vertical.length + run);
                }
            }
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

}  // namespace

void encodeChanges2D(BitWriter& out, const std::int32_t* changes, std::size_t count, const std::int32_t* reference,
                     std::int32_t width) {
    // A row with few changes for its width (text, line art) is mostly runs
    // of V0 codes, which the sparse coder takes a run at a time; on a busy
    // row (halftone) V0 is rare, and the test after each code would cost
    // more than the runs save. The choice is made once a row, so that it is
    // never mispredicted within one.
    if (isSparseRow(count, width)) {
        encodeRow2D<true>(out, changes, count, reference, width);
    } else {
        encodeRow2D<false>(out, changes, count, reference, width);
    }
}

}  // namespace tarn::codec::encoder
