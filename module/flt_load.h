// SPDX-License-Identifier: MIT
// Loading: fltLoad reads a whole SMP file, turns its image data into a work
// bitmap (directly for uncompressed data, through the host's memory loader
// for coded data) and hands the bitmap to the host one row at a time.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"

// What the raw-data description callback tells the host's memory loader,
// taken from the header.
struct RawLoadParams {
    std::int32_t compression;
    std::int32_t width;   // bytes per line x 8
    std::int32_t height;  // number of lines
};

// Fills the host's RawInfo from the RawLoadParams given as user value.
std::int32_t TARN_CALL smpRawInfoCallback(std::intptr_t hostValue, RawInfo* info, std::intptr_t userValue);

// The host format code of coded data with this compression code, or 0 for a
// code that loading does not hand to the memory loader.
std::int32_t smpRawFormat(std::int32_t compression);
