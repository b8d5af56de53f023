// SPDX-License-Identifier: MIT
// An SMP page with its coded data, for documents: the file is identified by
// the module (fltInfo, through the host runtime) and checked against the
// host's load policy, as the module's own path does, then held open; a
// CCITT stream is read straight from that very file, mapped, after its
// header and decoded once by the codec, which both proves it whole and
// gives the pixels, so that a page carried over is decoded once and never
// recoded. Pages in other codings, damaged pages (with --lenient) and pages
// to be recoded are loaded by the module as ever; a damaged stream (with
// --lenient) keeps what the codec's lenient decode salvages.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

struct SmpPageRead {
    FileOutcome outcome;
    Page page;  // page.salvaged and page.rowsLost tell a salvaged stream
    CarryAction action = CarryAction::Recoded;
    std::int32_t rowsLost = 0;  // when Salvaged
};

// `carry`: keep a whole CCITT stream with the page (false with --recode);
// the SMP row of the format table reads this way when ReadOptions::keepCoded.
// A damaged stream fails, or with options.lenient is salvaged, with a
// warning.
SmpPageRead readSmpPage(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                        bool carry);

}  // namespace tarn::smptool
