// SPDX-License-Identifier: MIT
// What the format readers and writers share: outcomes, an owned C file,
// the pixel limit (checked before an image of the declared size is
// allocated) and the grey threshold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "toolkit/hostlib/load_policy.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// How smptool names the load settings in its refusals.
constexpr host::SettingNames SETTING_NAMES{"--max-pixels", "--lenient"};

inline FileOutcome failure(std::string message) {
    FileOutcome outcome;
    outcome.message = std::move(message);
    return outcome;
}

inline FileOutcome success() {
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An empty string when width x height pixels are allowed, else why not.
inline std::string checkPixelLimit(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
    return host::pixelLimitProblem(width, height, maxPixels, SETTING_NAMES.maxPixels);
}

// The host's load policy with smptool's settings.
inline host::LoadPolicy loadPolicyFor(const ReadOptions& options) {
    host::LoadPolicy policy;
    policy.lenient = options.lenient;
    policy.maxPixels = options.maxPixels;
    policy.names = SETTING_NAMES;
    return policy;
}

// Why page `page` of a file of `count` pages is not there.
inline std::string pageMissing(int page, std::uint64_t count) {
    return "the file holds " + std::to_string(count) + (count == 1 ? " page" : " pages") + "; there is no page " +
           std::to_string(page);
}

// Why a file of `count` pages cannot go into an output of one page as it is.
inline std::string severalPages(std::uint64_t count) {
    return "the file holds " + std::to_string(count) +
           " pages and the output one; name the page with --page N, or take every page, a numbered file each, "
           "with --all-pages";
}

// Grey levels below this one (0 black .. 255 white) become black pixels.
inline int greyCutOff(int thresholdPercent) { return (thresholdPercent * 255 + 50) / 100; }

// The grey level of a colour, by the Rec. 601 weights, in 0..255.
inline int luminance(int red, int green, int blue) { return (299 * red + 587 * green + 114 * blue + 500) / 1000; }

// A pixel of grey level `grey` and opacity `alpha` (both 0..255) over white.
inline int overWhite(int grey, int alpha) { return (grey * alpha + 255 * (255 - alpha) + 127) / 255; }

}  // namespace tarn::smptool
