// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/smp_file.h"

#include "module/smp_header.h"
#include "toolkit/codec/row_bits.h"
#include "toolkit/hostlib/load_policy.h"
#include "toolkit/hostlib/smp_io.h"
#include "tools/smptool/formats/smp_stream.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// A copy of `image` widened to whole bytes, the new columns white. The rows
// keep their size (host images pad rows to 4 bytes, more than whole bytes),
// so only the width changes; the bits past the old width are cleared in
// case a reader left any. The module saves what it is given, so the padding
// is done here, before it is called.
host::Image paddedToWholeBytes(const host::Image& image) {
    host::Image padded = image;
    for (std::int32_t y = 0; y < padded.height; ++y) codec::clearRowTail(padded.row(y), image.width);
    padded.width = static_cast<std::int32_t>(codec::rowBytes(image.width) * 8);
    return padded;
}

}  // namespace

FileOutcome readSmp(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                    std::vector<Page>& pages) {
    if (options.keepCoded) {
        SmpPageRead read = readSmpPage(module, path, options, true);
        if (read.outcome.ok) pages.push_back(std::move(read.page));
        return read.outcome;
    }
    Page page;
    FileOutcome outcome = loadSmpByModule(module, path, options, page);
    if (outcome.ok) pages.push_back(std::move(page));
    return outcome;
}

FileOutcome loadSmpByModule(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                            Page& page) {
    return loadCheckedByModule(module, host::checkWithPolicy(module, path, loadPolicyFor(options)), options, page);
}

FileOutcome loadCheckedByModule(const host::FilterModule& module, const host::PolicyCheck& checked,
                                const ReadOptions& options, Page& page) {
    host::PolicyLoad load = host::loadChecked(module, checked, loadPolicyFor(options));
    host::LoadOutcome& loaded = load.loaded;
    if (!loaded.ok) return failure(loaded.message);
    FileOutcome outcome;
    outcome.ok = true;
    if (loaded.damaged) {
        outcome.warnings.push_back(loaded.message);
    }
    page.image = std::move(loaded.image);
    // The module salvages without telling how many rows it lost.
    page.salvaged = loaded.damaged;
    page.rowsLost = loaded.damaged ? -1 : 0;
    return outcome;
}

FileOutcome writeSmp(const host::FilterModule& module, const std::string& path, const WriteOptions& options,
                     std::span<const Page> pages) {
    const host::Image& image = pages.front().image;
    // SMP stores whole bytes of a row; a width between them is padded with
    // white, never cut, so the widest page it holds is whole bytes too.
    const std::int64_t paddedWidth = static_cast<std::int64_t>(codec::rowBytes(image.width)) * 8;
    if (paddedWidth > SMP_MAX_PAGE_WIDTH || image.height > SMP_MAX_HEIGHT) {
        std::string message = "the image (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                              " pixels) is larger than an SMP file holds (" + std::to_string(SMP_MAX_PAGE_WIDTH) +
                              " x " + std::to_string(SMP_MAX_HEIGHT) + ")";
        if (paddedWidth > SMP_MAX_PAGE_WIDTH) {
            message += ": padded to whole bytes, its rows would take " + std::to_string(paddedWidth / 8) +
                       " bytes, more than the " + std::to_string(SMP_MAX_ROW_BYTES) + " of an SMP row";
        }
        return failure(message);
    }
    if (image.width < 1) return failure("SMP cannot hold an image without columns");
    static_assert(MAX_DPI <= SMP_MAX_RESOLUTION, "every --dpi fits an SMP file");
    if (std::string refusal = resolutionRefusal(image, SMP_MAX_RESOLUTION, "an SMP file"); !refusal.empty()) {
        return failure(refusal);
    }
    if (codings::codingRow(options.coding).smpSaveFormat == codings::NO_CODE) {
        return failure(std::string("SMP files are not written with ") + codings::codingRow(options.coding).label +
                       " (none, g3, g3-2d or g4)");
    }
    FileOutcome outcome;
    const Page& page = pages.front();
    host::CarriedStream carried;
    const CarryDecision carry = decideCarry(page, CarryTarget::Smp, options.coding);
    if (carry.stream != nullptr) carried = {carry.stream->bytes.data(), carry.stream->bytes.size()};
    const host::SaveOutcome saved = paddedWidth == image.width
                                        ? host::saveSmp(module, path, image, options.coding, carried)
                                        : host::saveSmp(module, path, paddedToWholeBytes(image), options.coding);
    if (paddedWidth != image.width) {
        outcome.warnings.push_back("width " + std::to_string(image.width) +
                                   " is not a multiple of 8: SMP stores whole bytes, so each row is padded with " +
                                   std::to_string(paddedWidth - image.width) +
                                   (paddedWidth - image.width == 1 ? " white column to " : " white columns to ") +
                                   std::to_string(paddedWidth) + " pixels");
    }
    if (!saved.ok) return failure(saved.message);
    outcome.ok = true;
    // Copied only when the fax library wrote the stream itself.
    recordCarry(outcome, page, carry, saved.carried);
    return outcome;
}

}  // namespace tarn::smptool
