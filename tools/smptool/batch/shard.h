// SPDX-License-Identifier: MIT
// A stable share of a file set: file F belongs to shard K of N when a hash
// of its path relative to the source folder, in '/' form, gives K - 1
// modulo N. The share depends on nothing but the path, so N independent
// tasks (a job array) that each take their K split the set between them
// exactly, with no coordination, on any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::smptool {

struct Shard {
    std::uint32_t index = 1;  // K, from 1 to count
    std::uint32_t count = 1;  // N
};

// "K/N" with 1 <= K <= N; nothing for anything else.
std::optional<Shard> parseShard(std::string_view text);

// FNV-1a, 64 bits, over the bytes of the path.
std::uint64_t pathHash(std::string_view relativePath);

bool inShard(std::string_view relativePath, const Shard& shard);

}  // namespace tarn::smptool
