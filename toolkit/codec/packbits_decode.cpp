// SPDX-License-Identifier: MIT
// PackBits decoding: one stream for the whole image, runs crossing row ends.
#include <algorithm>
#include <cstring>

#include "toolkit/codec/packbits.h"

namespace tarn::codec {
namespace {

// The image's rows seen as one sequence of bytes.
class RowSink {
public:
    RowSink(std::uint8_t* rows, std::size_t rowStride, std::size_t rowBytes, std::size_t total)
        : rows_(rows), rowStride_(rowStride), rowBytes_(rowBytes), total_(total) {}

    std::size_t room() const { return total_ - written_; }
    std::size_t written() const { return written_; }

    // Writes `count` (<= room()) bytes: copies of `source`, or `value` repeated
    // when `source` is null.
    void put(const std::uint8_t* source, std::uint8_t value, std::size_t count) {
        while (count > 0) {
            const std::size_t column = written_ % rowBytes_;
            const std::size_t chunk = std::min(count, rowBytes_ - column);
            std::uint8_t* target = rows_ + (written_ / rowBytes_) * rowStride_ + column;
            if (source != nullptr) {
                std::memcpy(target, source, chunk);
                source += chunk;
            } else {
                std::memset(target, value, chunk);
            }
            written_ += chunk;
            count -= chunk;
        }
    }

private:
    std::uint8_t* rows_;
    std::size_t rowStride_;
    std::size_t rowBytes_;
    std::size_t total_;
    std::size_t written_ = 0;
};

// Runs until the rows are full or the data is damaged; a run that does not
// fit, or whose bytes are missing, is not written at all.
DecodeStatus unpack(const std::uint8_t* data, std::size_t size, RowSink& sink) {
    std::size_t next = 0;
    while (sink.room() > 0) {
        if (next >= size) return DecodeStatus::PrematureEnd;
        const auto header = static_cast<std::int8_t>(data[next++]);
        if (header == -128) continue;  // a no-op
        if (header >= 0) {
            const auto count = static_cast<std::size_t>(header) + 1;
            if (count > size - next) return DecodeStatus::PrematureEnd;
            if (count > sink.room()) return DecodeStatus::RunTooLong;
            sink.put(data + next, 0, count);
            next += count;
        } else {
            const auto count = static_cast<std::size_t>(1 - header);
            if (next >= size) return DecodeStatus::PrematureEnd;
            if (count > sink.room()) return DecodeStatus::RunTooLong;
            sink.put(nullptr, data[next++], count);
        }
    }
    return DecodeStatus::Ok;
}

}  // namespace

DecodeResult decodePackBits(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                            std::uint8_t* rows, std::size_t rowStride, const DecodeOptions& options) {
    DecodeResult result;
    if (height <= 0) return result;
    const std::size_t rowBytes = width < 1 ? 0 : (static_cast<std::size_t>(width) + 7) / 8;
    // Arguments that leave no room for the rows: nothing is written.
    if (rowBytes == 0 || rows == nullptr || rowStride < rowBytes) {
        result.status = DecodeStatus::BadCode;
        return result;
    }
    if (data == nullptr) size = 0;
    RowSink sink(rows, rowStride, rowBytes, rowBytes * static_cast<std::size_t>(height));
    const DecodeStatus status = unpack(data, size, sink);
    // Bits past the width are 0; rows not filled completely are white.
    const auto complete = static_cast<std::int32_t>(sink.written() / rowBytes);
    const auto padding = static_cast<std::uint8_t>(0xFFu << ((8 - width % 8) % 8));
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = rows + static_cast<std::size_t>(y) * rowStride;
        if (y < complete)
            row[rowBytes - 1] &= padding;
        else
            std::memset(row, 0, rowBytes);
    }
    result.rowsDecoded = complete;
    if (status != DecodeStatus::Ok) {
        if (options.lenient)
            result.damaged = true;
        else
            result.status = status;
    }
    return result;
}

}  // namespace tarn::codec
