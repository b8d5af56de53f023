// SPDX-License-Identifier: MIT
// What a conversion's options must agree on, checked once before any file
// is read, so that an option either acts or is refused as a usage error:
// `convert` and `batch` both ask here.
#pragma once

#include <string>
#include <vector>

#include "tools/smptool/formats/format_table.h"
#include "tools/smptool/pages/format_io.h"

namespace tarn::smptool {

// What the command line chose for a conversion into `to`.
struct ConversionChoices {
    ImageFormat to = ImageFormat::Tiff;
    ReadOptions read;
    WriteOptions write;
    bool codingNamed = false;       // --compression was given, not defaulted
    bool recode = false;            // --recode
    bool thresholdNamed = false;    // --threshold was given, not defaulted
    std::vector<ImageFormat> from;  // the inputs' formats, as far as they are known
};

// Empty when the choices go together, else why not, in words that name the
// options.
std::string conversionProblem(const ConversionChoices& choices);

// The codings --compression may name for an output of `format`, in the
// table of codings' order; none for a format that offers no choice.
std::vector<Coding> codingsWrittenAs(ImageFormat format);

// The names of the formats this build reads, and of those it writes, for
// --from and --to and their help: "smp, pbm, pgm, png, tiff".
std::vector<std::string> readFormatNames();
std::vector<std::string> writeFormatNames();
std::string joinedNames(const std::vector<std::string>& names);

// Empty when --from (reading) or --to (writing) may name `name`, else why not.
std::string formatChoiceProblem(const std::string& name, bool reading);

}  // namespace tarn::smptool
