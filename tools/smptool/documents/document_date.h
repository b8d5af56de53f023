// SPDX-License-Identifier: MIT
// The date a document says it was made: now, or SOURCE_DATE_EPOCH's when it
// is set (the reproducible-builds convention), so that reruns and shards
// write the same bytes, the date being the only thing in a document that is
// not its pages'. Written in the forms PDF and TIFF take. A scan's own date
// (its TIFF DateTime) is read here too: it is the page's, not the run's, so
// it stays what it is whatever SOURCE_DATE_EPOCH says, and reruns still
// write the same bytes.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::smptool {

// SOURCE_DATE_EPOCH when it is set, else now. Call it only once
// sourceDateProblem() has said the variable is fine.
std::time_t documentTime();

// Empty when SOURCE_DATE_EPOCH is unset, empty, or a whole number of
// seconds since 1970 that falls within the four-digit years both PDF and
// TIFF dates take (up to 9999-12-31 23:59:59 UTC); else why it is not one,
// for a usage error before any file is read.
std::string sourceDateProblem();

// "D:19700102000000Z" (PDF's date string, UTC).
std::string pdfDate(std::time_t time);

// "1970:01:02 00:00:00" (TIFF's DateTime, here in UTC).
std::string tiffDate(std::time_t time);

// A date and time of day as a scan keeps it: in no time zone it names.
struct CalendarTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// TIFF's DateTime, "2005:06:07 08:09:10" (some programs put '-' or '/'
// between the date's numbers, or a 'T' before the time); trailing spaces are
// ignored. Nothing for text that is not such a date, and for the all-zero
// date that devices write when they know none.
std::optional<CalendarTime> readTiffDate(std::string_view text);

// "D:20050607080910": PDF's date string, without a time zone, since the
// scan named none (tiff2pdf writes it so too).
std::string pdfDate(const CalendarTime& time);

}  // namespace tarn::smptool
