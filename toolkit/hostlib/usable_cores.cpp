// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/usable_cores.h"

#include <algorithm>
#include <bit>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace tarn::host {

unsigned usableCores() {
#ifdef _WIN32
    // The process's mask covers its processor group: up to 64 cores.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    }
#else
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
#endif
    // A machine of more cores than the set holds, or a system that will not
    // say: every core it has.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tarn::host
