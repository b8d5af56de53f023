// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/smp_stream.h"

#include <optional>
#include <utility>

#include "module/smp_header.h"
#include "toolkit/codings/codings.h"
#include "toolkit/hostlib/damage_message.h"
#include "toolkit/hostlib/load_policy.h"
#include "toolkit/hostlib/mapped_file.h"
#include "tools/smptool/formats/smp_file.h"
#include "tools/smptool/pages/carry_decision.h"
#include "tools/smptool/pages/coded_stream.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

std::int32_t signed16(const std::uint8_t* header, int offset) {
    return static_cast<std::int16_t>(header[offset] | (header[offset + 1] << 8));
}

SmpPageRead loadByModule(const host::FilterModule& module, const host::PolicyCheck& checked,
                         const ReadOptions& options) {
    SmpPageRead read;
    read.outcome = loadCheckedByModule(module, checked, options, read.page);
    return read;
}

}  // namespace

SmpPageRead readSmpPage(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                        bool carry) {
    // One check for both ways of reading, so that one file gets one answer
    // (its limits, its refusal) whatever the output: the file is identified
    // and held open, and its pixels and size weighed, before any of it is
    // read. Both ways then read that very file.
    const host::PolicyCheck file = host::checkWithPolicy(module, path, loadPolicyFor(options));
    if (!file.ok() || !carry) return loadByModule(module, file, options);

    // Mapped, not read: only the pages the decoder reads are touched, and
    // none is this process's own memory, however large the file.
    const host::MappedFile mapped(file.file.handle(), file.file.size());
    if (!mapped.ok() || mapped.size() <= static_cast<std::size_t>(SMP_HEADER_SIZE)) {
        return loadByModule(module, file, options);
    }
    const std::uint8_t* header = mapped.data();
    const codings::CodingRow* row = codings::codingOfSmpCompression(signed16(header, SMP_OFFSET_COMPRESSION));
    const std::optional<codec::CcittCoding> coding = row != nullptr ? row->ccitt : std::nullopt;
    // The size the module's load target gets, from the same header fields.
    const host::ImageDescription& described = file.file.identified().description;
    const std::int32_t width = described.width;
    const std::int32_t height = described.height;
    if (!coding || width < 1 || height < 1) return loadByModule(module, file, options);

    SmpPageRead read;
    host::Image& image = read.page.image;
    image.xResolution = described.xResolution;
    image.yResolution = described.yResolution;
    const std::uint8_t* stream = mapped.data() + SMP_HEADER_SIZE;
    const std::size_t streamSize = mapped.size() - SMP_HEADER_SIZE;
    // A stream the output never carries (Group 3 into PDF) is coded as
    // Group 4 straight from its changes; that strict pass is its proof too,
    // so it is not proven first. A stream it refuses takes the way below,
    // which says what is wrong with it.
    if (options.pixelsOnDemand && options.carryTarget &&
        codings::carryRule(row->coding, *options.carryTarget) == codings::CarryRule::Never) {
        CodedStream g4;
        if (transcodeToG4(*coding, stream, streamSize, width, height, g4)) {
            image.width = width;
            image.height = height;
            image.bytesPerLine = host::Image::paddedBytesPerLine(width);
            read.page.recoded = std::move(g4);
            read.page.notCarriedBecause = codingNotCarried(row->coding);
            read.action = CarryAction::Recoded;
            read.outcome = success();
            return read;
        }
    }
    // A page to be carried by a writer that decodes only when it must is
    // proven without its rows; any other page is decoded here, once.
    StreamCheckResult checked;
    if (options.pixelsOnDemand) {
        checked = checkCodedStream(*coding, stream, streamSize, width, height, nullptr, options.carryTarget);
        if (checked.check == StreamCheck::Whole) {
            image.width = width;
            image.height = height;
            image.bytesPerLine = host::Image::paddedBytesPerLine(width);
        }
    }
    if (checked.check != StreamCheck::Whole)
        checked = checkCodedStream(*coding, stream, streamSize, width, height, &image, options.carryTarget);
    if (checked.check == StreamCheck::Whole) {
        read.page.coded = std::move(checked.stream);
        read.action = CarryAction::Copied;
        read.outcome = success();
        return read;
    }
    // Damaged: never carried. Strictly a failure; leniently the rows that
    // could be read, coded again.
    if (!options.lenient) {
        // The module's own words for the damage, as every other path gives
        // them; should it load the page after all, the codec's reason stands.
        SmpPageRead loaded = loadByModule(module, file, options);
        if (!loaded.outcome.ok) return loaded;
        read.outcome = failure(checked.reason + " (--lenient keeps what can be read)");
        return read;
    }
    read.action = CarryAction::Salvaged;
    read.rowsLost = checked.rowsLost;
    read.page.salvaged = true;
    read.page.rowsLost = checked.rowsLost;
    read.outcome = success();
    read.outcome.warnings.push_back(host::lenientDamage(
        checked.damage, std::to_string(checked.rowsLost) + " rows lost (white), the rest coded again"));
    return read;
}

}  // namespace tarn::smptool
