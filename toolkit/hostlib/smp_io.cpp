// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/smp_io.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "module/smp_format.h"
#include "toolkit/codings/codings.h"
#include "toolkit/hostlib/damage_message.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/memory_loader.h"
#include "toolkit/hostlib/row_functions.h"

namespace tarn::host {

namespace {

// Loads an SMP image through the filter module into rows the host owns, saves one the same way,
// and puts the result of either in words. A load takes its size from an identification, checks
// that size, allocates the image and lets the module deliver rows to hostRowSink; the image is
// handed out after the file has been compared with the identification once more. A save wraps the
// caller's image in a descriptor from which the module pulls rows, with a coded stream on offer
// meanwhile. Load settings, load target and decode report live outside the request, so they are
// set up just before the module is called.
constexpr const char* CHANGED = "the file changed while it was read: ";

std::string pixelSize(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Words the sink's refusal for a load that failed. The row's length is blamed last, once an early
// end and a surplus row are ruled out. Row indexes start at 0: a target of 100 rows whose row 49
// came marked as last reads "it ends after row 50 of 100".
std::string describeRowMismatch(const RowSinkReport& report, const HostBitmap& target) {
    std::string message = std::string(CHANGED) + "its rows do not match the image identified (";
    if (report.lastRowTooEarly) {
        message += "it ends after row " + std::to_string(report.rowIndex + 1) + " of " + std::to_string(target.height);
    } else if (report.rowIndex >= target.height) {
        message += "it has more than the " + std::to_string(target.height) + " rows identified";
    } else {
        message += std::to_string(report.rowBytes) + " bytes a row where " + std::to_string(target.bytesPerLine) +
                   " were identified";
    }
    return message + ")";
}

// This thread's load settings and target for one load, put back as they were
// however the load ends.
class ThreadLoadScope {
public:
    // The old settings are copied before the new ones replace them. Clearing the report keeps an
    // earlier load's decode from being taken for this one's. The target is held by address, so it
    // must outlive the scope.
    ThreadLoadScope(const LoadSettings& settings, const HostBitmap& target) : previous_(loadSettings()) {
        setLoadSettings(settings);
        clearDecodeReport();
        setLoadTarget(&target);
    }
    ThreadLoadScope(const ThreadLoadScope&) = delete;
    ThreadLoadScope& operator=(const ThreadLoadScope&) = delete;
    ~ThreadLoadScope() {
        // The target is cleared, not restored: it points at a local of the load, which is about to
        // go.
        setLoadTarget(nullptr);
        setLoadSettings(previous_);
    }

private:
    LoadSettings previous_;
};

// The fax library's offer of a stream for one save, withdrawn when the
// save is over however it ended: the offer is per thread, and a stale one
// must never meet a later save's bitmap.
class StreamOffer {
public:
    StreamOffer(const FilterModule& module, const HostBitmap& bitmap, SmpCompression compression, CarriedStream stream)
        : withdraw_(module.faxWithdrawCodedStream()) {
        // Only the fax codings are written by the fax library.
        const codings::CodingRow& row = codings::codingRow(compression);
        // A coding that is not a fax one gets format 0, which the test below treats as nothing to
        // offer.
        const std::int32_t format = row.ccitt ? row.rawFormat : 0;
        // The fax library takes the size as a 32-bit signed number, so a longer stream is not
        // offered. Returning here leaves made_ false, and the save codes the rows as usual.
        if (module.faxOfferCodedStream() == nullptr || stream.data == nullptr || stream.size == 0 || format == 0 ||
            stream.size > static_cast<std::size_t>(INT32_MAX)) {
            return;
        }
        // The offer names the descriptor by address, so it must be the same object that the save
        // request passes to the module.
        made_ = module.faxOfferCodedStream()(&bitmap, format, stream.data, static_cast<std::int32_t>(stream.size)) ==
                RESULT_OK;
    }
    // A copy would withdraw the same offer a second time.
    StreamOffer(const StreamOffer&) = delete;
    StreamOffer& operator=(const StreamOffer&) = delete;
    ~StreamOffer() { withdraw(); }

    // Withdraws the offer; whether the fax library took it.
    bool withdraw() {
        // made_ drops before the call, so an accepted offer is withdrawn once: saveSmp asks
        // explicitly to learn whether it was taken, and the destructor then does nothing unless
        // the save was left early.
        if (!made_) return false;
        made_ = false;
        return withdraw_() == 1;
    }

private:
    FaxWithdrawFunction withdraw_;
    bool made_ = false;
};

// The module reads uncompressed data whole or not at all: a file that ends
// before the last row loads nothing. A lenient load keeps the rows (and the
// bytes of a last partial row) that the file holds, read here through the
// handle that was identified, and leaves the rest white. Returns the
// message for the damage, or empty when the file does not end early (the
// failure is then not one this can mend).
std::string keepUncompressedRows(const IdentifiedFile& file, Image& image) {
    const ImageDescription& d = file.identified().description;
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(d.width) + 7) / 8;
    const std::uint64_t needed = rowBytes * static_cast<std::uint64_t>(d.height);
    const std::uint64_t held = file.size() > SMP_HEADER_SIZE ? file.size() - SMP_HEADER_SIZE : 0;
    if (rowBytes == 0 || held >= needed) return {};
    // held < needed, which fits the image already allocated, so in an int32 too.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(held));
    std::size_t got = 0;
    if (held > 0 && krnDefaultSeek(file.handle(), SMP_HEADER_SIZE, KRN_SEEK_SET, 0) == SMP_HEADER_SIZE) {
        while (got < data.size()) {
            const std::int32_t count =
                krnDefaultRead(file.handle(), data.data() + got, static_cast<std::int32_t>(data.size() - got), 0);
            if (count <= 0) break;
            got += static_cast<std::size_t>(count);
        }
    }
    for (std::size_t offset = 0; offset < got; offset += static_cast<std::size_t>(rowBytes)) {
        const auto y = static_cast<std::int32_t>(offset / rowBytes);
        std::copy_n(data.data() + offset, std::min<std::size_t>(static_cast<std::size_t>(rowBytes), got - offset),
                    image.row(y));
    }
    const std::uint64_t wholeRows = got / rowBytes;
    const std::string kept = got == 0 ? std::string("the file has no image data")
                                      : "the image data ends after " + std::to_string(got) + " of its " +
                                            std::to_string(needed) + " bytes (" + std::to_string(wholeRows) +
                                            " whole rows of " + std::to_string(d.height) + ")";
    return kept + "; " + std::string(UNREAD_ROWS_WHITE);
}

}  // namespace

// The descriptor borrows the image's rows, so the image must outlive it and its bits must not be
// reallocated meanwhile.
HostBitmap bitmapOver(const Image& image) {
    HostBitmap bitmap{};
    bitmap.structSize = HOST_BITMAP_SIZE;
    bitmap.bitsPerPixel = 1;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.bytesPerLine = image.bytesPerLine;
    bitmap.viewPerspective = VIEW_TOP_DOWN;
    bitmap.xResolution = image.xResolution;
    bitmap.yResolution = image.yResolution;
    // Saving only reads the rows; loading writes them through the row sink.
    bitmap.bits = const_cast<std::uint8_t*>(image.bits.data());
    return bitmap;
}

std::string describeResult(std::int32_t result) {
    switch (result) {
        case RESULT_OK: return "done";
        case ERR_NO_MEMORY: return "not enough memory (or the image is larger than allowed)";
        case ERR_FILE_WRITE: return "the file could not be written in full";
        case ERR_FILE_READ: return "the file is truncated or its image data is damaged";
        case ERR_FILE_FORMAT: return "not an SMP file, or a compression this module does not handle";
        case ERR_FILE_OPEN: return "the file could not be opened";
        case ERR_FILE_CREATE: return "the file could not be created";
        // A code without words of its own is shown as its number.
        default: return "the filter module answered " + std::to_string(result);
    }
}

LoadOutcome loadSmp(const FilterModule& module, const std::string& path, const LoadSettings& settings) {
    // The temporary IdentifiedFile lives until the full expression ends, so its handle stays open
    // for the whole load.
    return loadIdentified(module, IdentifiedFile::open(module, path), settings);
}

// The new description is read only after both failing statuses are ruled out. The last sentence is
// for a file of the same size whose header differs elsewhere.
std::string describeChange(const IdentifyResult& now, const ImageDescription& identified) {
    std::string message = CHANGED;
    if (now.status == IdentifyStatus::CannotOpen) return message + "it cannot be opened now: " + now.reason;
    if (now.status == IdentifyStatus::NotSmp) return message + "it is no longer an SMP file";
    const ImageDescription& d = now.description;
    if (d.width != identified.width || d.height != identified.height) {
        return message + "it holds " + pixelSize(d.width, d.height) + " where " +
               pixelSize(identified.width, identified.height) + " were identified";
    }
    return message + "its header is not the one identified";
}

LoadOutcome loadIdentified(const FilterModule& module, const std::string& path, const ImageDescription& d,
                           const LoadSettings& settings) {
    // Identified again through a handle that is then held: the file that
    // matches `d` is the file loaded, never one put in its place later.
    const IdentifiedFile file = IdentifiedFile::open(module, path);
    const IdentifyResult& now = file.identified();
    if (now.status != IdentifyStatus::Smp || !sameDescription(now.description, d)) {
        LoadOutcome outcome;
        outcome.result = now.status == IdentifyStatus::CannotOpen ? ERR_FILE_OPEN : ERR_FILE_READ;
        outcome.message = describeChange(now, d);
        // A file that cannot be opened shows nothing about its contents, so it is not flagged as
        // changed.
        outcome.changed = now.status != IdentifyStatus::CannotOpen;
        return outcome;
    }
    return loadIdentified(module, file, settings);
}

LoadOutcome loadIdentified(const FilterModule& module, const IdentifiedFile& file, const LoadSettings& settings) {
    LoadOutcome outcome;
    const ImageDescription& d = file.identified().description;
    if (file.identified().status != IdentifyStatus::Smp) {
        outcome.result = file.identified().status == IdentifyStatus::CannotOpen ? ERR_FILE_OPEN : ERR_FILE_FORMAT;
        outcome.message = file.identified().status == IdentifyStatus::CannotOpen
                              ? "cannot open: " + file.identified().reason
                              : std::string("not an SMP file");
        return outcome;
    }
    if (d.width < 0 || d.height < 0) {
        outcome.result = ERR_FILE_FORMAT;
        outcome.message =
            "the header gives a negative size (" + std::to_string(d.width) + " x " + std::to_string(d.height) + ")";
        return outcome;
    }
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(Image::paddedBytesPerLine(d.width)) * static_cast<std::uint64_t>(d.height);
    if (bytes > settings.maxImageBytes) {
        outcome.result = ERR_NO_MEMORY;
        outcome.message = "the image (" + std::to_string(d.width) + " x " + std::to_string(d.height) +
                          ") is larger than the " + std::to_string(settings.maxImageBytes >> 20) + " MiB allowed";
        return outcome;
    }

    Image image = Image::blank(d.width, d.height);
    image.xResolution = d.xResolution;
    image.yResolution = d.yResolution;
    HostBitmap target = bitmapOver(image);

    LoadRequest request{};
    request.fileName = file.loadName().c_str();
    request.target = &target;
    request.rowSink = hostRowSink;
    RowSinkReport sinkReport;
    request.sinkContext = reinterpret_cast<std::intptr_t>(&sinkReport);
    request.loadFromMemory = hostLoadFromMemory;
    request.setRawInfoCallback = hostSetRawInfoCallback;
    request.getRawInfoUserValue = hostGetRawInfoUserValue;

    DecodeReport report;
    {
        const ThreadLoadScope scope(settings, target);
        outcome.result = module.fltLoad()(&request);
        report = lastDecodeReport();
    }

    const bool uncompressed = codings::codingFromAnyName(d.compression) == codings::Coding::None;
    if (outcome.result == ERR_FILE_READ && settings.lenient && uncompressed && !report.decoded &&
        !sinkReport.mismatch && file.stillAsIdentified(module)) {
        image = Image::blank(d.width, d.height);  // what the module left in it is not the file's
        image.xResolution = d.xResolution;
        image.yResolution = d.yResolution;
        if (std::string kept = keepUncompressedRows(file, image); !kept.empty()) {
            outcome.result = RESULT_OK;
            outcome.ok = true;
            outcome.damaged = true;
            outcome.message = std::move(kept);
            outcome.image = std::move(image);
            return outcome;
        }
    }
    if (outcome.result != RESULT_OK) {
        if (report.otherImage) {
            outcome.changed = true;
            outcome.message = std::string(CHANGED) + "it holds " + pixelSize(report.width, report.height) + " where " +
                              pixelSize(d.width, d.height) + " were identified";
            return outcome;
        }
        if (sinkReport.mismatch) {
            outcome.changed = true;
            outcome.message = describeRowMismatch(sinkReport, target);
            return outcome;
        }
        if (report.decoded) outcome.damage = report.result;
        const std::string damage = report.decoded ? strictDamage(report.result) : std::string();
        outcome.message = damage.empty() ? describeResult(outcome.result) : damage;
        return outcome;
    }
    // Rows padded to 4 bytes hide a change of up to 3 bytes a row from the
    // sink (uncompressed data never meets the memory loader's exact check):
    // the file, read again through the handle the module's name stands for,
    // must still be the one identified.
    if (!file.stillAsIdentified(module)) {
        outcome.result = ERR_FILE_READ;
        outcome.changed = true;
        outcome.message = std::string(CHANGED) + "it was written over while it was loaded";
        return outcome;
    }
    outcome.ok = true;
    outcome.damaged = report.result.damaged;
    if (outcome.damaged) {
        outcome.damage = report.result;
        outcome.message = lenientDamage(report.result, UNREAD_ROWS_WHITE);
    }
    outcome.image = std::move(image);
    return outcome;
}

SaveOutcome saveSmp(const FilterModule& module, const std::string& path, const Image& image, SmpCompression compression,
                    CarriedStream carried) {
    SaveOutcome outcome;
    // Refused before the module is called, so no file is touched. The same table entry supplies
    // request.format below.
    if (codings::codingRow(compression).smpSaveFormat == codings::NO_CODE) {
        outcome.result = ERR_FILE_FORMAT;
        outcome.message = std::string("SMP files are not written with ") + codings::codingRow(compression).label;
        return outcome;
    }
    HostBitmap bitmap = bitmapOver(image);

    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.format = codings::codingRow(compression).smpSaveFormat;
    request.beginRows = hostBeginRows;
    request.getRows = hostGetRows;
    request.endRows = hostEndRows;

    {
        // The offer must stand before fltSave starts and end before the bitmap goes. The block
        // gives that order, and the destructor covers an exit by exception.
        StreamOffer offer(module, bitmap, compression, carried);
        outcome.result = module.fltSave()(&request);
        outcome.carried = offer.withdraw();
    }
    // Read back from the descriptor because the module cuts the width to whole bytes: 1730 columns
    // become 1728. The caller's image keeps its own width.
    outcome.savedWidth = bitmap.width;
    outcome.ok = outcome.result == RESULT_OK;
    if (!outcome.ok) outcome.message = describeResult(outcome.result);
    return outcome;
}

}  // namespace tarn::host
