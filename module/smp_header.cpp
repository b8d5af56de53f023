// SPDX-License-Identifier: MIT
// The SMP header's fields, the table of the values identification requires
// (which saving writes too), and reading a header from a file.
#include "module/smp_header.h"

#include <cstring>

#include "module/thread_context.h"

namespace {

// Drives both checking and writing of SMP headers from one table of required fields. smpReadHeader
// fills a local header and passes it through the table, one fieldMatches call per row, while
// smpWriteFixedFields walks the same rows to store what that check expects. The variable fields,
// such as sizes and resolutions, are not in the table and go through the get and put helpers.
// Those work byte by byte, so neither odd offsets nor the host's byte order matter.
constexpr char SMP_SIGNATURE[] = "Xionics F";

enum class Rule : std::uint8_t {
    Exact,        // the value in `value`
    Signature,    // the nine signature bytes
    Compression,  // a code that smpCompressionName knows
    ZeroOrOne,    // 0 or 1; saving writes 0
};

// `value` counts only under Rule::Exact; the other rules ignore it. An offset fits one byte
// because the header ends at 70.
struct RequiredField {
    std::uint8_t offset;
    std::uint8_t size;
    Rule rule;
    std::uint32_t value;
};

// The fields that identification compares, in offset order. Saving writes the
// same table, so every header it writes passes.
constexpr RequiredField REQUIRED_FIELDS[] = {
    {0, 2, Rule::Exact, 0},        {2, 9, Rule::Signature, 0},       {11, 1, Rule::Exact, 0x1B},
    {12, 1, Rule::Exact, 0x7F},    {13, 1, Rule::Exact, 0x00},       {14, 2, Rule::Exact, 27},
    {16, 2, Rule::Exact, 27},      {18, 2, Rule::Exact, 1},          {20, 2, Rule::Exact, 1},
    {28, 2, Rule::Compression, 0}, {35, 4, Rule::Exact, 0xFFFFFFFF}, {43, 2, Rule::Exact, 27},
    {45, 1, Rule::Exact, 0x19},    {46, 2, Rule::Exact, 2},          {50, 1, Rule::Exact, 0x1A},
    {51, 2, Rule::Exact, 2},       {55, 1, Rule::Exact, 0x1B},       {56, 2, Rule::Exact, 1},
    {58, 1, Rule::Exact, 0x30},    {59, 1, Rule::Exact, 0x1D},       {60, 2, Rule::Exact, 1},
    {62, 1, Rule::ZeroOrOne, 0},   {63, 1, Rule::Exact, 0x1E},       {64, 2, Rule::Exact, 4},
    {66, 4, Rule::Exact, 0},
};

// A little-endian 32-bit value; only the fixed fields are read this wide.
std::uint32_t smpGetU32(const SmpHeader& header, int offset) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(header.bytes[offset]) |
           (static_cast<std::uint32_t>(header.bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(header.bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(header.bytes[offset + 3]) << 24);
}

std::uint32_t fieldValue(const SmpHeader& header, const RequiredField& field) {
    switch (field.size) {
        case 1: return header.bytes[field.offset];
        case 2: return smpGetU16(header, field.offset);
        // Takes the 4-byte fields. The 9-byte signature never arrives here, because fieldMatches
        // compares it with memcmp.
        default: return smpGetU32(header, field.offset);
    }
}

void putField(SmpHeader& header, const RequiredField& field, std::uint32_t value) {
    switch (field.size) {
        case 1: header.bytes[field.offset] = static_cast<std::uint8_t>(value); break;
        case 2: smpPutU16(header, field.offset, static_cast<std::uint16_t>(value)); break;
        default: smpPutU32(header, field.offset, value); break;
    }
}

bool fieldMatches(const SmpHeader& header, const RequiredField& field) {
    switch (field.rule) {
        case Rule::Exact: return fieldValue(header, field) == field.value;
        // The size of 9 leaves out the terminating null that the array also holds.
        case Rule::Signature: return std::memcmp(header.bytes + field.offset, SMP_SIGNATURE, field.size) == 0;
        case Rule::Compression:
            // A code without a name fails the whole header: 4 gives null and is rejected, 5
            // passes.
            return smpCompressionName(static_cast<std::int32_t>(fieldValue(header, field))) != nullptr;
        // The value is unsigned, so this upper bound alone limits it to 0 and 1.
        case Rule::ZeroOrOne: return fieldValue(header, field) <= 1;
    }
    return false;
}

// True when the header holds every fixed value that identification requires.
bool smpHeaderIsValid(const SmpHeader& header) {
    for (const RequiredField& field : REQUIRED_FIELDS) {
        if (!fieldMatches(header, field)) return false;
    }
    return true;
}

}  // namespace

std::uint16_t smpGetU16(const SmpHeader& header, int offset) {
    // The low byte comes first: 0x1B, 0x00 reads as 27.
    return static_cast<std::uint16_t>(header.bytes[offset] | (header.bytes[offset + 1] << 8));
}

std::int32_t smpGetS16(const SmpHeader& header, int offset) {
    // Narrowing to 16 signed bits first is what carries the sign: 0xFF, 0xFF is 65535 unsigned and
    // becomes -1.
    return static_cast<std::int16_t>(smpGetU16(header, offset));
}

void smpPutU16(SmpHeader& header, int offset, std::uint16_t value) {
    header.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    header.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void smpPutU32(SmpHeader& header, int offset, std::uint32_t value) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) header.bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void smpWriteFixedFields(SmpHeader& header) {
    for (const RequiredField& field : REQUIRED_FIELDS) {
        switch (field.rule) {
            case Rule::Exact: putField(header, field, field.value); break;
            case Rule::Signature: std::memcpy(header.bytes + field.offset, SMP_SIGNATURE, field.size); break;
            // The two bytes keep whatever the caller's header held.
            case Rule::Compression: break;  // variable: the writer sets it
            case Rule::ZeroOrOne: putField(header, field, 0); break;
        }
    }
}

// Doubles as the list of valid codes, so a case added here also makes smpReadHeader accept that
// code. The names are string literals and must not be freed.
const char* smpCompressionName(std::int32_t compression) {
    switch (compression) {
        case SMP_UNCOMPRESSED: return "Uncompress";
        case SMP_CCITT_G3_1D: return "CCITT Fax G3 1D";
        case SMP_CCITT_G3_2D: return "CCITT Fax G3 2D";
        case SMP_CCITT_G4: return "CCITT Fax G4";
        case SMP_PACKBITS: return "PackBits";
        default: return nullptr;
    }
}

std::int32_t smpReadHeader(std::int32_t handle, SmpHeader* header) {
    // Read into a local copy so that the caller's header stays untouched on failure.
    SmpHeader read{};
    // A short read counts as no header. The file position is not restored on either failure, so a
    // caller that wants to try again must seek back itself.
    if (ioRead(handle, read.bytes, SMP_HEADER_SIZE) != SMP_HEADER_SIZE) return 0;
    if (!smpHeaderIsValid(read)) return 0;
    std::memcpy(header->bytes, read.bytes, SMP_HEADER_SIZE);
    return 1;
}
