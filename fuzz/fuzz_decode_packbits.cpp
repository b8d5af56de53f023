// SPDX-License-Identifier: MIT
// The PackBits decoder on arbitrary streams and dimensions (see decode_harness.h).
#include "fuzz/decode_harness.h"
#include "toolkit/codec/packbits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tarn::fuzz::fuzzDecoder(tarn::codec::decodePackBits, data, size);
}
