// SPDX-License-Identifier: MIT
// SMP files through the filter module and the host runtime.
#pragma once

#include <string>

#include "module/smp_header.h"
#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_files.h"

namespace tarn::smptool {

FileOutcome readSmp(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                    host::Image& image);
FileOutcome writeSmp(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     const host::Image& image);

}  // namespace tarn::smptool
