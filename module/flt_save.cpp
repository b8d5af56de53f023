// SPDX-License-Identifier: MIT
// fltSave: writes a host bitmap as an SMP file, its rows uncompressed
// (fetched through the host's row functions) or coded by the fax library.
#include "abi/toolkit_abi.h"
#include "module/exports.h"
#include "module/flt_load.h"
#include "module/smp_header.h"
#include "module/thread_context.h"

namespace {

// The save's access flags: create the file if it does not exist, open it for
// reading and writing. The kernel's open function truncates a file it is
// asked to create, so a save over a longer file leaves no stale bytes behind.
constexpr std::int32_t SAVE_ACCESS = KRN_O_CREAT | KRN_O_RDWR;

// A bitmap the header can describe: its bytes per line and lines fit the
// signed 16-bit fields. Anything else is refused before the header is built,
// so that neither the request nor the bitmap changes.
bool smpBitmapFits(const HostBitmap* bitmap) {
    return bitmap->width >= 0 && bitmap->width <= SMP_MAX_BITMAP_WIDTH && bitmap->height >= 0 &&
           bitmap->height <= SMP_MAX_HEIGHT;
}

// The host's row delivery, ended exactly once whichever way the write ends.
struct RowDelivery {
    SaveRequest* request;
    void* rowSource = nullptr;
    std::uint8_t* rowBuffer = nullptr;
    const std::uint8_t* colourInfo = nullptr;
    std::int32_t saveValueB;

    explicit RowDelivery(SaveRequest* saveRequest) : request(saveRequest), saveValueB(saveRequest->saveValueB) {}
    RowDelivery(const RowDelivery&) = delete;
    RowDelivery& operator=(const RowDelivery&) = delete;
    ~RowDelivery() { request->endRows(request->bitmap, &rowSource, &saveValueB, &rowBuffer, &colourInfo); }

    std::int32_t begin() {
        return request->beginRows(request->bitmap, &rowSource, request->saveValueA, &saveValueB, &rowBuffer, 1,
                                  request->saveValueC, request->saveValueD, &colourInfo);
    }
    // The row count is read afresh before every row.
    std::int32_t rowCount() const { return static_cast<const std::int32_t*>(rowSource)[ROW_SOURCE_COUNT_FIELD]; }
    std::int32_t fetch(std::int32_t row) {
        return request->getRows(request->bitmap, rowSource, rowBuffer, row, 1, request->saveValueB, request->saveValueC,
                                request->saveValueD, colourInfo);
    }
    // Rows whose 0 bits are dark are inverted, so that the file holds 0 as white.
    bool rowIsInverted() const { return colourInfo[COLOUR_INFO_DARK_BYTE] < 127; }
};

// The save's file, closed exactly once whichever way the save ends, after
// everything else the save does.
struct SaveFile {
    std::int32_t handle = -1;

