// SPDX-License-Identifier: MIT
#include "fuzz/code_choices.h"

#include <algorithm>

#include "codec/coded_stream_builder.h"
#include "toolkit/codec/ccitt_codes.h"

namespace tarn::fuzz {

namespace {

using codec::CcittCoding;

// The choices, one byte at a time; past the end every choice is 0, which
// writes the plainest form.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return used_ < size_ ? data_[used_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

class Writer {
public:
    Writer(CcittCoding coding, std::int32_t width, Choices& choices)
        : coding_(coding), width_(width), choices_(choices) {}

    void row(std::int32_t y) {
        bool twoDimensional = coding_ == CcittCoding::G4;
        if (coding_ != CcittCoding::G4) {
            const std::uint8_t framing = choices_.next();
            // Mostly a plain EOL; now and then fill bits, or none at all.
            if (framing % 16 == 1) out_.fill(1 + framing / 16);
            if (framing % 16 != 2) out_.eol();
            if (coding_ == CcittCoding::G3_2D) {
                twoDimensional = y > 0 && framing / 16 % 2 == 1;
                if (framing % 16 == 3) twoDimensional = !twoDimensional;  // a first row tagged 2D, now and then
                if (framing % 16 != 4) out_.bits(twoDimensional ? 0 : 1, 1);
            }
        }
        current_.clear();
        twoDimensional ? row2D() : row1D();
        reference_ = current_;
    }

    void end() {
        const std::uint8_t choice = choices_.next();
        if (choice % 8 == 1) return;  // no end marker
        const int eols = coding_ == CcittCoding::G4 ? 2 : 6;
        for (int i = 0; i < eols; ++i) {
            if (choice % 8 == 2 && i == eols - 1) break;  // one short
            if (choice % 8 == 3 && i == 0) out_.fill(1 + choice / 8 % 8);
            out_.eol();
            if (coding_ == CcittCoding::G3_2D) out_.bits(1, 1);
        }
        // Bits after the marker in its last byte, now and then.
        if (choice % 8 == 4) out_.bits(1, 1);
    }

    std::vector<std::uint8_t> bytes() const { return out_.bytes(); }

private:
    // A run length up to `room`: mostly short, sometimes 0, the room itself
    // or long (with make-up codes).
    std::int32_t runLength(std::int32_t room) {
        const std::uint8_t choice = choices_.next();
        std::int32_t length = 0;
        switch (choice % 8) {
            case 0: length = room; break;
            case 1: length = 0; break;
            case 2: length = choice / 8 * 80; break;
            default: length = 1 + choice / 8; break;
        }
        return std::min(length, room);
    }

    // Make-up codes as encoders write them, or now and then in pieces: 64s
    // where one code would do, which no encoder writes.
    void run(bool black, std::int32_t length) {
        if (length >= 128 && choices_.next() % 16 == 1) {
            out_.word((black ? codec::BLACK_MAKEUP : codec::WHITE_MAKEUP)[0]);
            length -= 64;
        }
        out_.run(black, length);
    }

    void change(std::int32_t at) {
        if (at < width_) current_.push_back(at);
    }

    void row1D() {
        std::int32_t a0 = 0;
        bool black = false;
        while (a0 < width_) {
            const std::int32_t length = runLength(width_ - a0);
            run(black, length);
            a0 += length;
            change(a0);
            black = !black;
            if (a0 == width_) break;
            // Bound the codes a row takes: after 64 runs, the rest in one.
            if (++runs_ % 64 == 0) {
                run(black, width_ - a0);
                break;
            }
        }
        sanitise();
    }

    // b1: the first reference change right of a0 whose colour is not a0's;
    // the index of the changes to black is even.
    std::size_t b1Index(std::int32_t a0, bool black) const {
        std::size_t i = 0;
        while (i < reference_.size() && (reference_[i] <= a0 || (i % 2 == 1) != black)) ++i;
        return i;
    }
    std::int32_t at(std::size_t i) const { return i < reference_.size() ? reference_[i] : width_; }

    void row2D() {
        std::int32_t a0 = -1;
        bool black = false;
        int codes = 0;
        while (a0 < width_) {
            const std::size_t b = b1Index(a0, black);
            const std::int32_t b1 = at(b);
            const std::int32_t b2 = at(b + 1);
            const std::uint8_t choice = codes++ < 256 ? choices_.next() : 0;
            const int mode = choice % 4;
            if (mode == 1 && (b2 < width_ || choice / 4 % 4 == 0)) {
                out_.pass();
                a0 = b2;
                continue;
            }
            if (mode == 2 || mode == 1) {
                const std::int32_t start = std::max(a0, 0);
                const std::int32_t first = runLength(width_ - start);
                const std::int32_t second = runLength(width_ - start - first);
                out_.word(codec::HORIZONTAL_CODE);
                run(black, first);
                run(!black, second);
                change(start + first);
                change(start + first + second);
                a0 = start + first + second;
                continue;
            }
            // Vertical: the offset chosen, or V0 when it would leave the row
            // or not move a0 right (unless the choice insists).
            int offset = mode == 3 ? static_cast<int>(choice / 4 % 7) - 3 : 0;
            const std::int32_t a1 = b1 + offset;
            if ((a1 > width_ || a1 <= a0 || a1 < 0) && choice / 32 != 7) offset = 0;
            if (b1 + offset <= a0 || b1 + offset > width_) {
                // Nothing else moves a0 right: end the row with horizontal runs.
                const std::int32_t start = std::max(a0, 0);
                out_.word(codec::HORIZONTAL_CODE);
                run(black, width_ - start);
                run(!black, 0);
                break;
            }
            out_.vertical(offset);
            a0 = b1 + offset;
            change(a0);
            black = !black;
        }
        sanitise();
    }

    // The changes as a decoder keeps them: increasing, empty runs cancelled.
    void sanitise() {
        std::vector<std::int32_t> kept;
        for (const std::int32_t c : current_) {
            if (!kept.empty() && kept.back() == c) {
                kept.pop_back();
            } else if (kept.empty() || kept.back() < c) {
                kept.push_back(c);
            }
        }
        current_ = kept;
    }

    CcittCoding coding_;
    std::int32_t width_;
    Choices& choices_;
    test::CodedStream out_;
    std::vector<std::int32_t> reference_;
    std::vector<std::int32_t> current_;
    int runs_ = 0;
};

}  // namespace

std::vector<std::uint8_t> streamFromChoices(CcittCoding coding, std::int32_t width, std::int32_t height,
                                            const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    Writer writer(coding, width, choices);
    for (std::int32_t y = 0; y < height; ++y) writer.row(y);
    writer.end();
    return writer.bytes();
}

}  // namespace tarn::fuzz
