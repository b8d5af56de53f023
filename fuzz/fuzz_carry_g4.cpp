// SPDX-License-Identifier: MIT
// The carry profile of G4 streams held to libtiff (see carry_harness.h).
#include "fuzz/carry_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tarn::fuzz::fuzzCarry(tarn::codec::CcittCoding::G4, data, size);
}
