// SPDX-License-Identifier: MIT
#include "tools/smptool/info_command.h"

#include <cstdio>

#include "toolkit/hostlib/identify.h"

namespace tarn::smptool {

int runInfo(const host::FilterModule& module, const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        const host::IdentifyResult result = host::identifyFile(module, file);
        switch (result.status) {
            case host::IdentifyStatus::Smp: {
                const host::ImageDescription& d = result.description;
                std::printf("%s: SMP, %d x %d pixels, %d bit per pixel, %s, %d x %d dpi, image size %u bytes\n",
                            file.c_str(), d.width, d.height, d.bitsPerPixel, d.compression.c_str(),
                            d.xResolution, d.yResolution, d.imageSize);
                break;
            }
            case host::IdentifyStatus::NotSmp:
                std::fprintf(stderr, "smptool: %s: not an SMP file\n", file.c_str());
                status = 1;
                break;
            case host::IdentifyStatus::CannotOpen:
                std::fprintf(stderr, "smptool: %s: cannot open: %s\n", file.c_str(), result.reason.c_str());
                status = 1;
                break;
        }
    }
    return status;
}

}  // namespace tarn::smptool
