// SPDX-License-Identifier: MIT
// The settings a host gives a load: how damaged data is met and how much
// memory the image may take.
#pragma once

#include <cstdint>

namespace tarn::host {

struct LoadSettings {
    // Strict (the default) fails on damaged data; lenient keeps every row
    // decoded before the damage and succeeds.
    bool lenient = false;
    // The largest image, in bytes of rows, that a load will allocate.
    std::uint64_t maxImageBytes = std::uint64_t{256} << 20;
};

}  // namespace tarn::host
