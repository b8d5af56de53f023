// SPDX-License-Identifier: MIT
// The fax filter library: faxSave writes a bitmap as one headerless CCITT
// stream, in the coding its raw format code names, through the kernel's file
// functions from the handle's current position; or, when the host offered
// this thread a stream for the very bitmap and format, writes that stream
// as it is (carried_stream.h).
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "abi/toolkit_abi.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codings/codings.h"
#include "toolkit/fax/carried_stream.h"
#include "toolkit/kernel/bitmap_checks.h"

namespace {

// The fax library codes the CCITT codings only.
bool codingForFormat(std::int32_t format, tarn::codec::CcittCoding& coding) {
    const tarn::codings::CodingRow* row = tarn::codings::codingOfRawFormat(format);
    if (row == nullptr || !row->ccitt) return false;
    coding = *row->ccitt;
    return true;
}

// The bitmap's rows top row first: its own storage when it is stored that
// way, else a reordered copy in `copy`.
const std::uint8_t* topDownRows(const HostBitmap* bitmap, std::vector<std::uint8_t>& copy) {
    if (bitmap->viewPerspective == VIEW_TOP_DOWN) return bitmap->bits;
    const auto stride = static_cast<std::size_t>(bitmap->bytesPerLine);
    const auto height = static_cast<std::size_t>(bitmap->height);
    copy.resize(stride * height);
    for (std::size_t row = 0; row < height; ++row) {
        std::memcpy(copy.data() + row * stride, bitmap->bits + (height - 1 - row) * stride, stride);
    }
    return copy.data();
}

std::int32_t writeAll(std::int32_t handle, const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // Pieces of at most 1 GiB, as counts are 32-bit.
        const std::size_t piece = std::min<std::size_t>(size - done, std::size_t{1} << 30);
        const auto count = static_cast<std::int32_t>(piece);
        if (krnDefaultWrite(handle, bytes + done, count, 0) != count) return ERR_FILE_WRITE;
        done += piece;
    }
    return RESULT_OK;
}

}  // namespace

extern "C" TARN_EXPORT std::int32_t TARN_CALL faxSave(SaveRequest*, std::int32_t handle, HostBitmap* bitmap,
                                                      std::intptr_t, std::int32_t format, std::int32_t, std::intptr_t,
                                                      std::intptr_t, std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t) {
    tarn::codec::CcittCoding coding;
    if (!codingForFormat(format, coding)) return ERR_FILE_FORMAT;
    if (bitmap == nullptr || bitmap->width < 1 || bitmap->height < 0 || bitmap->bitsPerPixel != 1) {
        return ERR_FILE_FORMAT;
    }
    if (bitmap->height > 0 && bitmap->bits == nullptr) return ERR_FILE_FORMAT;
    // The rows are walked and copied by bytesPerLine x height: a descriptor
    // whose rows would not hold the width, whose size wraps on the 32-bit
    // target, or that lies outside the storage it gives is refused before
    // any of that. A host bitmap that gives no storage size (0) is the
    // host's to get right; one that gives it is held to it, as the kernel
    // holds its own.
    if (!tarn::kernel::rowGeometrySound(*bitmap)) return ERR_FILE_FORMAT;
    if (bitmap->storageSize != 0 && !tarn::kernel::rowsWithinStorage(*bitmap)) return ERR_FILE_FORMAT;
    // The host's own stream of these very pixels, written as it is.
    if (const tarn::fax::CarriedBytes carried = tarn::fax::takeCarriedStream(*bitmap, format);
        carried.data != nullptr) {
        return writeAll(handle, carried.data, static_cast<std::size_t>(carried.size));
    }
    try {
        std::vector<std::uint8_t> reordered;
        const std::uint8_t* rows = topDownRows(bitmap, reordered);
        std::vector<std::uint8_t> coded;
        switch (tarn::codec::encodeCcitt(coding, rows, static_cast<std::size_t>(bitmap->bytesPerLine), bitmap->width,
                                         bitmap->height, tarn::codec::g3KForResolution(bitmap->yResolution & 0xFFFF),
                                         coded)) {
            case tarn::codec::EncodeStatus::Ok: break;
            case tarn::codec::EncodeStatus::BadArgument: return ERR_FILE_FORMAT;
            case tarn::codec::EncodeStatus::NoMemory: return ERR_NO_MEMORY;
        }
        return writeAll(handle, coded.data(), coded.size());
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
}
