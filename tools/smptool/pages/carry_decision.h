// SPDX-License-Identifier: MIT
// The one decision whether a page's own coded stream is carried into an
// output as it is or the page is coded again, over the table of codings'
// carry rules, and the one name of what became of the page.
#pragma once

#include <string>

#include "toolkit/codings/codings.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

using codings::CarryTarget;

struct CarryDecision {
    const CodedStream* stream = nullptr;  // the stream to copy; null: code the page again
    std::string reason;                   // why the page's stream is not copied, when it has one
};

// Whether `page`'s stream goes into `target` as it is: the table of codings
// says whether the target takes the coding at all, and the codec's prover
// whether the stream is whole and inside the target's conformance profile
// (anything else is coded again, never refused). A TIFF or SMP output takes
// a stream only in the coding it was asked for (`outputCoding`).
CarryDecision decideCarry(const Page& page, CarryTarget target, Coding outputCoding);

// Why a stream of `coding` goes into an output that never carries it.
std::string codingNotCarried(Coding coding);

// What became of a page whose stream was copied or not.
CarryAction carryActionOf(const Page& page, bool copied);

// Adds a written page's action, and why its stream was not copied, to a
// writer's outcome.
void recordCarry(FileOutcome& outcome, const Page& page, const CarryDecision& decision, bool copied);

// "copied", "recoded", "salvaged", "lost".
const char* carryActionName(CarryAction action);

}  // namespace tarn::smptool
