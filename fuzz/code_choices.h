// SPDX-License-Identifier: MIT
// Coded streams written from a fuzzer's bytes, code by code: each byte
// chooses the next mode code, run length or framing, so that nearly every
// input is a stream that decodes, and the odd forms that readers resolve
// differently (empty runs, pass codes at the row's end, vertical codes at
// the edges, make-up codes in a row, missing EOLs and tag bits, fill bits,
// missing or damaged end markers) come up often. Independent of the codec:
// it keeps its own reference row, from the coding rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/codec/ccitt.h"

namespace tarn::fuzz {

std::vector<std::uint8_t> streamFromChoices(codec::CcittCoding coding, std::int32_t width, std::int32_t height,
                                            const std::uint8_t* choices, std::size_t size);

}  // namespace tarn::fuzz
