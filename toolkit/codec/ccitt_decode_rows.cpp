// SPDX-License-Identifier: MIT
// One row at a time: runs and mode codes into changing elements, and changing
// elements into pixels.
#include "toolkit/codec/ccitt_decode_rows.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec::decode {
namespace {

// The make-up codes of the run being read: the last one's pixels, and
// whether one followed a make-up code other than the largest, which no
// encoder writes (only runs past 2560 need a second).
struct MakeUps {
    static constexpr std::int32_t LARGEST = 2560;
    std::int32_t last = 0;
    bool repeated = false;

    void take(std::int32_t run) {
        if (last != 0 && last != LARGEST) repeated = true;
        last = run;
    }
};

// A run of one colour, or what is left of it: make-up codes, then a
// terminating code, into `run`. `room` is what is left of the row; a run past
// it is RunTooLong as soon as the codes read so far exceed it, so the loop
// ends within room / 64 + 1 codes. A code that fails is not consumed: the
// reader stays on its first bit.
[[gnu::noinline]] RowStatus decodeLongRun(BitReader& reader, const RunTable& table, std::int32_t room,
                                          std::int32_t& run, MakeUps& makeUps) {
    run = 0;
    for (;;) {
        const RunEntry entry = lookupRun(table, reader);
        if (entry.kind == RunKind::Invalid)
            return reader.has(RUN_LONGEST) ? RowStatus::BadCode : RowStatus::PrematureEnd;
        if (!reader.has(entry.length)) return RowStatus::PrematureEnd;
        // An EOL inside a row: the row is short, so damaged.
        if (entry.kind == RunKind::Eol) return RowStatus::BadCode;
        if (entry.run > room - run) return RowStatus::RunTooLong;
        reader.skip(entry.length);
        run += entry.run;
        if (entry.kind == RunKind::Terminating) return RowStatus::Ok;
        makeUps.take(entry.run);
    }
}

// The same, quicker for the short runs that fill a busy row: most of them
// are one terminating code of at most 9 bits, which one refill test and one
// probe of the first-level table decode. A code within the window's real
// bits needs no has() test, and a run of at most 63 no more than the room
// test. Anything else (make-up codes, longer codes, damage, the end of the
// data) takes decodeLongRun, which reads the same code again.
inline RowStatus decodeRun(BitReader& reader, const RunTable& table, std::int32_t room, std::int32_t& run,
                           MakeUps& makeUps) {
    const int buffered = reader.fill(RUN_FIRST_BITS);
    const RunEntry entry = table.first[reader.window(RUN_FIRST_BITS)];
    if (entry.kind != RunKind::Terminating || entry.length > buffered) {
        // On a copy, so that a caller's reader in a local never has its
        // address taken and can stay in registers.
        BitReader slow = reader;
        const RowStatus status = decodeLongRun(slow, table, room, run, makeUps);
        reader = slow;
        return status;
    }
    if (entry.run > room) return RowStatus::RunTooLong;
    reader.skip(entry.length);
    run = entry.run;
    return RowStatus::Ok;
}

// Stores the 64 pixels of `word` (the first in the top bit) into the row of
// `bytes` bytes; the last word of a row may be cut short by its end.
inline void storeWord(std::uint8_t* row, std::size_t bytes, std::size_t word, std::uint64_t pixels) {
    std::uint8_t* at = row + word * 8;
    const std::size_t left = bytes - word * 8;
    if (left >= 8) {
        if constexpr (std::endian::native == std::endian::little) pixels = __builtin_bswap64(pixels);
        std::memcpy(at, &pixels, sizeof pixels);
        return;
    }
    for (std::size_t i = 0; i < left; ++i) at[i] = static_cast<std::uint8_t>(pixels >> (56 - 8 * i));
}

// The length field of a table entry, by a load of its own byte rather than
// taken out of the entry loaded whole: the place of the next code waits on
// it, and the shift and mask that take it out of the entry would add their
// cycles to every code's wait (G3 1D proofs 5-15% faster). A copy of the
// entry's bytes, so that the compiler keeps the load apart.
template <typename Entry>
inline std::uint8_t lengthOf(const Entry* entry) {
    std::uint8_t length = 0;
    std::memcpy(&length, reinterpret_cast<const unsigned char*>(entry) + offsetof(Entry, length), 1);
    return length;
}

}  // namespace

