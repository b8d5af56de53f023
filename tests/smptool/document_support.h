// SPDX-License-Identifier: MIT
// For the document tests: SMP pages with their coded data, and the outside
// tools (qpdf, poppler, Ghostscript, MuPDF, libtiff's tools) used as oracles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/image.h"
#include "tools/smptool/formats/image_files.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::test {

// Writes `page` as an SMP file of `coding` in `folder` and returns the
// file's data after its header: the module's own coded stream.
std::vector<std::uint8_t> smpData(const TempFolder& folder, const std::string& name, const host::Image& page,
                                  smptool::Coding coding);

// Whether `tool` is on the PATH.
bool toolPresent(const std::string& tool);
// Runs a shell command; its exit status, output to `output` when given.
int runCommand(const std::string& command, std::string* output = nullptr);

// A PBM file (P4) read back; an empty image when it is not one.
host::Image readPbm(const std::string& path);

// Fixes the creation date that documents carry (SOURCE_DATE_EPOCH) while it
// lives, so that documents written at different times are byte-identical.
class FixedCreationDate {
public:
    explicit FixedCreationDate(const char* secondsSinceEpoch);
    ~FixedCreationDate();
    FixedCreationDate(const FixedCreationDate&) = delete;
    FixedCreationDate& operator=(const FixedCreationDate&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace tarn::test
