// SPDX-License-Identifier: MIT
// What a batch conversion will do: every input file under the source
// folder, in path order, and the output each one becomes under the
// destination folder, which mirrors the source tree.
#pragma once

#include <string>
#include <vector>

#include "tools/smptool/batch/shard.h"
#include "tools/smptool/formats/format_table.h"

namespace tarn::smptool {

struct BatchItem {
    // One input; with --join-folders the files of one folder, in the natural
    // order of their names (p2 before p10).
    std::vector<std::string> inputs;
    std::string output;
    std::string relative;  // the input's (or folder's) path under the source folder, '/'-separated
};

struct BatchPlan {
    std::string destination;  // the folder the outputs go under
    std::vector<BatchItem> items;
    // Folders that could not be listed, with the reason; their files are
    // missing from the plan, so the batch reports them as failures.
    std::vector<std::pair<std::string, std::string>> unreadableFolders;
    // Links to a folder that holds them (a loop), not followed: their
    // files are in the plan once, by the path without the link.
    std::vector<std::string> loopLinks;
    std::size_t filesOutsideShard = 0;
    // Items are documents (joinFolders), not single files: what the batch counts.
    bool documents = false;
};

struct PlanRequest {
    std::string source;
    std::string destination;
    ImageFormat from = ImageFormat::Smp;
    ImageFormat to = ImageFormat::Tiff;
    Shard shard;
    // One output a folder that holds input files, of all its files, named
    // after the folder: DST/<folder path>.<ext>; the source folder's own
    // files go to DST/<name of SRC>.<ext>. A shard then takes whole folders.
    bool joinFolders = false;
};

// Walks the source tree. Files are chosen by their extension (any case);
// symbolic links to folders are followed, their files under the link's
// path, except a link back to a folder that holds it (loopLinks), so that
// a loop cannot trap the walk. A destination inside the source is left out
// of the walk.
// Items come in path order (folders' paths with joinFolders).
BatchPlan planBatch(const PlanRequest& request);

}  // namespace tarn::smptool
