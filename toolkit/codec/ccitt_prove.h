// SPDX-License-Identifier: MIT
// Proving that a CCITT stream may be carried: copied as it is into a PDF, a
// TIFF or an SMP file instead of being decoded and coded again. A stream is
// carriable when it decodes whole (exactly the image's rows) and every row
// and marker is in the conformance profile: the forms that the common
// readers (libtiff, poppler, MuPDF, Ghostscript, pikepdf) all decode to the
// same pixels. The profile is stricter than what decodeCcitt accepts for
// loading; a stream outside it still loads, and is recoded rather than
// copied. The proof decodes changing elements only, never pixels.
//
// The profile, for every target:
//  - G3 (1D and 2D): an EOL of exactly eleven 0 bits and a 1 before every
//    row, the first included (no fill bits: the targets' T4Options do not
//    declare them); in G3 2D a tag bit after every EOL and the first row
//    coded 1D;
//  - G4: no EOLs between rows, EOFB of two plain EOLs right after the last
//    row;
//  - in every coded row: no run of 0 pixels except a first white run of a
//    row that starts black, and a second horizontal-mode run that ends the
//    row; none after the row's end either (which decodeCcitt reads past
//    before an EOL); no pass code whose b2 is the row's end; no run or change past the
//    row's width; no make-up code after a make-up code other than 2560;
//  - the bits after the last code or marker, up to the end of its byte, 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/codec/ccitt.h"

namespace tarn::codec {

// What a stream is copied into, where the rules differ.
enum class CarryTarget {
    Pdf,   // a /CCITTFaxDecode image XObject: Group 4 only is carried into PDF
    Tiff,  // a TIFF strip tagged for the stream's own coding: Compression 3
           // with T4Options 0 (G3 1D) or 1 (G3 2D), Compression 4 (G4); an RTC
           // after G3 rows is copied when it is there, and not needed
    Smp,   // an SMP file of the same coding, whose G3 streams end with RTC
};

// The first thing met outside the profile, in stream order.
enum class ProfileBreach {
    None,
    NotWhole,                // the stream does not decode to exactly the image's rows
    CodingNotCarried,        // the target takes no stream of this coding
    MissingEol,              // a G3 row without an EOL before it
    FillBits,                // zeros before an EOL (or a marker's EOL) beyond its eleven
    FirstRowTwoDimensional,  // G3 2D whose first row is tagged 2D
    ZeroRun,                 // a run of 0 pixels where the profile has none
    RunAfterRow,             // a run of 0 pixels after a whole row, before the EOL
    PassAtRowEnd,            // a pass code whose b2 is the row's end
    RepeatedMakeUp,          // a make-up code after a make-up code other than 2560
    MissingEndMarker,        // no whole EOFB (G4) or RTC (G3 into SMP) after the rows
    TrailingBits,            // bits set after the last code or marker, in its byte
};

struct ProofResult {
    // What a strict decodeCcitt of the same stream returns (as measureCcitt):
    // its bytesUsed are the bytes to copy when the stream is carriable.
    DecodeResult decode;
    bool carriable = false;
    ProfileBreach breach = ProfileBreach::None;
    // Where the breach was met, counted from 0 (as DecodeResult's place of
    // damage; for NotWhole, that place itself; 0 where no place applies).
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::size_t byteOffset = 0;
    // Why the stream is not carriable, in words, for a report; empty when it
    // is.
    std::string reason;
};

// Proves `height` rows of `width` pixels in data[0, size) for `target`.
// Never reads data past `size`, writes no rows, always ends. width < 1 gives
// decode.status BadArgument; height 0 or less is an empty image, which is
// never carried. Out of memory gives NoMemory, not carriable.
ProofResult proveCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                       std::int32_t height, CarryTarget target);

// The words for a breach, as `reason` begins them.
const char* profileBreachText(ProfileBreach breach);

}  // namespace tarn::codec
