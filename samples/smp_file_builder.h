// SPDX-License-Identifier: MIT
// Writes SMP files byte by byte from the field values. Deliberately
// independent of the module's own header code (module/smp_format.h,
// module/smp_header.h): its size, offsets and fixed values are written out
// here again, so that tests can check the module against it rather than
// against itself.
#pragma once

#include <cstdint>
#include <vector>

namespace tarn::samples {

struct SmpFields {
    std::uint16_t compression = 0;
    std::int16_t bytesPerLine = 0;
    std::int16_t lines = 0;
    std::int16_t xResolution = 200;
    std::int16_t yResolution = 200;
    std::uint8_t byte62 = 0;
    // Written at offset 39; by default bytes per line times lines.
    bool imageSizeGiven = false;
    std::int32_t imageSize = 0;
};

// The header size, kept apart from the module's SMP_HEADER_SIZE on purpose.
constexpr int SMP_HEADER_SIZE = 70;

std::vector<std::uint8_t> buildSmpHeader(const SmpFields& fields);
std::vector<std::uint8_t> buildSmpFile(const SmpFields& fields, const std::vector<std::uint8_t>& data);

// The bundled sample: a 128 x 64 uncompressed drawing (a frame, a disc and a
// diagonal), the same bytes on every run.
std::vector<std::uint8_t> bundledSample();

}  // namespace tarn::samples
