// SPDX-License-Identifier: MIT
#include "bench/bench_setup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "bench/interleaved_timing.h"

namespace tarn::bench {
namespace {

// Sets up and closes a benchmark run. begin() sorts the command line into its own flags and those
// for Google Benchmark, pins the thread, starts the machine note and prints a heading. The
// benchmarks run next, and end() must follow them, since it completes the note and edits the JSON
// file they wrote. note_ and jsonOut_ carry the state from one call to the other.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Escapes quotes and backslashes only, so the text must hold no line breaks or other control
// characters.
std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

// Google Benchmark writes the context first; the note goes at its head, as
// "machine_<key>" entries.
void addToJsonContext(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string json;
    {
        // The inner block closes the file before it is reopened for writing below. A file that
        // cannot be opened is passed over without a message.
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string anchor = "\"context\": {";
    const std::size_t at = json.find(anchor);
    if (at == std::string::npos) {
        std::fprintf(stderr, "warning: %s has no context; the machine note is not added\n", path.c_str());
        return;
    }
    std::string entries;
    for (const auto& [key, value] : fields) {
        // Each entry ends with a comma because the context's own entries follow it.
        entries += "\n    \"machine_" + key + "\": \"" + jsonEscaped(value) + "\",";
    }
    json.insert(at + anchor.size(), entries);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out) std::fprintf(stderr, "warning: could not add the machine note to %s\n", path.c_str());
}

}  // namespace

bool BenchmarkRun::begin(int argc, char** argv, int repetitions, double lineSeconds) {
    std::string cpu = "auto";
    std::string format = "json";
    // args holds bare pointers into these buffers, so they are static and the string must not
    // change once data() has been taken.
    static std::string repetitionsFlag;
    repetitionsFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    // The console shows the aggregates only; the JSON output keeps every
    // repetition, which compare_runs.py needs for the quietest quarter.
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitionsFlag.data(), interleaving, aggregates};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Our own flags are used up here and not passed on, or the check for unrecognized
        // arguments would refuse them.
        if (startsWith(arg, "--cpu=")) {
            cpu = arg.substr(6);
        } else if (startsWith(arg, "--line_time=")) {
            char* end = nullptr;
            lineSeconds = std::strtod(arg.c_str() + 12, &end);
            // Refuses an empty value, trailing text such as the s in 0.5s, and NaN, for which the
            // negated range test is true.
            if (end == arg.c_str() + 12 || *end != '\0' || !(lineSeconds > 0 && lineSeconds < 60)) {
                std::fprintf(stderr, "error: %s: a time in seconds, above 0 and below 60, was expected\n", arg.c_str());
                return false;
            }
        } else {
            if (startsWith(arg, "--benchmark_out=")) jsonOut_ = arg.substr(16);
            // Read only for the heading; the library parses the flag itself from args.
            if (startsWith(arg, "--benchmark_repetitions=")) repetitions = std::atoi(arg.c_str() + 24);
            if (startsWith(arg, "--benchmark_out_format=")) format = arg.substr(23);
            args.push_back(argv[i]);
        }
    }
    if (format != "json") jsonOut_.clear();  // the note goes to JSON files only
    setLineBudgetSeconds(lineSeconds);
    // Counted before the closing null is added, so that argc leaves it out. Initialize then lowers
    // count to the arguments it did not recognize.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;

    std::string why;
    const int pinned = pinBenchmarkThread(cpu, why);
    note_.start(pinned, why);
    // A negative CPU number means the thread is not pinned, and the reason then stands alone.
    const std::string where = pinned >= 0 ? "on CPU " + std::to_string(pinned) + ", " + why : why;
    std::printf(
        "running %s; load averages before %s; %d interleaved repetitions of %.2f s a line\n"
        "(Time: the first side's median time a call; CPU: the whole repetition's; the counters: the other sides' "
        "median times a call and ratios)\n\n",
        where.c_str(), note_.loadBefore().c_str(), repetitions, lineSeconds);
    std::fflush(stdout);
    return true;
}

void BenchmarkRun::end() {
    // Has to come before text() and fields(), so that both include the last readings.
    note_.finish();
    std::printf("\n%s", note_.text().c_str());
    std::fflush(stdout);
    if (!jsonOut_.empty()) addToJsonContext(jsonOut_, note_.fields());
    benchmark::Shutdown();
}

}  // namespace tarn::bench
