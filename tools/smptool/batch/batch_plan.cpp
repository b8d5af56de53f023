// SPDX-License-Identifier: MIT
#include "tools/smptool/batch/batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/documents/natural_order.h"

namespace tarn::smptool {

namespace fs = std::filesystem;

namespace {

struct Walk {
    const PlanRequest& request;
    fs::path source;
    fs::path destination;
    BatchPlan plan;
    // With joinFolders: every folder's input files, by the folder's path.
    std::map<std::string, std::vector<fs::path>> folderFiles;

    // The folders being walked, outermost first, by their real paths: a
    // link back to one of them is a loop.
    std::vector<fs::path> walking;

    // `real`, when given, is the folder's real path already: a folder (not
    // a link) in a folder whose real path is known is that path and its
    // name, with no need to ask the system for every part of it again.
    void folder(const fs::path& path, fs::path real = {}) {
        if (real.empty()) {
            std::error_code failure;
            real = fs::canonical(path, failure);
            if (failure) real.clear();
        }
        if (!real.empty() && std::find(walking.begin(), walking.end(), real) != walking.end()) {
            plan.loopLinks.push_back(path.string());
            return;
        }
        walking.push_back(real);
        walkFolder(path);
        walking.pop_back();
    }

    void walkFolder(const fs::path& path) {
        std::vector<host::FolderEntry> entries;
        std::string error;
        const bool whole = host::listFolder(path, entries, error);
        std::vector<host::FolderEntry> folders;
        for (host::FolderEntry& entry : entries) {
            // A link to a folder is followed like the folder: its files
            // are in the tree as the user sees it.
            if (entry.isFolder) {
                if (!isDestination(entry.path)) folders.push_back(std::move(entry));
            } else if (chosen(entry.path)) {
                add(entry.path);
            }
        }
        if (!whole) plan.unreadableFolders.emplace_back(path.string(), error);
        const fs::path real = walking.back();  // a copy: the walk below grows `walking`
        for (const host::FolderEntry& sub : folders) {
            folder(sub.path, sub.isLink || real.empty() ? fs::path() : real / sub.path.filename());
        }
    }

    bool isDestination(const fs::path& path) const {
        if (!destinationExists) return false;
        std::error_code ignored;
        return fs::equivalent(path, destination, ignored);
    }

    // Asked once: nothing made during the walk, so a destination missing at
    // its start is no folder of the tree (a new batch's), and no folder needs
    // comparing with it.
    const bool destinationExists = [this] {
        std::error_code ignored;
        return fs::exists(destination, ignored);
    }();

    // By the extensions the format table gives --from's format.
    bool chosen(const fs::path& path) const { return hasExtensionOf(path.string(), request.from); }

    void add(const fs::path& path) {
        if (request.joinFolders) {
            // A file in SRC/a/b is filed under "a/b", one directly in SRC under ".".
            folderFiles[path.parent_path().lexically_relative(source).generic_string()].push_back(path);
            return;
        }
        const fs::path relative = path.lexically_relative(source);
        const std::string key = relative.generic_string();
        if (!inShard(key, request.shard)) {
            ++plan.filesOutsideShard;
            return;
        }
        fs::path output = destination / relative;
        // Replaces just the last extension: "p.1.smp" keeps "p.1".
        output.replace_extension(formatExtension(request.to));
        plan.items.push_back({{path.string()}, output.string(), key});
    }

    // One item a folder; the shard hashes the folder's path, so a document
    // is never split between machines.
    void joinFolders() {
        for (auto& [folderKey, files] : folderFiles) {
            if (!inShard(folderKey, request.shard)) {
                plan.filesOutsideShard += files.size();
                continue;
            }
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                return naturalLess(a.filename().string(), b.filename().string());
            });
            // The source folder itself ("."): a document named after it,
            // in the destination's top, beside those of its subfolders.
            fs::path output = folderKey == "." ? destination / rootName() : destination / host::pathFromUtf8(folderKey);
            output += formatExtension(request.to);
            BatchItem item;
            for (const fs::path& file : files) item.inputs.push_back(file.string());
            item.output = output.string();
            item.relative = folderKey;
            plan.items.push_back(std::move(item));
        }
    }

    // The source folder's own name; for "/" or "." as given, what it stands for.
    fs::path rootName() const {
        std::error_code ignored;
        // Resolves "." to the real folder, so a run inside /data/scans yields "scans"; "/" has no
        // file name and becomes "root".
        fs::path absolute = fs::weakly_canonical(fs::absolute(source, ignored), ignored);
        fs::path name = absolute.filename();
        return name.empty() ? fs::path("root") : name;
    }
};

}  // namespace

BatchPlan planBatch(const PlanRequest& request) {
    Walk walk{request, host::pathFromUtf8(request.source), host::pathFromUtf8(request.destination), {}, {}, {}};
    walk.plan.destination = request.destination;
    walk.plan.documents = request.joinFolders;
    walk.folder(walk.source);
    if (request.joinFolders) walk.joinFolders();
    std::sort(walk.plan.items.begin(), walk.plan.items.end(),
              [](const BatchItem& a, const BatchItem& b) { return a.relative < b.relative; });
    return std::move(walk.plan);
}

}  // namespace tarn::smptool
