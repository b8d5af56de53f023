// SPDX-License-Identifier: MIT
// smptool: the command-line host of the SMP filter module.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/convert_command.h"
#include "tools/smptool/info_command.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SOME_FAILED = 1;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"smptool: identify and convert SMP bi-level image files through the TarnSmp filter module"};
    app.set_version_flag("--version", "smptool " TARN_VERSION);
    app.require_subcommand(1);
    // A leading '/' starts a path, never an option, also on Windows (where
    // Wine and MSYS users pass Unix-style paths).
    app.allow_windows_style_options(false);

    std::string modulePath;
    app.add_option("--module", modulePath, "Path of the filter module (default: beside smptool)");

    std::vector<std::string> infoFiles;
    CLI::App* info = app.add_subcommand("info", "Describe SMP files: size, compression, resolution");
    info->add_option("FILE", infoFiles, "Files to describe")->required();

    tarn::smptool::ConvertOptions convertOptions;
    std::string compression = "g4";
    CLI::App* convert = app.add_subcommand("convert", "Convert IN to OUT: SMP to PBM, or PBM to SMP");
    convert->add_option("IN", convertOptions.input, "The file to read (.smp or .pbm)")->required();
    convert->add_option("OUT", convertOptions.output, "The file to write (.pbm or .smp)")->required();
    convert->add_option("--compression", compression, "Coding of a written SMP file")
        ->check(CLI::IsMember({"none", "g3", "g3-2d", "g4"}))
        ->capture_default_str();
    convert->add_flag("--lenient", convertOptions.lenient,
                      "Keep the rows of damaged SMP data that can be read, the rest white");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : EXIT_USAGE;
    }

    if (modulePath.empty()) modulePath = tarn::host::defaultModulePath();
    std::string error;
    auto module = tarn::host::FilterModule::load(modulePath, error);
    if (module == nullptr) {
        std::fprintf(stderr, "smptool: cannot load the filter module: %s\n", error.c_str());
        return EXIT_SOME_FAILED;
    }

    if (info->parsed()) return tarn::smptool::runInfo(*module, infoFiles);
    if (convert->parsed()) {
        using tarn::host::SmpCompression;
        convertOptions.compression = compression == "none"    ? SmpCompression::None
                                     : compression == "g3"    ? SmpCompression::G3_1D
                                     : compression == "g3-2d" ? SmpCompression::G3_2D
                                                              : SmpCompression::G4;
        return tarn::smptool::runConvert(*module, convertOptions);
    }
    return EXIT_USAGE;
}
