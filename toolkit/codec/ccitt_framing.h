// SPDX-License-Identifier: MIT
// What decodeCcitt and measureCcitt share around the row decoders: the
// status a row's failure gives, the size of the change lists, and the end
// marker after the last row. Private to the codec.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_decode_rows.h"

namespace tarn::codec::decode {

inline DecodeStatus statusOf(RowStatus status) {
    switch (status) {
        case RowStatus::BadCode: return DecodeStatus::BadCode;
        case RowStatus::RunTooLong: return DecodeStatus::RunTooLong;
        case RowStatus::Ok: return DecodeStatus::Ok;
        case RowStatus::NoReference: return DecodeStatus::BadCode;
        case RowStatus::PrematureEnd:
        case RowStatus::EolFirst: break;
    }
    return DecodeStatus::PrematureEnd;
}

// A row holds at most `width` changes, and every change costs at least one
// bit of data, so the lists never need more than either.
inline std::size_t changeCapacity(std::int32_t width, std::size_t size) {
    const std::uint64_t bits = static_cast<std::uint64_t>(std::min<std::size_t>(size, SIZE_MAX / 8)) * 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(width), bits));
}

// The end marker after the last row, read from `reader` (left where the last
// row ended): EOFB (two EOLs) for G4, RTC (six EOLs, each with a tag bit in
// G3 2D) for G3, fill bits allowed before every EOL. The bytes used end with
// the marker when it is whole, else with the last row's bits.
inline void measureEnd(const BitReader& reader, CcittCoding coding, DecodeResult& result) {
    const auto bytesOf = [](std::uint64_t bits) { return static_cast<std::size_t>((bits + 7) / 8); };
    result.bytesUsed = bytesOf(reader.consumed());
    BitReader probe = reader;
    const int eols = coding == CcittCoding::G4 ? 2 : 6;
    for (int i = 0; i < eols; ++i) {
        if (!takeEol(probe)) return;
        if (coding == CcittCoding::G3_2D) {
            if (probe.available() == 0 || probe.peek(1) != 1) return;
            probe.skip(1);
        }
    }
    result.bytesUsed = bytesOf(probe.consumed());
    result.endMarker = true;
}

}  // namespace tarn::codec::decode
