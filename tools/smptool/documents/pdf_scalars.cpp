// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/pdf_scalars.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace tarn::smptool {

namespace {

// Sizes are written to four decimals, a ten-thousandth of a unit: exact
// enough for any pixel (pdfinfo shows sizes to a hundredth).
constexpr int DECIMALS = 4;

}  // namespace

std::string pdfNumber(double value) { return QPDFObjectHandle::newReal(value, DECIMALS).unparse(); }

std::string pdfTextString(const std::string& utf8) { return QPDFObjectHandle::newUnicodeString(utf8).unparse(); }

std::string pdfByteString(const std::string& bytes) { return QPDFObjectHandle::newString(bytes).unparse(); }

}  // namespace tarn::smptool
