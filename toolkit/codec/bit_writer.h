// SPDX-License-Identifier: MIT
// The encoder's bit sink: code words go MSB-first into a 64-bit accumulator
// whose whole bytes are stored at the end of a byte vector after every code.
// The vector is grown ahead of the stores (zero-filled) and cut to the bytes
// written by finish().
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/codec/ccitt_codes.h"

namespace tarn::codec::encoder {

class BitWriter {
public:
    // Writes after the bytes `out` already holds.
    explicit BitWriter(std::vector<std::uint8_t>& out)
        : out_(&out), at_(out.data() + out.size()), end_(out.data() + out.size()) {}

    // A writer is a small value: a row coder may work on a copy, which the
    // compiler can keep in registers, and assign it back when it is done
    // (the original is not used meanwhile: a growth by the copy moves the
    // bytes its pointers point into).
    BitWriter(const BitWriter&) = default;
    BitWriter& operator=(const BitWriter&) = default;

    // Appends the low `length` bits of `code` (1 <= length <= 56; the bits
    // of `code` above them zero), MSB first. The accumulator's whole bytes
    // are stored at every put, eight bytes at a time with the cursor moved by
    // the whole bytes only, so that no put branches on the accumulator
    // filling up: the moment it fills up depends on every code before, and a
    // test for it is mispredicted about once in every few stores. The bits
    // below those pending are zero, and the next stores overwrite the bytes
    // stored past the cursor. The room is tested
    // here and the vector reached only to grow it: the cursor and the end
    // stay in registers while a row is coded, where the vector's own pointers
    // would be loaded again after every store through a byte pointer (which
    // may alias them).
    void put(std::uint64_t code, unsigned length) {
        assert(length >= 1 && length <= 56 && fill_ <= 7);
        fill_ += length;
        acc_ |= code << (64 - fill_);
        flush();
    }
    // put in two halves, for codes taken together: `append` adds the bits,
    // given in the top `length` bits of `top` (the bits below them zero,
    // `length` may be 0), and `flush` stores the whole bytes; at most 56 bits
    // may be appended between flushes.
    void append(std::uint64_t top, unsigned length) {
        acc_ |= top >> fill_;
        fill_ += length;
    }
    void flush() {
        assert(fill_ <= 63);
        if (end_ - at_ < 8) grow(8);
        std::uint64_t bytes = acc_;
        if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
        std::memcpy(at_, &bytes, sizeof bytes);
        at_ += fill_ / 8;
        acc_ <<= fill_ & ~7u;
        fill_ &= 7u;
    }
    void put(CodeWord word) { put(word.code, word.length); }

    // Appends bits [from, to) of `data`, MSB first, reading no byte past the
    // one that holds the last of them: 56 at a time, each from the eight
    // bytes that hold them (a copied row costs a put per 56 bits).
    void putBits(const std::uint8_t* data, std::uint64_t from, std::uint64_t to) {
        if (from >= to) return;
        const std::uint64_t end = (to + 7) / 8;  // past the byte of the last bit
        while (from < to) {
            const auto count = static_cast<unsigned>(to - from < 56 ? to - from : 56);
            const std::uint64_t first = from / 8;
            std::uint64_t bytes = 0;
            if (first + 8 <= end) {
                std::memcpy(&bytes, data + first, sizeof bytes);
                if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
            } else {
                for (std::uint64_t i = first; i < first + 8; ++i) bytes = (bytes << 8) | (i < end ? data[i] : 0u);
            }
            put((bytes << (from % 8)) >> (64 - count), count);
            from += count;
        }
    }

    // Stores the bits still held, the last byte padded with zero bits, and
    // cuts `out` to the bytes written.
    void finish() {
        if (end_ - at_ < 8) grow(8);
        // Fewer than eight bits are pending: one byte at the most.
        if (fill_ > 0) *at_++ = static_cast<std::uint8_t>(acc_ >> 56);
        acc_ = 0;
        fill_ = 0;
        out_->resize(static_cast<std::size_t>(at_ - out_->data()));
    }

private:
    // Makes room for `bytes` more bytes; grows geometrically so that the
    // zero-filling and copying stay linear in the output.
    void grow(std::size_t bytes) {
        const Room room = growVector(*out_, at_, bytes);
        at_ = room.at;
        end_ = room.end;
    }
    // Out of line and given the pointers by value, so that a writer in a
    // local never has its address taken and stays in registers.
    struct Room {
        std::uint8_t* at;
        std::uint8_t* end;
    };
    [[gnu::noinline]] static Room growVector(std::vector<std::uint8_t>& out, std::uint8_t* at, std::size_t bytes) {
        const auto pos = static_cast<std::size_t>(at - out.data());
        out.resize(pos + bytes + out.size() / 2 + 4096);
        return Room{out.data() + pos, out.data() + out.size()};
    }

    std::vector<std::uint8_t>* out_;
    std::uint8_t* at_;       // the next byte to store
    std::uint8_t* end_;      // the end of `out`'s bytes, as far as it has grown
    std::uint64_t acc_ = 0;  // pending bits, left-aligned, the rest zero
    unsigned fill_ = 0;      // how many bits are pending: fewer than 8 between calls
};

}  // namespace tarn::codec::encoder
