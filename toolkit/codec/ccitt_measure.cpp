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

namespace tarn::codec {
namespace {

using decode::ChangeList;
using decode::RowStatus;

DecodeStatus statusOf(RowStatus status) {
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

// As the decoder's: a row holds at most `width` changes, and every change
// costs at least one bit of data.
std::size_t changeCapacity(std::int32_t width, std::size_t size) {
    const std::uint64_t bits = static_cast<std::uint64_t>(std::min<std::size_t>(size, SIZE_MAX / 8)) * 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(width), bits));
}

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
                result.byteOffset = static_cast<std::size_t>(reader_.position() / 8);
                return result;
            }
            std::swap(reference_, current_);
            ++result.rowsDecoded;
        }
        measureEnd(result);
        return result;
    }

private:
    RowStatus decodeRow(std::int32_t y) {
        column_ = 0;
        if (coding_ == CcittCoding::G4) {
            return decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_);
        }
        bool zerosToEnd = false;
        const bool eol = decode::takeEol(reader_, &zerosToEnd);
        if (!eol && zerosToEnd) return RowStatus::PrematureEnd;
        if (coding_ == CcittCoding::G3_1D) return decode::decodeRow1D(reader_, tables_, width_, current_, column_);
        bool twoDimensional = false;
        if (eol) {
            if (reader_.available() == 0) return RowStatus::PrematureEnd;
            twoDimensional = reader_.peek(1) == 0;
            reader_.skip(1);
        } else if (y > 0) {
            return RowStatus::BadCode;
        }
        return twoDimensional ? decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_)
                              : decode::decodeRow1D(reader_, tables_, width_, current_, column_);
    }

    // EOFB for G4, RTC for G3, as the decoder measures it.
    void measureEnd(DecodeResult& result) const {
        const auto bytesOf = [](std::uint64_t bits) { return static_cast<std::size_t>((bits + 7) / 8); };
        result.bytesUsed = bytesOf(reader_.consumed());
        BitReader probe = reader_;
        const int eols = coding_ == CcittCoding::G4 ? 2 : 6;
        for (int i = 0; i < eols; ++i) {
            if (!decode::takeEol(probe)) return;
            if (coding_ == CcittCoding::G3_2D) {
                if (probe.available() == 0 || probe.peek(1) != 1) return;
                probe.skip(1);
            }
        }
        result.bytesUsed = bytesOf(probe.consumed());
        result.endMarker = true;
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
    try {
        Measurer measurer(coding, data, size, width);
        return measurer.measure(height);
    } catch (const std::exception&) {
        result.status = DecodeStatus::NoMemory;
        return result;
    }
}

}  // namespace tarn::codec
