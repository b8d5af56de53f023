// SPDX-License-Identifier: MIT
// fltInfo on arbitrary bytes: the file goes to the real module through the
// host runtime's identification, as a host identifies a file. Whatever the
// bytes, the answer is "not SMP" or a description that matches the header.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/module_harness.h"
#include "fuzz/smp_header_fields.h"
#include "toolkit/hostlib/identify.h"

using namespace tarn::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = writeScratchFile(data, size);
    const tarn::host::IdentifyResult result = tarn::host::identifyFile(fuzzModule(), path);
    fuzzCheck(result.status != tarn::host::IdentifyStatus::CannotOpen, "the scratch file could not be opened");
    if (result.status == tarn::host::IdentifyStatus::NotSmp) return 0;

    fuzzCheck(hasSmpSignature(data, size), "a file without the SMP signature was identified as SMP");
    const tarn::host::ImageDescription& d = result.description;
    fuzzCheck(d.width == headerWidth(data), "the width is not bytes per line times 8");
    fuzzCheck(d.height == headerHeight(data), "the height is not the header's number of lines");
    fuzzCheck(d.bitsPerPixel == 1, "an SMP image that is not 1 bit per pixel");
    fuzzCheck(!d.compression.empty(), "an SMP file without a compression name");
    return 0;
}
