// SPDX-License-Identifier: MIT
// The decoder's private parts: its lookup tables find every code word, and its
// bit reader keeps to its bytes.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt_codes.h"
#include "toolkit/codec/ccitt_decode_tables.h"

namespace {

using tarn::codec::BitReader;
using tarn::codec::CodeWord;
using namespace tarn::codec::decode;

// A code word followed by 1 bits (so that nothing after it reads as 0s).
std::vector<std::uint8_t> streamOf(CodeWord word) {
    // The code is moved to the top of a 32-bit word and the bits below it are filled with ones.
    // The EOL code, value 1 and length 12, gives 0x001FFFFF, so the bytes 00 1F FF FF. The length
    // must be from 1 to 31, as a shift by 32 is undefined.
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(word.code) << (32 - word.length)) | (0xFFFFFFFFu >> word.length);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The length is compared as well as the run, so an entry that names the right run but would use up
// the wrong number of bits fails too.
void expectEntry(const RunTable& table, CodeWord word, int run, RunKind kind) {
    const auto stream = streamOf(word);
    BitReader reader(stream.data(), stream.size());
    const RunEntry entry = lookupRun(table, reader);
    EXPECT_EQ(entry.run, run);
    EXPECT_EQ(entry.length, word.length);
    EXPECT_EQ(entry.kind, kind);
}

TEST(RunTables, FindEveryCodeWord) {
    for (const bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "white");
        const RunTable& table = black ? blackRunTable() : whiteRunTable();
        const CodeWord* terminating = black ? tarn::codec::BLACK_TERMINATING : tarn::codec::WHITE_TERMINATING;
        const CodeWord* makeUp = black ? tarn::codec::BLACK_MAKEUP : tarn::codec::WHITE_MAKEUP;
        // A terminating code's index is its run length, whereas make-up codes start at 64, so
        // index 0 stands for 64 and index 26 for 1728.
        for (int run = 0; run < 64; ++run) expectEntry(table, terminating[run], run, RunKind::Terminating);
        for (int i = 0; i < 27; ++i) expectEntry(table, makeUp[i], 64 * (i + 1), RunKind::MakeUp);
        // The extended make-up codes, 1792 to 2560, are shared by both colours and so must be
        // found in either table.
        for (int i = 0; i < 13; ++i)
            expectEntry(table, tarn::codec::EXTENDED_MAKEUP[i], 1792 + 64 * i, RunKind::MakeUp);
        expectEntry(table, tarn::codec::EOL_CODE, 0, RunKind::Eol);
        // Twelve 0 bits begin no code.
        const std::vector<std::uint8_t> zeros = {0x00, 0x0F};
        // The stream is twelve zeros and four ones. EOL has eleven zeros before its 1, so one zero
        // more must not be taken for it.
        BitReader reader(zeros.data(), zeros.size());
        EXPECT_EQ(lookupRun(table, reader).kind, RunKind::Invalid);
    }
}

TEST(ModeTable, FindsEveryModeCode) {
    for (int offset = -3; offset <= 3; ++offset) {
        const CodeWord word = tarn::codec::VERTICAL_CODES[offset + 3];
        // The index is the code followed by zero bits up to MODE_BITS. This checks one slot for
        // each code, not the slots where other bits follow it.
        const ModeEntry& entry = MODE_TABLE[static_cast<unsigned>(word.code) << (MODE_BITS - word.length)];
        EXPECT_EQ(entry.mode, Mode::Vertical);
        EXPECT_EQ(entry.offset, offset);
        EXPECT_EQ(entry.length, word.length);
    }
    EXPECT_EQ(MODE_TABLE[0b0001000].mode, Mode::Pass);
    EXPECT_EQ(MODE_TABLE[0b0010000].mode, Mode::Horizontal);
    EXPECT_EQ(MODE_TABLE[0b0000001].mode, Mode::Extension);
    EXPECT_EQ(MODE_TABLE[0b0000000].mode, Mode::Zeros);
}

// After the first skip the reader stands at 0000 1111, so skipZeros takes four bits and leaves 16.
// Skipping 15 of those leaves the final 1, which peek(20) returns as its top bit. Zeros past the
// end can be peeked but are not counted: at the end skipZeros gives 0.
TEST(BitReader, ReadsMsbFirstAndZerosPastTheEnd) {
    const std::vector<std::uint8_t> bytes = {0b10110000, 0xFF, 0x01};
    BitReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.available(), 24u);
    EXPECT_EQ(reader.peek(4), 0b1011u);
    reader.skip(4);
    EXPECT_EQ(reader.peek(8), 0b00001111u);
    EXPECT_EQ(reader.skipZeros(), 4u);
    EXPECT_EQ(reader.available(), 16u);
    reader.skip(15);
    EXPECT_EQ(reader.peek(20), 1u << 19);  // the last bit, then zeros
    reader.skip(1);
    EXPECT_EQ(reader.available(), 0u);
    EXPECT_EQ(reader.peek(57), 0u);
    EXPECT_EQ(reader.skipZeros(), 0u);
}

// Peeks and skips of every width over every offset read the bits a plain
// bit-by-bit reading gives, up to the last byte and past it (as 0).
TEST(BitReader, ReadsWhatTheBytesHold) {
    std::vector<std::uint8_t> bytes(41);
    std::uint32_t state = 7;
    for (std::uint8_t& byte : bytes) {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    const auto bitAt = [&bytes](std::size_t bit) -> std::uint64_t {
        return bit < bytes.size() * 8 ? (bytes[bit / 8] >> (7 - bit % 8)) & 1u : 0u;
    };
    for (int width = 1; width <= BitReader::MAX_PEEK; width += 7) {
        BitReader reader(bytes.data(), bytes.size());
        std::size_t position = 0;
        for (int step = 0; position < bytes.size() * 8; ++step) {
            std::uint64_t expected = 0;
            for (int i = 0; i < width; ++i) expected = (expected << 1) | bitAt(position + static_cast<std::size_t>(i));
            ASSERT_EQ(reader.peek(width), expected) << "width " << width << " at " << position;
            ASSERT_EQ(reader.available(), bytes.size() * 8 - position);
            // The count stays between 1 and width and varies with the step, so that peeks start at
            // many bit offsets. For width 8 it runs 1, 6, 3, 8, 5, 2, 7, 4.
            const int count = 1 + (step * 5 + width) % width;
            // The has check comes before the skip, and position moves by the same count, so the
            // two stay in step.
            if (!reader.has(count)) break;
            reader.skip(count);
            position += static_cast<std::size_t>(count);
        }
    }
}

// In the second half byte 77 is 00001000, so 77 * 8 + 4 = 620 zeros come before the 1. The 1
// itself is not consumed: 800 - 620 = 180 bits remain, with it at the front.
TEST(BitReader, SkipsLongZeroRunsToTheEnd) {
    std::vector<std::uint8_t> bytes(100, 0);
    BitReader zeros(bytes.data(), bytes.size());
    EXPECT_EQ(zeros.skipZeros(), 800u);
    EXPECT_EQ(zeros.available(), 0u);
    bytes[77] = 0x08;
    BitReader one(bytes.data(), bytes.size());
    EXPECT_EQ(one.skipZeros(), 77u * 8 + 4);
    EXPECT_EQ(one.peek(1), 1u);
    EXPECT_EQ(one.available(), 22u * 8 + 4);
}

}  // namespace
