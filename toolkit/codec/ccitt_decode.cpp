// SPDX-License-Identifier: MIT
// The one CCITT stream decoder (see ccitt_stream_decoder.h): the framing of
// rows (EOLs, tag bits, the end of the data and the end marker), the
// reference row, and recovery from damage; and decodeCcitt and measureCcitt
// over it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_stream_decoder.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace decode {
namespace {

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

// A row holds at most `width` changes, and every change costs at least one
// bit of data, so the lists never need more than either.
std::size_t changeCapacity(std::int32_t width, std::size_t size) {
    const std::uint64_t bits = static_cast<std::uint64_t>(std::min<std::size_t>(size, SIZE_MAX / 8)) * 8;
    return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(width), bits));
}

// The first 8 bits of a code of 8 bits or more.
std::uint64_t headOf(CodeWord code) { return static_cast<std::uint64_t>(code.code) >> (code.length - 8); }

std::size_t bytesOf(std::uint64_t bits) { return static_cast<std::size_t>((bits + 7) / 8); }

// PROVE: the decode also checks the conformance profile of carried streams,
// which only a strict decode does. The rows are drawn when `rows` is not
// null.
template <bool PROVE>
class Decoder {
public:
    Decoder(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width, std::uint8_t* rows,
            std::size_t rowStride, StreamProof* proof, RowListener* listener)
        : coding_(coding),
          tables_{whiteRunTable(), blackRunTable(), whiteBlackPairTable(), blackWhitePairTable()},
          data_(data),
          reader_(data, size),
          rowStart_(data, size),
          width_(width),
          rows_(rows),
          rowStride_(rowStride),
          rowBytes_(rowBytes(width)),
          proof_(proof),
          listener_(listener),
          lists_{ChangeList(changeCapacity(width, size), width), ChangeList(changeCapacity(width, size), width)} {
        reference_->seal();  // the row above the first is white
    }

