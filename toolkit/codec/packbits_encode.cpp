// SPDX-License-Identifier: MIT
// PackBits encoding, row by row (so that any PackBits reader takes it):
// repeats of 2..128 bytes, literals of up to 128.
#include <exception>
#include <vector>

#include "toolkit/codec/packbits.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

constexpr std::size_t LONGEST = 128;

class RowPacker {
public:
    explicit RowPacker(std::vector<std::uint8_t>& out) : out_(out) {}

    void pack(const std::uint8_t* bytes, std::size_t count) {
        std::size_t i = 0;
        while (i < count) {
            std::size_t run = 1;
            while (i + run < count && run < LONGEST && bytes[i + run] == bytes[i]) ++run;
            // A pair is worth a repeat only where no literal is open.
            if (run >= 3 || (run == 2 && literal_.empty())) {
                flushLiteral();
                out_.push_back(static_cast<std::uint8_t>(1 + 256 - run));
                out_.push_back(bytes[i]);
            } else {
                for (std::size_t k = 0; k < run; ++k) addLiteral(bytes[i]);
            }
            i += run;
        }
        flushLiteral();
    }

private:
    void addLiteral(std::uint8_t byte) {
        literal_.push_back(byte);
        if (literal_.size() == LONGEST) flushLiteral();
    }

    void flushLiteral() {
        if (literal_.empty()) return;
        out_.push_back(static_cast<std::uint8_t>(literal_.size() - 1));
        out_.insert(out_.end(), literal_.begin(), literal_.end());
        literal_.clear();
    }

    std::vector<std::uint8_t>& out_;
    std::vector<std::uint8_t> literal_;
};

}  // namespace

EncodeStatus encodePackBits(const std::uint8_t* rows, std::size_t rowStride, std::int32_t width, std::int32_t height,
                            std::vector<std::uint8_t>& out) {
    const std::size_t bytes = rowBytes(width);
    if (width < 1 || height < 0 || (height > 0 && (rows == nullptr || rowStride < bytes))) {
        return EncodeStatus::BadArgument;
    }
    const std::size_t originalSize = out.size();
    try {
        std::vector<std::uint8_t> row(bytes);
        RowPacker packer(out);
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* source = rows + static_cast<std::size_t>(y) * rowStride;
            row.assign(source, source + bytes);
            clearRowTail(row.data(), width);  // bits past the width are coded as 0
            packer.pack(row.data(), bytes);
        }
        return EncodeStatus::Ok;
    } catch (const std::exception&) {
        // Out of memory (or a vector past its largest size): the bytes
        // appended so far are dropped; shrinking never allocates.
        out.resize(originalSize);
        return EncodeStatus::NoMemory;
    }
}

}  // namespace tarn::codec
