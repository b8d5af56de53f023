// SPDX-License-Identifier: MIT
// One offer a thread: the batch runs a save on each of its threads at once,
// and each thread's save must see only its own host's stream. The offer is
// plain data in thread-local storage (nothing to destroy at thread exit),
// and the stream stays in the host's memory.
#include "toolkit/fax/carried_stream.h"

namespace {

struct Offer {
    bool made = false;
    bool taken = false;
    // The bitmap as it was offered for.
    const std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerLine = 0;
    std::int32_t viewPerspective = 0;
    std::int32_t format = 0;
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;
};

thread_local Offer offer;

bool isFaxFormat(std::int32_t format) {
    return format == FMT_RAW_G3_1D || format == FMT_RAW_G3_2D || format == FMT_RAW_G4;
}

// The most bytes a stream of a width x height page can need, well above
// what any coder writes: a byte a pixel (a run of one pixel costs at most
// 14 bits and only at a row's start, 7 bits elsewhere) plus 4 bytes a row
// for EOLs, tag bits and fill, and room for the end marker. A larger
// stream holds something else besides the page and is not carried.
bool sizePlausible(std::int32_t size, const HostBitmap& bitmap) {
    const std::int64_t most =
        static_cast<std::int64_t>(bitmap.width) * bitmap.height + 4 * std::int64_t{bitmap.height} + 64;
    return size >= 1 && size <= most;
}

}  // namespace

namespace tarn::fax {

CarriedBytes takeCarriedStream(const HostBitmap& bitmap, std::int32_t format) {
    if (!offer.made || offer.taken || offer.format != format || offer.bits != bitmap.bits ||
        offer.width != bitmap.width || offer.height != bitmap.height || offer.bytesPerLine != bitmap.bytesPerLine ||
        offer.viewPerspective != bitmap.viewPerspective || !sizePlausible(offer.size, bitmap)) {
        return {};
    }
    offer.taken = true;
    return {offer.data, offer.size};
}

}  // namespace tarn::fax

extern "C" TARN_EXPORT std::int32_t TARN_CALL faxOfferCodedStream(const HostBitmap* bitmap, std::int32_t format,
                                                                  const void* data, std::int32_t size) {
    if (bitmap == nullptr || data == nullptr || size < 1 || !isFaxFormat(format)) return ERR_FILE_FORMAT;
    offer = Offer{};
    offer.made = true;
    offer.bits = bitmap->bits;
    offer.width = bitmap->width;
    offer.height = bitmap->height;
    offer.bytesPerLine = bitmap->bytesPerLine;
    offer.viewPerspective = bitmap->viewPerspective;
    offer.format = format;
    offer.data = static_cast<const std::uint8_t*>(data);
    offer.size = size;
    return RESULT_OK;
}

extern "C" TARN_EXPORT std::int32_t TARN_CALL faxWithdrawCodedStream() {
    const bool taken = offer.made && offer.taken;
    offer = Offer{};
    return taken ? 1 : 0;
}
