// SPDX-License-Identifier: MIT
#include "toolkit/codec/ccitt_encode_rows.h"

#include <algorithm>
#include <cstddef>

#include "toolkit/codec/ccitt_codes.h"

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

namespace {

// A white run and the black run after it, both terminating codes in one put
// when both are short (8 + 12 bits at the most): a busy row's runs cost half
// the stores.
inline void putRunPair(BitWriter& bits, std::int32_t white, std::int32_t black) {
    if ((white | black) < 64) {
        const CodeWord one = WHITE_TERMINATING[white];
        const CodeWord two = BLACK_TERMINATING[black];
        bits.put((std::uint32_t{one.code} << two.length) | two.code, one.length + two.length);
    } else {
        putAnyRun(bits, white, 0);
        putAnyRun(bits, black, 1);
    }
}

}  // namespace

void encodeRow1D(BitWriter& out, RowView row) {
    // The writer is worked on in a local copy, so that its accumulator stays
    // in registers between the many puts of a busy row. A white run of 0
    // comes first when the row starts black. The runs go in pairs, each white
    // one held until the black one after it is known.
    BitWriter bits = out;
    std::int32_t a0 = 0;
    std::int32_t white = 0;
    unsigned colour = 0;
    forEachChange(row, [&](std::int32_t a1) {
        if (colour == 0) {
            white = a1 - a0;
        } else {
            putRunPair(bits, white, a1 - a0);
        }
        a0 = a1;
        colour ^= 1u;
    });
    if (colour == 0) {
        putAnyRun(bits, row.width - a0, 0);
    } else {
        putRunPair(bits, white, row.width - a0);
    }
    out = bits;
}

void encodeChanges1D(BitWriter& out, const std::int32_t* changes, std::int32_t width) {
    // The runs in pairs, white and black, as in encodeRow1D: the black run
    // of a pair may end at the width (the list's first sentinel), which ends
    // the row; a row that ends white ends with its white run alone.
    BitWriter bits = out;
    std::int32_t a0 = 0;
    for (const std::int32_t* change = changes;; change += 2) {
        if (change[0] >= width) {
            putAnyRun(bits, width - a0, 0);
            break;
        }
        putRunPair(bits, change[0] - a0, change[1] - change[0]);
        a0 = change[1];
        if (a0 >= width) break;
    }
    out = bits;
}

namespace {

// The vertical codes by a1 - b1 + 3, as BitWriter::append takes them: the
// code in the top bits of the word.
struct TopCodes {
    std::uint64_t top[7];
    unsigned length[7];
};
constexpr TopCodes makeTopVertical() {
    TopCodes codes{};
    for (unsigned i = 0; i < 7; ++i) {
        codes.top[i] = std::uint64_t{VERTICAL_CODES[i].code} << (64 - VERTICAL_CODES[i].length);
        codes.length[i] = VERTICAL_CODES[i].length;
    }
    return codes;
}
constexpr TopCodes TOP_VERTICAL = makeTopVertical();

// Two vertical codes one after the other, by (a1 - b1 + 3) * 8 + the next
// a1 - b1 + 3 (a shift and an add; the eighth of each row of the table is
// unused), in the same form.
struct TopCodePairs {
    std::uint64_t top[56];
    unsigned length[56];
};
constexpr TopCodePairs makeTopVerticalPairs() {
    TopCodePairs pairs{};
    for (unsigned first = 0; first < 7; ++first) {
        for (unsigned second = 0; second < 7; ++second) {
            pairs.top[first * 8 + second] =
                TOP_VERTICAL.top[first] | (TOP_VERTICAL.top[second] >> TOP_VERTICAL.length[first]);
            pairs.length[first * 8 + second] = TOP_VERTICAL.length[first] + TOP_VERTICAL.length[second];
        }
    }
    return pairs;
}
constexpr TopCodePairs TOP_VERTICAL_PAIRS = makeTopVerticalPairs();

// The terminating codes by colour (0 white, 1 black), so that a horizontal
// code's runs are looked up without a branch on the colour.
constexpr const CodeWord* TERMINATING[2] = {WHITE_TERMINATING, BLACK_TERMINATING};

// A horizontal code's two terminating codes in the form BitWriter::append
// takes, by the colour of their runs: the first one with the mode code
// before it.
struct HorizontalCodes {
    std::uint64_t firstTop[2][64];
    unsigned firstLength[2][64];
    std::uint64_t secondTop[2][64];
    unsigned secondLength[2][64];
};
HorizontalCodes makeHorizontalCodes() {
    HorizontalCodes codes{};
    for (unsigned colour = 0; colour < 2; ++colour) {
        for (unsigned run = 0; run < 64; ++run) {
            const CodeWord code = TERMINATING[colour][run];
            codes.firstLength[colour][run] = HORIZONTAL_CODE.length + code.length;
            codes.firstTop[colour][run] = ((std::uint64_t{HORIZONTAL_CODE.code} << code.length) | code.code)
                                          << (64 - codes.firstLength[colour][run]);
            codes.secondLength[colour][run] = code.length;
            codes.secondTop[colour][run] = std::uint64_t{code.code} << (64 - code.length);
        }
    }
    return codes;
}
const HorizontalCodes HORIZONTAL_CODES = makeHorizontalCodes();

// The vertical codes taken together in one step of the row coder, at most:
// eight codes of 7 bits and the 7 bits the writer may hold fit in its 64.
constexpr std::ptrdiff_t PLAIN_STEP = 8;

}  // namespace

