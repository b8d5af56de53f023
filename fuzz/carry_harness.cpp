// SPDX-License-Identifier: MIT
#include "fuzz/carry_harness.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/tiff_writer_oracle.h"
#include "fuzz/code_choices.h"
#include "fuzz/decode_harness.h"
#include "fuzz/fuzz_bytes.h"
#include "toolkit/codec/ccitt_measure.h"
#include "toolkit/codec/ccitt_prove.h"
#include "toolkit/codec/ccitt_transcode.h"
#include "toolkit/codec/row_bits.h"

namespace tarn::fuzz {

namespace {

using codec::CarryTarget;
using codec::CcittCoding;
using codec::DecodeResult;

// Also compares the end marker, the bytes used and the place of the damage, so a proof that
// reaches the same status by another path still fails the check.
bool sameResult(const DecodeResult& a, const DecodeResult& b) {
    return a.status == b.status && a.rowsDecoded == b.rowsDecoded && a.damaged == b.damaged &&
           a.bytesUsed == b.bytesUsed && a.endMarker == b.endMarker && a.row == b.row && a.column == b.column &&
           a.byteOffset == b.byteOffset;
}

// The two G3 codings share one compression tag and differ only in the 2D option bit, without which
// libtiff would read every row as 1D. G4 leaves the switch for the last return, so that every path
// returns a value.
test::TiffCoding tiffCodingOf(CcittCoding coding) {
    switch (coding) {
        case CcittCoding::G3_1D: return {COMPRESSION_CCITTFAX3, 0, -1};
        case CcittCoding::G3_2D: return {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, -1};
        case CcittCoding::G4: break;
    }
    return {COMPRESSION_CCITTFAX4, 0, -1};
}

// Debian's libtiff 4.5.0 refuses a G3 row coded 1D that starts black and
// changes colour at every pixel, at widths that are multiples of 32 (its
// issue 513, mended in 4.5.1); such rows are valid, and other readers take
// them.
bool hasRowLibtiffRefuses(const test::Bitmap& rows, CcittCoding coding) {
    // At width 64 the rows are looked at; at width 65, or for G4, a refusal by libtiff is never
    // excused.
    if (coding == CcittCoding::G4 || rows.width % 32 != 0) return false;
    for (std::int32_t y = 0; y < rows.height; ++y) {
        bool alternates = true;
        // Black is wanted at columns 0, 2, 4 and so on, and the first pixel that breaks the
        // pattern ends the row's scan. Only pixels are seen here, so a G3_2D row counts whichever
        // way it was coded.
        for (std::int32_t x = 0; x < rows.width && alternates; ++x) alternates = rows.pixel(x, y) == (x % 2 == 0);
        if (alternates) return true;
    }
    return false;
}

// The rows come back whatever the status, so callers must look at result before they rely on the
// pixels.
test::Bitmap decodeOurs(CcittCoding coding, const std::uint8_t* data, std::size_t size, std::int32_t width,
                        std::int32_t height, DecodeResult& result) {
    test::Bitmap rows(width, height);
    result = codec::decodeCcitt(coding, data, size, width, height, rows.bits.data(), rows.stride());
    return rows;
}

}  // namespace

int fuzzCarry(CcittCoding coding, const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes(data, size);
    // Taking the remainder first and adding 1 after gives 1 to 262136, so the divisions by width
    // below never meet 0.
    std::int32_t width = static_cast<std::int32_t>(bytes.take(3) % FUZZ_MAX_WIDTH) + 1;
    std::int32_t height = static_cast<std::int32_t>(bytes.take(2) % (FUZZ_MAX_HEIGHT + 1));
    // At the greatest width 1048576 / 262136 leaves 4 rows. A height of 0 stays possible, and the
    // checks below allow for it.
    height = static_cast<std::int32_t>(std::min<std::int64_t>(height, FUZZ_MAX_PIXELS / width));
    const bool fromChoices = (bytes.take(1) & 1) != 0;
    if (fromChoices) {
        // Written streams decode whole, so every input costs a decode by
        // libtiff too: smaller pages keep the fuzzer quick, still wide enough
        // for runs of several 2560-pixel make-up codes.
        constexpr std::int32_t CHOICES_MAX_WIDTH = 8192;
        constexpr std::int64_t CHOICES_MAX_PIXELS = std::int64_t{1} << 16;
        // Folds into 1 to 8192: 8192 stays as it is and 8193 becomes 1. The height is limited
        // again for the new width, to 8 rows at width 8192.
        width = (width - 1) % CHOICES_MAX_WIDTH + 1;
        height = static_cast<std::int32_t>(std::min<std::int64_t>(height, CHOICES_MAX_PIXELS / width));
    }
    const std::vector<std::uint8_t> stream =
        fromChoices ? streamFromChoices(coding, width, height, bytes.rest(), bytes.restSize())
                    : std::vector<std::uint8_t>(bytes.rest(), bytes.rest() + bytes.restSize());

    // The reference that each target's proof is held to below.
    const DecodeResult measured = codec::measureCcitt(coding, stream.data(), stream.size(), width, height);
    if (height > 0 && measured.status == codec::DecodeStatus::Ok) {
        // Recoding as G4 straight from the changes (copying the rows whose
        // codes are already the G4 coder's) gives what the long way does.
        DecodeResult decoded;
        const test::Bitmap rows = decodeOurs(coding, stream.data(), stream.size(), width, height, decoded);
        std::vector<std::uint8_t> expected;
        fuzzCheck(codec::encodeCcitt(CcittCoding::G4, rows.bits.data(), rows.stride(), width, height, 1, expected) ==
                      codec::EncodeStatus::Ok,
                  "the decoded rows cannot be coded as G4");
        std::vector<std::uint8_t> transcoded;
        // The bytes must match, not just the pixels, so the transcoder has to choose the very
        // codes that encodeCcitt would.
        fuzzCheck(codec::transcodeToG4(coding, stream.data(), stream.size(), width, height, transcoded).status ==
                          codec::DecodeStatus::Ok &&
                      transcoded == expected,
                  "the G4 recoding is not the G4 coding of the decoded rows");
    }
    // Each carriable target overwrites this. With height above 0 the values agree, since every
    // proof's decode has just been held to the same measured result.
    std::optional<std::size_t> carried;  // the bytes a carriable proof copies
    for (const CarryTarget target : {CarryTarget::Tiff, CarryTarget::Smp, CarryTarget::Pdf}) {
        const codec::ProofResult proof = codec::proveCcitt(coding, stream.data(), stream.size(), width, height, target);
        if (height > 0) fuzzCheck(sameResult(proof.decode, measured), "the proof's decode is not a strict decode");
        // Fails both ways: on a carried stream that has a reason, and on a refused one that has
        // none.
        fuzzCheck(proof.carriable == proof.reason.empty(), "a reason is given exactly when a stream is not carried");
        if (!proof.carriable) continue;
        fuzzCheck(proof.decode.status == codec::DecodeStatus::Ok && proof.decode.rowsDecoded == height,
                  "a carriable stream does not decode whole");
        fuzzCheck(coding == CcittCoding::G4 || target != CarryTarget::Pdf, "a G3 stream is carried into PDF");
        // Has to hold before the copy is made below, where a larger count would put the end
        // iterator past the stream.
        fuzzCheck(proof.decode.bytesUsed <= stream.size(), "the copy is longer than the stream");
        carried = proof.decode.bytesUsed;
    }
    // Refusing a stream for every target is a valid outcome and leaves no copy to compare.
    if (!carried) return 0;

    DecodeResult whole;
    const test::Bitmap ours = decodeOurs(coding, stream.data(), stream.size(), width, height, whole);
    const std::vector<std::uint8_t> copy(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(*carried));
    DecodeResult copied;
    const test::Bitmap oursOfCopy = decodeOurs(coding, copy.data(), copy.size(), width, height, copied);
    // Both statuses are needed besides the bits: two decodes that broke off at the same place
    // could leave equal rows.
    fuzzCheck(whole.status == codec::DecodeStatus::Ok && copied.status == codec::DecodeStatus::Ok &&
                  ours.bits == oursOfCopy.bits,
              "the carried copy does not decode to the stream's rows");

    const std::optional<test::Bitmap> theirs = test::libtiffDecode(copy, width, height, tiffCodingOf(coding));
    if (!theirs) {
        // Asked only once libtiff has refused. If it accepts such a row but decodes it to other
        // pixels, the comparison below still fails.
        if (hasRowLibtiffRefuses(ours, coding)) return 0;
        fuzzFailure("libtiff refuses a stream the proof carries");
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t stride = ours.stride();
        const std::uint8_t* a = ours.row(y);
        const std::uint8_t* b = theirs->row(y);
        // The last byte is compared under the mask because bits past the width carry no pixels. At
        // width 10 the first byte is compared whole and only the top two bits of the second count.
        // This relies on stride - 1 being the row's last pixel byte.
        const bool same =
            std::memcmp(a, b, stride - 1) == 0 && ((a[stride - 1] ^ b[stride - 1]) & codec::lastByteMask(width)) == 0;
        if (!same) fuzzFailure("libtiff decodes other pixels than ours from a stream the proof carries");
    }
    return 0;
}

}  // namespace tarn::fuzz
