// SPDX-License-Identifier: MIT
// Proving a coded stream whole before it is carried over into another file:
// it is decoded once, strictly, and kept only when it gives exactly the
// image's rows; it is then cut to the bytes those rows (and their end
// marker) use. Pages without a stream that can be carried get one from our
// Group 4 encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <optional>
#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/image.h"

#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

enum class StreamCheck {
    Whole,    // decodes cleanly to every row: `stream` holds it, trimmed
    Damaged,  // does not: never to be copied
};

struct StreamCheckResult {
    StreamCheck check = StreamCheck::Damaged;
    CodedStream stream;          // when Whole
    std::int32_t rowsLost = 0;   // when Damaged: rows even a lenient decode loses
    codec::DecodeResult damage;  // when Damaged: the strict decode, with where the data broke
    std::string reason;          // when Damaged, in words
};

// Decodes `bytes` as `coding` into width x height rows. Whole streams come
// back trimmed; `decoded`, when given, receives the rows (for Damaged
// streams what a lenient decode salvages, the rest white). Without it a
// whole stream is only measured (proven as strictly, no rows written).
// With `target`, a whole stream is also proven for that output: the same one
// decode says whether it is inside the readers' conformance profile
// (CodedStream::provenFor, carriable, notCarriable).
StreamCheckResult checkCodedStream(codec::CcittCoding coding, const std::uint8_t* bytes, std::size_t size,
                                   std::int32_t width, std::int32_t height, host::Image* decoded = nullptr,
                                   std::optional<codec::CarryTarget> target = std::nullopt);

struct StreamProof {
    bool carriable = false;
    std::string reason;  // why not, when not
};

// Whether `stream` (of a width x height page) may be carried into `target`:
// the proof made when it was read for that target, or one made now.
StreamProof proofFor(const CodedStream& stream, std::int32_t width, std::int32_t height, codec::CarryTarget target);

// The stream coded as Group 4 straight from its changing elements, no row
// drawn; that strict pass proves it whole too. False, `g4` untouched, when
// it does not decode whole.
bool transcodeToG4(codec::CcittCoding from, const std::uint8_t* bytes, std::size_t size, std::int32_t width,
                   std::int32_t height, CodedStream& g4);

// The page's pixels: its image, or for a page read without them (image.bits
// empty, its coded stream kept: ReadOptions::pixelsOnDemand) its stream
// decoded into `scratch`. Nothing when that stream does not decode.
const host::Image* pagePixels(const Page& page, host::Image& scratch);

// The image coded as Group 4 by our encoder, with its EOFB. False when the
// encoder refuses (an empty image, or memory runs out).
bool encodeG4(const host::Image& image, CodedStream& stream);

}  // namespace tarn::smptool
