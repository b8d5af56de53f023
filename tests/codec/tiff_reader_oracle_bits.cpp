// SPDX-License-Identifier: MIT
#include "tests/codec/tiff_reader_oracle_bits.h"

namespace tarn::test::encoder {

// Converts coded streams to strings of 0 and 1 and back, so that markers can be matched at bit
// positions that need not be byte boundaries. withoutTrailer and bitsAfterEols both start from
// bitsOf; withoutTrailer packs what is left again with bytesFromBits.
std::vector<std::uint8_t> bytesFromBits(std::string_view bits) {
    std::vector<std::uint8_t> bytes;
    std::size_t n = 0;
    for (const char c : bits) {
        if (c != '0' && c != '1') {
            continue;
        }
        if (n % 8 == 0) {
            bytes.push_back(0);
        }
        if (c == '1') {
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80u >> (n % 8)));
        }
        ++n;
    }
    return bytes;
}

std::string bitsOf(const std::vector<std::uint8_t>& stream) {
    std::string bits;
    bits.reserve(stream.size() * 8);
    for (const std::uint8_t byte : stream) {
        for (int i = 7; i >= 0; --i) {
            bits.push_back(((byte >> i) & 1) != 0 ? '1' : '0');
        }
    }
    return bits;
}

std::string repeated(std::string_view bits, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += bits;
    return text;
}

std::optional<std::vector<std::uint8_t>> withoutTrailer(const std::vector<std::uint8_t>& stream,
                                                        std::string_view trailer) {
    const std::string bits = bitsOf(stream);
    const std::size_t lastOne = bits.rfind('1');
    // Eight or more zeros after the last 1 are more than byte padding. The third test keeps start
    // from wrapping below 0. The trailer has to end in 1, as it is lined up with the last 1.
    if (lastOne == std::string::npos || bits.size() - (lastOne + 1) >= 8 || lastOne + 1 < trailer.size()) {
        return std::nullopt;
    }
    const std::size_t start = lastOne + 1 - trailer.size();
    if (bits.compare(start, trailer.size(), trailer) != 0) {
        return std::nullopt;
    }
    return bytesFromBits(std::string_view(bits).substr(0, start));
}

std::vector<int> bitsAfterEols(const std::vector<std::uint8_t>& stream) {
    const std::string bits = bitsOf(stream);
    std::vector<int> after;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '0') {
            ++zeros;
            continue;
        }
        // A marker on the very last bit has no bit after it and adds nothing. The bit recorded is
        // visited again next, so a 0 there counts towards the next run of zeros.
        if (zeros >= 11 && i + 1 < bits.size()) {
            after.push_back(bits[i + 1] - '0');
        }
        zeros = 0;
    }
    return after;
}

}  // namespace tarn::test::encoder
