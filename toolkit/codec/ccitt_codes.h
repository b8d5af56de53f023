// SPDX-License-Identifier: MIT
// The code words of T.4 and T.6: run-length codes of both colours and the
// two-dimensional mode codes. One table, from which the encoder writes and
// the decoder builds its lookup.
#pragma once

#include <cstdint>

namespace tarn::codec {

// A code word: its `length` bits are the low bits of `code`, sent most
// significant first.
struct CodeWord {
    std::uint16_t code;
    std::uint8_t length;
};

// Terminating codes, run lengths 0 to 63.
extern const CodeWord WHITE_TERMINATING[64];
extern const CodeWord BLACK_TERMINATING[64];
// Make-up codes, run lengths 64, 128, ..., 1728: index run / 64 - 1.
extern const CodeWord WHITE_MAKEUP[27];
extern const CodeWord BLACK_MAKEUP[27];
// Make-up codes of both colours, run lengths 1792, 1856, ..., 2560:
// index (run - 1792) / 64.
extern const CodeWord EXTENDED_MAKEUP[13];

constexpr CodeWord EOL_CODE{0x001, 12};      // 0000 0000 0001
constexpr CodeWord PASS_CODE{0x1, 4};        // 0001
constexpr CodeWord HORIZONTAL_CODE{0x1, 3};  // 001
// Vertical codes by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
constexpr CodeWord VERTICAL_CODES[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};

}  // namespace tarn::codec
