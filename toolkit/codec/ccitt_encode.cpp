// SPDX-License-Identifier: MIT
// encodeCcitt: checks the arguments, codes the rows one after the other with
// the row before as reference, and ends the stream with its end marker.
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "toolkit/codec/bit_writer.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/ccitt_encode_rows.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

using encoder::BitWriter;
using encoder::RowView;

// RTC: six EOLs, each followed by the tag bit 1 in two-dimensional G3.
void putRtc(BitWriter& bits, bool tagged) {
    for (int i = 0; i < 6; ++i) {
        bits.put(EOL_CODE);
        if (tagged) {
            bits.put(1, 1);
        }
    }
}

// The changing elements of the row being coded and of the row above, each
// found once: a row's list is the next row's reference.
// The lists are left uninitialised: a row writes only the changes it has and
// its sentinels, so that a wide page with few changes touches little memory.
// Each list is kept after a -1, which encodeChanges2D reads before b1.
class ChangeLists {
public:
    explicit ChangeLists(std::int32_t width)
        : current_(std::make_unique_for_overwrite<std::int32_t[]>(1 + encoder::changeListSize(width))),
          reference_(std::make_unique_for_overwrite<std::int32_t[]>(1 + encoder::changeListSize(width))) {
        current_[0] = -1;
        reference_[0] = -1;
        // The row above the first is white.
        for (std::size_t i = 0; i < encoder::CHANGE_SENTINELS; ++i) reference_[1 + i] = width;
    }

    // The row's changes.
    const std::int32_t* find(RowView row) {
        encoder::findChanges(row, current_.get() + 1);
        return current_.get() + 1;
    }
    const std::int32_t* reference() const { return reference_.get() + 1; }
    // The row just coded becomes the reference of the next.
    void advance() { current_.swap(reference_); }

private:
    std::unique_ptr<std::int32_t[]> current_;
    std::unique_ptr<std::int32_t[]> reference_;
};

void encodeG3(BitWriter& bits, const std::uint8_t* rows, std::size_t rowStride, std::int32_t width, std::int32_t height,
              bool twoDimensional, std::int32_t k) {
    if (!twoDimensional) {
        for (std::int32_t y = 0; y < height; ++y) {
            bits.put(EOL_CODE);
            encoder::encodeRow1D(bits, RowView{rows + static_cast<std::size_t>(y) * rowStride, width});
        }
        putRtc(bits, false);
        return;
    }
    if (height > 0) {
        ChangeLists lists(width);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::int32_t* const changes =
                lists.find(RowView{rows + static_cast<std::size_t>(y) * rowStride, width});
            bits.put(EOL_CODE);
            if (y % k == 0) {
                bits.put(1, 1);
                encoder::encodeChanges1D(bits, changes, width);
            } else {
                bits.put(0, 1);
                encoder::encodeChanges2D(bits, changes, lists.reference(), width);
            }
            lists.advance();
        }
    }
    putRtc(bits, true);
}

void encodeG4(BitWriter& bits, const std::uint8_t* rows, std::size_t rowStride, std::int32_t width,
              std::int32_t height) {
    if (height > 0) {
        ChangeLists lists(width);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::int32_t* const changes =
                lists.find(RowView{rows + static_cast<std::size_t>(y) * rowStride, width});
            encoder::encodeChanges2D(bits, changes, lists.reference(), width);
            lists.advance();
        }
    }
    // EOFB: two EOLs.
    bits.put(EOL_CODE);
    bits.put(EOL_CODE);
}

bool validArguments(CcittCoding coding, const std::uint8_t* rows, std::size_t rowStride, std::int32_t width,
                    std::int32_t height, std::int32_t k) {
    if (width < 1 || height < 0 || (coding == CcittCoding::G3_2D && k < 1)) {
        return false;
    }
    if (height > 0 && (rows == nullptr || rowStride < rowBytes(width))) {
        return false;
    }
    return coding == CcittCoding::G3_1D || coding == CcittCoding::G3_2D || coding == CcittCoding::G4;
}

}  // namespace

// Zero rows still give a complete stream: the end marker alone, padded to a
// byte, which a decoder reads as an image without rows.
EncodeStatus encodeCcitt(CcittCoding coding, const std::uint8_t* rows, std::size_t rowStride, std::int32_t width,
                         std::int32_t height, std::int32_t k, std::vector<std::uint8_t>& out) {
    if (!validArguments(coding, rows, rowStride, width, height, k)) {
        return EncodeStatus::BadArgument;
    }
    const std::size_t originalSize = out.size();
    try {
        BitWriter bits(out);
        if (coding == CcittCoding::G4) {
            encodeG4(bits, rows, rowStride, width, height);
        } else {
            encodeG3(bits, rows, rowStride, width, height, coding == CcittCoding::G3_2D, k);
        }
        bits.finish();
        return EncodeStatus::Ok;
    } catch (const std::exception&) {
        // Out of memory (or a vector past its largest size): the bytes
        // appended so far are dropped; shrinking never allocates.
        out.resize(originalSize);
        return EncodeStatus::NoMemory;
    }
}

}  // namespace tarn::codec
