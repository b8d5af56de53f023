// SPDX-License-Identifier: MIT
// Coded streams as bit strings, for tests that check bits by hand or take
// the end marker off before comparing with libtiff (which writes none in G3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::test::encoder {

// "0000 0000 0001 1": the 0/1 characters MSB first (others ignored), the
// last byte padded with zero bits.
std::vector<std::uint8_t> bytesFromBits(std::string_view bits);

// The stream as a string of 0 and 1.
std::string bitsOf(const std::vector<std::uint8_t>& stream);

// When the stream ends with `trailer` (0/1 characters) followed only by
// zero padding: the bits before the trailer, padded with zero bits to a byte.
std::optional<std::vector<std::uint8_t>> withoutTrailer(const std::vector<std::uint8_t>& stream,
                                                        std::string_view trailer);

// `bits` written `times` times over.
std::string repeated(std::string_view bits, int times);

// The end markers: six EOLs (G3 1D), six EOL+1 (G3 2D), two EOLs (G4).
inline const std::string RTC_1D = repeated("000000000001", 6);
inline const std::string RTC_2D = repeated("0000000000011", 6);
inline const std::string EOFB = repeated("000000000001", 2);

// The bit after every EOL (eleven or more 0 bits, then a 1) in a G3 stream,
// in order: the tag bits of two-dimensional G3.
std::vector<int> bitsAfterEols(const std::vector<std::uint8_t>& stream);

}  // namespace tarn::test::encoder
