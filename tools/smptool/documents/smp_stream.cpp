// SPDX-License-Identifier: MIT
#include "tools/smptool/documents/smp_stream.h"

#include <optional>
#include <vector>

#include "module/smp_header.h"
#include "toolkit/codings/codings.h"
#include "toolkit/hostlib/damage_message.h"
#include "toolkit/hostlib/identify.h"
#include "tools/smptool/documents/coded_stream.h"
#include "tools/smptool/formats/format_support.h"
#include "tools/smptool/formats/smp_file.h"

namespace tarn::smptool {

namespace {

std::int32_t signed16(const std::uint8_t* header, int offset) {
    return static_cast<std::int16_t>(header[offset] | (header[offset + 1] << 8));
}

// The whole file; false when it cannot be read.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    File file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) return false;
    bytes.clear();
    std::uint8_t buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return std::ferror(file.get()) == 0;
}

SmpPageRead loadByModule(const host::FilterModule& module, const std::string& path, const ReadOptions& options) {
    SmpPageRead read;
    read.outcome = loadSmpByModule(module, path, options, read.page);
    return read;
}

}  // namespace

SmpPageRead readSmpPage(const host::FilterModule& module, const std::string& path, const ReadOptions& options,
                        bool carry) {
    if (!carry) return loadByModule(module, path, options);
    const host::IdentifyResult identified = host::identifyFile(module, path);
    if (identified.status != host::IdentifyStatus::Smp) return loadByModule(module, path, options);

    SmpPageRead read;
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes) || bytes.size() < static_cast<std::size_t>(SMP_HEADER_SIZE)) {
        return loadByModule(module, path, options);
    }
    const codings::CodingRow* row = codings::codingOfSmpCompression(signed16(bytes.data(), SMP_OFFSET_COMPRESSION));
    const std::optional<codec::CcittCoding> coding = row != nullptr ? row->ccitt : std::nullopt;
    // The module reads the width as whole bytes of a row.
    const std::int32_t width = signed16(bytes.data(), SMP_OFFSET_BYTES_PER_LINE) * 8;
    const std::int32_t height = signed16(bytes.data(), SMP_OFFSET_LINES);
    if (!coding || width < 1 || height < 1) return loadByModule(module, path, options);
    if (const std::string refused = checkPixelLimit(width, height, options.maxPixels); !refused.empty()) {
        read.outcome = failure(refused);
        return read;
    }

    host::Image& image = read.page.image;
    image.xResolution = identified.description.xResolution;
    image.yResolution = identified.description.yResolution;
    const std::uint8_t* stream = bytes.data() + SMP_HEADER_SIZE;
    const std::size_t streamSize = bytes.size() - SMP_HEADER_SIZE;
    // A page to be carried by a writer that decodes only when it must is
    // proven without its rows; any other page is decoded here, once.
    StreamCheckResult checked;
    if (options.pixelsOnDemand) {
        checked = checkCodedStream(*coding, stream, streamSize, width, height, nullptr);
        if (checked.check == StreamCheck::Whole) {
            image.width = width;
            image.height = height;
            image.bytesPerLine = host::Image::paddedBytesPerLine(width);
        }
    }
    if (checked.check != StreamCheck::Whole)
        checked = checkCodedStream(*coding, stream, streamSize, width, height, &image);
    if (checked.check == StreamCheck::Whole) {
        read.page.coded = checked.stream;
        read.action = CarryAction::Copied;
        read.outcome = success();
        return read;
    }
    // Damaged: never carried. Strictly a failure; leniently the rows that
    // could be read, coded again.
    if (!options.lenient) {
        // The module's own words for the damage, as every other path gives
        // them; should it load the page after all, the codec's reason stands.
        SmpPageRead loaded = loadByModule(module, path, options);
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
