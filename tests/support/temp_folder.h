// SPDX-License-Identifier: MIT
// A fresh folder for one test's files, removed with everything in it when the
// test ends; the one temporary folder every test uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn::test {

class TempFolder {
public:
    // Makes a folder of a new name in the system's temporary folder.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full name of `leaf` in this folder.
    std::string file(const std::string& leaf) const;
    // Writes `bytes` as the file `leaf`, replacing it; gives its full name.
    std::string write(const std::string& leaf, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> read(const std::string& leaf) const;

private:
    std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::vector<std::uint8_t> readAll(const std::string& path);

}  // namespace tarn::test
