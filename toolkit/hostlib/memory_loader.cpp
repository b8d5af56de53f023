// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/memory_loader.h"

#include "toolkit/codec/packbits.h"
#include "toolkit/codings/codings.h"

namespace tarn::host {

namespace {

// Decodes headerless coded data, handed over in memory, into a bitmap. The installed callback
// describes the data, the description is checked against the load target and the byte limit, a
// bitmap is created or laid over the target's rows, and the decoder chosen by the raw format fills
// it. What a load depends on sits in one state per thread, so the callback, settings and target
// have to be set on the thread that loads, and the report read there afterwards.
struct ThreadLoaderState {
    RawInfoCallback callback = nullptr;
    std::intptr_t userValue = 0;
    LoadSettings settings;
    DecodeReport report;
    // Borrowed: the bitmap has to outlive the loads that use it, and stays the target until
    // setLoadTarget is called again.
    const HostBitmap* target = nullptr;
};

ThreadLoaderState& threadState() {
    thread_local ThreadLoaderState state;
    return state;
}

std::int32_t decodeInto(const RawInfo& info, const std::uint8_t* data, std::size_t size, std::uint8_t* rows,
                        std::size_t stride) {
    ThreadLoaderState& state = threadState();
    codec::DecodeOptions options;
    options.lenient = state.settings.lenient;
    const codings::CodingRow* coding = codings::codingOfRawFormat(info.format);
    // Returns before the report is filled, so `decoded` stays false for a format without a coding.
    if (coding == nullptr) return ERR_FILE_FORMAT;
    const codec::DecodeResult result =
        coding->ccitt ? codec::decodeCcitt(*coding->ccitt, data, size, info.width, info.height, rows, stride, options)
                      : codec::decodePackBits(data, size, info.width, info.height, rows, stride, options);
    // Kept before the status is reduced to a result code, since several statuses share one code
    // and only the report still tells them apart.
    state.report = DecodeReport{true, result};
    switch (result.status) {
        case codec::DecodeStatus::Ok: return RESULT_OK;
        case codec::DecodeStatus::BadArgument: return ERR_FILE_FORMAT;
        case codec::DecodeStatus::NoMemory: return ERR_NO_MEMORY;
        // The three kinds of damaged data all end in ERR_FILE_READ below.
        case codec::DecodeStatus::BadCode:
        case codec::DecodeStatus::RunTooLong:
        case codec::DecodeStatus::PrematureEnd: break;
    }
    return ERR_FILE_READ;
}

// Whether the work bitmap of this size can be a view of the target: same
// size, one bit a pixel, rows top down and padded as the kernel pads them.
bool viewable(const HostBitmap* target, const RawInfo& info) {
    // The row sizes must agree because the decoder steps through the target's storage by the work
    // bitmap's own bytesPerLine.
    return target != nullptr && target->bits != nullptr && target->bitsPerPixel == 1 && target->width == info.width &&
           target->height == info.height && target->viewPerspective == VIEW_TOP_DOWN &&
           static_cast<std::uint32_t>(target->bytesPerLine) == paddedRowBytes(static_cast<std::uint32_t>(info.width));
}

}  // namespace

void setLoadTarget(const HostBitmap* target) { threadState().target = target; }

void setLoadSettings(const LoadSettings& settings) { threadState().settings = settings; }
const LoadSettings& loadSettings() { return threadState().settings; }
const DecodeReport& lastDecodeReport() { return threadState().report; }
void clearDecodeReport() { threadState().report = DecodeReport{}; }

RawInfoCallback TARN_CALL hostSetRawInfoCallback(RawInfoCallback callback, std::intptr_t userValue) {
    ThreadLoaderState& state = threadState();
    const RawInfoCallback previous = state.callback;
    state.callback = callback;
    state.userValue = userValue;
    // Only the callback is handed back. A caller that wants to restore both must read
    // hostGetRawInfoUserValue before installing the new pair.
    return previous;
}

std::intptr_t TARN_CALL hostGetRawInfoUserValue() { return threadState().userValue; }

std::int32_t TARN_CALL hostLoadFromMemory(const void* data, HostBitmap* bitmap, std::int32_t structSize, std::int32_t,
                                          std::int32_t, std::int32_t dataSize, std::int32_t, std::int32_t) {
    ThreadLoaderState& state = threadState();
    // Cleared first, so that an early return leaves no report from the load before.
    state.report = DecodeReport{};
    if (state.callback == nullptr || data == nullptr || dataSize < 0) return ERR_FILE_FORMAT;
    RawInfo info{};
    const std::int32_t described = state.callback(0, &info, state.userValue);
    if (described != RESULT_OK) return described;
    // Negative sizes have to go here, ahead of the unsigned casts in the size calculation.
    if (info.bitsPerPixel != 1 || info.width < 0 || info.height < 0) return ERR_FILE_FORMAT;
    // Exact, where the row sink can only compare rows padded to 4 bytes.
    if (state.target != nullptr && (info.width != state.target->width || info.height != state.target->height)) {
        state.report.otherImage = true;
        state.report.width = info.width;
        state.report.height = info.height;
        return ERR_FILE_READ;
    }

    // The size is checked before anything is allocated, so a small file that
    // claims a huge image costs nothing. The decoder writes straight into the
    // work bitmap's storage: one bitmap, no copy.
    const std::uint64_t padded =
        static_cast<std::uint64_t>(paddedRowBytes(static_cast<std::uint32_t>(info.width))) * info.height;
    // The second bound keeps the size within the 32-bit storageSize. With the default settings,
    // rows 100000 pixels wide take 12500 bytes: 20000 of them (250000000 bytes) pass, 22000
    // (275000000) exceed 268435456 and are refused.
    if (padded > state.settings.maxImageBytes || padded > INT32_MAX) return ERR_NO_MEMORY;
    const bool view = info.width > 0 && info.height > 0 && viewable(state.target, info);
    const std::int32_t made = view ? krnInitBitmap(bitmap, structSize, info.width, info.height, 1)
                                   : krnCreateBitmap(bitmap, structSize, KRN_SOURCE_NONE, info.width, info.height, 1, 0,
                                                     nullptr, VIEW_TOP_DOWN, nullptr, 0);
    // An empty image is finished once its bitmap is made: it succeeds with no decoder run and
    // `decoded` still false.
    if (made != RESULT_OK || info.width == 0 || info.height == 0) return made;
    if (view) {
        bitmap->bits = state.target->bits;
        bitmap->storageSize = static_cast<std::int32_t>(padded);
    }
    // With a view these writes land in the target itself, so a decode that fails partway can leave
    // rows in it.
    return decodeInto(info, static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(dataSize), bitmap->bits,
                      static_cast<std::size_t>(bitmap->bytesPerLine));
}

}  // namespace tarn::host
