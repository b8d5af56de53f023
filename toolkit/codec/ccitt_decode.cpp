// SPDX-License-Identifier: MIT
// decodeCcitt: the framing of rows (EOLs, tag bits, the end of the data), the
// reference row, and recovery from damage.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_framing.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

using decode::changeCapacity;
using decode::ChangeList;
using decode::RowStatus;
using decode::statusOf;

class Decoder {
public:
    Decoder(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width, std::uint8_t* rows,
            std::size_t rowStride)
        : coding_(coding),
          tables_{decode::whiteRunTable(), decode::blackRunTable()},
          reader_(data, size),
          rowStart_(data, size),
          width_(width),
          rows_(rows),
          rowStride_(rowStride),
          rowBytes_(rowBytes(width)),
          reference_(changeCapacity(width, size), width),
          current_(changeCapacity(width, size), width) {
        reference_.seal();  // the row above the first is white
    }

    DecodeResult decode(std::int32_t height, bool lenient) {
        DecodeResult result;
        bool strict = true;  // no damage met so far
        for (std::int32_t y = 0; y < height; ++y) {
            const RowStatus status = decodeRow(y);
            if (status == RowStatus::Ok) {
                decode::drawRow(current_, width_, row(y));
                std::swap(reference_, current_);
                referenceLost_ = false;
                ++result.rowsDecoded;
                continue;
            }
            if (!result.damaged) noteDamage(result, y);
            if (!lenient) {
                whiteRows(y, height);
                result.status = statusOf(status);
                return result;
            }
            strict = false;
            // The damaged row stays white. G3 2D rows that refer to it, up to
            // the next row coded 1D, would only decode to garbage (which also
            // tends to end before its row's bits do): they stay white too and
            // are skipped to their next EOL.
            result.damaged = true;
            whiteRows(y, y + 1);
            reference_.clear();
            reference_.seal();
            referenceLost_ = true;
            if (!resumable(status) || !resynchronise()) {
                whiteRows(y + 1, height);
                return result;
            }
        }
        if (strict) decode::measureEnd(reader_, coding_, result);
        return result;
    }

private:
    // Where the row failed: the row decoders leave the reader on the failing
    // code and set column_; framing failures leave column_ at 0.
    void noteDamage(DecodeResult& result, std::int32_t y) const {
        result.row = y;
        result.column = column_;
        result.byteOffset = static_cast<std::size_t>(reader_.position() / 8);
    }

    std::uint8_t* row(std::int32_t y) const { return rows_ + static_cast<std::size_t>(y) * rowStride_; }

    void whiteRows(std::int32_t from, std::int32_t to) const {
        for (std::int32_t y = from; y < to; ++y) std::memset(row(y), 0, rowBytes_);
    }

    // The row's framing and codes, into current_.
    RowStatus decodeRow(std::int32_t y) {
        column_ = 0;
        if (coding_ == CcittCoding::G4) {
            rowStart_ = reader_;
            return decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_);
        }
        // G3: an EOL before the row, or none (G3 1D without EOLs, or the first
        // row of G3 2D).
        bool zerosToEnd = false;
        const bool eol = eolTaken_ || decode::takeEol(reader_, &zerosToEnd);
        eolTaken_ = false;
        rowStart_ = reader_;
        if (!eol && zerosToEnd) return RowStatus::PrematureEnd;
        if (coding_ == CcittCoding::G3_1D) return decode::decodeRow1D(reader_, tables_, width_, current_, column_);

        // G3 2D: the tag bit after the EOL tells 1D (1) from 2D (0). A first
        // row without an EOL has no tag bit either and is coded 1D; any other
        // row needs its EOL.
        bool twoDimensional = false;
        if (eol) {
            if (reader_.available() == 0) return RowStatus::PrematureEnd;
            twoDimensional = reader_.peek(1) == 0;
            reader_.skip(1);
            rowStart_ = reader_;
            if (twoDimensional && referenceLost_) return RowStatus::NoReference;
        } else if (y > 0) {
            return RowStatus::BadCode;
        }
        return twoDimensional ? decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_)
                              : decode::decodeRow1D(reader_, tables_, width_, current_, column_);
    }

    // Whether decoding can go on after damage of this kind: only G3 has EOLs
    // to find again, and an early end of the data (or RTC) ends it for good.
    bool resumable(RowStatus status) const {
        return coding_ != CcittCoding::G4 && status != RowStatus::PrematureEnd && status != RowStatus::EolFirst;
    }

    // Moves to just past the first EOL after the damaged row's start. Every
    // turn consumes at least one bit, so the search ends with the data.
    bool resynchronise() {
        reader_ = rowStart_;
        for (;;) {
            const std::uint64_t zeros = reader_.skipZeros();
            if (reader_.available() == 0) return false;
            reader_.skip(1);
            if (zeros >= decode::EOL_ZEROS) {
                eolTaken_ = true;
                return true;
            }
        }
    }

    CcittCoding coding_;
    decode::RunTables tables_;
    BitReader reader_;
    BitReader rowStart_;          // where the current row's codes begin
    bool eolTaken_ = false;       // the next row's EOL has been read already
    bool referenceLost_ = false;  // (lenient) the row above was damaged
    std::int32_t column_ = 0;     // where the last row that failed did
    std::int32_t width_;
    std::uint8_t* rows_;
    std::size_t rowStride_;
    std::size_t rowBytes_;
    ChangeList reference_;
    ChangeList current_;
};

}  // namespace

DecodeResult decodeCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                         std::int32_t height, std::uint8_t* rows, std::size_t rowStride, const DecodeOptions& options) {
    DecodeResult result;
    if (height <= 0) return result;
    // Arguments that leave no room for the rows: nothing is written.
    if (width < 1 || rows == nullptr || rowStride < rowBytes(width)) {
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    if (data == nullptr) size = 0;
    try {
        // The change lists are the only allocation, made before any row.
        Decoder decoder(coding, data, size, width, rows, rowStride);
        return decoder.decode(height, options.lenient);
    } catch (const std::exception&) {
        // Out of memory, or change lists past a vector's largest size (a
        // wide row on a 32-bit system): the rows are left white.
        for (std::int32_t y = 0; y < height; ++y)
            std::memset(rows + static_cast<std::size_t>(y) * rowStride, 0, rowBytes(width));
        result.status = DecodeStatus::NoMemory;
        return result;
    }
}

}  // namespace tarn::codec
