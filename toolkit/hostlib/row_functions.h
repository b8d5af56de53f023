// SPDX-License-Identifier: MIT
// The host functions that carry rows across the filter boundary: the row
// sink of loading, which copies each delivered row into the target bitmap,
// and the row functions of saving, which deliver the rows of a bitmap one at
// a time in a buffer of their own.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"

namespace tarn::host {

// Copies row `rowIndex` into `target` (host-owned rows of its bytesPerLine).
// A row outside the target is refused with ERR_FILE_READ.
std::int32_t TARN_CALL hostRowSink(std::intptr_t sinkContext, HostBitmap* target, const void* row,
                                   std::int32_t rowFlags, std::int32_t rowIndex, std::int32_t rowCount,
                                   std::intptr_t sinkUserValue);

// The row source is the bitmap itself (its fifth field is the height); the
// colour record's byte 10 is below 127 when palette entry 0 is the darker.
std::int32_t TARN_CALL hostBeginRows(HostBitmap* bitmap, void** rowSource, std::intptr_t saveValueA,
                                     std::int32_t* saveValueB, std::uint8_t** rowBuffer, std::int32_t mode,
                                     std::intptr_t saveValueC, std::intptr_t saveValueD,
                                     const std::uint8_t** colourInfo);
std::int32_t TARN_CALL hostGetRows(HostBitmap* bitmap, void* rowSource, std::uint8_t* rowBuffer, std::int32_t rowIndex,
                                   std::int32_t rowCount, std::int32_t saveValueB, std::intptr_t saveValueC,
                                   std::intptr_t saveValueD, const std::uint8_t* colourInfo);
std::int32_t TARN_CALL hostEndRows(HostBitmap* bitmap, void** rowSource, std::int32_t* saveValueB,
                                   std::uint8_t** rowBuffer, const std::uint8_t** colourInfo);

}  // namespace tarn::host
