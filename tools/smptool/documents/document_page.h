// SPDX-License-Identifier: MIT
// A page on its way into a document (PDF or multi-page TIFF): its pixels,
// and the CCITT stream it was read from when that stream can be carried
// over as it is, already proven whole (see coded_stream.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/image.h"

namespace tarn::smptool {

struct CodedStream {
    codec::CcittCoding coding = codec::CcittCoding::G4;
    // Exactly the bytes the page needs: its rows and, when the stream has
    // it, the end marker (EOFB or RTC); nothing after.
    std::vector<std::uint8_t> bytes;
    bool endMarker = false;
};

struct DocumentPage {
    host::Image image;
    std::optional<CodedStream> coded;
};

}  // namespace tarn::smptool
