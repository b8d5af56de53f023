// SPDX-License-Identifier: MIT
// Decoding of one coded row into its changing elements, and drawing a row
// from them. The framing of rows (EOLs, tag bits, the end of the data) is the
// caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt_decode_tables.h"
#include "toolkit/codec/ccitt_prove.h"

namespace tarn::codec::decode {

enum class RowStatus {
    Ok,
    BadCode,
    RunTooLong,
    PrematureEnd,
    EolFirst,     // an EOL (or EOFB) where the row's first code belongs: the data ends
    NoReference,  // (lenient G3 2D) a 2D row whose reference row was lost
};

// The changing elements of a row: the positions, left to right, where the
// colour changes, the first one to black. Positions at or past the width are
// not kept; instead seventeen copies of the width follow the last element,
// so that b1 and b2 can always be read past it (and the 2D decoder can copy
// sixteen elements under a run of V0 codes at once, and the G4 row coder,
// which takes a decoded row as it is, compare eight), and -1 comes before
// the first, so that the element before b1 can always be read too.
class ChangeList {
public:
    static constexpr std::size_t SENTINELS = 17;

    // `capacity`: the most changes a row can hold.
    ChangeList(std::size_t capacity, std::int32_t width)
        : positions_(1 + capacity + SENTINELS, width), changes_(positions_.data() + 1), width_(width) {
        positions_[0] = -1;
    }
    // The storage moves with the vector, so a copy would point into the
    // original's.
    ChangeList(const ChangeList&) = delete;
    ChangeList& operator=(const ChangeList&) = delete;
    ChangeList(ChangeList&&) = default;
    ChangeList& operator=(ChangeList&&) = default;

    void clear() { count_ = 0; }

    // Records a change at `position` (never left of the last one). Two changes
    // at one place cancel out, which a run of 0 pixels amounts to.
    void add(std::int32_t position) {
        if (position >= width_) return;
        if (count_ > 0 && changes_[count_ - 1] == position) {
            --count_;
        } else if (count_ < capacity()) {
            changes_[count_++] = position;
        }
    }

    // Ends the list with its sentinels.
    void seal() {
        for (std::size_t i = 0; i < SENTINELS; ++i) changes_[count_ + i] = width_;
    }

    // For a row decoder's inner loop, which keeps the count in a local and
    // does add()'s tests itself: the storage for capacity() changes, and the
    // count of those written, to be set back when it is done.
    std::int32_t* storage() { return changes_; }
    void setCount(std::size_t count) { count_ = count; }

    std::size_t count() const { return count_; }
    const std::int32_t* data() const { return changes_; }
    std::size_t capacity() const { return positions_.size() - 1 - SENTINELS; }

private:
    std::vector<std::int32_t> positions_;  // -1, the changes, the sentinels
    std::int32_t* changes_;
    std::int32_t width_;
    std::size_t count_ = 0;
};

// Fill bits (0s) may precede an EOL: at least 11 zero bits and then a 1.
constexpr std::uint64_t EOL_ZEROS = 11;

// Reads past the EOL (and fill bits) at the reader, if there is one; else
// leaves the reader where it was. `endedInZeros` tells whether nothing but 0
// bits is left from here; `zeroCount`, how many 0 bits came first.
inline bool takeEol(BitReader& reader, bool* endedInZeros = nullptr, std::uint64_t* zeroCount = nullptr) {
    BitReader probe = reader;
    const std::uint64_t zeros = probe.skipZeros();
    if (endedInZeros != nullptr) *endedInZeros = probe.available() == 0;
    if (zeroCount != nullptr) *zeroCount = zeros;
    if (zeros < EOL_ZEROS || probe.available() == 0) return false;
    probe.skip(1);
    reader = probe;
    return true;
}

// Whether an EOL (after any fill bits) is next, without reading it.
inline bool eolAhead(const BitReader& reader) {
    BitReader probe = reader;
    return takeEol(probe);
}

struct RunTables {
    const RunTable& white;
    const RunTable& black;
    const PairTable& whiteBlack;
    const PairTable& blackWhite;
};

// The first code outside the conformance profile of carried streams (see
// ccitt_prove.h) that a proving decoder met; decoding goes on past it as it
// would have without the proof.
struct BreachLog {
    ProfileBreach breach = ProfileBreach::None;
    std::int32_t column = 0;
    std::uint64_t bit = 0;  // the position of the code's first bit (a repeated make-up: the run's end)

    void note(ProfileBreach what, std::int32_t at, std::uint64_t position) {
        if (breach != ProfileBreach::None) return;
        breach = what;
        column = at < 0 ? 0 : at;
        bit = position;
    }
};

// The row decoders below clear, fill and seal `changes`. When a row cannot
// be decoded, they leave the reader on the first bit of the code that failed
// (the code that is none, the run that overruns the row, the code the data
// ends in or the end marker found in its place) and set `column` to the pixel
// at which it was met. With PROVE they also note the codes outside the
// profile in `breaches` (not null then); without it `breaches` is unused and
// the checks cost nothing.

// One-dimensionally coded row: alternating runs from white, each make-up
// codes and a terminating code, until they sum to `width`.
template <bool PROVE>
RowStatus decodeRow1D(BitReader& reader, const RunTables& tables, std::int32_t width, ChangeList& changes,
                      std::int32_t& column, BreachLog* breaches);

// Two-dimensionally coded row against `reference` (sealed). With `asCoded`
// not null, a row decoded whole also says there whether its codes are the
// ones the G4 row coder (encoder::encodeChanges2D) writes for its changes
// against the same reference: each code the one that coder chooses, and
// each run coded as it codes runs. Its bits are then that coding itself.
template <bool PROVE>
RowStatus decodeRow2D(BitReader& reader, const RunTables& tables, std::int32_t width, const ChangeList& reference,
                      ChangeList& changes, std::int32_t& column, BreachLog* breaches, bool* asCoded = nullptr);

// Writes the rowBytes(width) bytes of the row that `changes` (sealed) describe.
void drawRow(const ChangeList& changes, std::int32_t width, std::uint8_t* row);

}  // namespace tarn::codec::decode