template <bool PROVE>
RowStatus decodeRow1D(BitReader& reader, const RunTables& tables, std::int32_t width, ChangeList& changes,
                      std::int32_t& column, BreachLog* breaches) {
    // The reader and the changes are worked on in locals, so that the stores
    // of changes need not be taken to touch the reader's state or the list's
    // count; both are written back on every way out.
    BitReader bits = reader;
    std::int32_t* const out = changes.storage();
    const std::size_t capacity = changes.capacity();
    std::size_t count = 0;
    std::int32_t a0 = 0;
    auto finish = [&](RowStatus status) {
        reader = bits;
        changes.setCount(count);
        column = a0;
        return status;
    };

    const PairTable& pairs = tables.whiteBlack;

    const RunTable* table = &tables.white;
    const RunTable* other = &tables.black;
    // The make-up pixels of the run being read, which a0 does not yet hold
    // (a failing code is placed at the run's start), and their codes.
    std::int32_t pending = 0;
    MakeUps makeUps;
    // Every run consumes bits, so the loop ends with the data at the latest.
    for (;;) {
        if (table == &tables.white && pending == 0) {
            // An EOL begins with eleven 0 bits: a 1 among the window's first
            // eleven (a real bit: past the real ones the window holds the
            // data's own bits or 0) rules it out without a probe.
            if (a0 == 0 && (bits.fill(PAIR_BITS), bits.window(11) == 0) && eolAhead(bits))
                return finish(RowStatus::EolFirst);
            // A white and a black run in one probe, when their codes are
            // within the window's real bits and they leave the row unfinished
            // (a0 < width, so no room test fails): two runs of at least one
            // pixel each add two changes right of the last, with nothing to
            // cancel. Pairs follow each other in a loop of their own, which
            // ends white with nothing pending, where the single runs below
            // go on; a length of 0 (no pair) fails the one unsigned test.
            // The same probe takes a white make-up code alone (a second run
            // of 0), as a pair whose changes are not kept: the white run
            // goes on into the next pair. A second make-up code in a row
            // (no coder's) ends the loop, and so does the end of the row
            // within a make-up, for the single runs below to judge; a
            // make-up code taken last is handed to them as pending. The
            // choices are arithmetic, as the runs of text go either way.
            // Whether the last code taken was a make-up code, and where the
            // run stood before it.
            std::uint32_t lastAlone = 0;
            std::int32_t before = a0;
            // One pair or make-up code, from the window as it stands; false
            // when it ends the pairs, with nothing read.
            auto takePair = [&] {
                const RunPair* const entry = &pairs[bits.window(PAIR_BITS)];
                const RunPair pair = *entry;
                const std::uint8_t length = lengthOf(entry);
                const std::int32_t a1 = a0 + pair.first;
                const std::int32_t a2 = a1 + pair.second;
                const auto alone = static_cast<std::uint32_t>(pair.second == 0);
                const std::uint32_t stop = static_cast<std::uint32_t>(static_cast<unsigned>(length) - 1u >=
                                                                      static_cast<unsigned>(bits.buffered())) |
                                           static_cast<std::uint32_t>(a2 >= width) | (alone & lastAlone);
                if (stop != 0) return false;
                bits.skip(length);
                out[count] = a1;
                out[count + 1] = a2;
                count += 2 - 2 * std::size_t{alone};
                lastAlone = alone;
                before = a0;
                a0 = a2;
                return true;
            };
            // Four pairs (48 bits at the most) a top-up of the window.
            for (;;) {
                bits.topUp();
                if (!takePair() || !takePair() || !takePair() || !takePair()) break;
            }
            if (lastAlone != 0) {
                const std::int32_t makeUp = a0 - before;
                a0 = before;
                pending = makeUp;
                makeUps.take(makeUp);
                continue;
            }
        }
        // decodeRun's quick path, here so that `bits` itself is never passed
        // by reference and stays in registers; the slow path works on a copy.
        const int buffered = bits.fill(RUN_FIRST_BITS);
        const RunEntry entry = table->first[bits.window(RUN_FIRST_BITS)];
        std::int32_t run = entry.run;
        if (entry.kind == RunKind::MakeUp && entry.length <= buffered) {
            if (run > width - a0 - pending) return finish(RowStatus::RunTooLong);
            bits.skip(entry.length);
            makeUps.take(run);
            pending += run;
            continue;
        }
        if (entry.kind == RunKind::Terminating && entry.length <= buffered) {
            if (run > width - a0 - pending) return finish(RowStatus::RunTooLong);
            bits.skip(entry.length);
        } else {
            BitReader slow = bits;
            const RowStatus status = decodeLongRun(slow, *table, width - a0 - pending, run, makeUps);
            bits = slow;
            if (status != RowStatus::Ok) return finish(status);
        }
        run += pending;
        pending = 0;
        if constexpr (PROVE) {
            if (makeUps.repeated) breaches->note(ProfileBreach::RepeatedMakeUp, a0, bits.position());
        }
        makeUps = MakeUps{};
        if constexpr (PROVE) {
            // Only the first run, white, may be empty: the row starts black.
            // An empty run later cancels a change, which readers that keep
            // runs rather than changes may take otherwise. An empty run is
            // one terminating code, of 8 bits (white) or 10 (black).
            if (run == 0 && (a0 != 0 || table != &tables.white)) {
                const int codeBits = table == &tables.white ? 8 : 10;
                breaches->note(ProfileBreach::ZeroRun, a0, bits.position() - static_cast<std::uint64_t>(codeBits));
            }
        }
        a0 += run;
        // The room test keeps a0 at most the width: the row's end is no
        // change to keep, and ends it.
        if (a0 >= width) break;
        // As ChangeList::add: a run of 0 pixels cancels the change before.
        if (count > 0 && out[count - 1] == a0) {
            --count;
        } else if (count < capacity) {
            out[count++] = a0;
        }
        std::swap(table, other);
    }
    finish(RowStatus::Ok);
    changes.seal();
    return RowStatus::Ok;
}

