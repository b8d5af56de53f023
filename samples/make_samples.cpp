// SPDX-License-Identifier: MIT
// Writes the bundled sample files into the folder given on the command line:
// sample.smp, and a small archive of fax letters and scans in every coding
// SMP files hold. Headers come from the independent builder, coded data
// from the codec, so the samples do not depend on the module they test.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "samples/sample_pages.h"
#include "samples/smp_file_builder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"

namespace {

using namespace tarn;

// Draws sample pages, codes their rows and writes them as SMP files under one folder. For each
// archive file, main draws a page, smpFile codes it and puts a header before the data, and write
// stores the bytes; the bundled sample arrives as a finished file and goes straight to write.
// These values select the coding in smpFile and also go unchanged into the header's compression
// field, so changing one changes the files. A coding error ends the program at once, while a
// failed write is remembered and the remaining files are still tried.
enum : std::uint16_t { UNCOMPRESSED = 0, G3_1D = 1, G3_2D = 2, G4 = 3, PACKBITS = 5 };

// Creates missing folders and replaces an existing file. A folder that cannot be created throws
// instead of returning false.
bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This one test covers a failed open too, because a stream that did not open is already in a
    // failed state.
    if (!out) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.string().c_str());
        return false;
    }
    std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), bytes.size());
    return true;
}

// The resolutions do not resize the page. They go into the header, and yDpi also sets the K
// parameter of the G3_2D coding.
std::vector<std::uint8_t> smpFile(const samples::SamplePage& page, std::uint16_t compression, std::int16_t xDpi,
                                  std::int16_t yDpi) {
    std::vector<std::uint8_t> data;
    const auto stride = static_cast<std::size_t>(page.bytesPerLine());
    codec::EncodeStatus coded = codec::EncodeStatus::Ok;
    switch (compression) {
        case G3_1D:
            coded = codec::encodeCcitt(codec::CcittCoding::G3_1D, page.rows.data(), stride, page.width, page.height, 1,
                                       data);
            break;
        case G3_2D:
            coded = codec::encodeCcitt(codec::CcittCoding::G3_2D, page.rows.data(), stride, page.width, page.height,
                                       codec::g3KForResolution(yDpi), data);
            break;
        case G4:
            coded =
                codec::encodeCcitt(codec::CcittCoding::G4, page.rows.data(), stride, page.width, page.height, 1, data);
            break;
        case PACKBITS: coded = codec::encodePackBits(page.rows.data(), stride, page.width, page.height, data); break;
        // Uncompressed rows are stored as drawn, and `coded` keeps its initial Ok.
        default: data = page.rows; break;
    }
    if (coded != codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "make_samples: cannot encode a %d x %d page\n", page.width, page.height);
        std::exit(1);
    }
    samples::SmpFields fields;
    fields.compression = compression;
    // The header fields are 16 bits wide and signed, so the line size and height must stay within
    // 32767. The largest page here has 310 bytes a line and 3508 lines.
    fields.bytesPerLine = static_cast<std::int16_t>(page.bytesPerLine());
    fields.lines = static_cast<std::int16_t>(page.height);
    fields.xResolution = xDpi;
    fields.yResolution = yDpi;
    return samples::buildSmpFile(fields, data);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    // The later calls put write before `&& ok`, so that one failed file does not make the short
    // circuit skip the others.
    bool ok = write(folder / "sample.smp", samples::bundledSample());
    // A standard-resolution fax, a fine one, a 300 dpi A4 letter, a scan.
    ok = write(folder / "archive" / "letters" / "standard-fax-g3.smp",
               smpFile(samples::drawLetter(1728, 1143, 1.0, 0.5, 1), G3_1D, 204, 98)) &&
         ok;
    // Twice the lines per inch of the standard fax, so about twice the rows for the same paper
    // height: 2287 / 196 and 1143 / 98 are both about 11.7 inches.
    ok = write(folder / "archive" / "letters" / "fine-fax-g3-2d.smp",
               smpFile(samples::drawLetter(1728, 2287, 1.0, 1.0, 2), G3_2D, 204, 196)) &&
         ok;
    // A4 at 300 dpi is 2480 x 3508 pixels, and the scale of 1.5 is 300 / 200.
    ok = write(folder / "archive" / "letters" / "a4-300dpi-g4.smp",
               smpFile(samples::drawLetter(2480, 3508, 1.5, 1.0, 3), G4, 300, 300)) &&
         ok;
    ok = write(folder / "archive" / "scans" / "plan-packbits.smp",
               smpFile(samples::drawPlan(800, 600), PACKBITS, 200, 200)) &&
         ok;
    ok = write(folder / "archive" / "scans" / "plan-uncompressed.smp",
               smpFile(samples::drawPlan(640, 480), UNCOMPRESSED, 100, 100)) &&
         ok;
    return ok ? 0 : 1;
}
