// SPDX-License-Identifier: MIT
// What the module targets share: the real filter module, loaded once the way
// the host runtime loads it, and a scratch file to hand it, since the module
// reads files by name. One scratch file per process (the fuzzer runs one
// input at a time), in memory-backed /dev/shm when there is one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"

namespace tarn::fuzz {

const host::FilterModule& fuzzModule();

// Replaces the scratch file's contents with the bytes; returns its path.
const std::string& writeScratchFile(const std::uint8_t* data, std::size_t size);

}  // namespace tarn::fuzz
