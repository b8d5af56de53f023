// SPDX-License-Identifier: MIT
// What an input says about a page beside its pixels: the text a scanner or
// scanning program left in a TIFF's directory (its name, description,
// author, program, date, device and copyright). Readers keep it with the
// page as the file holds it, bytes and all; writers put it where the output
// has a place for it, after what the person asked for on the command line.
#pragma once

#include <string>
#include <string_view>

namespace tarn::smptool {

// Each field holds the input's bytes as they are (TIFF's ASCII tags may
// hold any byte but NUL); empty when the input has none.
struct PageMetadata {
    std::string documentName;      // TIFF DocumentName
    std::string imageDescription;  // TIFF ImageDescription
    std::string artist;            // TIFF Artist
    std::string software;          // TIFF Software: the program that made the image
    std::string dateTime;          // TIFF DateTime: when the image was made ("2005:06:07 08:09:10")
    std::string make;              // TIFF Make: the scanner's maker
    std::string model;             // TIFF Model: the scanner
    std::string copyright;         // TIFF Copyright
};

// The text of an input's field as UTF-8 for outputs that hold text
// (PDF): bytes that are UTF-8 as they are, anything else read as Latin-1,
// each byte the character of its value, which is what the older
// scanning programs that wrote past ASCII meant (and what PDFDocEncoding,
// where tiff2pdf puts the bytes unread, mostly shows too).
std::string utf8Text(std::string_view bytes);

}  // namespace tarn::smptool
