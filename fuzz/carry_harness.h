// SPDX-License-Identifier: MIT
// The carry targets' shared body: the conformance profile held to libtiff.
// An input is six parameter bytes (width, height, and one unused, as the
// decoder targets read them, so that their seeds serve here too) and the
// coded stream after them. The stream is proved for every target its coding
// may be carried into, and:
//  - the proof's decode is what measureCcitt (a strict decode) gives;
//  - a carriable stream decodes whole, and its copy (the bytesUsed the proof
//    gives) decodes with our decoder to the same rows as the whole input;
//  - libtiff, reading the copy as the one strip of an in-memory TIFF tagged
//    for the coding, decodes exactly our rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/ccitt.h"

namespace tarn::fuzz {

int fuzzCarry(codec::CcittCoding coding, const std::uint8_t* data, std::size_t size);

}  // namespace tarn::fuzz
