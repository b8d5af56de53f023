// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_date.h"

#include <cstdlib>

namespace tarn::smptool {

namespace {

// Dates are written in UTC, so the same time gives the same text in whatever zone the machine is
// set to.
std::string formatted(std::time_t time, const char* format) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &time);
#else
    gmtime_r(&time, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

}  // namespace

std::time_t documentTime() {
    std::time_t now = std::time(nullptr);
    // An empty value counts as unset; parsed, it would give 0, the year 1970.
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH"); fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        // The number must fill the whole value: "17x" or "-5" leaves the current time in place.
        if (*end == '\0' && seconds >= 0) now = static_cast<std::time_t>(seconds);
    }
    return now;
}

std::string pdfDate(std::time_t time) { return formatted(time, "D:%Y%m%d%H%M%SZ"); }

std::string tiffDate(std::time_t time) { return formatted(time, "%Y:%m:%d %H:%M:%S"); }

}  // namespace tarn::smptool
