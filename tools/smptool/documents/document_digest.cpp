// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_digest.h"

#include <algorithm>
#include <cstring>

namespace tarn::smptool {

namespace {

// Computes a 128-bit digest, as 32 hex digits, of bytes that arrive in pieces. Full blocks go
// straight into four 64-bit lanes, and a remainder waits in block_ for the next add(), so how the
// data is split does not change the digest. The arithmetic is unsigned and wraps modulo 2^64 by
// design.
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ULL;

// `bits` must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotate(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }
std::uint64_t step(std::uint64_t lane, std::uint64_t input) { return rotate(lane + input * P2, 31) * P1; }
std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    return h ^ (h >> 32);
}
std::uint64_t mix(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    std::uint64_t h = seed + rotate(a, 1) + rotate(b, 7) + rotate(c, 12) + rotate(d, 18);
    for (const std::uint64_t lane : {a, b, c, d}) h = (h ^ step(0, lane)) * P1 + P4;
    return avalanche(h);
}

}  // namespace

DocumentDigest::DocumentDigest() : lanes_{P1 + P2, P2, 0, 0 - P1} {}

void DocumentDigest::add(const unsigned char* data, std::size_t size) {
    if (size == 0) return;
    total_ += size;
    // Held bytes are older than `data`, so their block must be completed and mixed before any new
    // block.
    if (held_ > 0) {
        const std::size_t take = std::min(size, BLOCK - held_);
        std::memcpy(block_ + held_, data, take);
        held_ += take;
        data += take;
        size -= take;
        if (held_ < BLOCK) return;
        round(block_);
        held_ = 0;
    }
    for (; size >= BLOCK; data += BLOCK, size -= BLOCK) round(data);
    if (size > 0) std::memcpy(block_, data, size);
    held_ = size;
}

std::string DocumentDigest::hex() const {
    // Works on a copy of the lanes, so asking for the digest changes nothing and more data can
    // still be added.
    std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
    for (std::size_t i = 0; i < held_; ++i) {
        // Each leftover byte gets its own step: byte 5 goes to lane 1, shifted by 8 bits.
        lanes[i % 4] = step(lanes[i % 4], static_cast<std::uint64_t>(block_[i]) << (8 * (i / 4 % 8)));
    }
    // The halves differ in seed and lane order, so the second does not just repeat the first.
    const std::uint64_t halves[2] = {
        mix(total_ ^ P5, lanes[0], lanes[1], lanes[2], lanes[3]),
        mix(total_ ^ P4, lanes[3], lanes[2], lanes[1], lanes[0]),
    };
    std::string text;
    for (const std::uint64_t half : halves) {
        // Highest four bits first, with leading zeros kept, so each half gives 16 digits.
        for (int shift = 60; shift >= 0; shift -= 4) text += "0123456789abcdef"[(half >> shift) & 15];
    }
    return text;
}

void DocumentDigest::round(const unsigned char* data) {
    for (int i = 0; i < 4; ++i) {
        std::uint64_t word;
        std::memcpy(&word, data + 8 * i, 8);  // the order of the host's bytes: the same on every machine we build
        lanes_[i] = step(lanes_[i], word);
    }
}

}  // namespace tarn::smptool
