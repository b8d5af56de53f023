// SPDX-License-Identifier: MIT
// The one decoder of CCITT streams, behind decodeCcitt, measureCcitt and
// proveCcitt: the framing of rows (EOLs, tag bits, the end marker), the
// reference row and recovery from damage, with the rows drawn or not and the
// conformance profile checked or not. Private to the codec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_decode_rows.h"

namespace tarn::codec::decode {

// What a proving decode finds beside its DecodeResult.
struct StreamProof {
    BreachLog breaches;  // the first code or framing outside the profile
    std::int32_t breachRow = 0;
    // After the rows of a decode that is Ok, when the end marker is whole:
    // whether each of its EOLs is a plain one, eleven 0 bits and a 1.
    bool endMarkerPlain = false;
    // Whether the bits after the last code taken into bytesUsed (the last
    // row's, or the end marker's when whole), to the end of that byte, are 0.
    bool tailClear = false;
    std::uint64_t rowsEnd = 0;  // the position of the bit after the last row
};

// Where a row's own codes lie in the stream, bits [from, to) of `data`, when
// they are the ones the G4 row coder writes for the row's changes against
// the row above (see decodeRow2D); `data` is null for any other row.
struct RowCodes {
    const std::uint8_t* data = nullptr;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// Takes each row's changes as it is decoded, beside the row above (both
// sealed), and the row's codes when they are the G4 row coder's own: a
// recoder codes the row again without a pixel drawn, or copies those codes.
// It may throw std::bad_alloc, which the decode reports as NoMemory.
class RowListener {
public:
    virtual void row(const ChangeList& current, const ChangeList& reference, const RowCodes& codes) = 0;

protected:
    ~RowListener() = default;
};

// Decodes as decodeCcitt does (its arguments checked by the caller: width at
// least 1, height at least 0, rowStride at least rowBytes(width) when rows
// is not null), except that:
//  - with rows null nothing is drawn, and no memory for rows is needed;
//  - with proof not null the decode is strict and also checks the profile;
//  - with listener not null (strict decodes only) it is given every row
//    decoded, in order.
// The result is the same in every case; a height of 0 measures the end
// marker alone. Out of memory gives NoMemory (the rows, if any, left white).
DecodeResult decodeStream(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                          std::int32_t height, std::uint8_t* rows, std::size_t rowStride, bool lenient,
                          StreamProof* proof, RowListener* listener = nullptr);

}  // namespace tarn::codec::decode
