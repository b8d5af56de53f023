// SPDX-License-Identifier: MIT
#include "support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>

namespace tarn::test {

TempFolder::TempFolder() {
    // Tests run in parallel: a name another test already took is drawn again.
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Creating is also the test for a free name: create_directory gives false for a folder that
    // already exists, so two tests cannot both take one. Other failures throw, which ends the
    // loop.
    do {
        path_ = base / ("tarn-test-" + std::to_string(seed()));
    } while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
    // Taking the error code keeps remove_all from throwing on a file-system error, which in a
    // destructor would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::file(const std::string& leaf) const { return (path_ / leaf).string(); }

std::string TempFolder::write(const std::string& leaf, const std::vector<std::uint8_t>& bytes) const {
    const std::string name = file(leaf);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes on return, so the bytes are flushed before the caller can open the name.
    return name;
}

std::vector<std::uint8_t> TempFolder::read(const std::string& leaf) const { return readAll(file(leaf)); }

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tarn::test
