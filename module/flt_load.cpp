// SPDX-License-Identifier: MIT
// fltLoad: reads an SMP file into a work bitmap and delivers its rows to the
// host's row sink.
#include "module/flt_load.h"

#include "abi/toolkit_abi.h"
#include "module/exports.h"
#include "module/smp_header.h"
#include "module/thread_context.h"

namespace {

// What the raw-data description callback tells the host's memory loader,
// taken from the header.
struct RawLoadParams {
    std::int32_t compression;
    std::int32_t width;   // bytes per line x 8
    std::int32_t height;  // number of lines
};

// White at index 0, black at index 1: a 0 bit is white.
constexpr std::uint8_t SMP_PALETTE[8] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

// Everything one load owns. Released on every exit in this order: the work
// bitmap (when it owns storage), the row buffer, the data buffer, the file.
struct LoadState {
    HostBitmap workBitmap{};
    std::int32_t handle = -1;
    void* dataBuffer = nullptr;
    void* rowBuffer = nullptr;

    LoadState() = default;
    LoadState(const LoadState&) = delete;
    LoadState& operator=(const LoadState&) = delete;
    ~LoadState() {
        if ((workBitmap.flags & BITMAP_OWNS_STORAGE) != 0) krnFreeBitmap(&workBitmap);
        if (rowBuffer != nullptr) krnFree(rowBuffer);
        if (dataBuffer != nullptr) krnFree(dataBuffer);
        if (handle != -1) ioClose(handle);
    }
};

// Fills the host's RawInfo from the RawLoadParams given as user value.
std::int32_t TARN_CALL smpRawInfoCallback(std::intptr_t, RawInfo* info, std::intptr_t userValue) {
    const auto* params = reinterpret_cast<const RawLoadParams*>(userValue);
    info->format = smpRawFormat(params->compression);
    info->width = params->width;
    info->height = params->height;
    info->bitsPerPixel = 1;
    info->headerSize = 0;
    info->rawOptions = 9;
    return RESULT_OK;
}

// Has the host's memory loader decode the data, with our description of it
// installed around that one call; the host's previous callback and user
// value are back in place before this returns, whatever the loader gave.
std::int32_t smpLoadFromMemory(const LoadRequest* request, LoadState& state, RawLoadParams& params,
                               std::int32_t dataSize) {
    const std::intptr_t previousUserValue = request->getRawInfoUserValue();
    const RawInfoCallback previousCallback =
        request->setRawInfoCallback(smpRawInfoCallback, reinterpret_cast<std::intptr_t>(&params));
    const std::int32_t result =
        request->loadFromMemory(state.dataBuffer, &state.workBitmap, HOST_BITMAP_SIZE, 1, 0, dataSize, 0, 0);
    request->setRawInfoCallback(previousCallback, previousUserValue);
    return result;
}

// Hands the work bitmap to the host's row sink one row at a time, top row
// first, the first and last rows flagged as such.
std::int32_t smpDeliverRows(const LoadRequest* request, LoadState& state) {
    const std::int32_t bytesPerLine = state.workBitmap.bytesPerLine;
    state.rowBuffer = krnAlloc(bytesPerLine);
    if (state.rowBuffer == nullptr) return ERR_NO_MEMORY;
    for (std::int32_t row = 0; row < state.workBitmap.height; ++row) {
        if (krnGetRow(&state.workBitmap, state.rowBuffer, row, bytesPerLine) != bytesPerLine) return ERR_FILE_READ;
        std::int32_t flags = ROW_FLAGS_ALWAYS;
        if (row == 0) flags |= ROW_FLAG_FIRST;
        if (row == state.workBitmap.height - 1) flags |= ROW_FLAG_LAST;
        const std::int32_t result = request->rowSink(request->sinkContext, request->target, state.rowBuffer, flags, row,
                                                     1, request->sinkUserValue);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

}  // namespace

std::int32_t smpRawFormat(std::int32_t compression) {
    switch (compression) {
        case SMP_CCITT_G3_1D: return FMT_RAW_G3_1D;
        case SMP_CCITT_G3_2D: return FMT_RAW_G3_2D;
        case SMP_CCITT_G4: return FMT_RAW_G4;
        case SMP_PACKBITS: return FMT_RAW_PACKBITS;
        default: return 0;
    }
}

extern "C" TARN_EXPORT std::int32_t TARN_CALL fltLoad(LoadRequest* request) {
    // The target gets its palette first, whatever follows.
    krnSetPalette(request->target, SMP_PALETTE, 2);
    LoadState state;
    krnInitBitmap(&state.workBitmap, HOST_BITMAP_SIZE, 0, 0, 0);

    state.handle = ioOpen(request->fileName, KRN_O_RDONLY, KRN_S_IREAD);
    if (state.handle == -1) return ERR_FILE_OPEN;

    // The header is taken on trust: identification is fltInfo's. Only the
    // three fields that describe the image are used.
    SmpHeader header{};
    ioSeek(state.handle, 0, KRN_SEEK_SET);
    if (ioRead(state.handle, header.bytes, SMP_HEADER_SIZE) == 0) return ERR_FILE_READ;
    RawLoadParams params{smpGetS16(header, SMP_OFFSET_COMPRESSION), smpGetS16(header, SMP_OFFSET_BYTES_PER_LINE) * 8,
                         smpGetS16(header, SMP_OFFSET_LINES)};

    // The image data is everything after the header; no size field counts.
    const std::int32_t fileSize = ioSeek(state.handle, 0, KRN_SEEK_END);
    if (fileSize <= SMP_HEADER_SIZE) return ERR_FILE_READ;
    const std::int32_t dataSize = fileSize - SMP_HEADER_SIZE;

    state.dataBuffer = krnAlloc(dataSize);
    if (state.dataBuffer == nullptr) return ERR_NO_MEMORY;
    // Back to the start, then to the data: two seeks where one would do.
    // The calls a load makes through the redirected I/O are fixed, and a
    // host's own seek function (one that records, replays or counts the
    // calls) sees exactly this sequence, so both stay.
    ioSeek(state.handle, 0, KRN_SEEK_SET);
    ioSeek(state.handle, SMP_HEADER_SIZE, KRN_SEEK_SET);
    if (ioRead(state.handle, state.dataBuffer, dataSize) == 0) return ERR_FILE_READ;

    std::int32_t result;
    if (params.compression == SMP_UNCOMPRESSED) {
        result = krnCreateBitmap(&state.workBitmap, HOST_BITMAP_SIZE, KRN_SOURCE_PACKED_ROWS, params.width,
                                 params.height, 1, 0, nullptr, VIEW_TOP_DOWN, state.dataBuffer, dataSize);
    } else if (smpRawFormat(params.compression) != 0) {
        result = smpLoadFromMemory(request, state, params, dataSize);
    } else {
        result = ERR_FILE_FORMAT;
    }
    if (result != RESULT_OK) return result;
    return smpDeliverRows(request, state);
}
