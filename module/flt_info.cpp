// SPDX-License-Identifier: MIT
// fltInfo: identifies an SMP file on a handle the host opened and describes
// its image.
#include <cstring>

#include "abi/toolkit_abi.h"
#include "module/exports.h"
#include "module/smp_header.h"
#include "module/thread_context.h"

extern "C" TARN_EXPORT std::int32_t TARN_CALL fltInfo(InfoRequest* request) {
    SmpHeader header{};
    ioSeek(request->fileHandle, 0, KRN_SEEK_SET);
    if (smpReadHeader(request->fileHandle, &header) == 0) return ERR_FILE_FORMAT;

    FileInfo* info = request->info;
    const std::int32_t compression = smpGetU16(header, SMP_OFFSET_COMPRESSION);
    std::strcpy(info->compressionName, smpCompressionName(compression));
    info->format = FMT_SMP;
    info->width = smpGetS16(header, SMP_OFFSET_BYTES_PER_LINE) * 8;
    info->height = smpGetS16(header, SMP_OFFSET_LINES);
    info->bitsPerPixel = 1;
    info->infoValueA = 1;
    info->infoValueB = 1;
    info->infoValueC = 1;
    info->xResolution = smpGetS16(header, SMP_OFFSET_X_RESOLUTION);
    info->yResolution = smpGetS16(header, SMP_OFFSET_Y_RESOLUTION);
    // Padded rows times the rows, in unsigned 32-bit arithmetic, so that a
    // negative width or height gives the same bits as the host's own
    // computation.
    info->imageSize =
        paddedRowBytes(static_cast<std::uint32_t>(info->width)) * static_cast<std::uint32_t>(info->height);
    return RESULT_OK;
}
