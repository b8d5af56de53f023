// SPDX-License-Identifier: MIT
// The coding of one row, one-dimensional (runs) or two-dimensional (against
// the reference row), into a BitWriter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/codec/bit_writer.h"
#include "toolkit/codec/ccitt_encode_scan.h"

namespace tarn::codec::encoder {

// Writes one run of `colour` (0 white, 1 black): as many 2560 make-up codes as
// needed, then one make-up code for the rest if it is 64 or more, then the
// terminating code.
void putRun(BitWriter& bits, std::int32_t run, unsigned colour);

// The row as alternating runs, white first (a row that starts black begins
// with a white run of 0).
void encodeRow1D(BitWriter& bits, RowView row);

// The same from the row's changing elements (as findChanges gives them).
void encodeChanges1D(BitWriter& bits, const std::int32_t* changes, std::int32_t width);

// The row in pass, vertical and horizontal modes against the row above (or
// an all-white row), both given by their changing elements (as findChanges
// gives them, CHANGE_SENTINELS included); reference[-1] is read too and must
// be -1, so that the element before b1 can always be looked at.
void encodeChanges2D(BitWriter& bits, const std::int32_t* changes, const std::int32_t* reference, std::int32_t width);

}  // namespace tarn::codec::encoder
