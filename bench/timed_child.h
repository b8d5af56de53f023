// SPDX-License-Identifier: MIT
// Programs timed as processes, for the benchmarks that set smptool against
// its peers (pipeline_bench, document_bench): a child started by posix_spawn,
// on a chosen set of CPUs when asked, waited for by wait4, its CPU time
// (user + sys of the child and of what it waited for) and the wall time from
// before its start to its end. Beside it the few things those benchmarks
// share: where a program is, a PDF's pages as qpdf counts them, files written
// with every write and the close checked, medians, the working tree.
#pragma once

#include <sched.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn::bench {

struct ChildRun {
    bool ok = false;         // started, and exited with status 0
    std::string failure;     // when not ok: how it ended, and the first line it wrote to stderr
    double cpuSeconds = 0;   // user + sys
    double wallSeconds = 0;  // from before posix_spawn to wait4's return
};

// Runs `argv` (argv[0] a path) with its stdout on /dev/null and its stderr in
// `stderrPath` (truncated first), on `cpus` when not empty (the child
// inherits the affinity its starter had: the calling thread is moved to
// them for the start, then back).
ChildRun runChild(const std::vector<std::string>& argv, const std::vector<int>& cpus, const std::string& stderrPath);

// The path of `name` on PATH, or empty.
std::string findOnPath(const std::string& name);

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
std::string loadAverage();

// The pages of a PDF file as qpdf reads them; -1 (and `error`) when it
// cannot.
long pdfPageCount(const std::string& path, std::string& error);

// `size` bytes into a new file at `path` (replacing one there), every write
// and the close checked; false with the reason in `error`.
bool writeWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error);

// One output written the least way smptool's durable outputs can be:
// `size` bytes (`content` over and over, one write a copy) into an unnamed
// file (O_TMPFILE) in `folder`, its data flushed (fdatasync), then linked
// as `folder/name`. False with the reason in `error`.
bool writeDurably(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& content,
                  std::uintmax_t size, std::string& error);

// The names in `folder` made durable: fsync of the folder.
bool flushFolder(const std::string& folder, std::string& error);

// The median; 0 for none.
double median(std::vector<double> values);

// The calling thread on `cpus` (none: where it was) until the end of the
// scope, then back on the CPUs it had.
class CpuScope {
public:
    explicit CpuScope(const std::vector<int>& cpus);
    ~CpuScope();
    CpuScope(const CpuScope&) = delete;
    CpuScope& operator=(const CpuScope&) = delete;
    // Why the move failed, or empty.
    const std::string& error() const { return error_; }

private:
    cpu_set_t old_{};
    bool moved_ = false;
    std::string error_;
};

// The CPU time of the calling thread (user + sys), in seconds.
double threadCpuSeconds();

// The benchmark's working tree: removed by removeWorkTree, on the way out and
// on a failure's too (dieRemovingWorkTree), unless kept (--keep).
struct WorkTree {
    std::string path;  // empty: none yet
    bool keep = false;
};
WorkTree& workTree();
void removeWorkTree();

// "PROGRAM: WHAT" on stderr, the working tree removed, and exit status 1.
[[noreturn]] void dieRemovingWorkTree(const char* program, const std::string& what);

}  // namespace tarn::bench
