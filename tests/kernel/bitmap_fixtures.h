// SPDX-License-Identifier: MIT
// Small helpers for the bitmap tests: pixel data made by code and pixel access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::test {

// `size` bytes with every bit pattern mixed in, the same for the same seed.
inline std::vector<std::uint8_t> patternBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Pixel x of a 1-bit row, high bit first.
inline bool pixelAt(const std::uint8_t* row, std::size_t x) { return ((row[x / 8] >> (7 - x % 8)) & 1) != 0; }

}  // namespace tarn::test
