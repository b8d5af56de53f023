// SPDX-License-Identifier: MIT
// SMP files through the filter module and the host runtime.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolkit/hostlib/load_policy.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

FileOutcome readSmp(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                    std::vector<Page>& pages);
// The page as the module loads it (fltInfo, then fltLoad), without its
// coded stream.
FileOutcome loadSmpByModule(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                            Page& page);
// The same for a file identified and checked already: its refusal, or the
// very file loaded.
FileOutcome loadCheckedByModule(const host::FilterModule& module, const host::PolicyCheck& checked,
                                const ReadOptions& options, Page& page);
FileOutcome writeSmp(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages);

}  // namespace tarn::smptool
