// SPDX-License-Identifier: MIT
// The one decision whether a page's own coded stream is carried into an
// output as it is or the page is coded again, over the table of codings'
// carry rules, and the one name of what became of the page.
#pragma once

#include <string>

#include "toolkit/codings/codings.h"
#include "tools/smptool/formats/format_io.h"

namespace tarn::smptool {

using codings::CarryTarget;

struct CarryDecision {
    const CodedStream* stream = nullptr;  // the stream to copy; null: code the page again
    std::string reason;                   // why the page's stream is not copied, when it has one
};

// Whether `page`'s stream goes into `target` as it is. A TIFF or SMP output
// takes a stream only in the coding it was asked for (`outputCoding`); PDF
// takes any coding its rule allows.
CarryDecision decideCarry(const Page& page, CarryTarget target, Coding outputCoding);

// What became of a page whose stream was copied or not.
CarryAction carryActionOf(const Page& page, bool copied);

// "copied", "recoded", "salvaged".
const char* carryActionName(CarryAction action);

}  // namespace tarn::smptool
