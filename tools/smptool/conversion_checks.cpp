// SPDX-License-Identifier: MIT
#include "tools/smptool/conversion_checks.h"

#include "toolkit/codings/codings.h"
#include "tools/smptool/document_option_check.h"
#include "tools/smptool/documents/document_date.h"

namespace tarn::smptool {

namespace {

// What this build does with a format: read it, write it.
bool reads(const FormatInfo& row) { return row.available && row.reads; }
bool writes(const FormatInfo& row) { return row.available && row.writes; }

// Keeps the table's order and gives each format once, under the first of its names, however many
// others it answers to.
std::vector<std::string> namesOf(bool (*able)(const FormatInfo&)) {
    std::vector<std::string> names;
    for (const FormatInfo& row : formatTable()) {
        if (able(row)) names.push_back(row.names.front());
    }
    return names;
}

std::string codingList(const std::vector<Coding>& codings) {
    std::vector<std::string> names;
    for (const Coding coding : codings) names.emplace_back(codingName(coding));
    return joinedNames(names);
}

}  // namespace

// An empty result means that the format offers no choice of coding; conversionProblem relies on
// this to pick its message.
std::vector<Coding> codingsWrittenAs(ImageFormat format) {
    // SMP files take the codings fltSave writes; TIFF files every coding
    // with a Compression value. Other outputs have no choice: PNG and
    // netpbm are not coded so, and a PDF page is Group 4, or its own
    // Group 4 data carried over.
    std::vector<Coding> codings;
    for (const codings::CodingRow& row : codings::CODINGS) {
        // Each format has its own mark for a coding it cannot hold: NO_CODE for SMP, 0 for TIFF.
        // For any other format both halves are false, so the list stays empty.
        const bool written = (format == ImageFormat::Smp && row.smpSaveFormat != codings::NO_CODE) ||
                             (format == ImageFormat::Tiff && row.tiffCompression != 0);
        if (written) codings.push_back(row.coding);
    }
    return codings;
}

// Returns the first problem found as a message for the user, or an empty string when the choices
// can go ahead. The checks run in a fixed order, so choices with two problems report only the
// earlier one.
std::string conversionProblem(const ConversionChoices& choices) {
    if (std::string refusal = documentOptionRefusal(choices.write, choices.to); !refusal.empty()) return refusal;
    if (choices.recode && !formatInfo(choices.to).carriesInto) {
        return std::string("--recode codes again pages that could be carried over as they are, into ") +
               carryingFormatNames() + " output; " + formatName(choices.to) + " output is always coded anew";
    }
    // One SMP input among several is enough to refuse the threshold for the whole job.
    for (const ImageFormat from : choices.from) {
        if (choices.thresholdNamed && from == ImageFormat::Smp) {
            return "--threshold makes grey and colour pixels black or white; SMP input is black and white already";
        }
    }
    // Only documents say when they were made.
    if (formatInfo(choices.to).multiPage) {
        // Asked only for document outputs, so a problem with the source date does not stop a
        // conversion into a one-page format.
        if (std::string problem = sourceDateProblem(); !problem.empty()) return problem;
    }
    // A page of 0 counts as none named, since pages are counted from 1.
    if (choices.read.page > 0 && choices.read.allPages) {
        return "--page and --all-pages do not go together: --page N reads one page, --all-pages every page";
    }
    // From here on only a coding the user named is judged. A coding left at its default passes,
    // even for an output that takes none.
    if (!choices.codingNamed) return {};
    const std::vector<Coding> written = codingsWrittenAs(choices.to);
    if (written.empty()) {
        std::string problem = std::string("--compression does not apply to ") + formatName(choices.to) + " output: ";
        problem += choices.to == ImageFormat::Pdf
                       ? "PDF pages are written as G4, or with their own G4 data carried over"
                       : std::string(formatName(choices.to)) + " has no choice of coding";
        std::vector<std::string> coded;
        // The formats suggested come from the same function that made the refusal, so the hint
        // cannot name an output that this check would refuse for having no codings.
        for (const FormatInfo& row : formatTable()) {
            if (!codingsWrittenAs(row.format).empty()) coded.push_back(row.names.front());
        }
        return problem + " (--compression is for " + joinedNames(coded) + " output)";
    }
    for (const Coding coding : written) {
        if (coding == choices.write.coding) return {};
    }
    // Reached when the output has codings but not the named one; the message lists those it takes.
    return std::string(formatName(choices.to)) + " files are not written with --compression " +
           codingName(choices.write.coding) + " (it takes " + codingList(written) + ")";
}

std::vector<std::string> readFormatNames() { return namesOf(reads); }
std::vector<std::string> writeFormatNames() { return namesOf(writes); }

// The separator goes in only once something has been joined: "smp" and "tiff" give "smp, tiff",
// and an empty list gives an empty string.
std::string joinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

// Empty when the named format can be used in the direction asked. The tests go from unknown name,
// to absent from this build, to wrong direction, so the message gives the most basic reason.
std::string formatChoiceProblem(const std::string& name, bool reading) {
    const std::vector<std::string> offered = reading ? readFormatNames() : writeFormatNames();
    const std::optional<ImageFormat> format = formatFromName(name);
    if (!format)
        return name + " is not a format smptool knows (it " + (reading ? "reads " : "writes ") + joinedNames(offered) +
               ")";
    // Must come before the direction tests: reads() and writes() are also false for an unavailable
    // format, which would then be reported as unreadable or unwritable.
    if (!formatAvailable(*format)) return notInThisBuild(*format);
    if (reading && !reads(formatInfo(*format))) return notReadable(*format);
    if (!reading && !writes(formatInfo(*format))) {
        return std::string("smptool reads ") + formatName(*format) + " files but does not write them";
    }
    return {};
}

}  // namespace tarn::smptool
