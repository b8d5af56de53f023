// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/shard.h"

#include <charconv>

namespace tarn::smptool {

namespace {

std::optional<std::uint32_t> parseCount(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end is compared to
    // refuse "3x"; a number too big for 32 bits comes back as a failure.
    if (failure != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Shard> parseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto index = parseCount(text.substr(0, slash));
    const auto count = parseCount(text.substr(slash + 1));
    // Refusing a count of zero also keeps inShard from dividing by zero.
    if (!index || !count || *count == 0 || *index == 0 || *index > *count) return std::nullopt;
    return Shard{*index, *count};
}

std::uint64_t pathHash(std::string_view relativePath) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : relativePath) {
        // Where char is signed, a byte above 127 would extend its sign into the high bits and give
        // another hash than on other machines.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool inShard(std::string_view relativePath, const Shard& shard) {
    // Indexes start at 1 and remainders at 0: of 4 shards, remainder 2 belongs to shard 3.
    return pathHash(relativePath) % shard.count == shard.index - 1;
}

}  // namespace tarn::smptool
