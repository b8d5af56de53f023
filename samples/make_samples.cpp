// SPDX-License-Identifier: MIT
// Writes the bundled sample files into the folder given on the command line.
#include <cstdio>
#include <fstream>
#include <string>

#include "samples/smp_file_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/sample.smp";
    const auto bytes = tarn::samples::bundledSample();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return 0;
}
