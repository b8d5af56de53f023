#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (the bench preset, Release) and runs every one of
# them, one after the other, as docs/development.md shows them: about ten
# minutes. The two codec_bench runs land in run1.json and
# run2.json, and compare_runs.py flags their lines that moved over 10%.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench && cmake --build --preset bench --target codec_bench transcode_bench module_bench batch_bench \
    archive_bench pipeline_bench process_bench thumbnail_bench
build/bench/bin/codec_bench --benchmark_out=run1.json
build/bench/bin/codec_bench --benchmark_out=run2.json
bench/compare_runs.py run1.json run2.json
build/bench/bin/transcode_bench
build/bench/bin/module_bench --benchmark_min_time=0.2
build/bench/bin/batch_bench
cmake --build --preset bench --target document_bench && build/bench/bin/document_bench
build/bench/bin/archive_bench --pages 12000 --runs 2 --threads 1,15
build/bench/bin/pipeline_bench --runs 5
build/bench/bin/process_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
build/bench/bin/thumbnail_bench
