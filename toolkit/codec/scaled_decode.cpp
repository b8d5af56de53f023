// SPDX-License-Identifier: MIT
// Scaled decoding: the codec's one stream decoder hands each row's changing
// elements to an area accumulator; PackBits and uncompressed rows are read
// one row at a time into runs for the same accumulator.
#include "toolkit/codec/scaled_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>

#include "toolkit/codec/ccitt_decode_rows.h"
#include "toolkit/codec/ccitt_stream_decoder.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

// Sums the black area of every output pixel. Both axes are measured in
// units that make every boundary whole: across, a source pixel is outWidth
// units wide and an output pixel width units; down, a source row is
// outHeight units high and an output row height units. An output pixel's
// area is then width * height square units (below 2^34 for any SMP page),
// and a source row lies in at most two output rows, as the picture is
// never enlarged. Only the two output rows a source row can touch are
// kept, so the working memory is two rows of the picture.
class AreaAccumulator {
public:
    AreaAccumulator(std::int32_t width, std::int32_t height, const ScaledTarget& target)
        : width_(width),
          height_(height),
          target_(target),
          sums_(2 * static_cast<std::size_t>(target.width), 0),
          columnOf_(static_cast<std::size_t>(width) + 1) {
        // The output column of each source pixel's left edge, so that a run
        // costs table reads, not divisions.
        for (std::int32_t x = 0; x <= width; ++x)
            columnOf_[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(std::int64_t{x} * target.width / width);
    }

    // Starts source row y (rows come in order, each once).
    void beginRow(std::int32_t y) {
        const std::int64_t top = std::int64_t{y} * target_.height;
        const std::int64_t bottom = top + target_.height;
        const auto first = static_cast<std::int32_t>(top / height_);
        while (done_ < first) finishOutputRow();
        const std::int64_t firstEnd = std::int64_t{first + 1} * height_;
        upper_ = static_cast<std::uint64_t>(std::min(bottom, firstEnd) - top);
        lower_ = static_cast<std::uint64_t>(target_.height) - upper_;
    }

    // Source pixels [from, to) of the current row are black (0 <= from < to <= width).
    void addBlack(std::int32_t from, std::int32_t to) {
        const std::int64_t left = std::int64_t{from} * target_.width;
        const std::int64_t right = std::int64_t{to} * target_.width;
        // The column of the run's last pixel's right edge, less one unit.
        std::int32_t column = columnOf_[static_cast<std::size_t>(from)];
        std::int32_t last = columnOf_[static_cast<std::size_t>(to)];
        if (std::int64_t{last} * width_ >= right) --last;  // it ends on a column's edge
        std::uint64_t* upperRow = sums_.data() + rowSlot(done_);
        std::uint64_t* lowerRow = sums_.data() + rowSlot(done_ + 1);
        if (column == last) {
            add(upperRow, lowerRow, column, static_cast<std::uint64_t>(right - left));
            return;
        }
        add(upperRow, lowerRow, column, static_cast<std::uint64_t>(std::int64_t{column + 1} * width_ - left));
        for (++column; column < last; ++column) add(upperRow, lowerRow, column, static_cast<std::uint64_t>(width_));
        add(upperRow, lowerRow, last, static_cast<std::uint64_t>(right - std::int64_t{last} * width_));
    }

    // Writes the output rows not yet written.
    void finish() {
        while (done_ < target_.height) finishOutputRow();
    }

private:
    std::size_t rowSlot(std::int32_t outputRow) const {
        return static_cast<std::size_t>(outputRow & 1) * static_cast<std::size_t>(target_.width);
    }

    void add(std::uint64_t* upperRow, std::uint64_t* lowerRow, std::int32_t column, std::uint64_t across) {
        upperRow[column] += across * upper_;
        // A source row reaches the next output row only where it straddles
        // the boundary, which is never the case for the last output row.
        if (lower_ != 0) lowerRow[column] += across * lower_;
    }

    void finishOutputRow() {
        const std::uint64_t area = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
        std::uint64_t* sums = sums_.data() + rowSlot(done_);
        std::uint8_t* grey = target_.grey + static_cast<std::size_t>(done_) * static_cast<std::size_t>(target_.width);
        for (std::int32_t column = 0; column < target_.width; ++column) {
            grey[column] = static_cast<std::uint8_t>(255 - (sums[column] * 255 + area / 2) / area);
            sums[column] = 0;
        }
        ++done_;
    }

    std::int32_t width_;
    std::int32_t height_;
    ScaledTarget target_;
    std::vector<std::uint64_t> sums_;     // two output rows, by the parity of their index
    std::vector<std::int32_t> columnOf_;  // source x to the output column its left edge lies in
    std::int32_t done_ = 0;               // output rows written
    std::uint64_t upper_ = 0;             // the current source row's height in output row done_
    std::uint64_t lower_ = 0;             // and in the one below
};

// Each row's changes: black from an even element to the next.
class ChangeSummer final : public decode::RowListener {
public:
    explicit ChangeSummer(AreaAccumulator& area) : area_(area) {}

