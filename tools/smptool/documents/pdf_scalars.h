// SPDX-License-Identifier: MIT
// The few scalars of a PDF document whose form is qpdf's to choose, in
// qpdf's own words, so that our writer writes them as QPDFWriter did: a
// number to four decimals (trailing zeros cut), a text string in
// PDFDocEncoding where it fits and UTF-16 otherwise, a string of bytes
// (literal or hexadecimal, escaped as qpdf escapes). They are made a few
// times a document, so qpdf's cost for them does not count.
#pragma once

#include <string>

namespace tarn::smptool {

// A real number, to four decimals.
std::string pdfNumber(double value);

// A text string (the information's fields, a bookmark's title) from UTF-8.
std::string pdfTextString(const std::string& utf8);

// A string of bytes as they are (the dates).
std::string pdfByteString(const std::string& bytes);

}  // namespace tarn::smptool
