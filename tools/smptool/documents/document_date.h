// SPDX-License-Identifier: MIT
// The date a document says it was made: now, or SOURCE_DATE_EPOCH's when it
// is set (the reproducible-builds convention), so that reruns and shards
// write the same bytes, the date being the only thing in a document that is
// not its pages'. Written in the forms PDF and TIFF take.
#pragma once

#include <ctime>
#include <string>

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

}  // namespace tarn::smptool
