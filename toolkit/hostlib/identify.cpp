// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/identify.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tarn::host {

IdentifyResult identifyFile(const FilterModule& module, const std::string& path) {
    IdentifyResult result;
    std::error_code failure;
    if (std::filesystem::is_directory(path, failure)) {
        result.reason = "is a folder, not a file";
        result.errorNumber = EISDIR;
        return result;
    }
    errno = 0;
    const std::int32_t handle = krnDefaultOpen(path.c_str(), KRN_O_RDONLY, KRN_S_IREAD, 0);
    if (handle == -1) {
        result.errorNumber = errno;
        result.reason = result.errorNumber != 0 ? std::strerror(result.errorNumber) : "cannot be opened";
        return result;
    }
    FileInfo info{};
    InfoRequest request{};
    request.fileHandle = handle;
    request.info = &info;
    const std::int32_t answer = module.fltInfo()(&request);
    krnDefaultClose(handle, 0);

    if (answer != RESULT_OK) {
        result.status = IdentifyStatus::NotSmp;
        return result;
    }
    result.status = IdentifyStatus::Smp;
    result.description.width = info.width;
    result.description.height = info.height;
    result.description.bitsPerPixel = info.bitsPerPixel;
    result.description.imageSize = info.imageSize;
    result.description.compression.assign(info.compressionName,
                                          strnlen(info.compressionName, sizeof info.compressionName));
    result.description.xResolution = info.xResolution;
    result.description.yResolution = info.yResolution;
    return result;
}

}  // namespace tarn::host