void encodeChanges2D(BitWriter& out, const std::int32_t* changes, const std::int32_t* reference, std::int32_t width) {
    // As in encodeRow1D, a local copy of the writer stays in registers, and
    // so do the two cursors below, in place of lists and indices.
    BitWriter bits = out;
    std::int32_t a0 = -1;  // the imaginary white pixel before the row
    // a1 is *a: the row's first change right of a0 (a pass code moves a0 but
    // not past a1), and a2 the one after it. b1 is *b: the first reference
    // change right of a0 whose colour is the opposite of a0's. Even elements
    // change to black, odd ones to white, so b is on an even one while a0
    // is white and on an odd one while it is black, and a is too: a0's
    // colour is the parity of a's index. The changes of a row increase
    // strictly, and the sentinels (the width) stop every scan, as it only
    // runs while a0 < width. b is kept on b1 between codes: reference[0] is
    // right of -1.
    const std::int32_t* a = changes;
    const std::int32_t* b = reference;
    for (;;) {
        // Most codes of a page are plain vertical ones: a1 within 3 of b1,
        // b2 right of a1 (not a pass) and the element before b1 not right of
        // it, so that the next b1 is the element after b1, as the next a1 is
        // the element after a1. Both cursors then move one element a code
        // whatever the codes are, and the tests of the codes ahead wait on
        // no earlier one's outcome: each is a branch the processor predicts
        // taken and runs ahead on, where the moves of b chosen by arithmetic
        // would make every code wait on the loads of the one before. They are
        // taken up to eight at a time, unrolled, two codes a lookup, and
        // stored once; the first that is not plain (any other code, or a1
        // the row's end, as b2 is never right of the width) leaves the loop.
        std::ptrdiff_t k = 0;
#pragma GCC unroll 4
        for (; k < PLAIN_STEP; k += 2) {
            const std::int32_t a1 = a[k];
            const auto d3 = static_cast<std::uint32_t>(a1 - b[k] + 3);
            if (d3 > 6) break;
            // b[k - 1] <= a1 < b[k + 1], in one unsigned comparison.
            if (static_cast<std::uint32_t>(a1 - b[k - 1]) >= static_cast<std::uint32_t>(b[k + 1] - b[k - 1])) break;
            const std::int32_t next = a[k + 1];
            const auto e3 = static_cast<std::uint32_t>(next - b[k + 1] + 3);
            if (e3 > 6 || static_cast<std::uint32_t>(next - b[k]) >= static_cast<std::uint32_t>(b[k + 2] - b[k])) {
                bits.append(TOP_VERTICAL.top[d3], TOP_VERTICAL.length[d3]);
                ++k;
                break;
            }
            bits.append(TOP_VERTICAL_PAIRS.top[d3 * 8 + e3], TOP_VERTICAL_PAIRS.length[d3 * 8 + e3]);
        }
        if (k != 0) {
            bits.flush();
            a += k;
            b += k;
            a0 = a[-1];
            if (k == PLAIN_STEP) continue;
        }
        // Horizontal codes: the mode code and both terminating codes in one
        // put when the runs are short (3 + 8 + 12 bits at the most).
        auto putHorizontal = [&bits](std::int32_t first, std::int32_t second, unsigned colour) {
            if ((first | second) < 64) {
                bits.append(HORIZONTAL_CODES.firstTop[colour][first], HORIZONTAL_CODES.firstLength[colour][first]);
                bits.append(HORIZONTAL_CODES.secondTop[colour ^ 1u][second],
                            HORIZONTAL_CODES.secondLength[colour ^ 1u][second]);
                bits.flush();
            } else {
                bits.put(HORIZONTAL_CODE);
                putAnyRun(bits, first, colour);
                putAnyRun(bits, second, colour ^ 1u);
            }
        };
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
            // A vertical code that is not plain: b1 of the other colour is
            // the element before the old b1 when it lies right of a1 (a1
            // left of b1; any element before that lies left of the old a0),
            // else b2 when it lies right of a1, else the element after b2: a
            // vertical code is chosen only where b2 is not left of a1, so b2
            // at a1 is the one case left, and the element after it lies right
            // of a1. The two tests exclude each other (an element before b1
            // right of a1 puts b2 there too).
            bits.put(VERTICAL_CODES[d + 3]);
            a0 = a1;
            ++a;
            // The row's end ends the row, before a scan that would run past
            // the sentinels (as after the horizontal mode below).
            if (a1 >= width) break;
            b += 1 + 2 * static_cast<std::ptrdiff_t>(b[1] <= a1) - 2 * static_cast<std::ptrdiff_t>(b[-1] > a1);
            continue;
        }
        const std::int32_t a2 = a[1];
        putHorizontal(a1 - std::max(a0, std::int32_t{0}), a2 - a1, static_cast<unsigned>(a - changes) & 1u);
        a0 = a2;
        a += 2;
        if (a0 >= width) break;
        while (*b <= a0) b += 2;
        if (*b >= width) {
            // No reference change right of a0 (a row under a white one, or
            // under the end of its reference): b1 and b2 are the width, so no
            // pass code comes, and every a1 more than 3 left of the width is
            // coded horizontally, in a loop of its own with a0's colour (a
            // moves two at a time) and no tests of the reference. A row under
            // a white one comes here after its first code.
            const auto colour = static_cast<unsigned>(a - changes) & 1u;
            while (*a < width - 3) {
                const std::int32_t next = a[1];
                putHorizontal(*a - a0, next - *a, colour);
                a0 = next;
                a += 2;
                if (a0 >= width) break;
            }
            if (a0 >= width) break;
        }
    }
    out = bits;
}

}  // namespace tarn::codec::encoder
