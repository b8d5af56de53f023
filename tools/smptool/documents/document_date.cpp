// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/document_date.h"

#include <cstdio>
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
        // The range is tested before each multiplication, so `seconds` stays below about 2.6e12
        // and cannot overflow however long the text is. A sign or a space is refused as a
        // non-digit.
        if (*c < '0' || *c > '9' || seconds > LAST_WRITABLE_SECOND) {
            valid = false;
            return std::nullopt;
        }
        seconds = seconds * 10 + (*c - '0');
    }
    // The loop tests the value before adding a digit, so the last digit needs this check:
    // 2534023007990 passes the loop and is refused here.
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
    // Room enough for both forms in four-digit years: 19 characters for TIFF, 17 for PDF, and the
    // terminator.
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

// The number of `width` digits at `at`, or -1.
int digits(std::string_view text, std::size_t at, std::size_t width) {
    // The caller must have checked that the text reaches at + width, as nothing here does. With at
    // most four digits the value cannot overflow.
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
    constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in
    // 1900.
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

}  // namespace

std::time_t documentTime() {
    bool valid = true;
    const std::optional<long long> seconds = sourceDateSeconds(valid);
    // An invalid variable also yields no seconds and would fall back to the current time, hence
    // the need to ask sourceDateProblem() first.
    return seconds ? static_cast<std::time_t>(*seconds) : std::time(nullptr);
}

std::string sourceDateProblem() {
    bool valid = true;
    sourceDateSeconds(valid);
    if (valid) return {};
    // getenv cannot return null here: `valid` turns false only for a variable that is set and not
    // empty.
    return std::string("SOURCE_DATE_EPOCH is ") + std::getenv("SOURCE_DATE_EPOCH") +
           ", not a whole number of seconds since 1970 up to 253402300799 (9999-12-31 23:59:59 UTC): the "
           "document's date would be wrong";
}

std::string pdfDate(std::time_t time) { return formatted(time, "D:%Y%m%d%H%M%SZ"); }

std::string tiffDate(std::time_t time) { return formatted(time, "%Y:%m:%d %H:%M:%S"); }

std::optional<CalendarTime> readTiffDate(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    // "YYYY:MM:DD HH:MM:SS"
    constexpr std::size_t LENGTH = 19;
    // The exact length makes all the fixed positions read below valid.
    if (text.size() != LENGTH) return std::nullopt;
    const char dateMark = text[4];
    // Both date marks must be the same: "2005-06-07" passes, "2005-06/07" does not.
    if ((dateMark != ':' && dateMark != '-' && dateMark != '/') || text[7] != dateMark) return std::nullopt;
    if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') return std::nullopt;
    CalendarTime time{digits(text, 0, 4),  digits(text, 5, 2),  digits(text, 8, 2),
                      digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2)};
    // The -1 that digits() gives for a non-digit fails the lower bounds here. The month is tested
    // before daysIn() uses it as an index, so the order must stay. An all-zero date fails on its
    // month of 0, and a second of 60 is refused.
    if (time.year < 0 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > daysIn(time.year, time.month) || time.hour < 0 || time.hour > 23 || time.minute < 0 ||
        time.minute > 59 || time.second < 0 || time.second > 59) {
        return std::nullopt;
    }
    return time;
}

std::string pdfDate(const CalendarTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

}  // namespace tarn::smptool
