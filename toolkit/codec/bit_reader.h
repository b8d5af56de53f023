// SPDX-License-Identifier: MIT
// MSB-first bit reader over a byte range. It loads bytes into a 64-bit window
// and never touches a byte at or past the end; bits past the end read as 0,
// and has() / available() tell how many real bits are left, so that a code
// completed by those zeros is recognised as the end of the data.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarn::codec {

class BitReader {
public:
    // The longest peek: what is left in the window after a refill.
    static constexpr int MAX_PEEK = 56;

    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next `count` bits (1..MAX_PEEK) as the low bits of the result, the
    // first of them most significant.
    std::uint64_t peek(int count) {
        if (count_ < count) refill();
        return window_ >> (64 - count);
    }

    // Makes sure the window holds at least `count` bits (1..MAX_PEEK), or all
    // that is left of the data; returns how many real bits it holds. A run
    // decoder tops up once per code with this and then reads the window.
    int fill(int count) {
        if (count_ < count) refill();
        return count_;
    }

    // Tops the window up to at least MAX_PEEK bits, or to all that is left
    // of the data, whatever it holds; returns how many real bits it holds.
    // Far from the end it takes no branch on the window's state: a decoder
    // that tops up once per step of several codes pays a few instructions
    // where a refill test would mispredict about once in every 40 bits.
    int topUp() {
        if (size_ - next_ >= 8) [[likely]] {
            window_ |= load() >> count_;
            // The whole bytes that fit below the real bits: count_ ends
            // within [56, 63], its low three bits unchanged.
            next_ += static_cast<std::size_t>((63 - count_) >> 3);
            count_ |= 56;
            return count_;
        }
        refill();
        return count_;
    }

    // Real bits in the window: what the last fill() or topUp() reported, less
    // what has been skipped since.
    int buffered() const { return count_; }

    // The next `count` bits (1..MAX_PEEK) without a refill. Past the real
    // bits that fill() reported, the window holds the data's next bits or 0:
    // a code is only taken when its length is within the real ones.
    std::uint64_t window(int count) const { return window_ >> (64 - count); }

    // Real bits still to read.
    std::uint64_t available() const { return static_cast<std::uint64_t>(count_) + 8 * (size_ - next_); }

    // Real bits read (or skipped) so far.
    std::uint64_t consumed() const { return 8 * static_cast<std::uint64_t>(size_) - available(); }
    // Bits read so far: the position of the next bit in the data.
    std::uint64_t position() const {
        return 8 * static_cast<std::uint64_t>(next_) - static_cast<std::uint64_t>(count_);
    }

    // Whether `count` real bits are left; cheap while the window holds them.
    bool has(int count) const { return count_ >= count || available() >= static_cast<std::uint64_t>(count); }

    // Drops `count` bits (below 64) that a peek of at least `count` bits has
    // found real (has(count) after it).
    void skip(int count) {
        window_ <<= count;
        count_ -= count;
    }

    // Drops the 0 bits up to the next 1 bit or the end of the data; returns how
    // many were dropped. Every turn either returns or empties the window, so
    // the loop ends with the data.
    std::uint64_t skipZeros() {
        std::uint64_t skipped = 0;
        for (;;) {
            if (count_ == 0) refill();
            if (count_ == 0) return skipped;
            const int zeros = std::countl_zero(window_);
            if (zeros < count_) {
                skip(zeros);
                return skipped + static_cast<std::uint64_t>(zeros);
            }
            skipped += static_cast<std::uint64_t>(count_);
            window_ = 0;
            count_ = 0;
        }
    }

private:
    // The eight bytes from next_ (at least eight are left), the first in the
    // top byte.
    std::uint64_t load() const {
        // One unaligned load, in the data's byte order (MSB first). GCC 12
        // warns where it inlines this beside a shorter buffer, though the
        // callers' tests keep the load within the data.
        std::uint64_t word = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        std::memcpy(&word, data_ + next_, sizeof word);
#pragma GCC diagnostic pop
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        return word;
    }

    // Tops the window up to at least 56 bits (below 64, so that a shift by
    // the count stays defined), or to the end of the data. Far from the end,
    // eight bytes are loaded at once: the bits past the whole bytes taken are
    // the data's next bits, which a later load writes again unchanged, so the
    // window past `count_` holds the data's own bits or 0.
    void refill() {
        if (size_ - next_ >= 8) {
            window_ |= load() >> count_;
            next_ += static_cast<std::size_t>((63 - count_) >> 3);
            count_ |= 56;
            return;
        }
        while (count_ <= 55 && next_ < size_) {
            window_ |= static_cast<std::uint64_t>(data_[next_++]) << (56 - count_);
            count_ += 8;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;      // the next byte to load
    std::uint64_t window_ = 0;  // unread bits, the next one in bit 63
    int count_ = 0;             // real bits in the window, at most 63
};

}  // namespace tarn::codec
