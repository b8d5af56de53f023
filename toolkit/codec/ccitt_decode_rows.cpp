// SPDX-License-Identifier: MIT
// One row at a time: runs and mode codes into changing elements, and changing
// elements into pixels.
#include "toolkit/codec/ccitt_decode_rows.h"

#include <algorithm>
#include <cstring>

namespace tarn::codec::decode {
namespace {

// A run of one colour: make-up codes, then a terminating code. `room` is what
// is left of the row; a run past it is RunTooLong as soon as the codes read so
// far exceed it, so the loop ends within room / 64 + 1 codes.
RowStatus decodeRun(BitReader& reader, const RunTable& table, std::int32_t room, std::int32_t& run) {
    run = 0;
    for (;;) {
        const RunEntry entry = lookupRun(table, reader);
        if (entry.kind == RunKind::Invalid)
            return reader.has(RUN_LONGEST) ? RowStatus::BadCode : RowStatus::PrematureEnd;
        if (!reader.has(entry.length)) return RowStatus::PrematureEnd;
        // An EOL inside a row: the row is short, so damaged.
        if (entry.kind == RunKind::Eol) return RowStatus::BadCode;
        reader.skip(entry.length);
        if (entry.run > room - run) return RowStatus::RunTooLong;
        run += entry.run;
        if (entry.kind == RunKind::Terminating) return RowStatus::Ok;
    }
}

// The reference row's b1 and b2 for a0 and its colour. `next` counts the
// reference changes at or left of a0; a0 only moves right, so it only grows.
// The sentinels stop the scan, as a0 < width.
struct ReferenceCursor {
    const std::int32_t* changes;
    std::size_t next = 0;

    void find(std::int32_t a0, bool black, std::int32_t& b1, std::int32_t& b2) {
        while (changes[next] <= a0) ++next;
        // Even elements change to black, odd ones to white; b1 is the first
        // one right of a0 whose colour is opposite to a0's.
        const std::size_t first = next + (((next & 1u) != 0) != black ? 1u : 0u);
        b1 = changes[first];
        b2 = changes[first + 1];
    }
};

}  // namespace

RowStatus decodeRow1D(BitReader& reader, const RunTables& tables, std::int32_t width, ChangeList& changes) {
    changes.clear();
    std::int32_t a0 = 0;
    bool black = false;
    // Every run consumes bits, so the loop ends with the data at the latest.
    do {
        if (a0 == 0 && !black && eolAhead(reader)) return RowStatus::EolFirst;
        std::int32_t run = 0;
        const RowStatus status = decodeRun(reader, black ? tables.black : tables.white, width - a0, run);
        if (status != RowStatus::Ok) return status;
        a0 += run;
        changes.add(a0);
        black = !black;
    } while (a0 < width);
    changes.seal();
    return RowStatus::Ok;
}

RowStatus decodeRow2D(BitReader& reader, const RunTables& tables, std::int32_t width, const ChangeList& reference,
                      ChangeList& changes) {
    changes.clear();
    ReferenceCursor cursor{reference.data()};
    // a0 starts on an imaginary white pixel left of the row.
    std::int32_t a0 = -1;
    bool black = false;
    // Every mode code consumes bits, so the loop ends with the data at the
    // latest; a0 never moves left.
    while (a0 < width) {
        const ModeEntry mode = MODE_TABLE[reader.peek(MODE_BITS)];
        if (mode.mode == Mode::Zeros) {
            // Seven 0 bits begin no mode code: an EOL (EOFB is two) where the
            // row should start ends the data; anything else is damage.
            BitReader probe = reader;
            bool endedInZeros = false;
            if (takeEol(probe, &endedInZeros)) return a0 < 0 ? RowStatus::EolFirst : RowStatus::BadCode;
            return endedInZeros ? RowStatus::PrematureEnd : RowStatus::BadCode;
        }
        if (!reader.has(mode.length)) return RowStatus::PrematureEnd;
        // Uncompressed mode and other extensions are not supported.
        if (mode.mode == Mode::Extension) return RowStatus::BadCode;
        reader.skip(mode.length);

        if (mode.mode == Mode::Horizontal) {
            // Two runs from a0 (0 at the row start), the first in a0's colour.
            const std::int32_t start = std::max(a0, 0);
            std::int32_t first = 0;
            std::int32_t second = 0;
            RowStatus status = decodeRun(reader, black ? tables.black : tables.white, width - start, first);
            if (status != RowStatus::Ok) return status;
            const std::int32_t a1 = start + first;
            status = decodeRun(reader, black ? tables.white : tables.black, width - a1, second);
            if (status != RowStatus::Ok) return status;
            changes.add(a1);
            changes.add(a1 + second);
            a0 = a1 + second;
            continue;
        }

        std::int32_t b1 = 0;
        std::int32_t b2 = 0;
        cursor.find(a0, black, b1, b2);
        if (mode.mode == Mode::Pass) {
            // a0 moves under b2, keeping its colour.
            a0 = b2;
            continue;
        }
        // Vertical: a1 at b1 + offset. It must lie right of a0 (at the row
        // start, at 0 or right of it): a code moving it left of a0 or onto
        // it is no coding of any row.
        if (mode.offset > width - b1) return RowStatus::RunTooLong;
        const std::int32_t a1 = b1 + mode.offset;
        if (a1 < 0 || (a0 >= 0 && a1 <= a0)) return RowStatus::BadCode;
        changes.add(a1);
        a0 = a1;
        black = !black;
    }
    changes.seal();
    return RowStatus::Ok;
}

void drawRow(const ChangeList& changes, std::int32_t width, std::uint8_t* row) {
    const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::memset(row, 0, bytes);
    const std::int32_t* change = changes.data();
    // Black runs go from an even element to the next one (a sentinel, width,
    // after the last).
    for (std::size_t i = 0; i < changes.count(); i += 2) {
        const auto from = static_cast<std::size_t>(change[i]);
        const auto to = static_cast<std::size_t>(change[i + 1]);
        const std::size_t firstByte = from / 8;
        const std::size_t lastByte = (to - 1) / 8;
        const auto head = static_cast<std::uint8_t>(0xFFu >> (from % 8));
        const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - (to - 1) % 8));
        if (firstByte == lastByte) {
            row[firstByte] |= static_cast<std::uint8_t>(head & tail);
        } else {
            row[firstByte] |= head;
            std::memset(row + firstByte + 1, 0xFF, lastByte - firstByte - 1);
            row[lastByte] |= tail;
        }
    }
}

}  // namespace tarn::codec::decode