    void row(const decode::ChangeList& current, const decode::ChangeList&, const decode::RowCodes&) override {
        area_.beginRow(row_++);
        const std::int32_t* changes = current.data();
        // The sentinels after the last change are the width, so an odd count
        // ends its last black run at the row's end.
        for (std::size_t i = 0; i < current.count(); i += 2) area_.addBlack(changes[i], changes[i + 1]);
    }

private:
    AreaAccumulator& area_;
    std::int32_t row_ = 0;
};

// The first pixel at or after x that is black (or white, with `black`
// false) in a packed row, or `width` when there is none.
std::int32_t nextPixel(const std::uint8_t* row, std::int32_t width, std::int32_t x, bool black) {
    const std::uint8_t flip = black ? 0x00 : 0xFF;
    std::size_t index = static_cast<std::size_t>(x) / 8;
    const std::size_t bytes = rowBytes(width);
    // The byte x is in, its pixels left of x cleared.
    auto bits = static_cast<std::uint8_t>((row[index] ^ flip) & (0xFFu >> (x % 8)));
    while (bits == 0) {
        if (++index == bytes) return width;
        bits = static_cast<std::uint8_t>(row[index] ^ flip);
    }
    const auto found = static_cast<std::int32_t>(index * 8) + std::countl_zero(bits);
    return std::min(found, width);
}

// One packed row's black runs into the accumulator (bits past the width ignored).
void sumPackedRow(AreaAccumulator& area, const std::uint8_t* row, std::int32_t width, std::int32_t y) {
    area.beginRow(y);
    std::int32_t x = nextPixel(row, width, 0, true);
    while (x < width) {
        const std::int32_t end = nextPixel(row, width, x, false);
        area.addBlack(x, end);
        if (end >= width) break;
        x = nextPixel(row, width, end, true);
    }
}

bool fitsTarget(std::int32_t width, std::int32_t height, const ScaledTarget& target) {
    return width >= 1 && height >= 1 && target.grey != nullptr && target.width >= 1 && target.width <= width &&
           target.height >= 1 && target.height <= height;
}

DecodeResult badArgument() {
    DecodeResult result;
    result.status = DecodeStatus::BadArgument;
    return result;
}

DecodeResult noMemory() {
    DecodeResult result;
    result.status = DecodeStatus::NoMemory;
    return result;
}

}  // namespace

