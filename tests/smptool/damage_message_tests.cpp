// SPDX-License-Identifier: MIT
// Every damage message says where the data broke in one form (row, column,
// byte offset of the coded data), whichever way the page goes: strict or
// lenient, through the module into PNG and PBM, through the carry path into PDF,
// TIFF and SMP. The place is the codec's own, read from a strict decode of
// the same data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/smp_file_builder.h"
#include "smptool/captured_output.h"
#include "smptool/test_pages.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"
#include "toolkit/hostlib/damage_message.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/exit_status.h"

namespace tarn::test {
namespace {

enum class Damage { TruncatedG4, BadG3Code, BadPackBitsRun };

struct DamagedFile {
    std::vector<std::uint8_t> file;
    codec::DecodeResult strict;  // the codec's strict decode of its data
};

DamagedFile damagedFile(Damage damage) {
    const host::Image page = makePage(160, 48, 7);
    std::vector<std::uint8_t> data;
    std::uint16_t compression = SMP_CCITT_G4;
    switch (damage) {
        case Damage::TruncatedG4:
            EXPECT_EQ(codec::encodeCcitt(codec::CcittCoding::G4, page.bits.data(), page.bytesPerLine, page.width,
                                         page.height, 0, data),
                      codec::EncodeStatus::Ok);
            data.resize(data.size() / 2);
            break;
        case Damage::BadG3Code:
            compression = SMP_CCITT_G3_1D;
            EXPECT_EQ(codec::encodeCcitt(codec::CcittCoding::G3_1D, page.bits.data(), page.bytesPerLine, page.width,
                                         page.height, 0, data),
                      codec::EncodeStatus::Ok);
            // Twelve zero bits in the middle of a row: no code of G3 begins so.
            data[data.size() / 2] = 0;
            data[data.size() / 2 + 1] &= 0x0F;
            break;
        case Damage::BadPackBitsRun:
            compression = SMP_PACKBITS;
            EXPECT_EQ(codec::encodePackBits(page.bits.data(), page.bytesPerLine, page.width, page.height, data),
                      codec::EncodeStatus::Ok);
            // A repeat of 128 bytes, more than the last row and the rows
            // after it hold.
            data.resize(data.size() - 2);
            data.push_back(0x81);
            data.push_back(0xFF);
            break;
    }
    samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = static_cast<std::int16_t>(page.width / 8);
    fields.lines = static_cast<std::int16_t>(page.height);
    DamagedFile damaged{samples::buildSmpFile(fields, data), {}};
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(page.bytesPerLine) * page.height);
    damaged.strict =
        damage == Damage::BadPackBitsRun
            ? codec::decodePackBits(data.data(), data.size(), page.width, page.height, rows.data(), page.bytesPerLine)
            : codec::decodeCcitt(compression == SMP_CCITT_G4 ? codec::CcittCoding::G4 : codec::CcittCoding::G3_1D,
                                 data.data(), data.size(), page.width, page.height, rows.data(), page.bytesPerLine);
    return damaged;
}

struct Case {
    const char* name;
    Damage damage;
    const char* output;  // the output's extension
    bool lenient;
};

class DamageMessage : public ::testing::TestWithParam<Case> {};

TEST_P(DamageMessage, NamesTheRowColumnAndByteOffset) {
    const Case& c = GetParam();
    const DamagedFile damaged = damagedFile(c.damage);
    ASSERT_NE(damaged.strict.status, codec::DecodeStatus::Ok) << "the fixture is not damaged";
    TempFolder folder;
    smptool::ConvertOptions options;
    options.inputs = {folder.write("damaged.smp", damaged.file)};
    options.output = folder.file(std::string("out.") + c.output);
    options.read.lenient = c.lenient;
    CapturedOutput messages;
    const int status = smptool::runConvert(builtModule(), options, messages.stream(), stdin, stdout);
    EXPECT_EQ(status, c.lenient ? smptool::EXIT_DONE : smptool::EXIT_SOME_FAILED) << messages.text();
    EXPECT_NE(messages.text().find(host::damagePlace(damaged.strict)), std::string::npos)
        << "expected " << host::damagePlace(damaged.strict) << " in: " << messages.text();
    if (!c.lenient) {
        EXPECT_NE(messages.text().find(host::strictDamage(damaged.strict)), std::string::npos) << messages.text();
    }
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    const struct {
        const char* name;
        Damage damage;
    } damages[] = {{"TruncatedG4", Damage::TruncatedG4},
                   {"BadG3Code", Damage::BadG3Code},
                   {"BadPackBitsRun", Damage::BadPackBitsRun}};
    const char* outputs[] = {
        "pbm", "smp",
#ifdef TARN_HAVE_PNG
        "png",
#endif
#ifdef TARN_HAVE_TIFF
        "tif",
#endif
#ifdef TARN_HAVE_PDF
        "pdf",
#endif
    };
    for (const auto& damage : damages) {
        for (const char* output : outputs) {
            for (const bool lenient : {false, true}) cases.push_back({damage.name, damage.damage, output, lenient});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPaths, DamageMessage, ::testing::ValuesIn(allCases()), [](const auto& param) {
    return std::string(param.param.name) + "_" + param.param.output + (param.param.lenient ? "_lenient" : "_strict");
});

}  // namespace
}  // namespace tarn::test