namespace {

// How many V0 codes the sparse row decoder takes at once: it reads as many
// reference elements from one past the first sentinel at the most, and
// stores as many changes from the row's capacity at the most.
constexpr unsigned V0_RUN = 16;
static_assert(ChangeList::SENTINELS >= V0_RUN + 1);

// Whether a horizontal code whose first change is a1 is the G4 row coder's,
// b on b1: that coder codes a pass where b2 lies left of a1 and a vertical
// code where a1 lies within 3 of b1.
inline bool horizontalAsCoded(std::int32_t a1, const std::int32_t* b) {
    return b[1] >= a1 && (a1 - b[0] > 3 || a1 - b[0] < -3);
}

// As decodeRow2D, SPARSE for rows under a reference row of few changes, and
// AS_CODED telling whether the codes are the G4 row coder's into *asCoded.
template <bool PROVE, bool SPARSE, bool AS_CODED>
RowStatus decodeRow2DAs(BitReader& reader, const RunTables& tables, std::int32_t width, const ChangeList& reference,
                        ChangeList& changes, std::int32_t& column, BreachLog* breaches, bool* asCoded) {
    // The G4 row coder codes a pass wherever b2 lies left of a1, else a
    // vertical code wherever a1 lies within 3 of b1, else the horizontal
    // mode, its runs as putRun writes them: so the codes of a row are its
    // exactly when no vertical or horizontal code has b2 left of a1, no
    // horizontal one has a1 within 3 of b1, no pass ends the row (the coder
    // ends it otherwise) and no run is coded otherwise (a run of 0 that
    // cancels a change, a make-up code after one below 2560). A pass is
    // then followed by a1 right of its b2, as every code moves right of a0.
    // V0 codes are always its own: b2 lies right of b1.
    [[maybe_unused]] bool coded = true;
    // The reader and the changes are worked on in locals (see decodeRow1D),
    // written back on every way out.
    BitReader bits = reader;
    std::int32_t* const out = changes.storage();
    const std::size_t capacity = changes.capacity();
    // The changes are stored through a cursor: one register where a base and
    // a count would take two.
    std::int32_t* next = out;
    // a0 starts on an imaginary white pixel left of the row.
    std::int32_t a0 = -1;
    // A failing code is left unread, so that the reader stays on its first
    // bit; `at` is the pixel where it was met.
    auto stop = [&](RowStatus status, std::int32_t at) {
        reader = bits;
        changes.setCount(static_cast<std::size_t>(next - out));
        column = std::max(at, 0);
        return status;
    };
    // As ChangeList::add: positions at the width are not kept, and a run of
    // 0 pixels cancels the change before.
    auto add = [&](std::int32_t position) {
        if (position >= width) return;
        if (next > out && next[-1] == position) {
            --next;
        } else if (static_cast<std::size_t>(next - out) < capacity) {
            *next++ = position;
        }
    };

    // Changes are stored without a test of the list's capacity: they increase
    // strictly within [0, width), and every one costs at least one bit of
    // the row's codes, so a row never holds more than min(width, the data's
    // bits), the capacity (see ChangeList). The same holds in decodeRow1D.

    // b1 is ref[b]: the first reference change right of a0 whose colour is
    // the opposite of a0's. Even elements change to black, odd ones to
    // white, so b is even while a0 is white and odd while it is black, and
    // moves right two at a time; b2 is ref[b + 1]. The changes of a row
    // increase strictly, and the sentinels (the width) stop every scan, as
    // it only runs while a0 < width. `b` is kept on b1 between codes, and
    // its parity is a0's colour, which no other variable need keep.
    const std::int32_t* const ref = reference.data();
    const std::size_t referenceCount = reference.count();
    std::size_t b = 0;
    const PairTable& whiteBlack = tables.whiteBlack;
    const PairTable& blackWhite = tables.blackWhite;

    // Every mode code consumes bits, so the loop ends with the data at the
    // latest; a0 never moves left.
    while (a0 < width) {
        // Under a sparse reference a step takes a vertical code and the V0
        // codes after it, 23 bits at the most, which a top-up holds with no
        // branch on the window; a busy row's steps take one short code each,
        // where a refill test, true once in a dozen codes or so, costs less
        // than a top-up at every one.
        const int buffered = SPARSE ? bits.topUp() : bits.fill(MODE_BITS);
        const ModeEntry mode = (SPARSE ? STEP_TABLE : MODE_TABLE)[bits.window(MODE_BITS)];
        if (mode.step <= buffered) {
            // Vertical, the commonest mode of a page: a1 at b1 + offset. It
            // must lie right of a0 (at the row start, at 0 or right of it): a
            // code moving it left of a0 or onto it is no coding of any row.
            // One unsigned test for a1 in (a0, width]: a0 is at least -1, so
            // at the row start a1 <= a0 is a1 < 0.
            // Under a sparse reference a pass code is taken the same way,
            // with no branch on which it is (on a text page a pass follows
            // the other codes at random): a0 moves under b2 (offset 0),
            // which lies right of a0 and at most at the width; no change is
            // kept there, a0 keeps its colour and b1 is then the element two
            // on. On a busy page, where passes come in runs, they have a
            // loop of their own below.
            const std::size_t pass = SPARSE ? static_cast<std::size_t>(mode.mode == Mode::Pass) : 0;
            const std::int32_t a1 = ref[b + pass] + mode.offset;
            if (static_cast<std::uint32_t>(a1 - a0 - 1) >= static_cast<std::uint32_t>(width - a0))
                return stop(a1 > width ? RowStatus::RunTooLong : RowStatus::BadCode, a0);
            if constexpr (SPARSE) {
                bits.skip(mode.step);
                // A pass has b2 at a1, so it passes too.
                if constexpr (AS_CODED) coded = coded && ref[b + 1] >= a1;
                // The row's end is no change to keep.
                if (a1 >= width) {
                    if (pass != 0) {
                        // b2 at the row's end: an encoder codes the rest of
                        // the row otherwise (b2 lies left of a1, which is at
                        // most the width), and readers differ on where such a
                        // row ends.
                        if constexpr (PROVE) {
                            breaches->note(ProfileBreach::PassAtRowEnd, a0, bits.position() - PASS_CODE.length);
                        }
                        if constexpr (AS_CODED) coded = false;
                    }
                    a0 = a1;
                    break;
                }
                a0 = a1;
                // a1 right of a0 is right of the last change too, so it
                // cancels none; a pass's is stored and not kept.
                *next = a1;
                next += 1 - pass;
            } else {
                bits.skip(mode.step);
                a0 = a1;
                if constexpr (AS_CODED) coded = coded && ref[b + 1] >= a1;
                // As above.
                if (a1 >= width) break;
                *next++ = a1;
            }
            // b1 of the other colour: the element before the old b1 when it
            // lies right of a1 (a1 left of b1; any element before that lies
            // left of the old a0), else the one after it or further on.
            // Both choices are made by arithmetic rather than branches, as
            // they go either way on a busy page: the element before (ref[-1]
            // is -1, left of any a1), or the one after or one step on from
            // it. The two tests exclude each other (a1 left of the element
            // before b1 is left of b1, and so of the one after it), and the
            // loop is left a second step on (b2 at a1 under a VR code). After
            // a pass, b2 at a1 moves b two on, a step less keeps the colour,
            // and the loop stops at once, as the element after b2 lies right
            // of it (b2 lies left of the width).
            std::size_t after = b + 1 - pass -
                                2 * static_cast<std::size_t>(ref[static_cast<std::ptrdiff_t>(b) - 1] > a1) +
                                2 * static_cast<std::size_t>(ref[b + 1] <= a1);
            while (ref[after] <= a1) after += 2;
            b = after;
            if constexpr (SPARSE) {
                // Under a row of few changes (text), a vertical code is most
                // often followed by V0 codes (edges going straight down),
                // one bit each, each a1 at b1 and b1 then the next element:
                // they are counted from the window's leading 1 bits and
                // their changes copied from the reference row, up to
                // V0_RUN at a time, with no branch on each. The copy stores
                // V0_RUN elements whatever the count, within the list's
                // sentinels, and reads as many of the reference's.
                // No branch depends on whether any V0 follows (after a VR
                // or VL code on a text page, about as often none as some):
                // with none, the copy and the moves below do nothing.
                bool rowEnded = false;
                for (;;) {
                    const int real = bits.fill(static_cast<int>(V0_RUN));
                    // The leading 1 bits of the next V0_RUN, counted as the
                    // leading 0 bits of their complement over a 1 just
                    // below them, so that a full run needs no branch either.
                    const auto codes = static_cast<std::uint32_t>(bits.window(static_cast<int>(V0_RUN)));
                    const std::uint32_t complement = (~codes << (32 - V0_RUN)) | (1u << (31 - V0_RUN));
                    const auto ones = static_cast<unsigned>(std::min(std::countl_zero(complement), real));
                    std::memcpy(next, ref + b, V0_RUN * sizeof(std::int32_t));
                    // Whether the last of them is the row's end, and 0 with
                    // none, by arithmetic: GCC makes `ones != 0 && ...`, or
                    // a select on it, into a branch that goes either way.
                    // `some` is 1 with any V0, 0 with none (ref[b - 1] is
                    // then read and ignored: the sentinel -1 at the row's
                    // start at the least).
                    const std::uint32_t some = (0u - ones) >> 31;
                    // The index is signed: b is 0 at the row's start.
                    const std::int32_t last = ref[static_cast<std::ptrdiff_t>(b + ones) - 1];
                    const auto past = static_cast<std::uint32_t>(width - 1 - last) >> 31;
                    if ((past & some) != 0) {
                        // The row ends at one of them: it is the last code.
                        // The reference's elements left of the width are its
                        // count, and those from b on are kept (none when b
                        // is on a sentinel already), with no loop whose end
                        // is mispredicted at every row.
                        const std::size_t kept = std::max(referenceCount, b) - b;
                        next += kept;
                        bits.skip(static_cast<int>(kept) + 1);
                        a0 = width;
                        rowEnded = true;
                        break;
                    }
                    next += ones;
                    b += ones;
                    bits.skip(static_cast<int>(ones));
                    const std::int32_t none = static_cast<std::int32_t>(some) - 1;  // all 1 bits with none
                    a0 = (ref[static_cast<std::ptrdiff_t>(b) - 1] & ~none) | (a0 & none);
                    if (ones < V0_RUN) break;
                }
                if (rowEnded) break;
                continue;
            }
            // Runs of V0 codes (the edges of a text page going straight on)
            // in a loop of their own: a1 under b1 needs no tests, and b1 is
            // then the next element, of the other colour. Only after a V0:
            // on a busy page, where other offsets are common, the test after
            // every vertical code would cost more than it saves.
            if (mode.offset != 0) continue;
            while (bits.fill(1) >= 1 && bits.window(1) != 0) {
                bits.skip(1);
                const std::int32_t v0 = ref[b];
                a0 = v0;
                if (v0 >= width) break;
                *next++ = v0;
                ++b;
            }
            continue;
        }
        if (!SPARSE && mode.mode == Mode::Pass && buffered >= 4) {
            // a0 moves under b2, keeping its colour; b1 is then the element
            // two on. Runs of pass codes (a row white under a busy one) go in
            // one loop.
            do {
                if constexpr (PROVE) {
                    // b2 at the row's end: an encoder codes the rest of the
                    // row otherwise (b2 lies left of a1, which is at most the
                    // width), and readers differ on where such a row ends.
                    if (ref[b + 1] >= width) breaches->note(ProfileBreach::PassAtRowEnd, a0, bits.position());
                }
                bits.skip(4);
                a0 = ref[b + 1];
                b += 2;
            } while (a0 < width && bits.fill(4) >= 4 && bits.window(4) == 1);
            if constexpr (AS_CODED) coded = coded && a0 < width;
            continue;
        }
        // Horizontal, the commonest mode of a dithered page after the
        // vertical ones, before the rarer codes.
        if (mode.mode == Mode::Horizontal && mode.length <= buffered) {
            // Under a sparse reference, runs of horizontal codes (a busy row
            // under a white one, the dense parts of a text page) in a loop
            // of their own: the next code is tested for another, which
            // spares it the top-up and the dispatch above. On a busy page
            // the test gains nothing over the dispatch.
            do {
                bits.skip(HORIZONTAL_CODE.length);
                // Two runs from a0 (0 at the row start), the first in a0's
                // colour.
                const std::int32_t start = std::max(a0, 0);
                const bool black = (b & 1u) != 0;
                // Both in one probe when they are short terminating codes
                // within the real bits and leave the row unfinished: runs of
                // at least one pixel each add two changes right of the last,
                // with nothing to cancel. A white make-up code alone (a
                // second run of 0) is for the 1D decoder.
                const int pairBuffered = bits.fill(PAIR_BITS);
                const RunPair pair = (black ? blackWhite : whiteBlack)[bits.window(PAIR_BITS)];
                const std::int32_t pairEnd = start + pair.first + pair.second;
                if (pair.second != 0 && pair.length <= pairBuffered && pairEnd < width) {
                    if constexpr (AS_CODED) coded = coded && horizontalAsCoded(start + pair.first, ref + b);
                    bits.skip(pair.length);
                    next[0] = start + pair.first;
                    next[1] = pairEnd;
                    next += 2;
                    a0 = pairEnd;
                } else {
                    std::int32_t first = 0;
                    std::int32_t second = 0;
                    MakeUps makeUps;
                    [[maybe_unused]] const std::uint64_t firstAt = bits.position();
                    RowStatus status =
                        decodeRun(bits, black ? tables.black : tables.white, width - start, first, makeUps);
                    if (status != RowStatus::Ok) return stop(status, start);
                    const std::int32_t a1 = start + first;
                    [[maybe_unused]] const std::uint64_t secondAt = bits.position();
                    [[maybe_unused]] const bool firstRepeated = makeUps.repeated;
                    makeUps = MakeUps{};
                    status = decodeRun(bits, black ? tables.white : tables.black, width - a1, second, makeUps);
                    if (status != RowStatus::Ok) return stop(status, a1);
                    if constexpr (PROVE) {
                        // A first run of 0 is a row that starts black, at its
                        // start only; a second run of 0 only where the first
                        // ends the row. Anywhere else an empty run cancels a
                        // change, and readers disagree on what follows.
                        if (firstRepeated) breaches->note(ProfileBreach::RepeatedMakeUp, start, firstAt);
                        if (makeUps.repeated) breaches->note(ProfileBreach::RepeatedMakeUp, a1, secondAt);
                        if (first == 0 && a0 >= 0) breaches->note(ProfileBreach::ZeroRun, start, firstAt);
                        if (second == 0 && a1 < width) breaches->note(ProfileBreach::ZeroRun, a1, secondAt);
                    }
                    if constexpr (AS_CODED) {
                        coded = coded && horizontalAsCoded(a1, ref + b) && !firstRepeated && !makeUps.repeated &&
                                (first != 0 || a0 < 0) && (second != 0 || a1 >= width);
                    }
                    add(a1);
                    add(a1 + second);
                    a0 = a1 + second;
                    if (a0 >= width) break;
                }
                while (ref[b] <= a0) b += 2;
            } while (SPARSE && a0 < width && bits.fill(HORIZONTAL_CODE.length) >= HORIZONTAL_CODE.length &&
                     bits.window(HORIZONTAL_CODE.length) == HORIZONTAL_CODE.code);
            continue;
        }

        if (mode.mode == Mode::Zeros) {
            // Seven 0 bits begin no mode code: an EOL (EOFB is two) where the
            // row should start ends the data; anything else is damage.
            BitReader probe = bits;
            bool endedInZeros = false;
            if (takeEol(probe, &endedInZeros)) return stop(a0 < 0 ? RowStatus::EolFirst : RowStatus::BadCode, a0);
            return stop(endedInZeros ? RowStatus::PrematureEnd : RowStatus::BadCode, a0);
        }
        if (mode.length > buffered) return stop(RowStatus::PrematureEnd, a0);
        // Uncompressed mode and other extensions are not supported.
        if (mode.mode == Mode::Extension) return stop(RowStatus::BadCode, a0);

        // Every other mode is taken above (Pass, Vertical and Horizontal
        // once their codes are within the real bits), so this is never
        // reached.
        return stop(RowStatus::BadCode, a0);
    }
    if constexpr (AS_CODED) *asCoded = coded;
    reader = bits;
    changes.setCount(static_cast<std::size_t>(next - out));
    changes.seal();
    return RowStatus::Ok;
}

// decodeRow2DAs, the sparse or the dense way.
template <bool PROVE, bool AS_CODED>
RowStatus decodeRow2DWay(bool sparse, BitReader& reader, const RunTables& tables, std::int32_t width,
                         const ChangeList& reference, ChangeList& changes, std::int32_t& column, BreachLog* breaches,
                         bool* asCoded) {
    return sparse ? decodeRow2DAs<PROVE, true, AS_CODED>(reader, tables, width, reference, changes, column, breaches,
                                                         asCoded)
                  : decodeRow2DAs<PROVE, false, AS_CODED>(reader, tables, width, reference, changes, column, breaches,
                                                          asCoded);
}

}  // namespace

