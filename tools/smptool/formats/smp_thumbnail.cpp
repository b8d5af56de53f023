// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/smp_thumbnail.h"

#include <algorithm>
#include <cmath>

#include "module/smp_format.h"
#include "toolkit/codec/scaled_decode.h"
#include "toolkit/codings/codings.h"
#include "toolkit/hostlib/damage_message.h"
#include "toolkit/hostlib/load_policy.h"
#include "toolkit/hostlib/mapped_file.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// The header holds its 16-bit fields low byte first. The cast to int16_t brings back the sign
// before widening: bytes FE FF make 0xFFFE, which comes out as -2, not 65534.
std::int32_t signed16(const std::uint8_t* header, int offset) {
    return static_cast<std::int16_t>(header[offset] | (header[offset + 1] << 8));
}

// Meant for a result that is not Ok: every status but the two named falls to the default, which
// words it as damage, with a general phrase when strictDamage has none.
std::string whyNot(const codec::DecodeResult& result) {
    switch (result.status) {
        case codec::DecodeStatus::NoMemory: return "not enough memory for its thumbnail";
        case codec::DecodeStatus::BadArgument: return "its size cannot be shrunk into a thumbnail";
        default: {
            const std::string damage = host::strictDamage(result);
            return damage.empty() ? std::string("damaged image data") : damage;
        }
    }
}

}  // namespace

// A 1728 x 1100 page at 204 x 98 dpi with `longest` 256 is about 8.47 x 11.22 inches. The scale is
// 256 / 11.22, about 22.8 pixels an inch, which gives 193 x 256.
PictureSize thumbnailSize(std::int32_t width, std::int32_t height, std::int32_t xResolution, std::int32_t yResolution,
                          std::int32_t longest) {
    // Past this line both paper sides are above zero, so the division by the longer one holds, and
    // the upper bounds given to clamp are never below its lower bound of 1.
    if (width < 1 || height < 1 || longest < 1) return {1, 1};
    // Fax pages are often twice as dense across as down (204 x 98 dpi): in
    // inches, so that the picture has the paper's shape.
    const bool known = xResolution > 0 && yResolution > 0;
    // One missing resolution drops both. With 1.0 each way an inch stands for a pixel, and the
    // same two values cap the scale at 1, so nothing is enlarged.
    const double across = known ? xResolution : 1.0;
    const double down = known ? yResolution : 1.0;
    const double paperWidth = width / across;
    const double paperHeight = height / down;
    // Output pixels an inch: the longest side fills `longest`, but no side
    // gets more pixels than the page has.
    const double scale = std::min({longest / std::max(paperWidth, paperHeight), across, down});
    // A very thin page would round to nothing: 10000 x 10 at `longest` 256 has a height of 0.256,
    // raised here to 1.
    const auto fit = [](double pixels, std::int32_t most) {
        return static_cast<std::int32_t>(std::clamp(std::lround(pixels), 1L, static_cast<long>(most)));
    };
    return {fit(paperWidth * scale, width), fit(paperHeight * scale, height)};
}

ThumbnailRead readSmpThumbnail(const host::FilterModule& module, const std::string& path, std::uint64_t maxPixels,
                               std::int32_t longest) {
    ThumbnailRead read;
    ReadOptions options;
    options.maxPixels = maxPixels;
    // Identified and weighed before anything of its size is read.
    const host::PolicyCheck checked = host::checkWithPolicy(module, path, loadPolicyFor(options));
    const host::IdentifyResult& identified = checked.file.identified();
    // Set before the refusal returns, so the caller can tell a file of another kind from an SMP
    // file that was refused.
    read.notSmp = identified.status == host::IdentifyStatus::NotSmp;
    if (!checked.ok()) {
        read.outcome = failure(checked.refusal);
        return read;
    }
    read.page = identified.description;
    const std::int32_t width = read.page.width;
    const std::int32_t height = read.page.height;
    if (width < 1 || height < 1) {
        read.outcome = failure("an empty image: no thumbnail");
        return read;
    }
    // The very file identified, mapped when large: only what the decode
    // reads is touched.
    const host::MappedFile mapped(checked.file.handle(), checked.file.size());
    // A file of the header alone is refused too, so the header field read next is there and
    // dataSize below is at least 1.
    if (!mapped.ok() || mapped.size() <= static_cast<std::size_t>(SMP_HEADER_SIZE)) {
        read.outcome = failure("no image data after the header");
        return read;
    }
    const codings::CodingRow* row = codings::codingOfSmpCompression(signed16(mapped.data(), SMP_OFFSET_COMPRESSION));
    if (row == nullptr) {
        read.outcome = failure("an unknown compression");
        return read;
    }

    const PictureSize size = thumbnailSize(width, height, read.page.xResolution, read.page.yResolution, longest);
    GreyPicture& picture = read.picture;
    picture.width = size.width;
    picture.height = size.height;
    // Both sides are widened before the product, which is therefore not computed in 32-bit int.
    // The target below points into this buffer, so it must not be resized until the decode is
    // over.
    picture.grey.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0xFF);
    const codec::ScaledTarget target{size.width, size.height, picture.grey.data()};
    const std::uint8_t* data = mapped.data() + SMP_HEADER_SIZE;
    const std::size_t dataSize = mapped.size() - SMP_HEADER_SIZE;
    codec::DecodeResult result;
    if (row->ccitt) {
        result = codec::decodeScaledCcitt(*row->ccitt, data, dataSize, width, height, target);
    } else if (row->coding == codings::Coding::PackBits) {
        result = codec::decodeScaledPackBits(data, dataSize, width, height, target);
    } else {
        result = codec::scaleRows(data, dataSize, width, height, target);
    }
    if (result.status != codec::DecodeStatus::Ok) {
        // `picture` refers to read.picture, so this drops whatever rows were decoded before the
        // failure, and the size with them.
        picture = GreyPicture{};
        read.outcome = failure(whyNot(result));
        return read;
    }
    read.outcome = success();
    return read;
}

}  // namespace tarn::smptool
