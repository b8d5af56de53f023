// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/coded_stream.h"

#include "toolkit/codec/bit_reader.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/hostlib/damage_message.h"

namespace tarn::smptool {

namespace {

// Proves that a CCITT stream decodes to exactly the rows its page claims, and keeps its bytes only
// when it does; it also gets pixels back from a kept stream and codes pixels as G4. A check either
// measures the stream or decodes it into the caller's image, and both ways end here when the
// stream is whole. Only the bytes the decoder used are kept, so anything trailing after the image
// is dropped.
void keepWhole(StreamCheckResult& result, codec::CcittCoding coding, const std::uint8_t* bytes,
               const codec::DecodeResult& decoded) {
    result.check = StreamCheck::Whole;
    result.stream.coding = codings::codingOf(coding);
    result.stream.bytes.assign(bytes, bytes + decoded.bytesUsed);
    result.stream.endMarker = decoded.endMarker;
}

}  // namespace

// With a null `decoded` the cheap measurement comes first, and pixels are allocated only if it
// finds damage. With an image given, its old content is replaced by the decoded rows, or by what
// could be saved of them. The stream in the result is filled only when it is whole.
StreamCheckResult checkCodedStream(codec::CcittCoding coding, const std::uint8_t* bytes, std::size_t size,
                                   std::int32_t width, std::int32_t height, host::Image* decoded) {
    StreamCheckResult result;
    if (width < 1 || height < 1) {
        result.reason = "an empty image";
        return result;
    }
    if (decoded == nullptr) {
        // No rows wanted: the stream is measured, which proves it as a strict
        // decode does without touching a page of memory for its rows. Only
        // damage needs them, for what a lenient decode would save.
        const codec::DecodeResult measured = codec::measureCcitt(coding, bytes, size, width, height);
        if (measured.status == codec::DecodeStatus::Ok && measured.rowsDecoded == height) {
            keepWhole(result, coding, bytes, measured);
            return result;
        }
        host::Image scratch;
        // This recurses once at most, since the pointer passed is not null. The salvaged rows go
        // away with scratch; the caller gets the damage, the reason and the count of lost rows.
        return checkCodedStream(coding, bytes, size, width, height, &scratch);
    }
    host::Image& rows = *decoded;
    // Assigning a blank image below replaces the whole object, so the caller's resolution is saved
    // first and put back after.
    const std::int32_t xResolution = rows.xResolution;
    const std::int32_t yResolution = rows.yResolution;
    rows = host::Image::blank(width, height);
    rows.xResolution = xResolution;
    rows.yResolution = yResolution;
    const codec::DecodeResult decodedRows = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                               static_cast<std::size_t>(rows.bytesPerLine));
    // A decode that ends without an error but short of `height` rows counts as damage too.
    if (decodedRows.status != codec::DecodeStatus::Ok || decodedRows.rowsDecoded != height) {
        result.damage = decodedRows;
        result.reason = host::strictDamage(decodedRows);
        // What can be saved: G3 resumes at the next EOL, so more than the
        // rows before the damage may be kept.
        codec::DecodeOptions lenient;
        lenient.lenient = true;
        const codec::DecodeResult salvaged = codec::decodeCcitt(coding, bytes, size, width, height, rows.bits.data(),
                                                                static_cast<std::size_t>(rows.bytesPerLine), lenient);
        // With 100 rows expected and 97 salvaged, 3 are lost.
        result.rowsLost = height - salvaged.rowsDecoded;
        return result;
    }
    keepWhole(result, coding, bytes, decodedRows);
    return result;
}

bool startsWithEol(const std::vector<std::uint8_t>& bytes) {
    // An EOL is at least 11 zero bits (fill may add more) and then a 1.
    constexpr std::uint64_t EOL_ZEROS = 11;
    codec::BitReader reader(bytes.data(), bytes.size());
    // The second test makes sure that the zeros ended at a 1 and not at the end of the data; an
    // empty stream or one of zeros alone gives false.
    return reader.skipZeros() >= EOL_ZEROS && reader.available() > 0;
}

// The result points into `page` or `scratch`, so both must live as long as it is used. Null means
// that the page has only a coded stream, and that its coding is not a CCITT one or it does not
// decode.
const host::Image* pagePixels(const Page& page, host::Image& scratch) {
    if (!page.image.bits.empty() || !page.coded) return &page.image;
    const std::optional<codec::CcittCoding> coding = codings::codingRow(page.coded->coding).ccitt;
    if (!coding) return nullptr;
    scratch = host::Image::blank(page.image.width, page.image.height);
    scratch.xResolution = page.image.xResolution;
    scratch.yResolution = page.image.yResolution;
    const codec::DecodeResult decoded =
        codec::decodeCcitt(*coding, page.coded->bytes.data(), page.coded->bytes.size(), scratch.width, scratch.height,
                           scratch.bits.data(), static_cast<std::size_t>(scratch.bytesPerLine));
    if (decoded.status != codec::DecodeStatus::Ok) return nullptr;
    return &scratch;
}

// The stream is overwritten from the start, so after a false return its former content is gone and
// the new one must not be used.
bool encodeG4(const host::Image& image, CodedStream& stream) {
    stream.coding = Coding::G4;
    stream.bytes.clear();
    stream.endMarker = true;
    return codec::encodeCcitt(codec::CcittCoding::G4, image.bits.data(), static_cast<std::size_t>(image.bytesPerLine),
                              image.width, image.height, 0, stream.bytes) == codec::EncodeStatus::Ok;
}

}  // namespace tarn::smptool
