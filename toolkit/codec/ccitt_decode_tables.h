// SPDX-License-Identifier: MIT
// The decoder's lookup tables: run-length codes of each colour, found by the
// next 9 bits and, for the longer codes (all of which begin with four 0 bits),
// by the 9 bits after those four; the two-dimensional mode codes by the next
// 7 bits.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt_codes.h"

namespace tarn::codec::decode {

enum class RunKind : std::uint8_t {
    Invalid,      // no code begins with these bits
    Terminating,  // the run ends with this code (0..63)
    MakeUp,       // a multiple of 64; a terminating code follows
    Eol,          // the end-of-line code
    Longer,       // (first level only) a code longer than 9 bits
};

struct RunEntry {
    std::int16_t run;
    std::uint8_t length;
    RunKind kind;
};

constexpr int RUN_FIRST_BITS = 9;
constexpr int RUN_LONGEST = 13;

struct RunTable {
    std::array<RunEntry, 1u << RUN_FIRST_BITS> first;
    // Codes of 10..13 bits by their bits 5..13 (the first four are 0).
    std::array<RunEntry, 1u << (RUN_LONGEST - 4)> second;
};

// Built from the code-word tables on first use; thread-safe.
const RunTable& whiteRunTable();
const RunTable& blackRunTable();

// A white run and the black run after it, both terminating codes of 1 to 63
// pixels, together at most PAIR_BITS bits: found by one probe of the next
// PAIR_BITS bits, so that a busy row of short runs costs one lookup per two
// runs. `length` is their bits together, 0 where the bits begin no such pair.
// The black-white table holds a black run and the white run after it.
// The white-black table holds the white make-up codes too, alone, with a
// `second` of 0 (no pair has one): the 1D row decoder takes them in the
// same probe, so that the long white runs of a text row do not end its loop.
struct RunPair {
    std::uint16_t first;  // the first run's pixels, or the make-up code's
    std::uint8_t second;  // the second run's pixels; 0: a white make-up code alone
    std::uint8_t length;
};

constexpr int PAIR_BITS = 12;

using PairTable = std::array<RunPair, 1u << PAIR_BITS>;

// Built from the code-word tables on first use; thread-safe.
const PairTable& whiteBlackPairTable();
const PairTable& blackWhitePairTable();

// The entry for the code at the reader's position (not consumed).
inline RunEntry lookupRun(const RunTable& table, BitReader& reader) {
    const RunEntry entry = table.first[reader.peek(RUN_FIRST_BITS)];
    if (entry.kind != RunKind::Longer) return entry;
    return table.second[reader.peek(RUN_LONGEST) & ((1u << (RUN_LONGEST - 4)) - 1)];
}

enum class Mode : std::uint8_t {
    Pass,
    Horizontal,
    Vertical,   // `offset` is a1 - b1
    Extension,  // 0000001: an extension such as uncompressed mode
    Zeros,      // 0000000: an EOL, EOFB or damage; look at 12 bits
};

// Four bytes, so that an entry is found by a shift of its index.
struct alignas(4) ModeEntry {
    Mode mode;
    std::int8_t offset;
    std::uint8_t length;
    // `length` for a code the 2D row decoder takes as a step of its own, a
    // vertical code (and in STEP_TABLE a pass code too), else more than any
    // reader holds: one compare with the real bits takes a whole step.
    std::uint8_t step;
};

constexpr std::uint8_t NOT_A_STEP = 0xFF;

constexpr int MODE_BITS = 7;

constexpr std::array<ModeEntry, 1u << MODE_BITS> buildModeTable(bool passIsStep) {
    std::array<ModeEntry, 1u << MODE_BITS> table{};
    auto put = [&table, passIsStep](CodeWord word, Mode mode, int offset) {
        const unsigned spare = static_cast<unsigned>(MODE_BITS - word.length);
        for (unsigned low = 0; low < (1u << spare); ++low)
            table[(static_cast<unsigned>(word.code) << spare) | low] =
                ModeEntry{mode, static_cast<std::int8_t>(offset), word.length,
                          mode == Mode::Vertical || (passIsStep && mode == Mode::Pass) ? word.length : NOT_A_STEP};
    };
    put(CodeWord{0x0, 7}, Mode::Zeros, 0);
    put(CodeWord{0x1, 7}, Mode::Extension, 0);
    put(PASS_CODE, Mode::Pass, 0);
    put(HORIZONTAL_CODE, Mode::Horizontal, 0);
    for (int i = 0; i < 7; ++i) put(VERTICAL_CODES[i], Mode::Vertical, i - 3);
    return table;
}

inline constexpr std::array<ModeEntry, 1u << MODE_BITS> MODE_TABLE = buildModeTable(false);
// The same, with a pass code a step too: a0 moves to b2 (offset 0 from it),
// as a vertical code moves it to b1 and its offset.
inline constexpr std::array<ModeEntry, 1u << MODE_BITS> STEP_TABLE = buildModeTable(true);

// The mode codes and the two 7-bit escapes cover every 7-bit pattern.
constexpr bool coversEveryPattern() {
    for (const ModeEntry& entry : MODE_TABLE)
        if (entry.length == 0) return false;
    for (const ModeEntry& entry : STEP_TABLE)
        if (entry.length == 0) return false;
    return true;
}
static_assert(coversEveryPattern());

}  // namespace tarn::codec::decode
