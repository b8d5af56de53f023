// SPDX-License-Identifier: MIT
// PackBits decoding: one stream for the whole image, runs crossing row ends.
#include <algorithm>
#include <cstring>

#include "toolkit/codec/packbits.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

// The image's rows seen as one sequence of bytes.
class RowSink {
public:
    RowSink(std::uint8_t* rows, std::size_t rowStride, std::size_t bytesPerRow, std::size_t total)
        : rows_(rows), rowStride_(rowStride), rowBytes_(bytesPerRow), total_(total) {}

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

// Where unpacking stopped: Ok, or the damage and the offset of the header
// of the run that failed (`size` when the data ended between runs).
struct Unpacked {
    DecodeStatus status;
    std::size_t offset;
};

// Runs until the rows are full or the data is damaged; a run that does not
// fit, or whose bytes are missing, is not written at all.
Unpacked unpack(const std::uint8_t* data, std::size_t size, RowSink& sink) {
    std::size_t next = 0;
    while (sink.room() > 0) {
        if (next >= size) return {DecodeStatus::PrematureEnd, next};
        const std::size_t at = next;
        const auto header = static_cast<std::int8_t>(data[next++]);
        if (header == -128) continue;  // a no-op
        if (header >= 0) {
            const auto count = static_cast<std::size_t>(header) + 1;
            if (count > size - next) return {DecodeStatus::PrematureEnd, at};
            if (count > sink.room()) return {DecodeStatus::RunTooLong, at};
            sink.put(data + next, 0, count);
            next += count;
        } else {
            const auto count = static_cast<std::size_t>(1 - header);
            if (next >= size) return {DecodeStatus::PrematureEnd, at};
            if (count > sink.room()) return {DecodeStatus::RunTooLong, at};
            sink.put(nullptr, data[next++], count);
        }
    }
    return {DecodeStatus::Ok, next};
}

}  // namespace

DecodeResult decodePackBits(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                            std::uint8_t* rows, std::size_t rowStride, const DecodeOptions& options) {
    DecodeResult result;
    if (height <= 0) return result;
    const std::size_t bytes = rowBytes(width);
    // Arguments that leave no room for the rows: nothing is written.
    if (bytes == 0 || rows == nullptr || rowStride < bytes) {
        result.status = DecodeStatus::BadArgument;
        return result;
    }
    if (data == nullptr) size = 0;
    RowSink sink(rows, rowStride, bytes, bytes * static_cast<std::size_t>(height));
    const Unpacked unpacked = unpack(data, size, sink);
    // Bits past the width are 0; rows not filled completely are white.
    const auto complete = static_cast<std::int32_t>(sink.written() / bytes);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = rows + static_cast<std::size_t>(y) * rowStride;
        if (y < complete)
            clearRowTail(row, width);
        else
            std::memset(row, 0, bytes);
    }
    result.rowsDecoded = complete;
    if (unpacked.status != DecodeStatus::Ok) {
        // The run that failed would have begun at the sink's position: its
        // row, and the first pixel of its byte.
        result.row = complete;
        result.column = static_cast<std::int32_t>(sink.written() % bytes * 8);
        result.byteOffset = unpacked.offset;
        if (options.lenient)
            result.damaged = true;
        else
            result.status = unpacked.status;
    }
    return result;
}

}  // namespace tarn::codec
