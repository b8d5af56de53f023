// SPDX-License-Identifier: MIT
// A coded stream is carried over only when it decodes cleanly to every row,
// and then exactly its own bytes: the module's SMP data in every coding.
#include <gtest/gtest.h>

#include "smptool/document_support.h"
#include "smptool/test_pages.h"
#include "toolkit/hostlib/damage_message.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::test {
namespace {

using codec::CcittCoding;
using smptool::Coding;

struct SmpCoding {
    const char* name;
    Coding coding;
    CcittCoding ccitt;
};

const SmpCoding SMP_CODINGS[] = {
    {"G3_1D", Coding::G3_1D, CcittCoding::G3_1D},
    {"G3_2D", Coding::G3_2D, CcittCoding::G3_2D},
    {"G4", Coding::G4, CcittCoding::G4},
};

class SmpStreamCheck : public ::testing::TestWithParam<SmpCoding> {};

TEST_P(SmpStreamCheck, KeepsTheModulesWholeStreamByteForByte) {
    TempFolder folder;
    const host::Image page = makePage(320, 97, 4);
    const std::vector<std::uint8_t> data = smpData(folder, "page", page, GetParam().coding);
    ASSERT_FALSE(data.empty());
    host::Image decoded;
    const smptool::StreamCheckResult checked =
        smptool::checkCodedStream(GetParam().ccitt, data.data(), data.size(), page.width, page.height, &decoded);
    ASSERT_EQ(checked.check, smptool::StreamCheck::Whole) << checked.reason;
    EXPECT_EQ(checked.stream.bytes, data);
    EXPECT_TRUE(checked.stream.endMarker);
    EXPECT_EQ(pixelDifference(page, decoded), "");

    // Bytes after the end marker are never part of the stream.
    std::vector<std::uint8_t> padded = data;
    padded.insert(padded.end(), {0x00, 0x12, 0xFF, 0x00});
    const smptool::StreamCheckResult trimmed =
        smptool::checkCodedStream(GetParam().ccitt, padded.data(), padded.size(), page.width, page.height);
    ASSERT_EQ(trimmed.check, smptool::StreamCheck::Whole);
    EXPECT_EQ(trimmed.stream.bytes, data);
}

INSTANTIATE_TEST_SUITE_P(Codings, SmpStreamCheck, ::testing::ValuesIn(SMP_CODINGS),
                         [](const auto& param) { return std::string(param.param.name); });

// Cut short, or with a byte in its middle changed, or declared taller than
// it is: never whole, and the rows lost are counted.
TEST(SmpStreamCheck, RefusesADamagedGroup4Stream) {
    TempFolder folder;
    const host::Image page = makePage(256, 120, 9);
    const std::vector<std::uint8_t> data = smpData(folder, "page", page, Coding::G4);
    ASSERT_GT(data.size(), 40u);
    std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
    std::vector<std::uint8_t> changed = data;
    changed[changed.size() / 3] ^= 0xFF;
    struct Damage {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        std::int32_t height;
    };
    for (const Damage& damage : {Damage{"cut", &cut, page.height}, Damage{"changed", &changed, page.height},
                                 Damage{"taller", &data, page.height + 5}}) {
        SCOPED_TRACE(damage.name);
        host::Image salvaged;
        const smptool::StreamCheckResult checked = smptool::checkCodedStream(
            CcittCoding::G4, damage.bytes->data(), damage.bytes->size(), page.width, damage.height, &salvaged);
        EXPECT_EQ(checked.check, smptool::StreamCheck::Damaged);
        EXPECT_GT(checked.rowsLost, 0);
        EXPECT_TRUE(checked.stream.bytes.empty());
        // The strict decode's place, in the one form every damage message has.
        EXPECT_EQ(checked.reason, host::strictDamage(checked.damage));
        EXPECT_NE(checked.reason.find(", byte offset "), std::string::npos) << checked.reason;
        EXPECT_EQ(salvaged.height, damage.height);
    }
}

// Our encoder's Group 4 decodes back to the page, EOFB included.
TEST(SmpStreamCheck, EncodesPagesWithoutAStreamAsGroup4) {
    const host::Image page = makePage(101, 33, 2);
    smptool::CodedStream coded;
    ASSERT_TRUE(smptool::encodeG4(page, coded));
    host::Image decoded;
    const smptool::StreamCheckResult checked = smptool::checkCodedStream(
        CcittCoding::G4, coded.bytes.data(), coded.bytes.size(), page.width, page.height, &decoded);
    ASSERT_EQ(checked.check, smptool::StreamCheck::Whole);
    EXPECT_TRUE(checked.stream.endMarker);
    EXPECT_EQ(checked.stream.bytes, coded.bytes);
    EXPECT_EQ(pixelDifference(page, decoded), "");
}

}  // namespace
}  // namespace tarn::test
