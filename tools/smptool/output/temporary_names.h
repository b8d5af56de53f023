// SPDX-License-Identifier: MIT
// The names of smptool's temporary files, ".NAME.smptool-HOST-PID-N.tmp"
// beside the output NAME, and the removal of those a run left behind when
// it was killed. The host and process in the name say whose file it is:
// shards on several machines share folders (over NFS), so a run only ever
// removes its own machine's temporaries, and only those whose process no
// longer runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarn::smptool {

// This machine's name as it appears in temporary names: letters, digits,
// '.', '_' and '-' kept, anything else '_'.
const std::string& temporaryHostName();

// A fresh hidden name beside `finalPath`, unique within the process.
std::string temporaryNameFor(const std::string& finalPath);

struct TemporaryOwner {
    std::string host;
    long processId = 0;
};

// Whose temporary a file name is; nothing when it is not one of smptool's.
std::optional<TemporaryOwner> temporaryOwner(const std::string& fileName);

// Whether process `processId` runs on this machine. A process that exists
// but cannot be signalled counts as running.
bool processRuns(long processId);

struct StaleTemporaries {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> failed;  // path, reason
};

// Removes, anywhere under `root`, the temporaries of this machine whose
// process has ended. A missing root is fine.
StaleTemporaries removeStaleTemporaries(const std::string& root);

}  // namespace tarn::smptool
