// SPDX-License-Identifier: MIT
// Recoding a CCITT stream (G3 1D, G3 2D or G4) as G4 without drawing a row:
// each row is read into its changing elements by the row decoders and coded
// at once against the row before by the G4 row coder. The result is the same
// stream, byte for byte, as decoding the rows and encoding them as G4 with
// encodeCcitt, at the cost of reading and coding alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/codec/ccitt.h"

namespace tarn::codec {

// Reads `height` rows of `width` pixels of `from` from data[0, size), with the
// strict framing of decodeCcitt (G3 with or without EOLs, fill bits before an
// EOL, the first row of G3 2D with or without its EOL and tag bit), and
// appends their G4 coding (no EOLs, EOFB at the end, padded to a byte) to
// `out`. Bytes after the last row are ignored. A height of 0 gives EOFB alone.
//
// The result is what a strict decodeCcitt of the same data gives: on Ok,
// rowsDecoded is the height and bytesUsed / endMarker tell how much of the
// data the rows and their end marker held; on any damage, its status and
// where it broke (row, column, byteOffset). Anything but Ok leaves `out` as
// it was: BadArgument (width < 1, height < 0, no such coding), NoMemory (the
// working lists or `out` could not grow), or the damage.
DecodeResult transcodeToG4(CcittCoding from, const std::uint8_t* data, std::size_t size, std::int32_t width,
                           std::int32_t height, std::vector<std::uint8_t>& out);

}  // namespace tarn::codec
