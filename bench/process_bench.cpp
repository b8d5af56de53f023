// SPDX-License-Identifier: MIT
// The whole process: `smptool convert` started as a program, against
// libtiff_convert (bench/libtiff_convert.c), a lean C program that does the
// same work with libtiff as its codec, on the same files in one run. Each
// iteration starts the program, waits for it and checks its exit status, so
// start-up (loading, relocation, the module's dlopen), reading, decoding or
// coding, the output's writes and exit all count. After the runs a table
// gives libtiff_convert's time over smptool's (above 1: ours is faster).
//
// The conversions, on a text page of a fax (1728 x 2292) and of A4 at 300
// dpi (2480 x 3504): G4 SMP to PBM, G4 SMP to G4 TIFF, PBM to G4 SMP.
// Before any timing both programs convert every file once and their outputs
// are compared: the PBM and SMP files byte for byte, the TIFF files through
// smptool's reading of them; a difference stops the program.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_images.h"
#include "bench/collecting_reporter.h"

extern char** environ;

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

// Starts `argv[0]` with the arguments, waits, and tells whether it exited 0.
bool runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writePbm(const Page& page, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << page.width << ' ' << page.height << '\n';
    out.write(reinterpret_cast<const char*>(page.bits.data()), static_cast<std::streamsize>(page.bits.size()));
}

struct Tools {
    std::string smptool;
    std::string libtiffConvert;
};

// One conversion of one file by both programs.
struct Job {
    std::string name;  // e.g. smp2pbm/text1728x2292
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
};

void timeJob(benchmark::State& state, const std::vector<std::string>* command) {
    for (auto _ : state) {
        if (!runProgram(*command)) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}

// Runs both commands of a job once and compares what they wrote.
bool outputsAgree(const Tools& tools, const Job& job, const fs::path& folder) {
    if (!runProgram(job.ours) || !runProgram(job.theirs)) {
        std::fprintf(stderr, "error: %s: a program failed\n", job.name.c_str());
        return false;
    }
    fs::path ours = job.ours.back();
    fs::path theirs = job.theirs.back();
    if (ours.extension() == ".tif") {
        // Compared as pixels, through smptool's reading of both.
        const fs::path oursPbm = folder / "check-ours.pbm";
        const fs::path theirsPbm = folder / "check-theirs.pbm";
        if (!runProgram({tools.smptool, "convert", ours.string(), oursPbm.string()}) ||
            !runProgram({tools.smptool, "convert", theirs.string(), theirsPbm.string()})) {
            std::fprintf(stderr, "error: %s: a TIFF could not be read back\n", job.name.c_str());
            return false;
        }
        ours = oursPbm;
        theirs = theirsPbm;
    }
    if (fileBytes(ours) != fileBytes(theirs)) {
        std::fprintf(stderr, "error: %s: the programs' outputs differ\n", job.name.c_str());
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const Tools tools{(bin / "smptool").string(), (bin / "libtiff_convert").string()};
    char pattern[] = "/tmp/process_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    const std::vector<Page> pages = {makeTextPage("text1728x2292", 1728, 2292, 1.0, 0x7A41u),
                                     makeTextPage("textA4x300dpi", 2480, 3504, 1.5, 0xA4u)};
    std::vector<Job> jobs;
    for (const Page& page : pages) {
        const std::string pbm = (folder / (page.name + ".pbm")).string();
        const std::string smp = (folder / (page.name + ".smp")).string();
        writePbm(page, pbm);
        if (!runProgram({tools.smptool, "convert", pbm, smp})) {
            std::fprintf(stderr, "error: smptool could not make %s\n", smp.c_str());
            return 1;
        }
        auto out = [&](const char* who, const char* extension) {
            return (folder / (page.name + "-" + who + extension)).string();
        };
        jobs.push_back({"smp2pbm/" + page.name,
                        {tools.smptool, "convert", smp, out("ours", ".pbm")},
                        {tools.libtiffConvert, "smp2pbm", smp, out("theirs", ".pbm")}});
        jobs.push_back({"smp2tiff/" + page.name,
                        {tools.smptool, "convert", smp, out("ours", ".tif")},
                        {tools.libtiffConvert, "smp2tiff", smp, out("theirs", ".tif")}});
        jobs.push_back({"pbm2smp/" + page.name,
                        {tools.smptool, "convert", pbm, out("ours", ".smp")},
                        {tools.libtiffConvert, "pbm2smp", pbm, out("theirs", ".smp")}});
    }
    for (const Job& job : jobs) {
        if (!outputsAgree(tools, job, folder)) return 1;
    }
    std::printf("both programs write the same outputs\n\n");
    std::fflush(stdout);

    for (const Job& job : jobs) {
        benchmark::RegisterBenchmark(("BM_Smptool/" + job.name).c_str(), timeJob, &job.ours)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_LibtiffConvert/" + job.name).c_str(), timeJob, &job.theirs)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nlibtiff_convert time / smptool time (real time; above 1: ours is faster)\n");
    std::printf("%-24s %12s %12s %8s\n", "conversion", "smptool", "libtiff", "ratio");
    for (const Job& job : jobs) {
        const CollectingReporter::Time* ours = reporter.find("BM_Smptool/" + job.name);
        const CollectingReporter::Time* theirs = reporter.find("BM_LibtiffConvert/" + job.name);
        if (ours == nullptr || theirs == nullptr || ours->value <= 0) continue;
        std::printf("%-24s %9.3f %-2s %9.3f %-2s %8.2f%s\n", job.name.c_str(), ours->value, ours->unit.c_str(),
                    theirs->value, theirs->unit.c_str(), theirs->value / ours->value,
                    ours->median && theirs->median ? " (medians)" : "");
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
