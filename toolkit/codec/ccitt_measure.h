// SPDX-License-Identifier: MIT
// Proving a CCITT stream without its pixels: a host that copies a coded
// stream into another file as it is needs to know that it decodes whole and
// how many of its bytes to copy, not the rows themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"

namespace tarn::codec {

// What a strict decodeCcitt of the same arguments returns (status,
// rowsDecoded, bytesUsed, endMarker and where the data broke), without
// writing any row: the rows are decoded into changing elements only, so no
// memory for them is needed. Never reads data past `size`, always ends.
// width < 1 gives BadArgument; height 0 or less gives Ok.
DecodeResult measureCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                          std::int32_t height);

}  // namespace tarn::codec
