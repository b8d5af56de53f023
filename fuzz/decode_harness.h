// SPDX-License-Identifier: MIT
// The decoder targets' shared body. An input is six parameter bytes (width,
// height, row padding) and the coded stream after them; the stream is decoded
// strict and lenient into rows surrounded by guard bytes, and the results
// are checked against what the codec promises:
//  - it ends, and writes nothing outside the rows (guards and the padding
//    between rows intact; AddressSanitizer watches the buffers' ends);
//  - bits past the width in each row's last byte are 0;
//  - strict Ok means every row was decoded; lenient always ends Ok;
//  - lenient decoding keeps the rows strict decoding decoded before the
//    damage, and is identical to it when there was none;
//  - undecoded rows of a strict decode are white;
//  - the damage is placed in the first row not decoded, within the row and
//    the data, and lenient decoding places its first damage there too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"

namespace tarn::fuzz {

// A decoder under test: the signature of decodeCcitt without its coding.
using DecodeFunction = codec::DecodeResult (*)(const std::uint8_t* data, std::size_t size, std::int32_t width,
                                               std::int32_t height, std::uint8_t* rows, std::size_t rowStride,
                                               const codec::DecodeOptions& options);

// The format's limits: SMP rows of up to 32767 bytes, up to 32767 lines.
constexpr std::int32_t FUZZ_MAX_WIDTH = 262136;
constexpr std::int32_t FUZZ_MAX_HEIGHT = 32767;
// Keeps one input's rows small, so that the fuzzer runs many inputs a second.
constexpr std::int64_t FUZZ_MAX_PIXELS = std::int64_t{1} << 20;

int fuzzDecoder(DecodeFunction decode, const std::uint8_t* data, std::size_t size);

}  // namespace tarn::fuzz
