// SPDX-License-Identifier: MIT
#include "toolkit/codec/ccitt_encode_rows.h"

#include <algorithm>

#include "toolkit/codec/ccitt_codes.h"

namespace tarn::codec::encoder {
namespace {

constexpr std::int32_t LONGEST_MAKEUP = 2560;
constexpr std::int32_t FIRST_EXTENDED = 1792;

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

void encodeRow1D(BitWriter& bits, RowView row) {
    std::int32_t a0 = 0;
    unsigned colour = 0;
    do {
        const std::int32_t a1 = nextChange(row, a0, colour);
        putRun(bits, a1 - a0, colour);
        a0 = a1;
        colour ^= 1u;
    } while (a0 < row.width);
}

void encodeRow2D(BitWriter& bits, RowView row, RowView ref) {
    std::int32_t a0 = -1;  // the imaginary white pixel before the row
    unsigned colour = 0;
    while (a0 < row.width) {
        const std::int32_t a1 = nextChange(row, a0 + 1, colour);
        const std::int32_t b1 = firstOppositeChange(ref, a0, colour);
        const std::int32_t b2 = nextChange(ref, b1, colour ^ 1u);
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
            putRun(bits, a1 - std::max(a0, std::int32_t{0}), colour);
            putRun(bits, a2 - a1, colour ^ 1u);
            a0 = a2;
        }
    }
}

}  // namespace tarn::codec::encoder