template <bool PROVE>
RowStatus decodeRow2D(BitReader& reader, const RunTables& tables, std::int32_t width, const ChangeList& reference,
                      ChangeList& changes, std::int32_t& column, BreachLog* breaches, bool* asCoded) {
    // Under a reference row of few changes for its width (text, line art)
    // most codes come in runs of V0, which the sparse decoder takes a run at
    // a time; under a busy row (halftone) V0 is rare, and the test after
    // each code would cost more than the runs save. The choice is made once
    // a row, so that it is never mispredicted within one.
    const bool sparse = isSparseReference(reference.count(), width);
    // The test for the row coder's codes only for a caller that asks.
    if (asCoded != nullptr)
        return decodeRow2DWay<PROVE, true>(sparse, reader, tables, width, reference, changes, column, breaches,
                                           asCoded);
    return decodeRow2DWay<PROVE, false>(sparse, reader, tables, width, reference, changes, column, breaches, nullptr);
}

template RowStatus decodeRow1D<false>(BitReader&, const RunTables&, std::int32_t, ChangeList&, std::int32_t&,
                                      BreachLog*);
template RowStatus decodeRow1D<true>(BitReader&, const RunTables&, std::int32_t, ChangeList&, std::int32_t&,
                                     BreachLog*);
template RowStatus decodeRow2D<false>(BitReader&, const RunTables&, std::int32_t, const ChangeList&, ChangeList&,
                                      std::int32_t&, BreachLog*, bool*);
