// SPDX-License-Identifier: MIT
// The host's memory loader, which the filter calls to decode headerless coded
// data: it asks the installed raw-data description callback what the data
// is, and decodes it into the filter's work bitmap. The callback, its user
// value and the load settings are kept per thread, so loads on different
// threads never see each other's.
#pragma once

#include <cstdint>

#include "abi/toolkit_abi.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/hostlib/load_settings.h"

namespace tarn::host {

// What the last memory load on this thread met, for messages: the decoder's
// result, with where the data broke.
struct DecodeReport {
    bool decoded = false;  // a decoder ran
    codec::DecodeResult result;
    // The module described an image of another size than the load target's
    // (the file is not the one identified): refused before decoding.
    bool otherImage = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The settings for loads on the calling thread.
void setLoadSettings(const LoadSettings& settings);
const LoadSettings& loadSettings();
const DecodeReport& lastDecodeReport();
// Forgets the last report, before a load that may not decode anything.
void clearDecodeReport();

// The bitmap that a load on the calling thread ends in (the host's own
// image), or null. Data the module describes as another size than the
// target's is refused (ERR_FILE_READ, DecodeReport::otherImage): the file
// has changed since the target was made for it. When the work bitmap the filter asks the memory loader for
// has the target's size and layout, it is made a view of the target's
// storage instead of a bitmap of its own: the decoder writes the rows where
// they end up, and the filter's row delivery copies them onto themselves.
// That saves a bitmap's memory, its zero-filling and its page faults. The
// view does not own its storage, so the filter's krnFreeBitmap leaves it.
void setLoadTarget(const HostBitmap* target);

RawInfoCallback TARN_CALL hostSetRawInfoCallback(RawInfoCallback callback, std::intptr_t userValue);
std::intptr_t TARN_CALL hostGetRawInfoUserValue();
std::int32_t TARN_CALL hostLoadFromMemory(const void* data, HostBitmap* bitmap, std::int32_t structSize,
                                          std::int32_t mode, std::int32_t reservedA, std::int32_t dataSize,
                                          std::int32_t reservedB, std::int32_t reservedC);

}  // namespace tarn::host
