// SPDX-License-Identifier: MIT
#include "bench/machine_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarn::bench {
namespace {

using CpuTimes = MachineNote::CpuTimes;

// /proc/stat's "cpu" lines: -1 for the whole machine, else the CPU's number.
std::map<int, CpuTimes> readProcStat() {
    // When /proc/stat cannot be opened the map stays empty and nothing is reported; callers see
    // that as no CPU found.
    std::map<int, CpuTimes> times;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "cpu") != 0) break;  // the cpu lines come first
        std::istringstream fields(line);
        std::string name;
        std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> name >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        // A line with fewer than eight counters is left out whole, so that its CPU counts as
        // absent instead of as one with zero readings.
        if (!fields) continue;
        // "cpu" gives -1; "cpu12" has its first three letters skipped and gives 12.
        const int cpu = name == "cpu" ? -1 : std::atoi(name.c_str() + 3);
        CpuTimes& t = times[cpu];
        // Steal is part of busy, so fields() also counts it as time taken by others.
        t.busy = user + nice + system + irq + softirq + steal;  // guest time is counted in user already
        t.total = t.busy + idle + iowait;
        t.steal = steal;
    }
    return times;
}

// Two readings within the same clock tick differ by nothing; that gives 0 here instead of a
// division by zero.
double share(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

std::string loadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    // The stream fails if any of the three numbers is missing, so the result is all of them or
    // "unknown".
    return in ? one + " " + five + " " + fifteen : "unknown";
}

// The pattern may use up to three floating-point conversions; arguments it does not use are
// ignored, and the result is cut at 127 characters.
std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

}  // namespace

// The affinity set here belongs to the calling thread, and threads and programs it starts later
// inherit it. Call it from the benchmark's own thread before anything is started from there. When
// it returns -1 the mask is left as it was.
int pinBenchmarkThread(const std::string& request, std::string& why) {
    if (request == "none") {
        why = "not pinned (--cpu=none)";
        return -1;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::fprintf(stderr, "warning: sched_getaffinity failed; the benchmark is not pinned\n");
        why = "not pinned (sched_getaffinity failed)";
        return -1;
    }
    int cpu = -1;
    if (request == "auto") {
        // Half a second of /proc/stat: long enough to see a build's
        // compilers, short beside the run.
        const std::map<int, CpuTimes> first = readProcStat();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::map<int, CpuTimes> second = readProcStat();
        // Above any share of busy time, so that the first usable CPU is taken whatever its load.
        double quietest = 2.0;
        // From the highest number down, so that on a tie CPU 0, which takes
        // most of the interrupts on many machines, comes last.
        for (auto it = second.rbegin(); it != second.rend(); ++it) {
            const auto old = first.find(it->first);
            // The test for a negative number comes first because -1, the whole machine's line, is
            // no valid index for CPU_ISSET. A CPU that appears only in the second reading has
            // nothing to be subtracted from, so it is passed over.
            if (it->first < 0 || old == first.end() || !CPU_ISSET(it->first, &allowed)) continue;
            // The counters run since boot, so only their growth counts: busy up by 10 ticks and
            // total by 50 is 20% busy.
            const double busy = share(it->second.busy - old->second.busy, it->second.total - old->second.total);
            if (busy < quietest) {
                quietest = busy;
                cpu = it->first;
            }
        }
        if (cpu < 0) {
            std::fprintf(stderr, "warning: no CPU found in /proc/stat; the benchmark is not pinned\n");
            why = "not pinned (no CPU in /proc/stat)";
            return -1;
        }
        why = "the least busy (" + format("%.1f%%", 100.0 * quietest) + " busy over 0.5 s before the run)";
    } else {
        char* end = nullptr;
        const long number = std::strtol(request.c_str(), &end, 10);
        // No digits at all, trailing characters ("3x") and numbers out of range are refused before
        // CPU_ISSET, which needs an index below CPU_SETSIZE. A number too large for long is
        // clamped by strtol and fails the range test.
        if (end == request.c_str() || *end != '\0' || number < 0 || number >= CPU_SETSIZE ||
            !CPU_ISSET(static_cast<int>(number), &allowed)) {
            std::fprintf(stderr, "warning: --cpu=%s is not a CPU this process may use; the benchmark is not pinned\n",
                         request.c_str());
            why = "not pinned (--cpu=" + request + " not usable)";
            return -1;
        }
        cpu = static_cast<int>(number);
        why = "as asked (--cpu=" + request + ")";
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "warning: sched_setaffinity(%d) failed; the benchmark is not pinned\n", cpu);
        why = "not pinned (sched_setaffinity failed)";
        return -1;
    }
    return cpu;
}

