// SPDX-License-Identifier: MIT
// Writes the fuzz targets' seed corpora: for each target a folder under the
// given one, of inputs that reach deep into the code on their own. SMP files
// of every compression (made with the sample builder and our own encoders)
// for the module targets; parameter bytes and coded streams of the same
// drawings for the decoder targets; parameter bytes and drawings for the
// round trip.
//
//   make_fuzz_seeds OUTPUT_FOLDER
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "samples/smp_file_builder.h"
#include "toolkit/codec/ccitt.h"
#include "toolkit/codec/packbits.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tarn::codec::CcittCoding;

struct Drawing {
    std::string name;
    std::int32_t width;
    std::int32_t height;
    Bytes rows;  // (width + 7) / 8 bytes a row, bits past the width clear
};

std::size_t rowBytes(std::int32_t width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// Draws with a rule of (x, y) -> black.
template <typename Rule>
Drawing draw(std::string name, std::int32_t width, std::int32_t height, Rule black) {
    Drawing d{std::move(name), width, height, Bytes(rowBytes(width) * static_cast<std::size_t>(height), 0)};
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (black(x, y)) d.rows[static_cast<std::size_t>(y) * rowBytes(width) + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return d;
}

std::vector<Drawing> drawings() {
    std::vector<Drawing> all;
    all.push_back(draw("dot-1x1", 1, 1, [](int, int) { return true; }));
    all.push_back(draw("white-64x4", 64, 4, [](int, int) { return false; }));
    all.push_back(draw("frame-40x24", 40, 24, [](int x, int y) { return x == 0 || y == 0 || x == 39 || y == 23; }));
    all.push_back(draw("disc-128x64", 128, 64,
                       [](int x, int y) { return (x - 64) * (x - 64) + (y - 32) * (y - 32) * 4 < 900 || x == 2 * y; }));
    // Every pixel a change, at a width that is a multiple of 32: the worst case.
    all.push_back(draw("checker-96x8", 96, 8, [](int x, int y) { return (x + y) % 2 == 1; }));
    all.push_back(draw("stripes-33x9", 33, 9, [](int x, int y) { return (x / 3 + y) % 2 == 0; }));
    // Runs long enough for make-up codes, on a fax-width page.
    all.push_back(draw("bars-1728x12", 1728, 12, [](int x, int y) { return x > 100 + y * 40 && x < 1500 - y * 7; }));
    all.push_back(draw("wide-2600x3", 2600, 3, [](int x, int y) { return x >= 2560 - y; }));
    return all;
}

// Six parameter bytes, as the decoder and round-trip targets read them.
Bytes parameters(std::int32_t width, std::int32_t height, std::uint8_t last) {
    const std::uint32_t w = static_cast<std::uint32_t>(width - 1);
    return {static_cast<std::uint8_t>(w >> 16),     static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w),
            static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height), last};
}

Bytes joined(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes ccitt(CcittCoding coding, const Drawing& d, std::int32_t k) {
    Bytes out;
    if (tarn::codec::encodeCcitt(coding, d.rows.data(), rowBytes(d.width), d.width, d.height, k, out) !=
        tarn::codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot encode %s\n", d.name.c_str());
        std::exit(1);
    }
    return out;
}

Bytes packBits(const Drawing& d) {
    Bytes out;
    if (tarn::codec::encodePackBits(d.rows.data(), rowBytes(d.width), d.width, d.height, out) !=
        tarn::codec::EncodeStatus::Ok) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot encode %s\n", d.name.c_str());
        std::exit(1);
    }
    return out;
}

Bytes smpFile(std::uint16_t compression, const Drawing& d, const Bytes& data) {
    tarn::samples::SmpFields fields;
    fields.compression = compression;
    fields.bytesPerLine = static_cast<std::int16_t>(d.width / 8);
    fields.lines = static_cast<std::int16_t>(d.height);
    return tarn::samples::buildSmpFile(fields, data);
}

