// SPDX-License-Identifier: MIT
#include "tools/smptool/pages/carry_decision.h"

#include "toolkit/codec/row_bits.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::smptool {

namespace {

// Whether the target keeps the coding it is asked for (TIFF and SMP files
// say their coding; a PDF page's filter says its own).
bool sameCodingOnly(CarryTarget target) { return target != CarryTarget::Pdf; }

}  // namespace

// The first test that fails gives the reason and leaves `stream` null; the prover runs last, only
// on a stream that passed all the others.
CarryDecision decideCarry(const Page& page, CarryTarget target, Coding outputCoding) {
    CarryDecision decision;
    if (!page.coded) {
        decision.reason = page.notCarriedBecause;
        return decision;
    }
    const CodedStream& stream = *page.coded;
    if (page.reoriented) {
        decision.reason = "the page was turned upright";
        return decision;
    }
    if (stream.bytes.empty()) {
        decision.reason = "the stream is empty";
        return decision;
    }
    // A PDF target skips this test, so `outputCoding` has no effect on it.
    if (sameCodingOnly(target) && stream.coding != outputCoding) {
        decision.reason = std::string("the output is coded ") + codings::codingRow(outputCoding).label;
        return decision;
    }
    // SMP rows are whole bytes: a page padded to them has more columns than its stream.
    if (target == CarryTarget::Smp &&
        codec::rowBytes(page.image.width) * 8 != static_cast<std::size_t>(page.image.width)) {
        // A width that is no multiple of 8 always ends here: no byte count times 8 gives 1730
        // columns.
        decision.reason = "the page is padded to whole bytes";
        return decision;
    }
    // Only Never refuses outright; under any other rule the proof below decides.
    if (codings::carryRule(stream.coding, target) == codings::CarryRule::Never) {
        decision.reason = codingNotCarried(stream.coding);
        return decision;
    }
    if (StreamProof proof = proofFor(stream, page.image.width, page.image.height, target); !proof.carriable) {
        decision.reason = std::move(proof.reason);
        return decision;
    }
    // This points at the page's own stream and copies nothing, so the decision must not outlive
    // what `page.coded` holds.
    decision.stream = &stream;
    return decision;
}

std::string codingNotCarried(Coding coding) {
    return std::string("the output does not carry ") + codings::codingRow(coding).label;
}

// Each call appends to both lists, with an empty reason for a copied page, so that an index means
// the same page in each.
void recordCarry(FileOutcome& outcome, const Page& page, const CarryDecision& decision, bool copied) {
    outcome.pageActions.push_back(carryActionOf(page, copied));
    outcome.pageReasons.push_back(copied ? std::string() : decision.reason);
}

// Copying takes precedence: a salvaged page whose stream was copied still counts as Copied. Lost
// never comes from here.
CarryAction carryActionOf(const Page& page, bool copied) {
    if (copied) return CarryAction::Copied;
    return page.salvaged ? CarryAction::Salvaged : CarryAction::Recoded;
}

const char* carryActionName(CarryAction action) {
    switch (action) {
        case CarryAction::Copied: return "copied";
        case CarryAction::Recoded: return "recoded";
        case CarryAction::Salvaged: return "salvaged";
        case CarryAction::Lost: return "lost";
    }
    // Reached only by a value that no case names; PageReport::add appends the result to a string,
    // so it must not be null.
    return "recoded";
}

}  // namespace tarn::smptool