DecodeResult decodeScaledCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                               std::int32_t height, const ScaledTarget& target) {
    if (!fitsTarget(width, height, target) ||
        (coding != CcittCoding::G3_1D && coding != CcittCoding::G3_2D && coding != CcittCoding::G4)) {
        return badArgument();
    }
    try {
        AreaAccumulator area(width, height, target);
        ChangeSummer summer(area);
        const DecodeResult result =
            decode::decodeStream(coding, data, size, width, height, nullptr, 0, false, nullptr, &summer);
        if (result.status == DecodeStatus::Ok) area.finish();
        return result;
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
}

DecodeResult decodeScaledPackBits(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                                  const ScaledTarget& target) {
    if (!fitsTarget(width, height, target)) return badArgument();
    if (data == nullptr) size = 0;
    const std::size_t bytes = rowBytes(width);
    try {
        AreaAccumulator area(width, height, target);
        std::vector<std::uint8_t> row(bytes);
        std::size_t filled = 0;  // bytes of the current row written
        std::int32_t y = 0;
        std::size_t next = 0;
        DecodeResult result;
        // Puts `count` bytes (from `source`, or `value` repeated when it is
        // null) into the rows, each full row into the accumulator. The caller
        // has checked that they fit in the rows left.
        auto put = [&](const std::uint8_t* source, std::uint8_t value, std::size_t count) {
            while (count > 0) {
                const std::size_t take = std::min(count, bytes - filled);
                if (source != nullptr) {
                    std::memcpy(row.data() + filled, source, take);
                    source += take;
                } else {
                    std::memset(row.data() + filled, value, take);
                }
                filled += take;
                count -= take;
                if (filled == bytes) {
                    sumPackedRow(area, row.data(), width, y++);
                    filled = 0;
                }
            }
        };
        const auto room = [&] { return (static_cast<std::size_t>(height - y)) * bytes - filled; };
        while (y < height) {
            const std::size_t at = next;
            DecodeStatus broke = DecodeStatus::Ok;
            if (next >= size) {
                broke = DecodeStatus::PrematureEnd;
            } else {
                const auto header = static_cast<std::int8_t>(data[next++]);
                if (header == -128) continue;  // a no-op
                if (header >= 0) {
                    const auto count = static_cast<std::size_t>(header) + 1;
                    if (count > size - next) {
                        broke = DecodeStatus::PrematureEnd;
                    } else if (count > room()) {
                        broke = DecodeStatus::RunTooLong;
                    } else {
                        put(data + next, 0, count);
                        next += count;
                    }
                } else {
                    const auto count = static_cast<std::size_t>(1 - header);
                    if (next >= size) {
                        broke = DecodeStatus::PrematureEnd;
                    } else if (count > room()) {
                        broke = DecodeStatus::RunTooLong;
                    } else {
                        put(nullptr, data[next++], count);
                    }
                }
            }
            if (broke != DecodeStatus::Ok) {
                // Where decodePackBits says the failing run would have begun.
                result.status = broke;
                result.rowsDecoded = y;
                result.row = y;
                result.column = static_cast<std::int32_t>(filled * 8);
                result.byteOffset = at;
                return result;
            }
        }
        area.finish();
        result.rowsDecoded = height;
        return result;
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
}

DecodeResult scaleRows(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                       const ScaledTarget& target) {
    if (!fitsTarget(width, height, target)) return badArgument();
    if (data == nullptr) size = 0;
    const std::size_t bytes = rowBytes(width);
    DecodeResult result;
    if (size / bytes < static_cast<std::size_t>(height)) {
        result.status = DecodeStatus::PrematureEnd;
        result.rowsDecoded = static_cast<std::int32_t>(size / bytes);
        result.row = result.rowsDecoded;
        result.column = static_cast<std::int32_t>(size % bytes * 8);
        result.byteOffset = size;
        return result;
    }
    try {
        AreaAccumulator area(width, height, target);
        for (std::int32_t y = 0; y < height; ++y)
            sumPackedRow(area, data + static_cast<std::size_t>(y) * bytes, width, y);
        area.finish();
    } catch (const std::bad_alloc&) {
        return noMemory();
    }
    result.rowsDecoded = height;
    return result;
}

}  // namespace tarn::codec
