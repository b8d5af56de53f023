// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/batch_plan.h"

#include <algorithm>
#include <filesystem>

namespace tarn::smptool {

namespace fs = std::filesystem;

namespace {

struct Walk {
    const PlanRequest& request;
    fs::path source;
    fs::path destination;
    BatchPlan plan;

    void folder(const fs::path& path) {
        std::error_code failure;
        fs::directory_iterator entries(path, failure);
        if (failure) {
            plan.unreadableFolders.emplace_back(path.string(), failure.message());
            return;
        }
        std::vector<fs::path> folders;
        for (; entries != fs::directory_iterator(); entries.increment(failure)) {
            const fs::directory_entry& entry = *entries;
            std::error_code typeFailure;
            if (entry.is_directory(typeFailure) && !entry.is_symlink(typeFailure)) {
                if (!isDestination(entry.path())) folders.push_back(entry.path());
            } else if (chosen(entry.path())) {
                add(entry.path());
            }
        }
        if (failure) plan.unreadableFolders.emplace_back(path.string(), failure.message());
        for (const fs::path& sub : folders) folder(sub);
    }

    bool isDestination(const fs::path& path) const {
        std::error_code ignored;
        return fs::equivalent(path, destination, ignored);
    }

    // By the extensions the format table gives --from's format.
    bool chosen(const fs::path& path) const { return hasExtensionOf(path.string(), request.from); }

    void add(const fs::path& path) {
        const fs::path relative = path.lexically_relative(source);
        const std::string key = relative.generic_string();
        if (!inShard(key, request.shard)) {
            ++plan.filesOutsideShard;
            return;
        }
        fs::path output = destination / relative;
        output.replace_extension(formatExtension(request.to));
        plan.items.push_back({path.string(), output.string(), key});
    }
};

}  // namespace

BatchPlan planBatch(const PlanRequest& request) {
    Walk walk{request, fs::path(request.source), fs::path(request.destination), {}};
    walk.plan.destination = request.destination;
    walk.folder(walk.source);
    std::sort(walk.plan.items.begin(), walk.plan.items.end(),
              [](const BatchItem& a, const BatchItem& b) { return a.relative < b.relative; });
    return std::move(walk.plan);
}

}  // namespace tarn::smptool
