// SPDX-License-Identifier: MIT
// One table of the codings a bi-level page can be stored in, one row a
// coding: the codes SMP files, the toolkit's raw formats, the codec, TIFF
// and PDF give it, the names people type for it, and which outputs may
// carry a proven stream of it as it is, under which rule. Every decision
// about a coding reads this table; nothing else repeats it.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

#include "abi/toolkit_abi.h"
#include "module/smp_format.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/ccitt_prove.h"

namespace tarn::codings {

enum class Coding { None, G3_1D, G3_2D, G4, PackBits };

// The outputs a coded stream can be carried into as it is: the codec's, as
// its prover knows them.
using CarryTarget = codec::CarryTarget;
constexpr std::size_t CARRY_TARGETS = 3;
static_assert(static_cast<std::size_t>(CarryTarget::Pdf) == 0 && static_cast<std::size_t>(CarryTarget::Tiff) == 1 &&
              static_cast<std::size_t>(CarryTarget::Smp) == 2);

// Whether a stream of a coding may be copied into a target instead of coded
// again.
enum class CarryRule {
    Never,    // always coded again
    Profile,  // when proven whole and inside the target's conformance profile, the
              // forms every common reader decodes alike (codec::proveCcitt)
};

// TIFF's Compression values and its T4Options bit for 2D rows.
constexpr std::uint16_t TIFF_COMPRESSION_NONE = 1;
constexpr std::uint16_t TIFF_COMPRESSION_CCITT_T4 = 3;
constexpr std::uint16_t TIFF_COMPRESSION_CCITT_T6 = 4;
constexpr std::uint16_t TIFF_COMPRESSION_PACKBITS = 32773;
constexpr std::uint32_t TIFF_T4_2D_ENCODING = 1;

// The /K of a PDF /CCITTFaxDecode for a coding PDF's filter cannot take.
constexpr std::int32_t PDF_NO_K = INT32_MIN;
// No code for the coding in this field.
constexpr std::int32_t NO_CODE = -1;
// The most other names a coding has.
constexpr std::size_t MAX_ALIASES = 3;

struct CodingRow {
    Coding coding;
    const char* name;   // on the command line and in Python, any case: "g4"
    const char* label;  // in messages: "G4"
    // Other names a caller may pass for the coding, any case: the module's
    // own names of it (what identification reports) and Pillow's TIFF
    // compression names, so that a name read back is a name accepted. Unused
    // entries are null.
    std::array<const char*, MAX_ALIASES> aliases;
    std::int32_t smpCompression;                 // the SMP header's compression code
    std::int32_t smpSaveFormat;                  // fltSave's FMT_SMP* for writing an SMP file in it; NO_CODE when none
    std::int32_t rawFormat;                      // the toolkit's headerless FMT_RAW_* code; NO_CODE when none
    std::optional<codec::CcittCoding> ccitt;     // the codec's CCITT coding, for the CCITT codings
    std::uint16_t tiffCompression;               // TIFF's Compression tag
    std::optional<std::uint32_t> tiffT4Options;  // TIFF's T4Options, written for G3 only
    std::int32_t pdfK;                           // /CCITTFaxDecode /K; PDF_NO_K when not CCITT
    std::array<CarryRule, CARRY_TARGETS> carryInto;  // by CarryTarget
};

// Group 3 goes into PDF coded again as Group 4, as img2pdf does: PDF
// readers and the libraries that pull images out of PDFs disagree most on
// Group 3 (framing, EOLs, the 2D tag bit), and on Group 4 not at all.
// clang-format off
inline constexpr CodingRow CODINGS[] = {
    {.coding = Coding::None, .name = "none", .label = "uncompressed",
     .aliases = {"Uncompress", "raw"},
     .smpCompression = SMP_UNCOMPRESSED, .smpSaveFormat = FMT_SMP, .rawFormat = NO_CODE, .ccitt = std::nullopt,
     .tiffCompression = TIFF_COMPRESSION_NONE, .tiffT4Options = std::nullopt, .pdfK = PDF_NO_K,
     .carryInto = {CarryRule::Never, CarryRule::Never, CarryRule::Never}},
    {.coding = Coding::G3_1D, .name = "g3", .label = "G3 1D",
     .aliases = {"CCITT Fax G3 1D", "group3", "tiff_ccitt"},
     .smpCompression = SMP_CCITT_G3_1D, .smpSaveFormat = FMT_SMP_G3_1D, .rawFormat = FMT_RAW_G3_1D,
     .ccitt = codec::CcittCoding::G3_1D,
     .tiffCompression = TIFF_COMPRESSION_CCITT_T4, .tiffT4Options = 0, .pdfK = 0,
     .carryInto = {CarryRule::Never, CarryRule::Profile, CarryRule::Profile}},
    {.coding = Coding::G3_2D, .name = "g3-2d", .label = "G3 2D",
     .aliases = {"CCITT Fax G3 2D"},
     .smpCompression = SMP_CCITT_G3_2D, .smpSaveFormat = FMT_SMP_G3_2D, .rawFormat = FMT_RAW_G3_2D,
     .ccitt = codec::CcittCoding::G3_2D,
     .tiffCompression = TIFF_COMPRESSION_CCITT_T4, .tiffT4Options = TIFF_T4_2D_ENCODING, .pdfK = 1,
     .carryInto = {CarryRule::Never, CarryRule::Profile, CarryRule::Profile}},
    {.coding = Coding::G4, .name = "g4", .label = "G4",
     .aliases = {"CCITT Fax G4", "group4"},
     .smpCompression = SMP_CCITT_G4, .smpSaveFormat = FMT_SMP_G4, .rawFormat = FMT_RAW_G4,
     .ccitt = codec::CcittCoding::G4,
     .tiffCompression = TIFF_COMPRESSION_CCITT_T6, .tiffT4Options = std::nullopt, .pdfK = -1,
     .carryInto = {CarryRule::Profile, CarryRule::Profile, CarryRule::Profile}},
    {.coding = Coding::PackBits, .name = "packbits", .label = "PackBits",
     .aliases = {"PackBits"},
     .smpCompression = SMP_PACKBITS, .smpSaveFormat = NO_CODE, .rawFormat = FMT_RAW_PACKBITS, .ccitt = std::nullopt,
     .tiffCompression = TIFF_COMPRESSION_PACKBITS, .tiffT4Options = std::nullopt, .pdfK = PDF_NO_K,
     .carryInto = {CarryRule::Never, CarryRule::Never, CarryRule::Never}},
};
// clang-format on

// The row of a coding. Every enumerator has one, in enumeration order.
constexpr const CodingRow& codingRow(Coding coding) { return CODINGS[static_cast<std::size_t>(coding)]; }

static_assert(std::size(CODINGS) == static_cast<std::size_t>(Coding::PackBits) + 1);
static_assert(codingRow(Coding::None).coding == Coding::None && codingRow(Coding::G3_1D).coding == Coding::G3_1D &&
              codingRow(Coding::G3_2D).coding == Coding::G3_2D && codingRow(Coding::G4).coding == Coding::G4 &&
              codingRow(Coding::PackBits).coding == Coding::PackBits);

// The row whose field `field` holds `value`, or null.
template <typename Field, typename Value>
constexpr const CodingRow* findCoding(Field CodingRow::*field, const Value& value) {
    for (const CodingRow& row : CODINGS) {
        if (row.*field == value) return &row;
    }
    return nullptr;
}

// The coding of an SMP header's compression code, or null.
constexpr const CodingRow* codingOfSmpCompression(std::int32_t code) {
    return findCoding(&CodingRow::smpCompression, code);
}
// The coding of a FMT_RAW_* code, or null.
constexpr const CodingRow* codingOfRawFormat(std::int32_t format) {
    return format == NO_CODE ? nullptr : findCoding(&CodingRow::rawFormat, format);
}
// The table's coding of a codec coding.
constexpr Coding codingOf(codec::CcittCoding coding) {
    return findCoding(&CodingRow::ccitt, std::optional<codec::CcittCoding>(coding))->coding;
}

// Whether two names are the same in any case.
inline bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The coding of a name, any case; nothing for a name that is not one, so that
// a caller refuses it rather than choosing a coding of its own.
inline std::optional<Coding> codingFromName(std::string_view name) {
    for (const CodingRow& row : CODINGS) {
        if (sameName(name, row.name)) return row.coding;
    }
    return std::nullopt;
}

// The coding of a name or of one of its aliases, any case; nothing for a
// name that is none of them.
inline std::optional<Coding> codingFromAnyName(std::string_view name) {
    if (std::optional<Coding> named = codingFromName(name)) return named;
    for (const CodingRow& row : CODINGS) {
        for (const char* alias : row.aliases) {
            if (alias != nullptr && sameName(name, alias)) return row.coding;
        }
    }
    return std::nullopt;
}

// The rule for carrying a proven stream of `coding` into `target`.
constexpr CarryRule carryRule(Coding coding, CarryTarget target) {
    return codingRow(coding).carryInto[static_cast<std::size_t>(target)];
}

}  // namespace tarn::codings
