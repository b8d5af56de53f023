# SPDX-License-Identifier: MIT
"""Memory and the time of info() before and after many short-lived Python
threads have each called the package once.

    PYTHONPATH=build/default/python /usr/bin/python3 python/bench/bench_short_threads.py [--threads 50000]

(or with the installed package: .venv/bin/python python/bench/bench_short_threads.py)
Each thread calls tarnsmp.info() on a small Group 4 file, then ends; they run
--concurrent at a time. The module is only ever called on the package's
worker threads, so neither figure should move: the ratios after/before are
printed beside the figures, with the number of worker threads.
"""

import argparse
import os
import statistics
import sys
import tempfile
import threading
import time

import tarnsmp
from tarnsmp import _native


def resident_mib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def info_microseconds(path, calls, rounds=7):
    """The median over rounds of the mean time of one info() call."""
    means = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            tarnsmp.info(path)
        means.append((time.perf_counter() - start) / calls * 1e6)
    return statistics.median(means)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=50000)
    parser.add_argument("--concurrent", type=int, default=64)
    parser.add_argument("--calls", type=int, default=2000, help="info() calls per timing round")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.smp")
        tarnsmp.save(path, bytes(208 // 8 * 150), 208, 150, resolution=200)
        info_microseconds(path, options.calls, rounds=3)  # warm the module, the workers and the page cache
        before_memory, before_time = resident_mib(), info_microseconds(path, options.calls)

        failures = []

        def call():
            try:
                tarnsmp.info(path)
            except Exception as error:
                failures.append(error)

        start = time.perf_counter()
        left = options.threads
        while left > 0:
            batch = [threading.Thread(target=call) for _ in range(min(options.concurrent, left))]
            for thread in batch:
                thread.start()
            for thread in batch:
                thread.join()
            left -= len(batch)
        spawning = time.perf_counter() - start
        after_memory, after_time = resident_mib(), info_microseconds(path, options.calls)
    if failures:
        print("%d threads failed: %r" % (len(failures), failures[0]))
        return 1
    if hasattr(_native, "worker_threads"):
        print("tarnsmp %s, %d cores, %d worker threads (at most %d)"
              % (tarnsmp.__version__, os.cpu_count(), len(_native.worker_threads()), _native.WORKER_CAPACITY))
    else:  # a package that calls the module on the callers' threads, for comparison
        print("tarnsmp %s, %d cores, no worker threads" % (tarnsmp.__version__, os.cpu_count()))
    print("%d short-lived threads, %d at a time, each one info(): %.1f s" % (options.threads, options.concurrent, spawning))
    print("resident memory: %6.1f MiB before, %6.1f MiB after (x%.3f)" % (before_memory, after_memory, after_memory / before_memory))
    print("info() on the main thread: %6.1f us before, %6.1f us after (x%.3f)" % (before_time, after_time, after_time / before_time))
    return 0


if __name__ == "__main__":
    sys.exit(main())
