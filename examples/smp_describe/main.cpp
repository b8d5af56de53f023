// SPDX-License-Identifier: MIT
// smp_describe: a small host built against the installed TarnSmp package. It
// loads the filter module through the host runtime, identifies an SMP file,
// loads it and counts its black pixels.
//
//   smp_describe FILE [MODULE]
//
// The module is MODULE when given, else the installed one the build was told
// about (TARN_SMP_MODULE), else the host runtime's default: beside this
// program, then ../lib.
#include <cstdint>
#include <cstdio>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/smp_io.h"

namespace {

std::string chooseModulePath(int argc, char** argv) {
    if (argc > 2) return argv[2];
#if defined(TARN_SMP_MODULE)
    return TARN_SMP_MODULE;
#else
    return tarn::host::defaultModulePath();
#endif
}

std::int64_t countBlackPixels(const tarn::host::Image& image) {
    std::int64_t black = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) black += image.black(x, y) ? 1 : 0;
    }
    return black;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: smp_describe FILE [MODULE]\n");
        return 2;
    }
    const std::string path = argv[1];

    std::string error;
    const auto module = tarn::host::FilterModule::load(chooseModulePath(argc, argv), error);
    if (module == nullptr) {
        std::fprintf(stderr, "smp_describe: cannot load the filter module: %s\n", error.c_str());
        return 1;
    }

    const tarn::host::IdentifyResult identified = tarn::host::identifyFile(*module, path);
    if (identified.status == tarn::host::IdentifyStatus::CannotOpen) {
        std::fprintf(stderr, "smp_describe: %s: cannot open: %s\n", path.c_str(), identified.reason.c_str());
        return 1;
    }
    if (identified.status == tarn::host::IdentifyStatus::NotSmp) {
        std::fprintf(stderr, "smp_describe: %s: not an SMP file\n", path.c_str());
        return 1;
    }
    const tarn::host::ImageDescription& d = identified.description;
    std::printf("%s: %d x %d pixels, %s, %u bytes of image data\n", path.c_str(), d.width, d.height,
                d.compression.c_str(), d.imageSize);

    const tarn::host::LoadOutcome loaded = tarn::host::loadSmp(*module, path);
    if (!loaded.ok) {
        std::fprintf(stderr, "smp_describe: %s: %s\n", path.c_str(), loaded.message.c_str());
        return 1;
    }
    std::printf("%s: %lld black pixels\n", path.c_str(), static_cast<long long>(countBlackPixels(loaded.image)));
    return 0;
}
