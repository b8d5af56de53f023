// SPDX-License-Identifier: MIT
#include "tools/smptool/thumbnail_command.h"

#include <new>

#include "tools/smptool/conversion/diagnostics.h"
#include "tools/smptool/exit_status.h"
#include "tools/smptool/file_kind.h"
#include "tools/smptool/formats/image_formats.h"
#include "tools/smptool/formats/smp_thumbnail.h"
#include "tools/smptool/output/output_file.h"

namespace tarn::smptool {

int runThumbnail(const host::FilterModule& module, const ThumbnailOptions& options, std::FILE* messages) {
    ThumbnailRead read;
    try {
        read = readSmpThumbnail(module, options.input, options.maxPixels, options.size);
    } catch (const std::bad_alloc&) {
        read.outcome.ok = false;
        read.outcome.message = "not enough memory for its thumbnail";
    }
    if (!read.outcome.ok) {
        const std::string kind = read.notSmp ? describeOtherFile(options.input) : std::string();
        tell(messages, options.input, kind.empty() ? read.outcome.message : kind + ", not an SMP file");
        return EXIT_SOME_FAILED;
    }

    // Atomic, so that a file manager never reads half a picture, but not
    // flushed to disk: the file manager copies the picture into its own
    // cache at once, and a thumbnail lost to a power cut is only made again.
    OutputSync noFlush(false);
    OutputFile output(options.output, noFlush);
    if (!output.ready()) {
        tell(messages, options.output, output.error());
        return EXIT_SOME_FAILED;
    }
    const PictureSource source{SMP_MIME_TYPE, read.page.width, read.page.height, "smptool " TARN_VERSION};
    const FileOutcome written = writeGreyPngFile(output.writePath(), read.picture, source);
    if (!written.ok) {
        output.discard();
        tell(messages, options.output, output.inOutputTerms(written.message, options.output));
        return EXIT_SOME_FAILED;
    }
    std::string error;
    if (output.publish(true, error) != PublishResult::Published) {
        tell(messages, options.output, "cannot put the thumbnail in place: " + error);
        return EXIT_SOME_FAILED;
    }
    return EXIT_DONE;
}

}  // namespace tarn::smptool
