// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/coded_stream.h"

namespace tarn::smptool {

StreamCheckResult checkCodedStream(codec::CcittCoding coding, const std::uint8_t* bytes, std::size_t size,
                                   std::int32_t width, std::int32_t height, host::Image* decoded) {
    StreamCheckResult result;
    if (width < 1 || height < 1) {
        result.reason = "an empty image";
        return result;
    }
    host::Image scratch;
    host::Image& rows = decoded != nullptr ? *decoded : scratch;
    const std::int32_t xResolution = rows.xResolution;
    const std::int32_t yResolution = rows.yResolution;
    rows = host::Image::blank(width, height);
    rows.xResolution = xResolution;
    rows.yResolution = yResolution;
    const codec::DecodeResult decodedRows = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                               static_cast<std::size_t>(rows.bytesPerLine));
    if (decodedRows.status != codec::DecodeStatus::Ok || decodedRows.rowsDecoded != height) {
        result.reason = "damaged " + std::string(ccittCodingName(coding)) + " data: row " +
                        std::to_string(decodedRows.rowsDecoded + 1) + " of " + std::to_string(height) +
                        " does not decode";
        // What can be saved: G3 resumes at the next EOL, so more than the
        // rows before the damage may be kept.
        codec::DecodeOptions lenient;
        lenient.lenient = true;
        const codec::DecodeResult salvaged = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                                static_cast<std::size_t>(rows.bytesPerLine), lenient);
        result.rowsLost = height - salvaged.rowsDecoded;
        return result;
    }
    result.check = StreamCheck::Whole;
    result.stream.coding = codingOf(coding);
    result.stream.bytes.assign(bytes, bytes + decodedRows.bytesUsed);
    result.stream.endMarker = decodedRows.endMarker;
    return result;
}

bool encodeG4(const host::Image& image, CodedStream& stream) {
    stream.coding = Coding::G4;
    stream.bytes.clear();
    stream.endMarker = true;
    return codec::encodeCcitt(codec::CcittCoding::G4, image.bits.data(), static_cast<std::size_t>(image.bytesPerLine),
                              image.width, image.height, 0, stream.bytes) == codec::EncodeStatus::Ok;
}

const char* ccittCodingName(codec::CcittCoding coding) {
    switch (coding) {
        case codec::CcittCoding::G3_1D: return "G3 1D";
        case codec::CcittCoding::G3_2D: return "G3 2D";
        case codec::CcittCoding::G4: return "G4";
    }
    return "CCITT";
}

std::optional<codec::CcittCoding> ccittCodingOf(Coding coding) {
    switch (coding) {
        case Coding::G3_1D: return codec::CcittCoding::G3_1D;
        case Coding::G3_2D: return codec::CcittCoding::G3_2D;
        case Coding::G4: return codec::CcittCoding::G4;
        case Coding::None:
        case Coding::PackBits: break;
    }
    return std::nullopt;
}

Coding codingOf(codec::CcittCoding coding) {
    switch (coding) {
        case codec::CcittCoding::G3_1D: return Coding::G3_1D;
        case codec::CcittCoding::G3_2D: return Coding::G3_2D;
        case codec::CcittCoding::G4: return Coding::G4;
    }
    return Coding::G4;
}

const char* carryActionName(CarryAction action) {
    switch (action) {
        case CarryAction::Copied: return "copied";
        case CarryAction::Recoded: return "recoded";
        case CarryAction::Salvaged: return "salvaged";
    }
    return "recoded";
}

}  // namespace tarn::smptool
