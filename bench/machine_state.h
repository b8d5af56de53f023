// SPDX-License-Identifier: MIT
// What the machine was doing while a benchmark ran, so that a reader can tell
// a quiet run from a busy one, and the one CPU the benchmark runs on.
//
// The CPU: the least busy one over a short look at /proc/stat before the
// run, among those the process may use. One CPU, so that the benchmark never
// migrates (cold caches after a move) and the scheduler places other work
// elsewhere while it can.
//
// The note: load averages before and after; the share of the machine's CPU
// time that other processes took during the run (the busy time of all CPUs
// in /proc/stat less our own user and system time from getrusage), and of
// the benchmark's own CPU (ours: the benchmark and the programs it ran and
// waited for); the host's steal time; how often we were preempted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn::bench {

// The CPU to pin to: `request` is "auto" (the least busy), a CPU number, or
// "none". Returns the CPU pinned to, or -1 (none asked, or pinning failed,
// which is said on stderr); `why` says how it was chosen.
int pinBenchmarkThread(const std::string& request, std::string& why);

// The `count` CPUs the process may use that were least busy over half a
// second of /proc/stat, in increasing order (fewer when fewer may be used;
// none when they cannot be read).
std::vector<int> leastBusyCpus(int count);

class MachineNote {
public:
    // Takes the "before" readings; `cpu` is the CPU the benchmark is pinned
    // to, or -1.
    void start(int cpu, std::string pinning);
    // Takes the "after" readings.
    void finish();
    // The load averages of the first readings.
    const std::string& loadBefore() const { return before_.loadAverages; }
    // The note, a few lines, each starting with "machine: ".
    std::string text() const;
    // The same as key/value pairs, for the JSON output's context.
    std::vector<std::pair<std::string, std::string>> fields() const;

    struct CpuTimes {
        std::uint64_t busy = 0;   // user, nice, system, irq, softirq, steal
        std::uint64_t total = 0;  // busy, idle and iowait
        std::uint64_t steal = 0;
    };

private:
    struct Reading {
        std::string loadAverages;
        CpuTimes all;
        CpuTimes ours;  // the pinned CPU's line
        double ownCpuSeconds = 0;
        long involuntarySwitches = 0;
        double wallSeconds = 0;
    };
    static Reading read(int cpu);

    int cpu_ = -1;
    std::string pinning_;
    int cpuCount_ = 0;
    Reading before_;
    Reading after_;
};

}  // namespace tarn::bench
