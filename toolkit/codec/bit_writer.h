// SPDX-License-Identifier: MIT
// The encoder's bit sink: code words go MSB-first into a 64-bit accumulator
// that is stored four bytes at a time at the end of a byte vector. The vector
// is grown ahead of the stores (zero-filled) and cut to the bytes written by
// finish().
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
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(&out), pos_(out.size()) {}

    // A writer is a small value: a row coder may work on a copy, which the
    // compiler can keep in registers, and assign it back when it is done.
    BitWriter(const BitWriter&) = default;
    BitWriter& operator=(const BitWriter&) = default;

    // Appends the low `length` bits of `code` (length <= 32), MSB first.
    void put(std::uint32_t code, unsigned length) {
        assert(length <= 32 && count_ < 32);
        acc_ |= static_cast<std::uint64_t>(code) << (64 - count_ - length);
        count_ += length;
        if (count_ >= 32) {
            store32();
        }
    }
    void put(CodeWord word) { put(word.code, word.length); }

    // Stores the bits still held, the last byte padded with zero bits, and
    // cuts `out` to the bytes written.
    void finish() {
        reserve(8);
        while (count_ > 0) {
            (*out_)[pos_++] = static_cast<std::uint8_t>(acc_ >> 56);
            acc_ <<= 8;
            count_ = count_ > 8 ? count_ - 8 : 0;
        }
        out_->resize(pos_);
    }

private:
    void store32() {
        reserve(4);
        // The top four bytes of the accumulator, most significant first, in
        // one store.
        auto top = static_cast<std::uint32_t>(acc_ >> 32);
        if constexpr (std::endian::native == std::endian::little) top = __builtin_bswap32(top);
        std::memcpy(out_->data() + pos_, &top, sizeof top);
        pos_ += 4;
        acc_ <<= 32;
        count_ -= 32;
    }
    // Makes room for `bytes` more bytes; grows geometrically so that the
    // zero-filling and copying stay linear in the output.
    void reserve(std::size_t bytes) {
        if (out_->size() - pos_ < bytes) {
            out_->resize(pos_ + bytes + out_->size() / 2 + 4096);
        }
    }

    std::vector<std::uint8_t>* out_;
    std::size_t pos_;
    std::uint64_t acc_ = 0;  // pending bits, left-aligned
    unsigned count_ = 0;     // number of pending bits, < 32 between calls
};

}  // namespace tarn::codec::encoder
