// SPDX-License-Identifier: MIT
#include "tools/smptool/document_option_check.h"

namespace tarn::smptool {

// Checks the options in turn and returns the first refusal, so a command with several misplaced
// options hears about one at a time. PDF is held only to the rule that --fit needs a paper size;
// the other rules apply to the remaining formats. An empty string means that nothing was refused.
std::string documentOptionRefusal(const WriteOptions& options, ImageFormat to) {
    const DocumentOptions& document = options.document;
    const std::string format = formatName(to);
    const bool pdf = to == ImageFormat::Pdf;
    // Past this line fit implies paper, so the next check covers --fit for the other formats too.
    if (document.fit && !document.paper) return "--fit places pages on paper: give --page-size too";
    if (!pdf && document.paper) return "--page-size puts pages on paper in PDF documents only, not " + format;
    if (!pdf && !document.bookmarks) return "--no-bookmarks is about PDF documents only, not " + format;
    const DocumentInfo& info = document.info;
    const bool tiff = to == ImageFormat::Tiff;
    // An empty text counts as not given.
    if (!pdf && !tiff && !(info.title.empty() && info.author.empty() && info.subject.empty())) {
        return "--title, --author and --subject go into documents (pdf, tiff), not " + format;
    }
    // TIFF has tags for a title, an author and a subject, none for these.
    if (!pdf && !info.keywords.empty()) return "--keywords goes into PDF documents only, not " + format;
    if (!pdf && !info.creator.empty()) return "--creator goes into PDF documents only, not " + format;
    const ResolutionOptions& resolution = options.resolution;
    if ((resolution.fallback || resolution.override) && (to == ImageFormat::Pbm || to == ImageFormat::Pgm)) {
        return "--dpi and --default-dpi set a resolution, which " + format + " files do not keep";
    }
    return {};
}

}  // namespace tarn::smptool
