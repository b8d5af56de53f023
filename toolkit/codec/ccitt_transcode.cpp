// SPDX-License-Identifier: MIT
// transcodeToG4: the strict framing of G3 and G4 rows over the row decoders,
// each row's changing elements handed straight to the G4 row coder.
#include "toolkit/codec/ccitt_transcode.h"

#include <exception>
#include <utility>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/bit_writer.h"
#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_encode_rows.h"
#include "toolkit/codec/ccitt_encode_scan.h"
#include "toolkit/codec/ccitt_framing.h"

namespace tarn::codec {
namespace {

using decode::changeCapacity;
using decode::ChangeList;
using decode::RowStatus;
using decode::statusOf;

// The decoder's lists go to the encoder as they are: both sides end a row's
// changes with copies of the width, which every scan of theirs stops at, and
// the decoder keeps at least as many as the encoder reads past the last.
static_assert(ChangeList::SENTINELS >= encoder::CHANGE_SENTINELS);

class Transcoder {
public:
    Transcoder(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
               std::vector<std::uint8_t>& out)
        : coding_(coding),
          tables_{decode::whiteRunTable(), decode::blackRunTable()},
          reader_(data, size),
          width_(width),
          reference_(changeCapacity(width, size), width),
          current_(changeCapacity(width, size), width),
          bits_(out) {
        // The row above the first is white, for the decoder of G3 2D and G4
        // and for the G4 coder alike.
        reference_.seal();
    }

    // Reads and codes the rows; on Ok the G4 stream is complete in `out`.
    DecodeResult run(std::int32_t height) {
        DecodeResult result;
        for (std::int32_t y = 0; y < height; ++y) {
            const RowStatus status = readRow(y);
            if (status != RowStatus::Ok) {
                result.status = statusOf(status);
                result.row = y;
                result.column = column_;
                result.byteOffset = static_cast<std::size_t>(reader_.position() / 8);
                return result;
            }
            // A row read as G3 1D has no reference of its own, but in G4 it
            // is coded against the row above all the same.
            encoder::encodeChanges2D(bits_, current_.data(), reference_.data(), width_);
            std::swap(reference_, current_);
            ++result.rowsDecoded;
        }
        decode::measureEnd(reader_, coding_, result);
        // EOFB: two EOLs.
        bits_.put(EOL_CODE);
        bits_.put(EOL_CODE);
        bits_.finish();
        return result;
    }

private:
    // The framing of one row (as decodeCcitt reads it strictly), then its
    // codes into current_. The lead folds this into the codec's one framing.
    RowStatus readRow(std::int32_t y) {
        column_ = 0;
        if (coding_ == CcittCoding::G4) {
            return decode::decodeRow2D(reader_, tables_, width_, reference_, current_, column_);
        }
        // G3: an EOL before the row, or none (G3 1D without EOLs, or the
        // first row of G3 2D); nothing but 0 bits left is the data's end.
        bool zerosToEnd = false;
        const bool eol = decode::takeEol(reader_, &zerosToEnd);
        if (!eol && zerosToEnd) return RowStatus::PrematureEnd;
        if (coding_ == CcittCoding::G3_1D) return decode::decodeRow1D(reader_, tables_, width_, current_, column_);
        // G3 2D: the tag bit after the EOL, 1 for a row coded 1D and 0 for
        // 2D; a first row without its EOL has no tag bit and is coded 1D,
        // any other row needs its EOL.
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

    CcittCoding coding_;
    decode::RunTables tables_;
    BitReader reader_;
    std::int32_t column_ = 0;  // where the row that failed did
    std::int32_t width_;
    ChangeList reference_;  // the row above: the decoder's and the coder's reference
    ChangeList current_;
    encoder::BitWriter bits_;
};

bool knownCoding(CcittCoding coding) {
    return coding == CcittCoding::G3_1D || coding == CcittCoding::G3_2D || coding == CcittCoding::G4;
}

}  // namespace

DecodeResult transcodeToG4(CcittCoding from, const std::uint8_t* data, std::size_t size, std::int32_t width,
                           std::int32_t height, std::vector<std::uint8_t>& out) {
    DecodeResult result;
    if (width < 1 || height < 0 || !knownCoding(from)) {
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    if (data == nullptr) size = 0;
    const std::size_t originalSize = out.size();
    try {
        Transcoder transcoder(from, data, size, width, out);
        result = transcoder.run(height);
    } catch (const std::exception&) {
        // Out of memory, or change lists past a vector's largest size (a
        // wide row on a 32-bit system); shrinking below never allocates.
        result = DecodeResult{};
        result.status = DecodeStatus::NoMemory;
    }
    // The writer grows `out` ahead of its stores: a stream that broke off
    // leaves nothing of itself behind.
    if (result.status != DecodeStatus::Ok) out.resize(originalSize);
    return result;
}

}  // namespace tarn::codec
