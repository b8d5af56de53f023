// SPDX-License-Identifier: MIT
// Loads the built filter module the way a host does, and gives each test a
// temporary folder of its own for real files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::test {

// The module beside the test executable (both are built into bin/).
const host::FilterModule& builtModule();

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> readAll(const std::string& path);

}  // namespace tarn::test
