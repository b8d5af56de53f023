// SPDX-License-Identifier: MIT
// The SMP file builder, written field by field independently of the module.
#include "samples/smp_file_builder.h"

#include <cstring>

namespace tarn::samples {

namespace {

// Builds SMP files in memory: a header of fixed size with the caller's fields at set offsets, then
// the data as given. put16 and put32 store the low byte first, so 0x1234 becomes 34 12, and they
// overwrite bytes in place, so the vector must already be long enough. buildSmpFile joins header
// and data without comparing them, which lets a caller pair fields and data that disagree.
// bundledSample draws its own rows and passes them through the same path.
void put16(std::vector<std::uint8_t>& out, int offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Starts from zeros, so the bytes not written below (0, 1, 22 to 27 and 30) stay 0.
std::vector<std::uint8_t> buildSmpHeader(const SmpFields& fields) {
    std::vector<std::uint8_t> header(SMP_HEADER_SIZE, 0);
    // Copies nine characters without the closing zero, filling bytes 2 to 10.
    std::memcpy(header.data() + 2, "Xionics F", 9);
    header[11] = 0x1B;
    header[12] = 0x7F;
    header[13] = 0x00;
    put16(header, 14, 27);
    put16(header, 16, 27);
    put16(header, 18, 1);
    put16(header, 20, 1);
    put16(header, 28, fields.compression);
    // This field and several after it start at odd offsets, hence the bytewise writes. The casts
    // keep the bits, so a negative value is stored as it is: -1 becomes FF FF.
    put16(header, 31, static_cast<std::uint16_t>(fields.bytesPerLine));
    put16(header, 33, static_cast<std::uint16_t>(fields.lines));
    put32(header, 35, 0xFFFFFFFFu);
    // The default is the size of the uncompressed rows, even when the data is coded: 310 bytes by
    // 3508 lines gives 1087480. imageSizeGiven allows any other value, 0 included.
    const std::int32_t imageSize =
        fields.imageSizeGiven ? fields.imageSize : std::int32_t{fields.bytesPerLine} * fields.lines;
    put32(header, 39, static_cast<std::uint32_t>(imageSize));
    put16(header, 43, 27);
    header[45] = 0x19;
    put16(header, 46, 2);
    put16(header, 48, static_cast<std::uint16_t>(fields.xResolution));
    header[50] = 0x1A;
    put16(header, 51, 2);
    put16(header, 53, static_cast<std::uint16_t>(fields.yResolution));
    header[55] = 0x1B;
    put16(header, 56, 1);
    header[58] = 0x30;
    header[59] = 0x1D;
    put16(header, 60, 1);
    header[62] = fields.byte62;
    header[63] = 0x1E;
    put16(header, 64, 4);
    // Fills bytes 66 to 69, the last of the 70.
    put32(header, 66, 0);
    return header;
}

std::vector<std::uint8_t> buildSmpFile(const SmpFields& fields, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> file = buildSmpHeader(fields);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<std::uint8_t> bundledSample() {
    constexpr int width = 128;
    constexpr int height = 64;
    constexpr int bytesPerLine = width / 8;
    std::vector<std::uint8_t> rows(bytesPerLine * height, 0);
    auto setBlack = [&](int x, int y) { rows[y * bytesPerLine + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            const int dx = x - 40;
            const int dy = y - 32;
            const bool disc = dx * dx + dy * dy <= 20 * 20;
            // Two pixels a row, from (72, 8) to (119, 31).
            const bool diagonal = x >= 72 && x < 120 && (x - 72) / 2 == y - 8;
            if (frame || disc || diagonal) setBlack(x, y);
        }
    }
    // 16 bytes a line by 64 lines make 1024 bytes of data, so the file has 1094 with its header.
    SmpFields fields;
    fields.compression = 0;
    fields.bytesPerLine = bytesPerLine;
    fields.lines = height;
    fields.xResolution = 200;
    fields.yResolution = 200;
    return buildSmpFile(fields, rows);
}

}  // namespace tarn::samples
