// SPDX-License-Identifier: MIT
// The libtiff side of the benchmarks: single-strip bi-level TIFFs kept in
// memory (TIFFClientOpen over a byte vector), so that libtiff's coders are
// measured without any file system work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tiff;  // libtiff's TIFF, kept out of this header

namespace tarn::bench {

enum class Method { G3_1D, G3_2D, G4, PackBits };

const char* methodName(Method method);

// Routes libtiff's errors to stderr (prefixed) and drops its warnings, which
// are about tags and would only clutter the benchmark output.
void installLibtiffHandlers();

// A TIFF file in memory with a read/write position, behind the client procs.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
};

// An open TIFF for writing one page of `method` as one strip. Opening and
// tagging happen in the constructor, so that encode() is the coding alone
// (plus libtiff's copy of the coded strip into the memory file).
class LibtiffEncoder {
public:
    LibtiffEncoder(Method method, std::int32_t width, std::int32_t height);
    ~LibtiffEncoder();
    LibtiffEncoder(const LibtiffEncoder&) = delete;
    LibtiffEncoder& operator=(const LibtiffEncoder&) = delete;

    bool ok() const { return tif_ != nullptr; }
    // TIFFWriteEncodedStrip of the whole page as strip 0; writing it again
    // replaces the strip in place.
    bool encode(const std::uint8_t* rows, std::size_t size);
    // Closes the TIFF (writing its directory) and gives the file.
    std::vector<std::uint8_t> finish();

private:
    MemoryFile file_;
    tiff* tif_ = nullptr;
};

// An open TIFF for reading its first strip, opened with mode "rc" (no strip
// chopping) over the file's bytes, which libtiff maps rather than reads.
class LibtiffDecoder {
public:
    explicit LibtiffDecoder(std::vector<std::uint8_t> tiffFile);
    ~LibtiffDecoder();
    LibtiffDecoder(const LibtiffDecoder&) = delete;
    LibtiffDecoder& operator=(const LibtiffDecoder&) = delete;

    bool ok() const { return tif_ != nullptr; }
    // The size of the decoded strip in bytes.
    std::size_t stripSize() const;
    // TIFFReadEncodedStrip of strip 0 into out[0, size).
    bool decode(std::uint8_t* out, std::size_t size);
    // TIFFReadRawStrip of strip 0: the coded bytes as stored.
    std::vector<std::uint8_t> rawStrip();

private:
    MemoryFile file_;
    tiff* tif_ = nullptr;
};

// A TIFF whose single strip is `coded`, stored as it is (TIFFWriteRawStrip).
std::vector<std::uint8_t> makeTiffWithRawStrip(Method method, std::int32_t width, std::int32_t height,
                                               const std::vector<std::uint8_t>& coded);

// A page of a Group 4 TIFF file: its size and resolution, and either its
// Group 4 stream, stored as it is (TIFFWriteRawStrip), or its rows (the
// codec's layout, 0 white), coded by libtiff's Group 4 encoder.
struct G4TiffPage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double xDpi = 204.0;
    double yDpi = 196.0;
    const std::vector<std::uint8_t>* g4 = nullptr;  // stored as it is, when set
    const std::uint8_t* rows = nullptr;             // otherwise coded by libtiff
    std::size_t rowsSize = 0;
};

// A TIFF of these pages, one directory a page, each page one strip, in
// memory; empty when libtiff fails.
std::vector<std::uint8_t> makeG4Tiff(const std::vector<G4TiffPage>& pages);

}  // namespace tarn::bench
