// SPDX-License-Identifier: MIT
// The host functions that carry rows across the filter boundary: the row
// sink of loading, which copies each delivered row into the target bitmap,
// and the row functions of saving, which deliver the rows of a bitmap one at
// a time in a buffer of their own.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"

namespace tarn::host {

// What the row sink met when it refused a row that does not match the
// target; the sink fills it when its context is a pointer to one.
struct RowSinkReport {
    bool mismatch = false;         // a row was refused for its size or place
    std::int32_t rowIndex = 0;     // the refused row
    std::int32_t rowBytes = 0;     // the bytes the module's row buffer holds
    bool lastRowTooEarly = false;  // the module's image ends before the target's
};

// Copies row `rowIndex` into `target` (host-owned rows of its bytesPerLine).
// `row` must be a kernel block (krnAlloc) of exactly the target's
// bytesPerLine. A row outside the target, of another length, or marked last
// before the target's last row is refused with ERR_FILE_READ, and described
// in the RowSinkReport that `sinkContext` points to, if not 0.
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
