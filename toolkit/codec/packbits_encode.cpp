// SPDX-License-Identifier: MIT
// PackBits encoding, row by row (so that any PackBits reader takes it):
// repeats of 2..128 bytes, literals of up to 128.
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>

#include "toolkit/codec/packbits.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::codec {
namespace {

constexpr std::size_t LONGEST = 128;

// The most bytes a row of `count` bytes packs into: all literals, a header
// byte for every 128.
constexpr std::size_t worstPacked(std::size_t count) { return count + (count + LONGEST - 1) / LONGEST; }

// How many bytes from bytes[i] on equal it, itself included, at most `limit`
// (>= 1). Eight at a time: the long runs of white that fill a page cost a
// compare of words rather than of bytes.
inline std::size_t runLength(const std::uint8_t* bytes, std::size_t i, std::size_t limit) {
    const std::uint8_t value = bytes[i];
    std::size_t run = 1;
    if (run < limit && bytes[i + 1] != value) return 1;  // the common case on a busy row
    const std::uint64_t repeated = 0x0101010101010101ull * value;
    while (run + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i + run, sizeof word);
        const std::uint64_t differ = word ^ repeated;
        if (differ != 0) {
            const int same =
                (std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ)) / 8;
            return run + static_cast<std::size_t>(same);
        }
        run += 8;
    }
    while (run < limit && bytes[i + run] == value) ++run;
    return run;
}

// The first p in [from, to) where three equal bytes begin (p + 2 < count),
// or `to`. Eight positions at a time where the bytes allow: a zero byte of
// (w ^ w>>8) | (w ^ w>>16), as words loaded at p, p + 1 and p + 2, marks one.
inline std::size_t firstTriple(const std::uint8_t* bytes, std::size_t count, std::size_t from, std::size_t to) {
    std::size_t p = from;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ONES = 0x0101010101010101ull;
        constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
        while (p + 8 <= to && p + 10 <= count) {
            std::uint64_t w0;
            std::uint64_t w1;
            std::uint64_t w2;
            std::memcpy(&w0, bytes + p, 8);
            std::memcpy(&w1, bytes + p + 1, 8);
            std::memcpy(&w2, bytes + p + 2, 8);
            const std::uint64_t x = (w0 ^ w1) | (w0 ^ w2);
            // The lowest flagged byte is a true zero byte (flags above a
            // zero byte may be false, those below never are).
            const std::uint64_t zero = (x - ONES) & ~x & HIGHS;
            if (zero != 0) return p + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
            p += 8;
        }
    }
    for (; p < to; ++p) {
        if (p + 2 < count && bytes[p] == bytes[p + 1] && bytes[p] == bytes[p + 2]) return p;
    }
    return to;
}

// Packs one row of `count` bytes at `out`, which has room for
// worstPacked(count); returns the end of what it wrote.
//
// The row is cut into maximal runs of equal bytes (of at most 128). A run of
// 3 or more is a repeat; so is a run of 2 where no literal is open; anything
// else goes onto the literal, which is closed when it reaches 128 bytes. A
// literal is a stretch of the row itself, so it is found whole (up to the
// next run of 3, or its 128th byte) and copied once.
std::uint8_t* packRow(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;  // where the next run begins
    while (i < count) {
        const std::size_t run = runLength(bytes, i, std::min(LONGEST, count - i));
        if (run >= 2) {
            *out++ = static_cast<std::uint8_t>(1 + 256 - run);
            *out++ = bytes[i];
            i += run;
            continue;
        }
        // A literal opens at i. Runs of 1 and 2 join it up to the next run
        // of 3 or more; one that begins there is a run start, as no earlier
        // position begins three equal bytes.
        std::size_t start = i;
        for (;;) {
            const std::size_t limit = std::min(count, start + LONGEST);
            const std::size_t end = firstTriple(bytes, count, i, limit);
            *out++ = static_cast<std::uint8_t>(end - start - 1);
            std::memcpy(out, bytes + start, end - start);
            out += end - start;
            i = end;
            if (end != start + LONGEST || end == count) break;
            // The literal is full. When its last byte began a run of 2 (the
            // byte after it equals it: it cannot end a run of 2 or more, which
            // would make three equal bytes inside the literal), the second
            // byte of the run opens the next literal and the run after it is
            // the next to look at; otherwise a run begins at `end` with no
            // literal open.
            const bool pairCut = bytes[end - 1] == bytes[end];
            if (!pairCut) break;
            start = end;
            i = end + 1;
        }
    }
    return out;
}

}  // namespace

EncodeStatus encodePackBits(const std::uint8_t* rows, std::size_t rowStride, std::int32_t width, std::int32_t height,
                            std::vector<std::uint8_t>& out) {
    const std::size_t bytes = rowBytes(width);
    if (width < 1 || height < 0 || (height > 0 && (rows == nullptr || rowStride < bytes))) {
        return EncodeStatus::BadArgument;
    }
    const std::size_t originalSize = out.size();
    try {
        // Bits past the width are coded as 0: the row is packed from a copy
        // with them cleared, a copy made only when they may be set.
        const bool partial = lastByteMask(width) != 0xFF;
        std::vector<std::uint8_t> row;
        if (partial) row.resize(bytes);
        const std::size_t worst = worstPacked(bytes);
        // Room for the worst row is made ahead of each row and the vector
        // cut to what was written after all of them: each resize zero-fills
        // only what the row before wrote, just before it is written again.
        std::size_t end = out.size();
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* source = rows + static_cast<std::size_t>(y) * rowStride;
            if (partial) {
                std::memcpy(row.data(), source, bytes);
                clearRowTail(row.data(), width);
                source = row.data();
            }
            if (out.size() < end + worst) out.resize(end + worst);
            end = static_cast<std::size_t>(packRow(source, bytes, out.data() + end) - out.data());
        }
        out.resize(end);
        return EncodeStatus::Ok;
    } catch (const std::exception&) {
        // Out of memory (or a vector past its largest size): the bytes
        // appended so far are dropped; shrinking never allocates.
        out.resize(originalSize);
        return EncodeStatus::NoMemory;
    }
}

}  // namespace tarn::codec
