// SPDX-License-Identifier: MIT
// How many cores this process may run on: the ones its affinity allows
// (taskset, a Slurm allocation, a container's cpuset), not every core of the
// machine, so that a pool started "one thread a core" does not put several
// threads on each core it was given.
#pragma once

namespace tarn::host {

// At least 1.
unsigned usableCores();

}  // namespace tarn::host
