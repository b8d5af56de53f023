// SPDX-License-Identifier: MIT
// PackBits decoding: one stream for the whole image, runs crossing row ends.
#include <algorithm>
#include <cstring>

#include "toolkit/codec/packbits.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

// The image's rows seen as one sequence of bytes. The current row is kept as
// a pointer and the bytes left in it, so that the common case, a run that
// ends within the row, costs one test and one copy or fill.
class RowSink {
public:
    RowSink(std::uint8_t* rows, std::size_t rowStride, std::size_t bytesPerRow, std::size_t total)
        : target_(rows),
          rowStride_(rowStride),
          rowBytes_(bytesPerRow),
          left_(bytesPerRow),
          room_(total),
          total_(total) {}

    std::size_t room() const { return room_; }
    std::size_t written() const { return total_ - room_; }

    // Copies `count` (<= room()) bytes from `source`; `readable` bytes may be
    // read from there (at least count).
    void copy(const std::uint8_t* source, std::size_t count, std::size_t readable) {
        room_ -= count;
        // Short literals (most of a busy page's) as one 16-byte copy when the
        // row and the data have the room: the bytes past `count` are written
        // again by the runs that follow, or cleared with the row when the
        // data ends inside it.
        if (count <= SHORT && left_ > SHORT && readable >= SHORT) {
            std::memcpy(target_, source, SHORT);
            target_ += count;
            left_ -= count;
            return;
        }
        while (count >= left_) {
            std::memcpy(target_, source, left_);
            source += left_;
            count -= left_;
            if (count == 0 && room_ == 0) return;  // the image's last byte
            nextRow();
            if (count == 0) return;
        }
        std::memcpy(target_, source, count);
        target_ += count;
        left_ -= count;
    }

    // Writes `value` `count` (<= room()) times.
    void fill(std::uint8_t value, std::size_t count) {
        room_ -= count;
        if (count <= SHORT && left_ > SHORT) {
            std::memset(target_, value, SHORT);
            target_ += count;
            left_ -= count;
            return;
        }
        while (count >= left_) {
            std::memset(target_, value, left_);
            count -= left_;
            if (count == 0 && room_ == 0) return;
            nextRow();
            if (count == 0) return;
        }
        std::memset(target_, value, count);
        target_ += count;
        left_ -= count;
    }

private:
    static constexpr std::size_t SHORT = 16;

    // Moves to the start of the next row (there is one: room is left).
    void nextRow() {
        target_ += left_ + (rowStride_ - rowBytes_);
        left_ = rowBytes_;
    }

    std::uint8_t* target_;
    std::size_t rowStride_;
    std::size_t rowBytes_;
    std::size_t left_;  // bytes of the current row still to write
    std::size_t room_;  // bytes of the image still to write
    std::size_t total_;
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
            sink.copy(data + next, count, size - next);
            next += count;
        } else {
            const auto count = static_cast<std::size_t>(1 - header);
            if (next >= size) return {DecodeStatus::PrematureEnd, at};
            if (count > sink.room()) return {DecodeStatus::RunTooLong, at};
            sink.fill(data[next++], count);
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
    if (lastByteMask(width) != 0xFF) {
        for (std::int32_t y = 0; y < complete; ++y) clearRowTail(rows + static_cast<std::size_t>(y) * rowStride, width);
    }
    for (std::int32_t y = complete; y < height; ++y)
        std::memset(rows + static_cast<std::size_t>(y) * rowStride, 0, bytes);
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
