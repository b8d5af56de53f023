// SPDX-License-Identifier: MIT
#include "e2e/module_fixture.h"

#include <fstream>
#include <iterator>
#include <random>

namespace tarn::test {

// Loads the filter module once for the whole test process and gives tests a scratch folder that is
// deleted with its object. A failed load is remembered too: the lambda runs once, records a test
// failure with the loader's message, and this call and later ones throw instead of trying again.
const host::FilterModule& builtModule() {
    static std::unique_ptr<host::FilterModule> module = [] {
        std::string error;
        auto loaded = host::FilterModule::load(host::defaultModulePath(), error);
        if (loaded == nullptr) ADD_FAILURE() << "cannot load the module: " << error;
        return loaded;
    }();
    if (module == nullptr) throw std::runtime_error("module not loaded");
    return *module;
}

TempFolder::TempFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("tarnsmp-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is flushed and closed as the function returns, so the caller can open the path at
    // once.
    return file.string();
}

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tarn::test
