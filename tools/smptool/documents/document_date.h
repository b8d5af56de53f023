// SPDX-License-Identifier: MIT
// The date a document says it was made: now, or SOURCE_DATE_EPOCH's when it
// is set (the reproducible-builds convention), so that reruns and shards
// write the same bytes, the date being the only thing in a document that is
// not its pages'. Written in the forms PDF and TIFF take.
#pragma once

#include <ctime>
#include <string>

namespace tarn::smptool {

std::time_t documentTime();

// "D:19700102000000Z" (PDF's date string, UTC).
std::string pdfDate(std::time_t time);

// "1970:01:02 00:00:00" (TIFF's DateTime, here in UTC).
std::string tiffDate(std::time_t time);

}  // namespace tarn::smptool
