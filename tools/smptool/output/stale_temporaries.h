// SPDX-License-Identifier: MIT
// The removal of the temporaries that killed runs left under a batch's
// destination (temporary_lock.h says what shows one to be abandoned).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarn::smptool {

struct StaleTemporaries {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> failed;  // path, reason
};

// Removes, anywhere under `root`, this machine's temporaries whose writer
// has ended. A missing root is fine; links are not followed.
StaleTemporaries removeStaleTemporaries(const std::string& root);

}  // namespace tarn::smptool
