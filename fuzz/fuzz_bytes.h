// SPDX-License-Identifier: MIT
// Takes parameters off the front of a fuzzer input, so that one input gives
// both the parameters and the data that follows them. Past the end every
// value reads as zero: short inputs are still valid inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarn::fuzz {

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t take(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | (used_ < size_ ? data_[used_] : 0u);
            if (used_ < size_) ++used_;
        }
        return value;
    }
    const std::uint8_t* rest() const { return data_ + used_; }
    std::size_t restSize() const { return size_ - used_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// A broken promise of the code under test: says which, then aborts so that
// the fuzzer keeps the input.
[[noreturn]] inline void fuzzFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void fuzzCheck(bool condition, const char* what) {
    if (!condition) fuzzFailure(what);
}

}  // namespace tarn::fuzz