// It looks only at CPUs in the calling thread's mask, so once pinBenchmarkThread has succeeded on
// that thread, the pinned CPU is the only one it can return. Each call blocks for half a second.
std::vector<int> leastBusyCpus(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
    const std::map<int, CpuTimes> first = readProcStat();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::map<int, CpuTimes> second = readProcStat();
    std::vector<std::pair<double, int>> busy;  // (share busy, CPU)
    for (auto it = second.rbegin(); it != second.rend(); ++it) {
        const auto old = first.find(it->first);
        if (it->first < 0 || old == first.end() || !CPU_ISSET(it->first, &allowed)) continue;
        busy.emplace_back(share(it->second.busy - old->second.busy, it->second.total - old->second.total), it->first);
    }
    // Stable, from the highest number down: on a tie CPU 0 comes last, as
    // pinBenchmarkThread picks.
    std::stable_sort(busy.begin(), busy.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> cpus;
    for (const auto& [load, cpu] : busy) {
        if (static_cast<int>(cpus.size()) == count) break;
        cpus.push_back(cpu);
    }
    // The order by load ends here: with CPU 7 the quietest and CPU 2 next, the result is 2, 7.
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

MachineNote::Reading MachineNote::read(int cpu) {
    Reading r;
    r.loadAverages = loadAverages();
    const std::map<int, CpuTimes> times = readProcStat();
    if (const auto it = times.find(-1); it != times.end()) r.all = it->second;
    // Without the test for cpu >= 0, an unpinned run's -1 would find the whole machine's line and
    // pass it off as our CPU.
    if (const auto it = times.find(cpu); cpu >= 0 && it != times.end()) r.ours = it->second;
    // Ours: the benchmark's own time and that of the programs it ran and
    // waited for (the process benchmarks time smptool and its peers).
    const auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rusage children{};
    // Only children that have ended and been waited for are counted; the time of one still running
    // at finish() falls to the others.
    getrusage(RUSAGE_CHILDREN, &children);
    r.ownCpuSeconds = seconds(usage) + seconds(children);
    // Taken from this process alone, unlike the CPU time above, which includes the children.
    r.involuntarySwitches = usage.ru_nivcsw;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return r;
}

void MachineNote::start(int cpu, std::string pinning) {
    cpu_ = cpu;
    pinning_ = std::move(pinning);
    cpuCount_ = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    before_ = read(cpu);
    // Until finish() is called both readings are equal, so fields() gives differences of zero
    // instead of unsigned wrap-around.
    after_ = before_;
}

void MachineNote::finish() { after_ = read(cpu_); }

std::vector<std::pair<std::string, std::string>> MachineNote::fields() const {
    // /proc/stat counts in clock ticks and getrusage in seconds; our seconds are turned into ticks
    // before the two are subtracted.
    const double ticks = static_cast<double>(std::max(1L, sysconf(_SC_CLK_TCK)));
    const double ownTicks = (after_.ownCpuSeconds - before_.ownCpuSeconds) * ticks;
    const std::uint64_t total = after_.all.total - before_.all.total;
    const double busy = static_cast<double>(after_.all.busy - before_.all.busy);
    // Others' time: all busy time less ours (never below nothing: the two
    // counters tick apart).
    const double others = std::max(0.0, busy - ownTicks) / std::max<double>(1.0, static_cast<double>(total));
    std::vector<std::pair<std::string, std::string>> f;
    f.emplace_back("cpu", cpu_ >= 0 ? std::to_string(cpu_) + ", " + pinning_ : pinning_);
    f.emplace_back("load_before", before_.loadAverages);
    f.emplace_back("load_after", after_.loadAverages);
    f.emplace_back("seconds", format("%.1f", after_.wallSeconds - before_.wallSeconds));
    f.emplace_back("others_share", format("%.1f%%", 100.0 * others));
    // With 8 CPUs over 10 s at 100 ticks a second, total is 8000; if 2600 were busy and 1000 of
    // them ours, others is 1600 / 8000 = 20%, or 1.6 CPUs.
    f.emplace_back("others_cpus", format("%.2f", others * cpuCount_));
    // Stays -1 when not pinned, which passes the verdict's 2% test, so that such a run is judged
    // by the machine-wide figure alone.
    double othersOnOurs = -1;
    if (cpu_ >= 0) {
        const std::uint64_t ourTotal = after_.ours.total - before_.ours.total;
        const double ourBusy = static_cast<double>(after_.ours.busy - before_.ours.busy);
        // All our time is subtracted from this one CPU, which holds as long as our threads and
        // child programs keep the inherited mask.
        othersOnOurs = std::max(0.0, ourBusy - ownTicks) / std::max<double>(1.0, static_cast<double>(ourTotal));
        f.emplace_back("others_on_our_cpu", format("%.1f%%", 100.0 * othersOnOurs));
    }
    f.emplace_back("steal_share", format("%.2f%%", 100.0 * share(after_.all.steal - before_.all.steal, total)));
    f.emplace_back("preempted", std::to_string(after_.involuntarySwitches - before_.involuntarySwitches));
    // Quiet: others took less than one CPU's worth on average, and next to
    // nothing of ours.
    const bool quiet = others * cpuCount_ < 1.0 && othersOnOurs < 0.02;
    f.emplace_back("verdict", quiet ? "quiet" : "busy");
    return f;
}

std::string MachineNote::text() const {
    std::map<std::string, std::string> f;
    // The lines below look values up by key, and operator[] gives an empty string for an unknown
    // one: a key renamed in fields() would leave a silent gap in the text.
    for (const auto& [key, value] : fields()) f[key] = value;
    std::string t;
    t += "machine: " + std::to_string(cpuCount_) + " CPUs; the benchmark ran on CPU " + f["cpu"] + "\n";
    t += "machine: load averages (1, 5, 15 min) before " + f["load_before"] + ", after " + f["load_after"] + "\n";
    t += "machine: during the run (" + f["seconds"] + " s) other processes used " + f["others_share"] +
         " of the machine (" + f["others_cpus"] + " CPUs' worth)";
    // The key exists only for a pinned run; count() tests for it without inserting an empty entry.
    if (f.count("others_on_our_cpu") != 0) t += " and " + f["others_on_our_cpu"] + " of our CPU";
    t += "; the host took " + f["steal_share"] + " (steal); we were preempted " + f["preempted"] + " times\n";
    t += "machine: a " + f["verdict"] +
         " run (quiet: others below one CPU's worth on average and below 2% of our CPU)\n";
    return t;
}

}  // namespace tarn::bench
