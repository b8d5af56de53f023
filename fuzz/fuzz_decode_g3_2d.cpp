// SPDX-License-Identifier: MIT
// The G3_2D decoder on arbitrary streams and dimensions (see decode_harness.h).
#include "fuzz/decode_harness.h"

namespace {

// Fixes the coding, the one argument of decodeCcitt that DecodeFunction lacks, so that a plain
// function pointer can be passed to fuzzDecoder.
tarn::codec::DecodeResult decodeG3_2D(const std::uint8_t* data, std::size_t size, std::int32_t width,
                                      std::int32_t height, std::uint8_t* rows, std::size_t rowStride,
                                      const tarn::codec::DecodeOptions& options) {
    return tarn::codec::decodeCcitt(tarn::codec::CcittCoding::G3_2D, data, size, width, height, rows, rowStride,
                                    options);
}

}  // namespace

// A failed check aborts inside fuzzDecoder, so a return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tarn::fuzz::fuzzDecoder(decodeG3_2D, data, size);
}
