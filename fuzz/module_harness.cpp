// SPDX-License-Identifier: MIT
#include "fuzz/module_harness.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz/fuzz_bytes.h"

namespace tarn::fuzz {

namespace {

std::string scratchPath() {
    std::error_code failure;
    const std::filesystem::path shm = "/dev/shm";
    // The error-code overload makes a missing /dev/shm count as false instead of throwing, so the
    // temp folder is used.
    const std::filesystem::path folder =
        std::filesystem::is_directory(shm, failure) ? shm : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers running in parallel from overwriting each other's input.
    return (folder / ("tarnsmp-fuzz-" + std::to_string(getpid()) + ".smp")).string();
}

// Removes the scratch file when the process ends normally.
struct ScratchFile {
    std::string path = scratchPath();
    ~ScratchFile() { std::remove(path.c_str()); }
};

}  // namespace

const host::FilterModule& fuzzModule() {
    // Loads on the first call only; a failed load aborts, so the dereference below never meets
    // null.
    static const std::unique_ptr<host::FilterModule> module = [] {
        std::string error;
        auto loaded = host::FilterModule::load(host::defaultModulePath(), error);
        if (loaded == nullptr) {
            std::fprintf(stderr, "cannot load the filter module: %s\n", error.c_str());
            std::abort();
        }
        return loaded;
    }();
    return *module;
}

const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size) {
    // Static, so the returned reference stays valid across calls and the file is removed at exit.
    static ScratchFile scratch;
    std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes buffered bytes, so the check also catches a late write error and the module
    // then reads the whole input.
    out.close();
    fuzzCheck(!out.fail(), "the scratch file could not be written");
    return scratch.path;
}

}  // namespace tarn::fuzz
