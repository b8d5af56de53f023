// SPDX-License-Identifier: MIT
#include "tools/smptool/info_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/conversion/report_text.h"
#include "tools/smptool/file_kind.h"

namespace tarn::smptool {

namespace {

// Gathers facts about a list of files and prints them as a table or as JSON. Each path first
// becomes a record of the filter module's identification result and the size on disk, and one that
// is not a readable SMP file is reported on the message stream as soon as it is met. Printing
// waits until the list is complete, because the table takes its column widths from all its rows.
// JSON keeps the failed records, while the table passes over them.
struct FileFacts {
    std::string path;
    host::IdentifyResult identified;
    std::int64_t fileSize = -1;  // -1 when it cannot be told
};

// The size lookup uses the overload that fills an error code instead of throwing, so a file that
// is missing or cannot be measured keeps the -1 and the run goes on to the next one.
FileFacts factsOf(const host::FilterModule& module, const std::string& path) {
    FileFacts facts{path, host::identifyFile(module, path), -1};
    std::error_code failure;
    const std::uintmax_t size = std::filesystem::file_size(host::pathFromUtf8(path), failure);
    if (!failure) facts.fileSize = static_cast<std::int64_t>(size);
    return facts;
}

void reportProblem(std::FILE* messages, const FileFacts& facts) {
    if (facts.identified.status == host::IdentifyStatus::NotSmp) {
        const std::string kind = describeOtherFile(facts.path);
        // An empty kind means the contents were not recognised, so the message makes no guess.
        if (kind.empty()) {
            tell(messages, facts.path, "not an SMP file");
        } else {
            tell(messages, facts.path, kind + ", not an SMP file");
        }
    } else if (facts.identified.status == host::IdentifyStatus::CannotOpen) {
        tell(messages, facts.path, std::string("cannot open: ") + facts.identified.reason);
    }
}

// Objects keep the input order, and an empty list still gives a valid empty array. The keys after
// is_smp depend on the status, so a reader must test is_smp before it expects a width or a
// compression.
void printJson(std::FILE* out, const std::vector<FileFacts>& all) {
    std::fprintf(out, "[\n");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FileFacts& f = all[i];
        const bool smp = f.identified.status == host::IdentifyStatus::Smp;
        std::fprintf(out, "  {%s, \"is_smp\": %s", jsonTextFields("path", f.path).c_str(), smp ? "true" : "false");
        if (smp) {
            const host::ImageDescription& d = f.identified.description;
            std::fprintf(out,
                         ", \"width\": %d, \"height\": %d, \"bits_per_pixel\": %d, \"compression\": %s, "
                         "\"x_resolution\": %d, \"y_resolution\": %d, \"image_size\": %u",
                         d.width, d.height, d.bitsPerPixel, jsonText(d.compression).c_str(), d.xResolution,
                         d.yResolution, d.imageSize);
        } else if (f.identified.status == host::IdentifyStatus::CannotOpen) {
            std::fprintf(out, ", \"error\": %s", jsonText("cannot open: " + f.identified.reason).c_str());
        } else if (const std::string kind = describeOtherFile(f.path); !kind.empty()) {
            std::fprintf(out, ", \"description\": %s", jsonText(kind).c_str());
        }
        // An unknown size leaves the key out, so -1 never appears as a size in the JSON.
        if (f.fileSize >= 0) std::fprintf(out, ", \"file_size\": %lld", static_cast<long long>(f.fileSize));
        std::fprintf(out, "}%s\n", i + 1 < all.size() ? "," : "");
    }
    std::fprintf(out, "]\n");
}

void printTable(std::FILE* out, const std::vector<FileFacts>& all) {
    // The starting widths are the lengths of the headings FILE and COMPRESSION, so short values
    // cannot make a column narrower than its title.
    std::size_t pathWidth = 4;
    std::size_t codingWidth = 11;
    for (const FileFacts& f : all) {
        if (f.identified.status != host::IdentifyStatus::Smp) continue;
        pathWidth = std::max(pathWidth, f.path.size());
        codingWidth = std::max(codingWidth, f.identified.description.compression.size());
    }
    const int pw = static_cast<int>(pathWidth);
    const int cw = static_cast<int>(codingWidth);
    // The heading waits for the first SMP file; with none, the table prints nothing at all.
    bool header = false;
    for (const FileFacts& f : all) {
        if (f.identified.status != host::IdentifyStatus::Smp) continue;
        if (!header) {
            std::fprintf(out, "%-*s  %7s  %6s  %-*s  %11s  %10s\n", pw, "FILE", "WIDTH", "HEIGHT", cw, "COMPRESSION",
                         "RESOLUTION", "FILE SIZE");
            header = true;
        }
        const host::ImageDescription& d = f.identified.description;
        const std::string resolution = std::to_string(d.xResolution) + "x" + std::to_string(d.yResolution);
        // Seven characters plus " dpi" fill the 11 of the RESOLUTION heading: 200x200 fits
        // exactly.
        std::fprintf(out, "%-*s  %7d  %6d  %-*s  %7s dpi  %10lld\n", pw, f.path.c_str(), d.width, d.height, cw,
                     d.compression.c_str(), resolution.c_str(), static_cast<long long>(f.fileSize));
    }
}

}  // namespace

int runInfo(const host::FilterModule& module, const std::vector<std::string>& files, bool json, std::FILE* out,
            std::FILE* messages) {
    std::vector<FileFacts> all;
    int status = 0;
    for (const std::string& file : files) {
        all.push_back(factsOf(module, file));
        if (all.back().identified.status != host::IdentifyStatus::Smp) {
            reportProblem(messages, all.back());
            // One failure settles the result, but the remaining files are still examined and
            // listed.
            status = 1;
        }
    }
    if (json) {
        printJson(out, all);
    } else {
        printTable(out, all);
    }
    return status;
}

}  // namespace tarn::smptool
