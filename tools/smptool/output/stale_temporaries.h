// SPDX-License-Identifier: MIT
// The removal of the temporaries that killed runs left under a batch's
// destination (temporary_lock.h says what shows one to be abandoned).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarn::smptool {

struct TemporaryElsewhere {
    std::string path;
    std::string host;
};

struct StaleTemporaries {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> failed;  // path, reason
    // Other machines' temporaries, kept: this one cannot tell whether their
    // writers have ended (their locks, if any, are held over there).
    std::vector<TemporaryElsewhere> otherMachines;
};

// Removes, anywhere under `root`, this machine's temporaries whose writer
// has ended, and lists those of other machines. A missing root is fine;
// links are not followed.
StaleTemporaries removeStaleTemporaries(const std::string& root);

}  // namespace tarn::smptool
