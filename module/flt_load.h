// SPDX-License-Identifier: MIT
// Loading: fltLoad (exports.h) reads a whole SMP file, turns its image data
// into a work bitmap (directly for uncompressed data, through the host's
// memory loader for coded data) and hands the bitmap to the host one row at a
// time. Saving shares its mapping of compression codes to host formats.
#pragma once

#include <cstdint>

// The host format code of coded data with this compression code, or 0 for a
// code that loading does not hand to the memory loader.
std::int32_t smpRawFormat(std::int32_t compression);
