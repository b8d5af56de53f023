// SPDX-License-Identifier: MIT
// The module's access to an SMP header: its fields, the fixed values that
// identification requires and saving writes, and reading one from a file.
// The layout, codes and limits are in module/smp_format.h.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"
#include "module/smp_format.h"

struct SmpHeader {
    std::uint8_t bytes[SMP_HEADER_SIZE];
};

// Little-endian access to header fields; smpGetS16 widens with the sign.
std::uint16_t smpGetU16(const SmpHeader& header, int offset);
std::int32_t smpGetS16(const SmpHeader& header, int offset);
void smpPutU16(SmpHeader& header, int offset, std::uint16_t value);
void smpPutU32(SmpHeader& header, int offset, std::uint32_t value);

// Writes every fixed value, with 0 as the byte at offset 62; leaves the
// variable fields alone.
void smpWriteFixedFields(SmpHeader& header);

// The name reported for a compression code, or null for a code that is not SMP.
const char* smpCompressionName(std::int32_t compression);

// Reads SMP_HEADER_SIZE bytes from the handle's current position; 1 when
// they are an SMP header, which is then stored in `header`, else 0.
std::int32_t smpReadHeader(std::int32_t handle, SmpHeader* header);
