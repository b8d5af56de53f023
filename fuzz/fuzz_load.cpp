// SPDX-License-Identifier: MIT
// fltLoad on arbitrary files, through the real host runtime (identify, then
// load into a host image with the real decoders), strict and then lenient.
// The image cap is small (2 MiB) so that a header declaring a huge image is
// refused, not allocated, and each input runs fast. Checks what a host
// relies on: a clear result code, images of the declared size, and lenient
// loading agreeing with strict loading wherever strict loading succeeds.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/module_harness.h"
#include "fuzz/smp_header_fields.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/smp_io.h"

using namespace tarn::fuzz;

namespace {

constexpr std::uint64_t FUZZ_IMAGE_CAP = std::uint64_t{2} << 20;

bool isResultCode(std::int32_t result) {
    return result == RESULT_OK || result == ERR_NO_MEMORY || result == ERR_FILE_READ || result == ERR_FILE_FORMAT;
}

tarn::host::LoadOutcome loadWith(const std::string& path, bool lenient) {
    tarn::host::LoadSettings settings;
    settings.lenient = lenient;
    settings.maxImageBytes = FUZZ_IMAGE_CAP;
    return tarn::host::loadSmp(fuzzModule(), path, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = writeScratchFile(data, size);
    const bool smp = tarn::host::identifyFile(fuzzModule(), path).status == tarn::host::IdentifyStatus::Smp;
    const tarn::host::LoadOutcome strict = loadWith(path, false);
    const tarn::host::LoadOutcome lenient = loadWith(path, true);

    for (const tarn::host::LoadOutcome* outcome : {&strict, &lenient}) {
        fuzzCheck(isResultCode(outcome->result), "a load answered a result code a load cannot give");
        fuzzCheck(outcome->ok == (outcome->result == RESULT_OK), "ok and the result code disagree");
        if (!smp) {
            fuzzCheck(outcome->result == ERR_FILE_FORMAT, "a file that is not SMP was not refused as such");
            continue;
        }
        fuzzCheck(hasSmpSignature(data, size), "a file without the SMP signature was loaded");
        const std::int32_t width = headerWidth(data);
        const std::int32_t height = headerHeight(data);
        if (width >= 0 && height >= 0 &&
            static_cast<std::uint64_t>(tarn::host::Image::paddedBytesPerLine(width)) * height > FUZZ_IMAGE_CAP) {
            fuzzCheck(outcome->result == ERR_NO_MEMORY, "an image over the cap was not refused for memory");
        }
        if (!outcome->ok) continue;
        fuzzCheck(outcome->image.width == width && outcome->image.height == height,
                  "the loaded image is not the size the header declares");
        fuzzCheck(outcome->image.bits.size() ==
                      static_cast<std::size_t>(outcome->image.bytesPerLine) * static_cast<std::size_t>(height),
                  "the loaded image's rows do not fill its storage");
    }
    if (strict.ok) {
        fuzzCheck(lenient.ok, "lenient loading failed where strict loading succeeded");
        fuzzCheck(!lenient.damaged, "lenient loading saw damage where strict loading saw none");
        fuzzCheck(lenient.image.bits == strict.image.bits, "lenient and strict loading gave different pixels");
    }
    return 0;
}