    SaveFile() = default;
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    ~SaveFile() {
        if (handle != -1) ioClose(handle);
    }
};

// The compression code a save format is written with, or -1 for a format
// code that saving does not handle.
std::int32_t smpCompressionForFormat(std::int32_t format) {
    switch (format) {
        case FMT_SMP: return SMP_UNCOMPRESSED;
        case FMT_SMP_G3_1D: return SMP_CCITT_G3_1D;
        case FMT_SMP_G3_2D: return SMP_CCITT_G3_2D;
        case FMT_SMP_G4: return SMP_CCITT_G4;
        default: return -1;
    }
}

// Fills the header from the bitmap and cuts the bitmap's width to whole
// bytes, the width the file records.
void smpBuildHeader(SaveRequest* request, SmpHeader* header, std::int32_t compression) {
    HostBitmap* bitmap = request->bitmap;
    smpWriteFixedFields(*header);
    // Whole bytes only: pixels right of the last whole byte are not saved,
    // and the caller's bitmap says so from now on.
    const auto bytesPerLine = static_cast<std::uint16_t>(bitmap->width / 8);
    smpPutU16(*header, SMP_OFFSET_BYTES_PER_LINE, bytesPerLine);
    bitmap->width = static_cast<std::int16_t>(bytesPerLine) * 8;
    smpPutU16(*header, SMP_OFFSET_LINES, static_cast<std::uint16_t>(bitmap->height));
    const std::int32_t imageSize = smpGetS16(*header, SMP_OFFSET_BYTES_PER_LINE) * smpGetS16(*header, SMP_OFFSET_LINES);
    smpPutU32(*header, SMP_OFFSET_IMAGE_SIZE, static_cast<std::uint32_t>(imageSize));
    smpPutU16(*header, SMP_OFFSET_X_RESOLUTION, static_cast<std::uint16_t>(bitmap->xResolution));
    smpPutU16(*header, SMP_OFFSET_Y_RESOLUTION, static_cast<std::uint16_t>(bitmap->yResolution));
    smpPutU16(*header, SMP_OFFSET_COMPRESSION, static_cast<std::uint16_t>(compression));
}

// The uncompressed rows, top row first, each fetched from the host and
// written as `bytesPerLine` bytes.
std::int32_t smpWriteRaw(SaveRequest* request, std::int32_t handle, std::int32_t bytesPerLine) {
    HostBitmap* bitmap = request->bitmap;
    RowDelivery delivery(request);
    if (bitmap->viewPerspective != VIEW_TOP_DOWN) {
        krnChangeViewPerspective(nullptr, bitmap, static_cast<std::int32_t>(bitmap->structSize), VIEW_TOP_DOWN);
    }
    std::int32_t result = delivery.begin();
    if (result != RESULT_OK) return result;
    for (std::int32_t row = 0; row < delivery.rowCount(); ++row) {
        result = delivery.fetch(row);
        if (result != RESULT_OK) return result;
        if (delivery.rowIsInverted()) {
            for (std::int32_t i = 0; i < bytesPerLine; ++i) delivery.rowBuffer[i] ^= 0xFF;
        }
        if (ioWrite(handle, delivery.rowBuffer, bytesPerLine) != bytesPerLine) return ERR_FILE_WRITE;
    }
    return RESULT_OK;
}

// The coded data, written by the fax library from the handle's position.
std::int32_t smpWriteFax(SaveRequest* request, std::int32_t handle) {
    return faxSave(request, handle, request->bitmap, request->saveValueA, request->format, request->saveValueB,
                   request->saveValueC, request->saveValueD, 0, 1, 0, 0);
}

// The image data after the header, in the coding of `compression`.
std::int32_t smpWriteRows(SaveRequest* request, std::int32_t handle, std::int32_t compression) {
    const std::int32_t bytesPerLine = request->bitmap->width / 8;
    switch (compression) {
        case SMP_UNCOMPRESSED: return smpWriteRaw(request, handle, bytesPerLine);
        case SMP_CCITT_G3_1D:
        case SMP_CCITT_G3_2D:
        case SMP_CCITT_G4: return smpWriteFax(request, handle);
        default: return ERR_FILE_FORMAT;
    }
}

}  // namespace

extern "C" TARN_EXPORT std::int32_t TARN_CALL fltSave(SaveRequest* request) {
    const std::int32_t compression = smpCompressionForFormat(request->format);
    if (compression < 0) return ERR_FILE_FORMAT;
    if (!smpBitmapFits(request->bitmap)) return ERR_FILE_FORMAT;
    // The fax codings hand faxSave the raw format code, and the request keeps it.
    if (compression != SMP_UNCOMPRESSED) request->format = smpRawFormat(compression);

    SmpHeader header{};
    smpBuildHeader(request, &header, compression);

    SaveFile file;
    file.handle = ioOpen(request->fileName, SAVE_ACCESS, KRN_S_IWRITE);
    if (file.handle == -1) return ERR_FILE_CREATE;
    ioSeek(file.handle, 0, KRN_SEEK_SET);
    if (ioWrite(file.handle, header.bytes, SMP_HEADER_SIZE) != SMP_HEADER_SIZE) return ERR_FILE_WRITE;
    return smpWriteRows(request, file.handle, compression);
}
