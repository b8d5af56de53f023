// SPDX-License-Identifier: MIT
// Coded streams written by hand, code word by code word, for the tests that
// need a stream no encoder writes: the edges of the 2D rules, framing and
// codes that readers resolve differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "toolkit/codec/ccitt_codes.h"

namespace tarn::test {

// A coded stream, code word by code word, MSB first, the last byte padded
// with 0 bits.
class CodedStream {
public:
    CodedStream& bits(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bits_.push_back(((code >> i) & 1u) != 0);
        return *this;
    }
    CodedStream& word(codec::CodeWord code) { return bits(code.code, code.length); }
    std::size_t size() const { return bits_.size(); }
    CodedStream& append(const CodedStream& other) {
        bits_.insert(bits_.end(), other.bits_.begin(), other.bits_.end());
        return *this;
    }
    // Bits written out as '0' and '1'; anything else is ignored.
    CodedStream& literal(const std::string& text) {
        for (const char c : text)
            if (c == '0' || c == '1') bits_.push_back(c == '1');
        return *this;
    }
    // A run: make-up codes (2560 while more is left) and a terminating code.
    CodedStream& run(bool black, std::int32_t length) {
        while (length > 2560 + 63) {
            word(codec::EXTENDED_MAKEUP[12]);
            length -= 2560;
        }
        if (length >= 64) {
            const std::int32_t makeUp = length / 64 * 64;
            word(makeUp >= 1792 ? codec::EXTENDED_MAKEUP[(makeUp - 1792) / 64]
                                : (black ? codec::BLACK_MAKEUP : codec::WHITE_MAKEUP)[makeUp / 64 - 1]);
            length -= makeUp;
        }
        return word((black ? codec::BLACK_TERMINATING : codec::WHITE_TERMINATING)[length]);
    }
    // Runs from white, alternating.
    CodedStream& runs(std::initializer_list<std::int32_t> lengths) {
        bool black = false;
        for (const std::int32_t length : lengths) {
            run(black, length);
            black = !black;
        }
        return *this;
    }
    CodedStream& eol() { return word(codec::EOL_CODE); }
    CodedStream& fill(int zeros) {
        bits_.insert(bits_.end(), static_cast<std::size_t>(zeros), false);
        return *this;
    }
    CodedStream& pass() { return word(codec::PASS_CODE); }
    // Horizontal mode: runs in a0's colour and then the other.
    CodedStream& horizontal(bool black, std::int32_t first, std::int32_t second) {
        word(codec::HORIZONTAL_CODE);
        run(black, first);
        return run(!black, second);
    }
    CodedStream& vertical(int offset) { return word(codec::VERTICAL_CODES[offset + 3]); }
    // A row coded with horizontal modes only (a row for later rows to refer to).
    CodedStream& horizontalRow(const std::string& pixels) {
        std::vector<std::int32_t> lengths;
        bool black = false;
        std::int32_t length = 0;
        for (const char c : pixels) {
            if ((c == 'X') != black) {
                lengths.push_back(length);
                length = 0;
                black = !black;
            }
            ++length;
        }
        lengths.push_back(length);
        if (lengths.size() % 2 != 0) lengths.push_back(0);
        for (std::size_t i = 0; i < lengths.size(); i += 2) horizontal(false, lengths[i], lengths[i + 1]);
        return *this;
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        return out;
    }

private:
    std::vector<bool> bits_;
};

}  // namespace tarn::test
