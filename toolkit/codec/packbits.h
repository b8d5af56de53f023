// SPDX-License-Identifier: MIT
// PackBits, as one stream for a whole image: runs may cross row ends, and the
// header byte -128 is a no-op that is skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"

namespace tarn::codec {

// Decodes height rows of (width + 7) / 8 bytes each from data[0, size) into
// `rows` (row r at rows + r * rowStride). A run that would write past the
// last row is RunTooLong; data that ends first is PrematureEnd; the result's
// row and column name the byte the failing run would begin at (the column as
// its first pixel), its byteOffset the run's header byte (`size` when the
// data ends between runs). Lenient decoding keeps what was decoded, leaves
// the rest white and succeeds. Arguments that leave no room for the rows
// (width < 1, rows null or rowStride below (width + 7) / 8 while height > 0)
// give BadArgument and write nothing.
DecodeResult decodePackBits(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                            std::uint8_t* rows, std::size_t rowStride, const DecodeOptions& options = {});

// Encodes the rows as one PackBits stream (for tests and tools; SMP files are
// never written with it), appending it to `out`; a height of 0 appends
// nothing. BadArgument when width < 1, height < 0, or rows is null or
// rowStride below (width + 7) / 8 while height > 0; NoMemory when memory
// runs out. Either leaves `out` as it was.
EncodeStatus encodePackBits(const std::uint8_t* rows, std::size_t rowStride, std::int32_t width, std::int32_t height,
                            std::vector<std::uint8_t>& out);

}  // namespace tarn::codec
