// SPDX-License-Identifier: MIT
// transcodeToG4: the codec's one stream decoder, strict, each row's changing
// elements handed straight to the G4 row coder.
#include "toolkit/codec/ccitt_transcode.h"

#include <exception>

#include "toolkit/codec/bit_writer.h"
#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_encode_rows.h"
#include "toolkit/codec/ccitt_encode_scan.h"
#include "toolkit/codec/ccitt_stream_decoder.h"

namespace tarn::codec {
namespace {

// The decoder's lists go to the encoder as they are: both sides end a row's
// changes with copies of the width, which every scan of theirs stops at, and
// the decoder keeps at least as many as the encoder reads past the last.
static_assert(decode::ChangeList::SENTINELS >= encoder::CHANGE_SENTINELS);

// Codes every row as G4 against the row above. A row read as G3 1D has no
// reference of its own, but in G4 it is coded against the row above all the
// same; the decoder's reference for the first row is white, as G4's is. A
// row read 2D whose codes are the ones the row coder would write (as
// another encoder's often are) has them copied as they stand.
class G4RowCoder final : public decode::RowListener {
public:
    G4RowCoder(std::vector<std::uint8_t>& out, std::int32_t width) : bits_(out), width_(width) {}

    void row(const decode::ChangeList& current, const decode::ChangeList& reference,
             const decode::RowCodes& codes) override {
        if (codes.data != nullptr) {
            bits_.putBits(codes.data, codes.from, codes.to);
            return;
        }
        encoder::encodeChanges2D(bits_, current.data(), reference.data(), width_);
    }

    // EOFB, two EOLs, and the last byte padded.
    void finish() {
        bits_.put(EOL_CODE);
        bits_.put(EOL_CODE);
        bits_.finish();
    }

private:
    encoder::BitWriter bits_;
    std::int32_t width_;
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
    const std::size_t originalSize = out.size();
    try {
        G4RowCoder coder(out, width);
        result = decode::decodeStream(from, data, size, width, height, nullptr, 0, false, nullptr, &coder);
        if (result.status == DecodeStatus::Ok) coder.finish();
    } catch (const std::exception&) {
        // The writer's last growth (EOFB) ran out of memory.
        result = DecodeResult{};
        result.status = DecodeStatus::NoMemory;
    }
    // The writer grows `out` ahead of its stores: a stream that broke off
    // leaves nothing of itself behind.
    if (result.status != DecodeStatus::Ok) out.resize(originalSize);
    return result;
}

}  // namespace tarn::codec
