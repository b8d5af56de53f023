// SPDX-License-Identifier: MIT
// measureCcitt: the strict framing of decodeCcitt (EOLs, tag bits, the end
// marker) over the same row decoders, with rows kept as changing elements
// and never drawn.
#include "toolkit/codec/ccitt_measure.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_framing.h"

namespace tarn::codec {
namespace {

using decode::changeCapacity;
using decode::ChangeList;
using decode::RowStatus;
using decode::statusOf;

// Decodes a CCITT stream row by row into lists of changing elements and reports whether all the
// rows decode, how many bytes they and the end marker take, or where the data broke. measureCcitt
// checks the arguments, then measure calls decodeRow once a row and swaps the two lists, so each
// 2D row is read against the one before it. The reader carries the position from row to row and on
// to measureEnd, so rows must be taken in order and a Measurer serves for one pass.
class Measurer {
public:
    Measurer(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width)
        : coding_(coding),
          tables_{decode::whiteRunTable(), decode::blackRunTable()},
          reader_(data, size),
          width_(width),
          reference_(changeCapacity(width, size), width),
          current_(changeCapacity(width, size), width) {
        reference_.seal();  // the row above the first is white
    }

    DecodeResult measure(std::int32_t height) {
        DecodeResult result;
        for (std::int32_t y = 0; y < height; ++y) {
            const RowStatus status = decodeRow(y);
            if (status != RowStatus::Ok) {
                result.status = statusOf(status);
                result.row = y;
                result.column = column_;
                // Rounded down to the byte that holds the bit the reader stopped at: bit 21 lies
                // in byte 2.
                result.byteOffset = static_cast<std::size_t>(reader_.position() / 8);
                return result;
            }
            // The row just decoded becomes the reference, and the older list is the one the next
            // row is decoded into. A failed row returns above, so it is neither swapped in nor
            // counted.
            std::swap(reference_, current_);
            ++result.rowsDecoded;
        }
        decode::measureEnd(reader_, coding_, result);
        return result;
    }

private:
    RowStatus decodeRow(std::int32_t y) {
        column_ = 0;
        // G4 rows follow each other without EOLs or tag bits, so the framing below is for G3
        // alone.
        if (coding_ == CcittCoding::G4) {
            return decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_);
        }
        bool zerosToEnd = false;
        const bool eol = decode::takeEol(reader_, &zerosToEnd);
        if (!eol && zerosToEnd) return RowStatus::PrematureEnd;
        // A 1D row is decoded whether or not an EOL came before it.
        if (coding_ == CcittCoding::G3_1D) return decode::decodeRow1D(reader_, tables_, width_, current_, column_);
        bool twoDimensional = false;
        if (eol) {
            if (reader_.available() == 0) return RowStatus::PrematureEnd;
            // The tag bit after the EOL: 0 for a two-dimensional row, 1 for a one-dimensional one.
            twoDimensional = reader_.peek(1) == 0;
            reader_.skip(1);
        } else if (y > 0) {
            // Without an EOL there is no tag bit to tell the row's coding. Only the first row may
            // lack it, and is then read one-dimensionally.
            return RowStatus::BadCode;
        }
        return twoDimensional ? decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_)
                              : decode::decodeRow1D(reader_, tables_, width_, current_, column_);
    }

    CcittCoding coding_;
    decode::RunTables tables_;
    BitReader reader_;
    std::int32_t column_ = 0;
    std::int32_t width_;
    ChangeList reference_;
    ChangeList current_;
};

}  // namespace

DecodeResult measureCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                          std::int32_t height) {
    DecodeResult result;
    if (height <= 0) return result;
    if (width < 1) {
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    if (data == nullptr) size = 0;
    // The lists are sized when the Measurer is built, so an exception there, or later in the
    // decoding, ends as NoMemory in a result that counts no rows.
    try {
        Measurer measurer(coding, data, size, width);
        return measurer.measure(height);
    } catch (const std::exception&) {
        result.status = DecodeStatus::NoMemory;
        return result;
    }
}

}  // namespace tarn::codec
