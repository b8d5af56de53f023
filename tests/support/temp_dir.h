// SPDX-License-Identifier: MIT
// A fresh folder for one test's files, removed with everything in it when the
// test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tarn::test {

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do {
            path_ = base / ("tarn-test-" + std::to_string(seed()));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full name of `leaf` in this folder.
    std::string file(const std::string& leaf) const { return (path_ / leaf).string(); }

    void write(const std::string& leaf, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(path_ / leaf, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::uint8_t> read(const std::string& leaf) const {
        std::ifstream in(path_ / leaf, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

}  // namespace tarn::test
