// SPDX-License-Identifier: MIT
// Reads the header fields that the module targets check results against,
// straight from the input bytes. Deliberately independent of the module's
// own header code (module/smp_format.h, module/smp_header.h): its size,
// offsets and signature are written out here again, so that a fault in the
// module's header code cannot hide by agreeing with the check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarn::fuzz {

// The header size, kept apart from the module's SMP_HEADER_SIZE on purpose.
constexpr std::size_t SMP_HEADER_SIZE = 70;

inline std::int32_t headerS16(const std::uint8_t* file, int offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(file[offset] | (file[offset + 1] << 8)));
}

inline bool hasSmpSignature(const std::uint8_t* file, std::size_t size) {
    return size >= SMP_HEADER_SIZE && std::memcmp(file + 2, "Xionics F", 9) == 0;
}

inline std::int32_t headerCompression(const std::uint8_t* file) { return headerS16(file, 28) & 0xFFFF; }
inline std::int32_t headerWidth(const std::uint8_t* file) { return headerS16(file, 31) * 8; }
inline std::int32_t headerHeight(const std::uint8_t* file) { return headerS16(file, 33); }

}  // namespace tarn::fuzz
