// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/pbm.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace tarn::host {

namespace {

// The header's next whitespace-separated number, skipping comments.
bool nextNumber(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::int64_t& value) {
    // Comments and whitespace may alternate, so both are skipped until something else turns up.
    // The newline ending a comment is left for the next pass, which takes it as whitespace.
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (std::isspace(bytes[at]) != 0) {
            ++at;
        } else {
            break;
        }
    }
    // A sign is not a digit, so "-5" fails here and `value` is never negative.
    if (at >= bytes.size() || std::isdigit(bytes[at]) == 0) return false;
    value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) != 0) {
        value = value * 10 + (bytes[at] - '0');
        // Tested after each digit, which keeps the next multiplication by 10 far inside 64 bits
        // however long the number is.
        if (value > (std::int64_t{1} << 31)) return false;
        ++at;
    }
    return true;
}

}  // namespace

bool readPbm(const std::string& path, Image& image, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '4' && bytes[1] != '1')) {
        error = "not a PBM bitmap (P1 or P4)";
        return false;
    }
    const bool plain = bytes[1] == '1';
    std::size_t at = 2;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Width is read before height, as the file orders them. A width of 0 is refused, so a row has
    // at least one byte and `rowBytes - 1` below is a valid index; a height of 0 passes and gives
    // an image without rows.
    if (!nextNumber(bytes, at, width) || !nextNumber(bytes, at, height) || width < 1 || height < 0 ||
        width > 262143 * 4 || height > 1000000) {
        error = "a damaged PBM header";
        return false;
    }
    image = Image::blank(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    // A row as the file packs it, without our padding: 33 pixels take 5 bytes there but 8 in the
    // image.
    const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
    if (plain) {
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                while (at < bytes.size() && std::isspace(bytes[at]) != 0) ++at;
                if (at >= bytes.size() || (bytes[at] != '0' && bytes[at] != '1')) {
                    error = "the pixels end early";
                    return false;
                }
                // The image starts white, so only black pixels are written. Pixel x = 10 is in
                // byte 1 under the mask 0x80 >> 2 = 0x20.
                if (bytes[at++] == '1') image.row(static_cast<std::int32_t>(y))[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        return true;
    }
    ++at;  // the single whitespace byte after the height
    // The first test keeps the subtraction from wrapping when the file stops right after the
    // height and `at` is one past its end. Bytes after the last row are ignored.
    if (bytes.size() < at || bytes.size() - at < rowBytes * static_cast<std::size_t>(height)) {
        error = "the pixels end early";
        return false;
    }
    // Copied row by row because the two row sizes can differ. At a width of 10 a row has 2 bytes,
    // and the mask 0xC0 keeps the top two bits of the second.
    for (std::int64_t y = 0; y < height; ++y) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(y) * rowBytes), rowBytes,
                    image.row(static_cast<std::int32_t>(y)));
        // Bits past the width are padding in the file; ours stay 0.
        if (width % 8 != 0) image.row(static_cast<std::int32_t>(y))[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
    }
    return true;
}

bool writePbm(const std::string& path, const Image& image, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create";
        return false;
    }
    // One newline must follow the height: readPbm skips a single byte there and takes the next as
    // pixels.
    out << "P4\n" << image.width << ' ' << image.height << '\n';
    const auto rowBytes = static_cast<std::streamsize>((image.width + 7) / 8);
    for (std::int32_t y = 0; y < image.height; ++y) out.write(reinterpret_cast<const char*>(image.row(y)), rowBytes);
    // Closing flushes what is still buffered, so the stream is tested after it; a write that
    // failed earlier shows up there too.
    out.close();
    if (!out) {
        error = "cannot write";
        return false;
    }
    return true;
}

}  // namespace tarn::host
