// SPDX-License-Identifier: MIT
#include "tools/smptool/formats/netpbm_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "toolkit/codec/row_bits.h"
#include "toolkit/hostlib/utf8_path.h"
#include "tools/smptool/pages/format_support.h"

namespace tarn::smptool {

namespace {

// Reads plain and raw netpbm bitmaps and grey maps into one-bit images, and writes such images as
// raw P4 or P5. readNetpbm() takes the kind from the first two bytes, parses and checks the
// header, allocates the image and picks the row reader for the kind. Grey samples become black or
// white there by a cut-off, so no grey reaches the page. The helpers share the file position, so
// the header must be consumed to the exact byte before raw pixels start. Both writers go through
// writeRows().
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The header's next number, after whitespace and comments; -1 when there is none.
std::int64_t nextNumber(std::FILE* file) {
    int c = std::getc(file);
    for (;;) {
        // The skip stops on the newline, which the next round passes over as whitespace; at the
        // end of the file c is EOF and the loop ends.
        if (c == '#') {
            while (c != EOF && c != '\n') c = std::getc(file);
        } else if (isSpace(c)) {
            c = std::getc(file);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return -1;
    std::int64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        // Tested after each digit, so value never exceeds ten times INT32_MAX plus 9 and cannot
        // overflow 64 bits. It also makes the later casts of width and height to 32 bits lossless.
        if (value > INT32_MAX) return -1;
        c = std::getc(file);
    }
    // The one whitespace byte that ends the number is part of it (before
    // the binary pixels it must be exactly one); anything else goes back.
    if (!isSpace(c) && c != EOF) std::ungetc(c, file);
    return value;
}

// The next plain-format sample (P1 digit or P2 number); -1 at the end.
std::int64_t nextPlainSample(std::FILE* file, bool singleDigit) {
    int c = std::getc(file);
    while (isSpace(c) || c == '#') {
        if (c == '#') {
            while (c != EOF && c != '\n') c = std::getc(file);
        }
        c = std::getc(file);
    }
    if (c < '0' || c > '9') return -1;
    if (singleDigit) return c - '0';  // P1 allows "0101" without spaces
    std::int64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > 65535) return -1;
        c = std::getc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    return value;
}

bool readBitmapRows(std::FILE* file, host::Image& image) {
    const std::size_t rowBytes = codec::rowBytes(image.width);
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = image.row(y);
        if (std::fread(row, 1, rowBytes, file) != rowBytes) return false;
        // Bits past the width are padding in the file; ours stay 0.
        codec::clearRowTail(row, image.width);
    }
    return true;
}

bool readGreyRows(std::FILE* file, host::Image& image, std::int64_t maxValue, int cutOff) {
    const std::size_t sampleBytes = maxValue > 255 ? 2 : 1;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(image.width) * sampleBytes);
    for (std::int32_t y = 0; y < image.height; ++y) {
        if (std::fread(samples.data(), 1, samples.size(), file) != samples.size()) return false;
        for (std::int32_t x = 0; x < image.width; ++x) {
            // Two-byte samples have the high byte first: 0x01 0x02 is 258.
            const std::int64_t sample = sampleBytes == 2 ? samples[2 * x] << 8 | samples[2 * x + 1] : samples[x];
            // Compares sample / maxValue with cutOff / 255 without dividing. With maxValue 100 and
            // cutOff 128, sample 50 gives 12750 < 12800 and is black; 51 gives 13005 and stays
            // white.
            if (sample * 255 < static_cast<std::int64_t>(cutOff) * maxValue) codec::setBlack(image.row(y), x);
        }
    }
    return true;
}

bool readPlainRows(std::FILE* file, host::Image& image, bool bitmap, std::int64_t maxValue, int cutOff) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            const std::int64_t sample = nextPlainSample(file, bitmap);
            // A P1 digit from 2 to 9 gets through nextPlainSample() and is refused here, as are a
            // P2 sample above the maximum and the -1 for an early end or a stray character.
            if (sample < 0 || (bitmap && sample > 1) || (!bitmap && sample > maxValue)) return false;
            const bool black = bitmap ? sample == 1 : sample * 255 < static_cast<std::int64_t>(cutOff) * maxValue;
            if (black) codec::setBlack(image.row(y), x);
        }
    }
    return true;
}

constexpr std::size_t WRITE_BUFFER_BYTES = std::size_t{64} << 10;