    DecodeResult decode(std::int32_t height, bool lenient) {
        DecodeResult result;
        lenient_ = lenient;
        bool strict = true;  // no damage met so far
        for (std::int32_t y = 0; y < height; ++y) {
            const RowStatus status = decodeRow(y);
            if constexpr (PROVE) {
                if (proof_->breaches.breach != ProfileBreach::None && proof_->breachRow < 0) proof_->breachRow = y;
            }
            if (status == RowStatus::Ok) {
                if (rows_ != nullptr) drawRow(*current_, width_, row(y));
                if (listener_ != nullptr) listener_->row(*current_, *reference_, rowCodes_);
                std::swap(reference_, current_);
                referenceLost_ = false;
                lastRowAfterEol_ = rowAfterEol_;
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
            result.damaged = true;
            if (strayBitsBefore(y) && resumable(status)) {
                // Bits that are no row between the last row and the EOL
                // that should have followed it: they belong to the row
                // before, which is whole, and the next EOL begins row y
                // itself. Row y is decoded again from there, so that no row
                // is lost and none moves down. That row begins after an EOL,
                // so it comes here once at the most.
                if (!resynchronise()) {
                    whiteRows(y, height);
                    return result;
                }
                --y;
                continue;
            }
            // The damaged row stays white. G3 2D rows that refer to it, up to
            // the next row coded 1D, would only decode to garbage (which also
            // tends to end before its row's bits do): they stay white too and
            // are skipped to their next EOL.
            whiteRows(y, y + 1);
            reference_->clear();
            reference_->seal();
            referenceLost_ = true;
            lastRowAfterEol_ = false;
            if (!resumable(status) || !resynchronise()) {
                whiteRows(y + 1, height);
                return result;
            }
        }
        if (strict) measureEnd(result);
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
        if (rows_ == nullptr) return;
        for (std::int32_t y = from; y < to; ++y) std::memset(row(y), 0, rowBytes_);
    }

    BreachLog* breaches() const {
        if constexpr (PROVE) return &proof_->breaches;
        return nullptr;
    }

    RowStatus decodeRow1D() {
        rowCodes_ = RowCodes{};
        return decode::decodeRow1D<PROVE>(reader_, tables_, width_, *current_, column_, breaches());
    }

    // A G3 row coded 1D, and after it a run of 0 pixels in the colour that
    // would come next, when an EOL follows that run at once: mgetty's pbm2g3
    // writes one after every row that ends black, and libtiff, netpbm's
    // g3topbm and mgetty's g32pbm read past it to the EOL. Without an EOL
    // right after it, the code is the next row's own (a row that starts
    // black, in a stream without EOLs); with one, it can be nothing else, as
    // a row has at least one pixel.
    RowStatus decodeRow1DBeforeEol() {
        const RowStatus status = decodeRow1D();
        // The first 8 bits of either run: an EOL or fill bits (0s), the
        // common case, rule both out.
        if (status == RowStatus::Ok) {
            const std::uint64_t next = reader_.peek(8);
            if (next == headOf(WHITE_TERMINATING[0]) || next == headOf(BLACK_TERMINATING[0])) [[unlikely]]
                takeRunAfterRow();
        }
        return status;
    }

    [[gnu::noinline]] void takeRunAfterRow() {
        // An odd count of changes ends the row black: white comes next.
        const CodeWord zero = current_->count() % 2 != 0 ? WHITE_TERMINATING[0] : BLACK_TERMINATING[0];
        if (!reader_.has(zero.length) || reader_.peek(zero.length) != zero.code) return;
        BitReader probe = reader_;
        probe.skip(zero.length);
        if (!eolAhead(probe)) return;
        if constexpr (PROVE) proof_->breaches.note(ProfileBreach::RunAfterRow, width_, reader_.position());
        reader_ = probe;
    }

    // Whether row y, which failed, began without an EOL where the rows
    // before it had theirs: what lies before its EOL is then left over from
    // the row above.
    bool strayBitsBefore(std::int32_t y) const {
        return coding_ != CcittCoding::G4 && y > 0 && lastRowAfterEol_ && !rowAfterEol_;
    }
    // A listener is told where a row's codes lie when they are the G4 row
    // coder's own, which only it asks for.
    RowStatus decodeRow2D() {
        if (listener_ == nullptr)
            return decode::decodeRow2D<PROVE>(reader_, tables_, width_, *reference_, *current_, column_, breaches());
        const std::uint64_t from = reader_.position();
        bool asCoded = false;
        const RowStatus status =
            decode::decodeRow2D<PROVE>(reader_, tables_, width_, *reference_, *current_, column_, breaches(), &asCoded);
        rowCodes_ = asCoded ? RowCodes{data_, from, reader_.position()} : RowCodes{};
        return status;
    }

    // The row's framing and codes, into current_.
    RowStatus decodeRow(std::int32_t y) {
        column_ = 0;
        // G4 has no EOLs to resume at, so nothing to remember.
        if (coding_ == CcittCoding::G4) return decodeRow2D();
        // G3: an EOL before the row, or none (G3 1D without EOLs, or the first
        // row of G3 2D).
        bool zerosToEnd = false;
        std::uint64_t zeros = EOL_ZEROS;
        const std::uint64_t framingAt = reader_.position();
        const bool eol = eolTaken_ || takeEol(reader_, &zerosToEnd, PROVE ? &zeros : nullptr);
        eolTaken_ = false;
        rowAfterEol_ = eol;
        if (lenient_) rowStart_ = reader_;
        if (!eol && zerosToEnd) return RowStatus::PrematureEnd;
        if constexpr (PROVE) {
            if (!eol) proof_->breaches.note(ProfileBreach::MissingEol, 0, framingAt);
            if (eol && zeros != EOL_ZEROS) proof_->breaches.note(ProfileBreach::FillBits, 0, framingAt);
        }
        if (coding_ == CcittCoding::G3_1D) return decodeRow1DBeforeEol();

        // G3 2D: the tag bit after the EOL tells 1D (1) from 2D (0). A first
        // row without an EOL has no tag bit either and is coded 1D; any other
        // row needs its EOL.
        bool twoDimensional = false;
        if (eol) {
            if (reader_.available() == 0) return RowStatus::PrematureEnd;
            twoDimensional = reader_.peek(1) == 0;
            if constexpr (PROVE) {
                if (twoDimensional && y == 0)
                    proof_->breaches.note(ProfileBreach::FirstRowTwoDimensional, 0, reader_.position());
            }
            reader_.skip(1);
            if (lenient_) rowStart_ = reader_;
            if (twoDimensional && referenceLost_) return RowStatus::NoReference;
        } else if (y > 0) {
            return RowStatus::BadCode;
        }
        return twoDimensional ? decodeRow2D() : decodeRow1DBeforeEol();
    }

    // The end marker after the last row, read from where the last row ended:
    // EOFB (two EOLs) for G4, RTC (six EOLs, each with a tag bit in G3 2D)
    // for G3, fill bits allowed before every EOL. The bytes used end with the
    // marker when it is whole, else with the last row's bits.
    void measureEnd(DecodeResult& result) {
        result.bytesUsed = bytesOf(reader_.consumed());
        if constexpr (PROVE) proof_->rowsEnd = reader_.position();
        BitReader probe = reader_;
        const int eols = coding_ == CcittCoding::G4 ? 2 : 6;
        bool plain = true;
        for (int i = 0; i < eols; ++i) {
            std::uint64_t zeros = 0;
            if (!takeEol(probe, nullptr, &zeros)) return proveTail(reader_.consumed());
            plain = plain && zeros == EOL_ZEROS;
            if (coding_ == CcittCoding::G3_2D) {
                if (probe.available() == 0 || probe.peek(1) != 1) return proveTail(reader_.consumed());
                probe.skip(1);
            }
        }
        result.bytesUsed = bytesOf(probe.consumed());
        result.endMarker = true;
        if constexpr (PROVE) proof_->endMarkerPlain = plain;
        proveTail(probe.consumed());
    }

    // Whether the bits from `end` to the end of its byte are 0.
    void proveTail(std::uint64_t end) {
        if constexpr (PROVE) {
            const unsigned spare = static_cast<unsigned>((8 - end % 8) % 8);
            proof_->tailClear = spare == 0 || (data_[end / 8] & ((1u << spare) - 1)) == 0;
        }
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
            if (zeros >= EOL_ZEROS) {
                eolTaken_ = true;
                return true;
            }
        }
    }

