// SPDX-License-Identifier: MIT
#include "tools/smptool/output/stale_temporaries.h"

#include <filesystem>
#include <optional>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/output/temporary_lock.h"
#include "tools/smptool/output/temporary_names.h"

namespace tarn::smptool {

namespace fs = std::filesystem;

// The name decides first: it must carry a matching check and this machine's host before
// removeIfAbandoned tries the lock. An error in the walk ends the loop without throwing, and the
// caller gets what was gathered until then.
StaleTemporaries removeStaleTemporaries(const std::string& root) {
    StaleTemporaries result;
    std::error_code failure;
    // A root that is missing, is not a folder or cannot be examined yields three empty lists.
    if (!fs::is_directory(host::pathFromUtf8(root), failure)) return result;
    // Unreadable folders are passed over: the batch says so when it writes there.
    fs::recursive_directory_iterator walk(host::pathFromUtf8(root), fs::directory_options::skip_permission_denied,
                                          failure);
    for (const fs::recursive_directory_iterator end; !failure && walk != end; walk.increment(failure)) {
        // Folders and links are never ours, whatever their names.
        std::error_code typeCheck;
        // is_regular_file follows links, so a link to a plain file is dropped only by the second
        // test. The separate error code keeps a file that vanishes meanwhile from ending the walk.
        if (!walk->is_regular_file(typeCheck) || walk->is_symlink(typeCheck)) continue;
        const std::optional<TemporaryOwner> owner = temporaryOwner(walk->path().filename().string());
        if (!owner) continue;
        if (owner->host != temporaryHostName()) {
            result.otherMachines.push_back({walk->path().string(), owner->host});
            continue;
        }
        std::string error;
        switch (removeIfAbandoned(walk->path().string(), error)) {
            case AbandonedCheck::Removed: result.removed.push_back(walk->path().string()); break;
            case AbandonedCheck::Failed: result.failed.emplace_back(walk->path().string(), error); break;
            // Both leave the file in place and put it in none of the lists.
            case AbandonedCheck::Live:
            case AbandonedCheck::NotProven: break;
        }
    }
    return result;
}

}  // namespace tarn::smptool
