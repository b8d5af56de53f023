// SPDX-License-Identifier: MIT
// Loading and saving SMP files through the filter module, as the toolkit's
// host does it, with a plain outcome and a message in words.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/codings/codings.h"
#include "toolkit/hostlib/filter_module.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/image.h"
#include "toolkit/hostlib/load_settings.h"

namespace tarn::host {

struct LoadOutcome {
    bool ok = false;
    std::int32_t result = 0;  // the module's result code
    Image image;              // when ok
    bool damaged = false;     // lenient loading kept what it could
    bool changed = false;     // the file is not the one identified any more (ERR_FILE_READ)
    // In words: why not, when not ok (for damaged data, where it broke);
    // where the damage began, when damaged.
    std::string message;
    // The decode that met damaged data (damage_message.h words it): where a
    // strict load failed, or where a lenient one first met damage.
    codec::DecodeResult damage;
};

// Identifies the file, then loads it with the given settings.
LoadOutcome loadSmp(const FilterModule& module, const std::string& path, const LoadSettings& settings = {});

// Loads the file as an earlier identification described it: the target is
// made for `description`. A file that no longer matches it (replaced since)
// fails with ERR_FILE_READ and a message that says the file changed.
LoadOutcome loadIdentified(const FilterModule& module, const std::string& path, const ImageDescription& description,
                           const LoadSettings& settings = {});

// Loads the very file that was identified, through its open handle
// (IdentifiedFile::loadName), into a target made for its description. A file
// written over in place meanwhile fails the same way, with ERR_FILE_READ.
LoadOutcome loadIdentified(const FilterModule& module, const IdentifiedFile& file, const LoadSettings& settings = {});

// "the file changed while it was read: ...": why a file no longer is the one
// identified, from what it holds now.
std::string describeChange(const IdentifyResult& now, const ImageDescription& identified);

// The coding an SMP file is saved in: any but PackBits, which SMP files are
// read in but not written in.
using SmpCompression = codings::Coding;

struct SaveOutcome {
    bool ok = false;
    std::int32_t result = 0;
    std::int32_t savedWidth = 0;  // the width written, rounded down to whole bytes
    // The carried stream was written as it is (the image was not coded).
    bool carried = false;
    std::string message;
};

// A coded stream of the image that the save may carry into the file in
// place of coding the image again. The caller vouches for it: it decodes,
// in the coding of the save's compression, to exactly the image's pixels
// (image.width columns, image.height rows, top row first, 0 as white); a
// caller proves that by one strict decode. The bytes are the caller's and
// are only read during the save.
struct CarriedStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Saves through the module's fltSave, which writes the header and has the
// fax library code the rows. With a carried stream (a fax compression
// only), the fax library is offered the stream for this save's bitmap
// around the call and writes it instead of coding; the offer is withdrawn
// afterwards whatever happened, and `carried` says whether it was taken.
// The module does exactly what it does without one. An image whose width is
// not whole bytes is cut by the module and so never takes the stream.
SaveOutcome saveSmp(const FilterModule& module, const std::string& path, const Image& image, SmpCompression compression,
                    CarriedStream carried = {});

// A descriptor over the image's own rows: the host keeps the storage, so
// flags bit 0 stays clear and the kernel never frees it.
HostBitmap bitmapOver(const Image& image);

// The module's result codes in words.
std::string describeResult(std::int32_t result);

}  // namespace tarn::host
