#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything and runs every test: the native
# build, the README's demo, the Python package installed with pip, the Slurm
# job array of docs/smptool.md on a one-node cluster, the same under the sanitizers, a few seconds of
# fuzzing per target, the benchmarks' build, then the 32-bit Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
scripts/format.sh --check
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
scripts/demo.sh
scripts/test-python.sh
scripts/test-slurm.sh

scripts/test-sanitizers.sh
scripts/fuzz.sh 5
# The benchmarks are built (Release, -O3) so that they stay buildable; they
# are run by scripts/bench.sh, not here.
cmake --preset bench
cmake --build --preset bench

scripts/test-windows.sh
scripts/compare-builds.sh
