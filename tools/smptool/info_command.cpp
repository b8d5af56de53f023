// SPDX-License-Identifier: MIT
#include "tools/smptool/info_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/file_kind.h"

namespace tarn::smptool {

namespace {

struct FileFacts {
    std::string path;
    host::IdentifyResult identified;
    std::int64_t fileSize = -1;  // -1 when it cannot be told
};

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
        if (kind.empty()) {
            tell(messages, facts.path, "not an SMP file");
        } else {
            tell(messages, facts.path, kind + ", not an SMP file");
        }
    } else if (facts.identified.status == host::IdentifyStatus::CannotOpen) {
        tell(messages, facts.path, std::string("cannot open: ") + facts.identified.reason);
    }
}

void printJson(std::FILE* out, const std::vector<FileFacts>& all) {
    std::fprintf(out, "[\n");
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FileFacts& f = all[i];
        const bool smp = f.identified.status == host::IdentifyStatus::Smp;
        std::fprintf(out, "  {\"path\": %s, \"is_smp\": %s", jsonString(f.path).c_str(), smp ? "true" : "false");
        if (smp) {
            const host::ImageDescription& d = f.identified.description;
            std::fprintf(out,
                         ", \"width\": %d, \"height\": %d, \"bits_per_pixel\": %d, \"compression\": %s, "
                         "\"x_resolution\": %d, \"y_resolution\": %d, \"image_size\": %u",
                         d.width, d.height, d.bitsPerPixel, jsonString(d.compression).c_str(), d.xResolution,
                         d.yResolution, d.imageSize);
        } else if (f.identified.status == host::IdentifyStatus::CannotOpen) {
            std::fprintf(out, ", \"error\": %s", jsonString("cannot open: " + f.identified.reason).c_str());
        } else if (const std::string kind = describeOtherFile(f.path); !kind.empty()) {
            std::fprintf(out, ", \"description\": %s", jsonString(kind).c_str());
        }
        if (f.fileSize >= 0) std::fprintf(out, ", \"file_size\": %lld", static_cast<long long>(f.fileSize));
        std::fprintf(out, "}%s\n", i + 1 < all.size() ? "," : "");
    }
    std::fprintf(out, "]\n");
}

void printTable(std::FILE* out, const std::vector<FileFacts>& all) {
    std::size_t pathWidth = 4;
    std::size_t codingWidth = 11;
    for (const FileFacts& f : all) {
        if (f.identified.status != host::IdentifyStatus::Smp) continue;
        pathWidth = std::max(pathWidth, f.path.size());
        codingWidth = std::max(codingWidth, f.identified.description.compression.size());
    }
    const int pw = static_cast<int>(pathWidth);
    const int cw = static_cast<int>(codingWidth);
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
        std::fprintf(out, "%-*s  %7d  %6d  %-*s  %7s dpi  %10lld\n", pw, f.path.c_str(), d.width, d.height, cw,
                     d.compression.c_str(), resolution.c_str(), static_cast<long long>(f.fileSize));
    }
}

// Whether the bytes are well-formed UTF-8 (no overlong forms checked: they
// still make valid JSON).
bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    // A file name that is not UTF-8 keeps its bytes as code points 128-255,
    // so that the output stays valid JSON.
    const bool utf8 = isUtf8(text);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || (byte >= 0x80 && !utf8)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;  // UTF-8 passes through; other bytes too, as paths have them
        }
    }
    return quoted + "\"";
}

int runInfo(const host::FilterModule& module, const std::vector<std::string>& files, bool json, std::FILE* out,
            std::FILE* messages) {
    std::vector<FileFacts> all;
    int status = 0;
    for (const std::string& file : files) {
        all.push_back(factsOf(module, file));
        if (all.back().identified.status != host::IdentifyStatus::Smp) {
            reportProblem(messages, all.back());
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
