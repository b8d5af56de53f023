// SPDX-License-Identifier: MIT
#include "tools/smptool/pages/coded_stream.h"

#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_prove.h"
#include "toolkit/codec/ccitt_transcode.h"
#include "toolkit/hostlib/damage_message.h"

namespace tarn::smptool {

namespace {

void keepWhole(StreamCheckResult& result, codec::CcittCoding coding, const std::uint8_t* bytes,
               const codec::DecodeResult& decoded) {
    result.check = StreamCheck::Whole;
    result.stream.coding = codings::codingOf(coding);
    result.stream.bytes.assign(bytes, bytes + decoded.bytesUsed);
    result.stream.endMarker = decoded.endMarker;
}

void keepProof(CodedStream& stream, codec::CarryTarget target, const codec::ProofResult& proof) {
    stream.provenFor = target;
    stream.carriable = proof.carriable;
    stream.notCarriable = proof.reason;
}

}  // namespace

StreamProof proofFor(const CodedStream& stream, std::int32_t width, std::int32_t height, codec::CarryTarget target) {
    if (stream.provenFor == target) return {stream.carriable, stream.notCarriable};
    const std::optional<codec::CcittCoding> coding = codings::codingRow(stream.coding).ccitt;
    if (!coding) return {false, "not a CCITT stream"};
    codec::ProofResult proof =
        codec::proveCcitt(*coding, stream.bytes.data(), stream.bytes.size(), width, height, target);
    return {proof.carriable, std::move(proof.reason)};
}

bool transcodeToG4(codec::CcittCoding from, const std::uint8_t* bytes, std::size_t size, std::int32_t width,
                   std::int32_t height, CodedStream& g4) {
    // Group 4 of a Group 3 page is smaller than the Group 3 stream: room for
    // that from the start spares the coder's growing and copying, and the
    // room left over is given back only where it is much (a long document
    // holds its pages coded).
    std::vector<std::uint8_t> coded;
    coded.reserve(size + 4096);
    if (codec::transcodeToG4(from, bytes, size, width, height, coded).status != codec::DecodeStatus::Ok) return false;
    if (coded.capacity() - coded.size() > coded.size() / 4) coded.shrink_to_fit();
    g4.coding = Coding::G4;
    g4.bytes = std::move(coded);
    g4.endMarker = true;
    return true;
}

StreamCheckResult checkCodedStream(codec::CcittCoding coding, const std::uint8_t* bytes, std::size_t size,
                                   std::int32_t width, std::int32_t height, host::Image* decoded,
                                   std::optional<codec::CarryTarget> target) {
    StreamCheckResult result;
    if (width < 1 || height < 1) {
        result.reason = "an empty image";
        return result;
    }
    if (decoded == nullptr) {
        // No rows wanted: the stream is measured, which proves it whole as a
        // strict decode does without touching a page of memory for its rows,
        // and for an output, inside its profile in the same pass. Only damage
        // needs the rows, for what a lenient decode would save.
        std::optional<codec::ProofResult> proof;
        if (target) proof = codec::proveCcitt(coding, bytes, size, width, height, *target);
        const codec::DecodeResult measured =
            proof ? proof->decode : codec::measureCcitt(coding, bytes, size, width, height);
        if (measured.status == codec::DecodeStatus::Ok && measured.rowsDecoded == height) {
            keepWhole(result, coding, bytes, measured);
            if (proof) keepProof(result.stream, *target, *proof);
            return result;
        }
        host::Image scratch;
        return checkCodedStream(coding, bytes, size, width, height, &scratch, target);
    }
    host::Image& rows = *decoded;
    const std::int32_t xResolution = rows.xResolution;
    const std::int32_t yResolution = rows.yResolution;
    rows = host::Image::blank(width, height);
    rows.xResolution = xResolution;
    rows.yResolution = yResolution;
    const codec::DecodeResult decodedRows = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                               static_cast<std::size_t>(rows.bytesPerLine));
    if (decodedRows.status != codec::DecodeStatus::Ok || decodedRows.rowsDecoded != height) {
        result.damage = decodedRows;
        result.reason = host::strictDamage(decodedRows);
        // What can be saved: G3 resumes at the next EOL, so more than the
        // rows before the damage may be kept.
        codec::DecodeOptions lenient;
        lenient.lenient = true;
        const codec::DecodeResult salvaged = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                                static_cast<std::size_t>(rows.bytesPerLine), lenient);
        result.rowsLost = height - salvaged.rowsDecoded;
        return result;
    }
    keepWhole(result, coding, bytes, decodedRows);
    if (target) keepProof(result.stream, *target, codec::proveCcitt(coding, bytes, size, width, height, *target));
    return result;
}

const host::Image* pagePixels(const Page& page, host::Image& scratch) {
    // A page coded as it was read for a document keeps that stream only.
    const std::optional<CodedStream>& kept = page.coded ? page.coded : page.recoded;
    if (!page.image.bits.empty() || !kept) return &page.image;
    const std::optional<codec::CcittCoding> coding = codings::codingRow(kept->coding).ccitt;
    if (!coding) return nullptr;
    scratch = host::Image::blank(page.image.width, page.image.height);
    scratch.xResolution = page.image.xResolution;
    scratch.yResolution = page.image.yResolution;
    const codec::DecodeResult decoded =
        codec::decodeCcitt(*coding, kept->bytes.data(), kept->bytes.size(), scratch.width, scratch.height,
                           scratch.bits.data(), static_cast<std::size_t>(scratch.bytesPerLine));
    if (decoded.status != codec::DecodeStatus::Ok) return nullptr;
    return &scratch;
}

bool encodeG4(const host::Image& image, CodedStream& stream) {
    stream.coding = Coding::G4;
    stream.bytes.clear();
    stream.endMarker = true;
    return codec::encodeCcitt(codec::CcittCoding::G4, image.bits.data(), static_cast<std::size_t>(image.bytesPerLine),
                              image.width, image.height, 0, stream.bytes) == codec::EncodeStatus::Ok;
}

}  // namespace tarn::smptool