    CcittCoding coding_;
    RunTables tables_;
    const std::uint8_t* data_;
    BitReader reader_;
    bool lenient_ = false;
    BitReader rowStart_;            // (lenient G3) where the current row's codes begin
    bool eolTaken_ = false;         // the next row's EOL has been read already
    bool rowAfterEol_ = false;      // (G3) the current row began after an EOL
    bool lastRowAfterEol_ = false;  // (G3) so did the last row decoded
    bool referenceLost_ = false;    // (lenient) the row above was damaged
    std::int32_t column_ = 0;       // where the last row that failed did
    std::int32_t width_;
    std::uint8_t* rows_;  // null: the rows are not drawn
    std::size_t rowStride_;
    std::size_t rowBytes_;
    StreamProof* proof_;  // not null with PROVE
    RowListener* listener_;
    RowCodes rowCodes_;  // (with a listener) the last row's codes, when the G4 row coder's
    // The rows' changes, swapped by pointer after every row.
    ChangeList lists_[2];
    ChangeList* reference_ = &lists_[0];
    ChangeList* current_ = &lists_[1];
};

}  // namespace

DecodeResult decodeStream(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                          std::int32_t height, std::uint8_t* rows, std::size_t rowStride, bool lenient,
                          StreamProof* proof, RowListener* listener) {
    if (data == nullptr) size = 0;
    try {
        // The change lists are the only allocation, made before any row.
        if (proof != nullptr) {
            proof->breachRow = -1;
            Decoder<true> decoder(coding, data, size, width, rows, rowStride, proof, listener);
            const DecodeResult result = decoder.decode(height, false);
            if (proof->breachRow < 0) proof->breachRow = 0;
            return result;
        }
        Decoder<false> decoder(coding, data, size, width, rows, rowStride, nullptr, listener);
        return decoder.decode(height, lenient && listener == nullptr);
    } catch (const std::exception&) {
        // Out of memory, or change lists past a vector's largest size (a
        // wide row on a 32-bit system): the rows are left white.
        if (rows != nullptr) {
            for (std::int32_t y = 0; y < height; ++y)
                std::memset(rows + static_cast<std::size_t>(y) * rowStride, 0, rowBytes(width));
        }
        DecodeResult result;
        result.status = DecodeStatus::NoMemory;
        return result;
    }
}

}  // namespace decode

DecodeResult decodeCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                         std::int32_t height, std::uint8_t* rows, std::size_t rowStride, const DecodeOptions& options) {
    if (height <= 0) return {};
    // Arguments that leave no room for the rows: nothing is written.
    if (width < 1 || rows == nullptr || rowStride < rowBytes(width)) {
        DecodeResult result;
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    return decode::decodeStream(coding, data, size, width, height, rows, rowStride, options.lenient, nullptr);
}

DecodeResult measureCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                          std::int32_t height) {
    if (height <= 0) return {};
    if (width < 1) {
        DecodeResult result;
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    return decode::decodeStream(coding, data, size, width, height, nullptr, 0, false, nullptr);
}

}  // namespace tarn::codec