template RowStatus decodeRow2D<true>(BitReader&, const RunTables&, std::int32_t, const ChangeList&, ChangeList&,
                                     std::int32_t&, BreachLog*, bool*);

namespace {

// drawRow for a row of many changes (halftone), 64 pixels at a time: a
// change at x flips every pixel from x on, so a word's pixels are the flips
// of the changes within it, each a mask from its place to the word's end,
// over the colour its first pixel enters with (the last pixel before it).
// Each change costs a shift and an exclusive or, and each word one
// mispredicted end of its loop, where the runs of drawRowSparse would cost a
// mispredicted branch or two each.
void drawRowDense(const std::int32_t* change, std::int32_t width, std::uint8_t* row) {
    const std::size_t bytes = rowBytes(width);
    const std::size_t words = (bytes + 7) / 8;
    std::uint64_t entering = 0;  // all 1s when the word's first pixel enters black
    for (std::size_t word = 0; word < words; ++word) {
        // The changes lie left of the width, and a sentinel (the width) ends
        // them.
        const auto limit = static_cast<std::int32_t>(std::min<std::size_t>(64 * (word + 1), width));
        std::uint64_t flips = 0;
        for (; *change < limit; ++change) flips ^= ~std::uint64_t{0} >> (*change % 64);
        std::uint64_t pixels = flips ^ entering;
        entering = std::uint64_t{0} - (pixels & 1u);
        // No pixel past the width.
        if (word + 1 == words && width % 64 != 0) pixels &= ~std::uint64_t{0} << (64 - width % 64);
        storeWord(row, bytes, word, pixels);
    }
}

void drawRowSparse(const ChangeList& changes, std::int32_t width, std::uint8_t* row) {
    const std::size_t bytes = rowBytes(width);
    std::memset(row, 0, bytes);
    const std::int32_t* change = changes.data();
    // The pixels of 64 at a time, [64 * word, 64 * word + 64), gather in
    // `pixels` (the first in the top bit) and are stored once the runs move
    // past them, so that the many short runs of a busy row cost a few mask
    // operations each rather than byte stores. Black runs go from an even
    // element to the next one (a sentinel, width, after the last); the
    // elements increase, so `word` never moves left.
    std::size_t word = 0;
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < changes.count(); i += 2) {
        const auto from = static_cast<std::size_t>(change[i]);
        const auto to = static_cast<std::size_t>(change[i + 1]);
        const std::size_t firstWord = from / 64;
        const std::size_t lastWord = (to - 1) / 64;
        if (firstWord != word) {
            storeWord(row, bytes, word, pixels);
            word = firstWord;
            pixels = 0;
        }
        const std::uint64_t head = ~std::uint64_t{0} >> (from % 64);
        const std::uint64_t tail = ~std::uint64_t{0} << (63 - (to - 1) % 64);
        if (firstWord == lastWord) {
            pixels |= head & tail;
            continue;
        }
        // The words between the first and the last lie wholly left of the
        // width, so within the row.
        storeWord(row, bytes, firstWord, pixels | head);
        if (lastWord - firstWord > 1) std::memset(row + (firstWord + 1) * 8, 0xFF, (lastWord - firstWord - 1) * 8);
        word = lastWord;
        pixels = tail;
    }
    storeWord(row, bytes, word, pixels);
}

}  // namespace

void drawRow(const ChangeList& changes, std::int32_t width, std::uint8_t* row) {
    // Chosen once a row, as the row decoders' ways are.
    if (isSparseRow(changes.count(), width)) {
        drawRowSparse(changes, width, row);
    } else {
        drawRowDense(changes.data(), width, row);
    }
}

}  // namespace tarn::codec::decode