FileOutcome writeRows(const std::string& path, const host::Image& image, bool grey) {
    // Declared before the file, so that it outlives the file's closing.
    const std::unique_ptr<char[]> buffer(new char[WRITE_BUFFER_BYTES]);
    File file(host::openUtf8File(path, "wb"));
    if (file == nullptr) return failure(std::string("cannot create: ") + std::strerror(errno));
    // Rows go out in writes of 64 KiB rather than stdio's 4 KiB: a page
    // takes a few system calls, not hundreds. Rows stored without padding
    // go in one fwrite, which stdio hands to the system whole.
    std::setvbuf(file.get(), buffer.get(), _IOFBF, WRITE_BUFFER_BYTES);
    std::fprintf(file.get(), grey ? "P5\n%d %d\n255\n" : "P4\n%d %d\n", image.width, image.height);
    const std::size_t rowBytes = codec::rowBytes(image.width);
    // Equal row lengths mean the image's rows lie end to end with no gaps, so all of them can go
    // out at once.
    if (!grey && rowBytes == static_cast<std::size_t>(image.bytesPerLine)) {
        const std::size_t size = rowBytes * static_cast<std::size_t>(image.height);
        const bool written = std::fwrite(image.bits.data(), 1, size, file.get()) == size;
        // Closed by hand, since fclose() writes out what is still buffered and may be the first
        // call to fail, as on a full disk. release() keeps File from closing it a second time.
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !closed) return failure(std::string("cannot write: ") + std::strerror(errno));
        return success();
    }
    std::vector<std::uint8_t> line(grey ? static_cast<std::size_t>(image.width) : rowBytes);
    bool written = true;
    for (std::int32_t y = 0; y < image.height && written; ++y) {
        if (grey) {
            // In P5 a high sample is light, so a black pixel becomes 0 and a white one 255.
            for (std::int32_t x = 0; x < image.width; ++x) line[x] = image.black(x, y) ? 0 : 255;
            written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
        } else {
            written = std::fwrite(image.row(y), 1, rowBytes, file.get()) == rowBytes;
        }
    }
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) return failure(std::string("cannot write: ") + std::strerror(errno));
    return success();
}

}  // namespace

FileOutcome readNetpbm(const host::FilterModule&, const std::string& path, const ReadOptions& options,
                       std::vector<Page>& pages) {
    File file(host::openUtf8File(path, "rb"));
    if (file == nullptr) return failure(std::string("cannot open: ") + std::strerror(errno));
    const int p = std::getc(file.get());
    const int kind = std::getc(file.get());
    if (p != 'P' || (kind != '1' && kind != '2' && kind != '4' && kind != '5')) {
        return failure("not a netpbm bitmap or grey map (P1, P2, P4 or P5)");
    }
    const bool bitmap = kind == '1' || kind == '4';
    const bool plain = kind == '1' || kind == '2';
    const std::int64_t width = nextNumber(file.get());
    const std::int64_t height = nextNumber(file.get());
    // A bitmap's header has no maximum; asking for one would eat into its pixels.
    const std::int64_t maxValue = bitmap ? 1 : nextNumber(file.get());
    // The -1 from nextNumber() falls outside these bounds too. The upper limit of 65535 is what
    // two bytes a sample can hold.
    if (width < 1 || height < 0 || maxValue < 1 || maxValue > 65535) return failure("a damaged netpbm header");
    // Has to come before Image::blank(), so that a small file with huge sizes in its header is
    // refused before memory is taken for it.
    if (const std::string refused = checkPixelLimit(width, height, options.maxPixels); !refused.empty()) {
        return failure(refused);
    }
    host::Image image = host::Image::blank(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    const int cutOff = greyCutOff(options.thresholdPercent);
    // `plain` is tested first because P1 is both plain and a bitmap.
    const bool complete = plain    ? readPlainRows(file.get(), image, bitmap, maxValue, cutOff)
                          : bitmap ? readBitmapRows(file.get(), image)
                                   : readGreyRows(file.get(), image, maxValue, cutOff);
    if (!complete) return failure("the pixels end early or are damaged");
    // Added once all pixels are in, so a damaged file leaves the caller's pages unchanged.
    pages.push_back({std::move(image), std::nullopt, false});
    return success();
}

// Takes the first page without a check; writePages() has by then refused an empty span and more
// than one page.
FileOutcome writePbm(const host::FilterModule&, const std::string& path, const WriteOptions&,
                     std::span<const Page> pages) {
    return writeRows(path, pages.front().image, false);
}

FileOutcome writePgm(const host::FilterModule&, const std::string& path, const WriteOptions&,
                     std::span<const Page> pages) {
    return writeRows(path, pages.front().image, true);
}

}  // namespace tarn::smptool
