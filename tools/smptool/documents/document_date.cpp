// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_date.h"

#include <cstdlib>
#include <optional>

namespace tarn::smptool {

namespace {

// 9999-12-31 23:59:59 UTC: the last second a four-digit year can write.
constexpr long long LAST_WRITABLE_SECOND = 253402300799LL;

// The seconds SOURCE_DATE_EPOCH gives, or nothing when it is unset or empty;
// `valid` says whether it is a plain decimal number of seconds in range.
std::optional<long long> sourceDateSeconds(bool& valid) {
    valid = true;
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    if (fixed == nullptr || *fixed == '\0') return std::nullopt;
    long long seconds = 0;
    for (const char* c = fixed; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || seconds > LAST_WRITABLE_SECOND) {
            valid = false;
            return std::nullopt;
        }
        seconds = seconds * 10 + (*c - '0');
    }
    valid = seconds <= LAST_WRITABLE_SECOND;
    return valid ? std::optional<long long>(seconds) : std::nullopt;
}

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
    bool valid = true;
    const std::optional<long long> seconds = sourceDateSeconds(valid);
    return seconds ? static_cast<std::time_t>(*seconds) : std::time(nullptr);
}

std::string sourceDateProblem() {
    bool valid = true;
    sourceDateSeconds(valid);
    if (valid) return {};
    return std::string("SOURCE_DATE_EPOCH is ") + std::getenv("SOURCE_DATE_EPOCH") +
           ", not a whole number of seconds since 1970 up to 253402300799 (9999-12-31 23:59:59 UTC): the "
           "document's date would be wrong";
}

std::string pdfDate(std::time_t time) { return formatted(time, "D:%Y%m%d%H%M%SZ"); }

std::string tiffDate(std::time_t time) { return formatted(time, "%Y:%m:%d %H:%M:%S"); }

}  // namespace tarn::smptool
