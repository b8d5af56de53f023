// SPDX-License-Identifier: MIT
// The carry targets' shared body: the conformance profile held to libtiff.
// An input is six parameter bytes (width, height and the form, as the
// decoder targets read them, so that their seeds serve here too) and then
// the coded stream, when the form's low bit is 0, or choices from which
// code_choices.h writes one, when it is 1: mutated bytes of valid streams
// find damage, mutated choices find codes in odd forms that still decode.
// The stream is proved for every target its coding may be carried into, and:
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
