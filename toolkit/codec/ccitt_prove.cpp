// SPDX-License-Identifier: MIT
// proveCcitt: the stream decoder's proving decode, and the rules of each
// carry target on what follows the rows.
#include "toolkit/codec/ccitt_prove.h"

#include <string>

#include "toolkit/codec/ccitt_stream_decoder.h"

namespace tarn::codec {
namespace {

// There is no default case, so a compiler can warn when an enumerator has no text; a value outside
// the enum falls through to the last return.
const char* statusText(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ok: return "it decodes";
        case DecodeStatus::BadCode: return "a bit pattern that is no code";
        case DecodeStatus::RunTooLong: return "a run or change past the end of the row";
        case DecodeStatus::PrematureEnd: return "the data ends before the last row";
        case DecodeStatus::BadArgument: return "the image has no width";
        case DecodeStatus::NoMemory: return "no memory to decode it";
    }
    return "damage";
}

// Rows are counted from 1 in words, as a person reads a page; the column and
// the byte offset from 0, as the data is laid out.
std::string placeText(std::int32_t row, std::int32_t height, std::int32_t column, std::size_t byteOffset) {
    // Only the row is shifted: row 4 of 100, column 16, offset 37 reads "row 5 of 100, column 16,
    // byte offset 37".
    return "row " + std::to_string(row + 1) + " of " + std::to_string(height) + ", column " + std::to_string(column) +
           ", byte offset " + std::to_string(byteOffset);
}

// Leaves `reason` alone, because its wording depends on the breach and place set here; callers
// fill it in afterwards.
void refuse(ProofResult& proof, ProfileBreach breach, std::int32_t row, std::int32_t column, std::size_t byteOffset) {
    proof.carriable = false;
    proof.breach = breach;
    proof.row = row;
    proof.column = column;
    proof.byteOffset = byteOffset;
}

// A G3 stream into SMP ends with RTC, as the format's G3 streams do; G4
// everywhere ends with EOFB. TIFF's Compression 3 needs no RTC.
bool needsEndMarker(CcittCoding coding, CarryTarget target) {
    // G3 into PDF is turned away before this is asked, so only G3 into TIFF gives false.
    return coding == CcittCoding::G4 || target == CarryTarget::Smp;
}

}  // namespace

const char* profileBreachText(ProfileBreach breach) {
    switch (breach) {
        case ProfileBreach::None: return "carriable";
        case ProfileBreach::NotWhole: return "the stream does not decode whole";
        case ProfileBreach::CodingNotCarried: return "only Group 4 streams are carried into PDF";
        case ProfileBreach::MissingEol: return "a row without an EOL before it";
        case ProfileBreach::FillBits: return "fill bits before an EOL, which the target does not declare";
        case ProfileBreach::FirstRowTwoDimensional: return "a first row coded two-dimensionally";
        case ProfileBreach::ZeroRun: return "a run of 0 pixels inside a row";
        case ProfileBreach::RunAfterRow: return "a run of 0 pixels after the end of a row";
        case ProfileBreach::PassAtRowEnd: return "a pass code that reaches the end of the row";
        case ProfileBreach::RepeatedMakeUp: return "a make-up code after a make-up code other than 2560";
        case ProfileBreach::MissingEndMarker: return "no whole end marker after the last row";
        case ProfileBreach::TrailingBits: return "bits set after the last code in its byte";
    }
    return "outside the carried profile";
}

// Settles the arguments and the target's coding first, then runs one strict decode that also
// checks the profile, and turns the first failed condition into a breach, a place and a sentence.
ProofResult proveCcitt(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                       std::int32_t height, CarryTarget target) {
    ProofResult proof;
    // Must come before any decode, since decodeStream leaves the checking of width and height to
    // its caller. With no rows the decode status stays at its default, even when the width is bad
    // too.
    if (height <= 0 || width < 1) {
        if (width < 1 && height > 0) proof.decode.status = DecodeStatus::BadArgument;
        refuse(proof, ProfileBreach::NotWhole, 0, 0, 0);
        proof.reason = std::string(profileBreachText(ProfileBreach::NotWhole)) +
                       (height <= 0 ? ": the image has no rows" : ": the image has no width");
        return proof;
    }
    // The coding alone decides the refusal, so no profile is checked, but the stream is still
    // decoded to fill `proof.decode`. A damaged G3 stream is therefore reported here as
    // CodingNotCarried, with the damage visible only in the decode status.
    if (target == CarryTarget::Pdf && coding != CcittCoding::G4) {
        proof.decode = decode::decodeStream(coding, data, size, width, height, nullptr, 0, false, nullptr);
        refuse(proof, ProfileBreach::CodingNotCarried, 0, 0, 0);
        proof.reason = profileBreachText(ProfileBreach::CodingNotCarried);
        return proof;
    }

    decode::StreamProof found;
    proof.decode = decode::decodeStream(coding, data, size, width, height, nullptr, 0, false, &found);
    const DecodeResult& decoded = proof.decode;
    const bool whole = decoded.status == DecodeStatus::Ok && decoded.rowsDecoded == height;
    // What follows the rows is placed after the last one.
    const auto rowsEnd = static_cast<std::size_t>(found.rowsEnd / 8);
    // The tests follow stream order: rows, end marker, then the bits after it. A whole decode has
    // to be established first, because the marker and tail findings describe what follows complete
    // rows.
    if (!whole) {
        refuse(proof, ProfileBreach::NotWhole, decoded.row, decoded.column, decoded.byteOffset);
    } else if (found.breaches.breach != ProfileBreach::None) {
        // The log counts bits, so a breach at bit 83 is reported at byte 10.
        refuse(proof, found.breaches.breach, found.breachRow, found.breaches.column,
               static_cast<std::size_t>(found.breaches.bit / 8));
    } else if (decoded.endMarker && !found.endMarkerPlain) {
        // A row equal to `height` stands for the place after the last row, and the wording below
        // relies on it. An RTC with fill bits is refused even for TIFF, which could do without
        // one.
        refuse(proof, ProfileBreach::FillBits, height, 0, rowsEnd);
    } else if (!decoded.endMarker && needsEndMarker(coding, target)) {
        refuse(proof, ProfileBreach::MissingEndMarker, height, 0, rowsEnd);
    } else if (!found.tailClear) {
        // The tail shares the last byte counted in bytesUsed: with 120 bytes used, the offset is
        // 119.
        refuse(proof, ProfileBreach::TrailingBits, height, 0, decoded.bytesUsed - 1);
    } else {
        // Returns before any wording is built, so `reason` stays empty.
        proof.carriable = true;
        return proof;
    }
    proof.reason = profileBreachText(proof.breach);
    // Tested before the row number, since only this breach also names the decoder's status.
    if (proof.breach == ProfileBreach::NotWhole) {
        proof.reason += std::string(": ") + statusText(decoded.status) + " at " +
                        placeText(proof.row, height, proof.column, proof.byteOffset);
    } else if (proof.row >= height) {
        // Avoids naming a row that does not exist: with 100 rows this says "after row 100" rather
        // than "row 101 of 100".
        proof.reason +=
            " (after row " + std::to_string(height) + ", byte offset " + std::to_string(proof.byteOffset) + ")";
    } else {
        proof.reason += " (" + placeText(proof.row, height, proof.column, proof.byteOffset) + ")";
    }
    return proof;
}

}  // namespace tarn::codec
