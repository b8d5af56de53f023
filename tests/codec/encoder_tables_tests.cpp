// SPDX-License-Identifier: MIT
// The code-word tables: each colour's codes are unique and prefix-free and,
// with the EOL prefix, fill the whole code space; the mode codes likewise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/codec/ccitt_codes.h"

namespace {

using tarn::codec::CodeWord;
namespace codec = tarn::codec;

// Leading zeros are kept, since they are part of the code: value 1 with length 12 gives eleven
// zeros and a 1. Bits above the length are dropped here without notice, which is why
// expectPrefixFree tests for them separately.
std::string text(CodeWord word) {
    std::string bits;
    for (int i = word.length - 1; i >= 0; --i) {
        bits.push_back(((word.code >> i) & 1) != 0 ? '1' : '0');
    }
    return bits;
}

// Taking the array by reference lets N be deduced, so a table is added whole and no count has to
// be kept in step with it.
template <std::size_t N>
void append(std::vector<CodeWord>& set, const CodeWord (&table)[N]) {
    set.insert(set.end(), table, table + N);
}

std::vector<CodeWord> colourSet(bool black) {
    std::vector<CodeWord> set;
    // The conditional yields an array, as append needs, because the tables of both colours have
    // the same type and size.
    append(set, black ? codec::BLACK_TERMINATING : codec::WHITE_TERMINATING);
    append(set, black ? codec::BLACK_MAKEUP : codec::WHITE_MAKEUP);
    append(set, codec::EXTENDED_MAKEUP);
    return set;
}

void expectPrefixFree(const std::vector<CodeWord>& set) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(set[i].code >> set[i].length, 0) << "code " << i << " has bits above its length";
        for (std::size_t j = 0; j < set.size(); ++j) {
            if (i == j) continue;
            const std::string a = text(set[i]);
            const std::string b = text(set[j]);
            // Each pair is tried in both orders, and equal codes count as prefixes, so duplicates
            // fail too. When b is shorter than a, the comparison is unequal and passes.
            EXPECT_NE(b.compare(0, a.size(), a), 0)
                << "code " << i << " (" << a << ") is a prefix of code " << j << " (" << b << ")";
        }
    }
}

// Sum of 2^(13 - length): the share of the 13-bit code space the set uses.
int kraftSum13(const std::vector<CodeWord>& set) {
    int sum = 0;
    // A code of length 2 covers 2048 of the 8192 patterns, one of length 13 covers a single
    // pattern. A longer code would make the shift negative.
    for (const CodeWord word : set) sum += 1 << (13 - word.length);
    return sum;
}

// The sum measures coverage because prefix-free codes claim separate patterns. Here it must be
// 8192 - 32 = 8160.
TEST(EncoderTables, RunCodesOfEachColourArePrefixFreeAndFillAllButTheEolPrefix) {
    for (const bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "white");
        const std::vector<CodeWord> set = colourSet(black);
        for (const CodeWord word : set) {
            EXPECT_GE(word.length, 2);
            EXPECT_LE(word.length, 13);
        }
        expectPrefixFree(set);
        // Everything but the codes that begin with eight zeros (EOL's).
        EXPECT_EQ(kraftSum13(set), (1 << 13) - (1 << 5));
        // The sum tells how much space is left over, not where; this loop shows that the gap is
        // the eight-zero prefix.
        for (const CodeWord word : set) {
            EXPECT_NE(text(word).compare(0, 8, "00000000"), 0) << text(word);
        }
    }
}

// Pass takes 512 patterns, horizontal 1024 and the one-bit vertical code 4096. The other vertical
// codes must bring the total to 8064.
TEST(EncoderTables, ModeCodesArePrefixFreeAndLeaveOnlyExtensionsAndEol) {
    std::vector<CodeWord> modes{codec::PASS_CODE, codec::HORIZONTAL_CODE};
    append(modes, codec::VERTICAL_CODES);
    expectPrefixFree(modes);
    // Left over: the extension codes 0000001 and the EOL prefix 0000000.
    EXPECT_EQ(kraftSum13(modes), (1 << 13) - 2 * (1 << 6));
    EXPECT_EQ(text(codec::EOL_CODE), "000000000001");
}

// The prefix and sum checks would still pass if two entries of a table changed places. These
// samples, mostly from the ends of the tables, tie codes to their indexes.
TEST(EncoderTables, EntriesSitAtTheirRunLengths) {
    struct Entry {
        CodeWord word;
        const char* bits;
    };
    const Entry entries[] = {
        {codec::WHITE_TERMINATING[0], "00110101"},
        {codec::WHITE_TERMINATING[8], "10011"},
        {codec::WHITE_TERMINATING[63], "00110100"},
        {codec::BLACK_TERMINATING[0], "0000110111"},
        {codec::BLACK_TERMINATING[2], "11"},
        {codec::BLACK_TERMINATING[63], "000001100111"},
        {codec::WHITE_MAKEUP[0], "11011"},
        {codec::WHITE_MAKEUP[26], "010011011"},
        {codec::BLACK_MAKEUP[0], "0000001111"},
        {codec::BLACK_MAKEUP[26], "0000001100101"},
        {codec::EXTENDED_MAKEUP[0], "00000001000"},
        {codec::EXTENDED_MAKEUP[12], "000000011111"},
        {codec::VERTICAL_CODES[0], "0000010"},
        {codec::VERTICAL_CODES[3], "1"},
        {codec::VERTICAL_CODES[6], "0000011"},
        {codec::PASS_CODE, "0001"},
        {codec::HORIZONTAL_CODE, "001"},
    };
    for (const Entry& entry : entries) {
        EXPECT_EQ(text(entry.word), entry.bits);
    }
}

}  // namespace
