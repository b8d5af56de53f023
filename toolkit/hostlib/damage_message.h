// SPDX-License-Identifier: MIT
// The one way to say where coded data broke, for every path that decodes a
// page (the module's load, the proof of a carried stream, strict and
// lenient) and every host (smptool, the Python package), the way libtiff has
// one reporter for each kind of damage with one position format.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/codec/ccitt.h"

namespace tarn::host {

// "row R, column C, byte offset B of the coded data": rows and columns as a
// person reading about "row 213 of the image" counts them, from 1; the byte
// as an offset into the coded data from 0, as dumps of the file show it.
std::string damagePlace(const codec::DecodeResult& result);

// The damage that failed a strict decode, and where; empty for a failure
// that is not damage (bad arguments, no memory) or for no failure.
std::string strictDamage(const codec::DecodeResult& result);

// The first damage a lenient decode met, where, and what became of it:
// "damaged coded data, first at PLACE; CONSEQUENCE".
std::string lenientDamage(const codec::DecodeResult& result, std::string_view consequence);

}  // namespace tarn::host