class SeedWriter {
public:
    explicit SeedWriter(std::filesystem::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const std::filesystem::path folder = root_ / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", target.c_str(), name.c_str());
            std::exit(1);
        }
    }
    void writeSmp(const std::string& name, const Bytes& file) {
        write("fuzz_info", name, file);
        write("fuzz_load", name, file);
    }

private:
    std::filesystem::path root_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    SeedWriter seeds(argv[1]);
    for (const Drawing& d : drawings()) {
        const Bytes g3 = ccitt(CcittCoding::G3_1D, d, 1);
        const Bytes g3k2 = ccitt(CcittCoding::G3_2D, d, 2);
        const Bytes g3k4 = ccitt(CcittCoding::G3_2D, d, 4);
        const Bytes g4 = ccitt(CcittCoding::G4, d, 1);
        const Bytes pb = packBits(d);

        seeds.write("fuzz_decode_g3_1d", d.name, joined(parameters(d.width, d.height, 0), g3));
        seeds.write("fuzz_decode_g3_2d", d.name + "-k2", joined(parameters(d.width, d.height, 0), g3k2));
        seeds.write("fuzz_decode_g3_2d", d.name + "-k4", joined(parameters(d.width, d.height, 3), g3k4));
        seeds.write("fuzz_decode_g4", d.name, joined(parameters(d.width, d.height, 0), g4));
        // The carry targets read the decoder targets' inputs.
        seeds.write("fuzz_carry_g3_1d", d.name, joined(parameters(d.width, d.height, 0), g3));
        seeds.write("fuzz_carry_g3_2d", d.name + "-k2", joined(parameters(d.width, d.height, 0), g3k2));
        seeds.write("fuzz_carry_g3_2d", d.name + "-k4", joined(parameters(d.width, d.height, 0), g3k4));
        seeds.write("fuzz_carry_g4", d.name, joined(parameters(d.width, d.height, 0), g4));
        seeds.write("fuzz_decode_packbits", d.name, joined(parameters(d.width, d.height, 1), pb));
        seeds.write("fuzz_encode_roundtrip", d.name, joined(parameters(d.width, d.height, 0), d.rows));

        // SMP rows are whole bytes.
        if (d.width % 8 != 0) continue;
        seeds.writeSmp(d.name + "-uncompressed.smp", smpFile(0, d, d.rows));
        seeds.writeSmp(d.name + "-g3.smp", smpFile(1, d, g3));
        seeds.writeSmp(d.name + "-g3-2d.smp", smpFile(2, d, g3k4));
        seeds.writeSmp(d.name + "-g4.smp", smpFile(3, d, g4));
        seeds.writeSmp(d.name + "-packbits.smp", smpFile(5, d, pb));
    }
    seeds.writeSmp("bundled-sample.smp", tarn::samples::bundledSample());

    // Choices for the carry targets' stream writer (form 1): plain bytes
    // that give every mode and run length, at a few widths.
    std::uint32_t state = 0x9E3779B9u;
    for (const std::int32_t width : {1, 8, 33, 144, 1728}) {
        Bytes choices(256);
        for (std::uint8_t& choice : choices) {
            state = state * 1664525u + 1013904223u;
            choice = static_cast<std::uint8_t>(state >> 24);
        }
        const std::string name = "choices-" + std::to_string(width);
        const Bytes input = joined(parameters(width, 6, 1), choices);
        for (const char* target : {"fuzz_carry_g3_1d", "fuzz_carry_g3_2d", "fuzz_carry_g4"})
            seeds.write(target, name, input);
    }

    // Run-length drawings for the round trip: short runs (mode 1, K = 3) and
    // long ones (mode 2, K = 8).
    seeds.write("fuzz_encode_roundtrip", "runs-short-300x40",
                joined(parameters(300, 40, 1 | (2 << 2)), {3, 1, 7, 0, 2, 64, 9, 1}));
    seeds.write("fuzz_encode_roundtrip", "runs-long-5000x20",
                joined(parameters(5000, 20, 2 | (7 << 2)), {40, 1, 30, 2, 0, 90}));
    return 0;
}
