#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares the ratios of two runs of an interleaved benchmark.

    compare_runs.py RUN1.json RUN2.json [--limit PERCENT]

The files are the --benchmark_out JSON of two runs of codec_bench (or
transcode_bench). For every line and every ratio of it (the counters named
"ratio" or "ratio_*": the medians over the quietest quarter of the repetitions,
as the benchmark's tables give them), prints both runs' values and their
difference, the larger over the smaller less one, so that the figure is the
same whichever run comes first; lines over the limit (10% by default) are
flagged. Then the machine notes of both runs. Exit status: 0
when every line is within the limit, 1 when one is not, 2 when a file cannot
be read or the runs share no line.
"""

import argparse
import json
import math
import statistics
import sys


def line_name(row):
    # "BM_Decode/G4/text1728x2292/iterations:1/manual_time" -> "BM_Decode/G4/text1728x2292"
    return row.get("run_name", row["name"]).split("/iterations:")[0]


# The share of a line's repetitions its figures take, as QUIET_SHARE in
# interleaved_timing.h (which says why a quarter).
QUIET_SHARE = 0.25


def quietest_share(rows):
    """The medians of the ratios over the quarter of a line's repetitions
    whose times summed (the first way's and every `*_ms` counter) are the
    lowest, as codec_bench's tables take them."""

    def load(row):
        return row["real_time"] + sum(v for k, v in row.items() if k.endswith("_ms"))

    quiet = sorted(rows, key=load)[: max(1, math.ceil(len(rows) * QUIET_SHARE))]
    counters = [k for k in quiet[0] if k == "ratio" or k.startswith("ratio_")]
    return {k: statistics.median(row[k] for row in quiet) for k in counters}


def ratios_of(path):
    """{line: {counter: figure}} and the machine note of one run."""
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    medians = {}
    repetitions = {}
    for row in run.get("benchmarks", []):
        if row.get("error_occurred"):
            continue
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[line_name(row)] = {k: v for k, v in row.items() if k == "ratio" or k.startswith("ratio_")}
        else:
            repetitions.setdefault(line_name(row), []).append(row)
    # Every repetition at hand (the default): the quietest quarter's medians;
    # else (--benchmark_report_aggregates_only) the medians of all.
    figures = {line: quietest_share(rows) for line, rows in repetitions.items()}
    for line, counters in medians.items():
        figures.setdefault(line, counters)
    note = {k[len("machine_"):]: v for k, v in run.get("context", {}).items() if k.startswith("machine_")}
    return figures, note


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--limit", type=float, default=10.0, help="the largest difference allowed, in percent")
    args = parser.parse_args()
    try:
        first, first_note = ratios_of(args.first)
        second, second_note = ratios_of(args.second)
    except (OSError, ValueError, KeyError) as error:
        print(f"compare_runs: {error}", file=sys.stderr)
        return 2

    rows = []
    for line in sorted(first):
        for counter in sorted(first[line]):
            if line in second and counter in second[line]:
                rows.append((line, counter, first[line][counter], second[line][counter]))
    if not rows:
        print("compare_runs: the two runs have no line in common", file=sys.stderr)
        return 2

    width = max(len(f"{line} {counter}") for line, counter, _, _ in rows)
    print(f"{'line':<{width}} {'run 1':>8} {'run 2':>8} {'diff':>7}")
    over = 0
    largest = 0.0
    for line, counter, a, b in rows:
        label = line if counter == "ratio" else f"{line} {counter}"
        if min(a, b) <= 0:
            difference = float("inf")
        else:
            difference = 100.0 * (max(a, b) / min(a, b) - 1.0)
        largest = max(largest, difference)
        flag = "  OVER" if difference > args.limit else ""
        over += bool(flag)
        print(f"{label:<{width}} {a:8.3f} {b:8.3f} {difference:6.1f}%{flag}")
    only = sorted(set(first) ^ set(second))
    if only:
        print(f"in one run only (not compared): {', '.join(only)}")
    print(f"{len(rows)} ratios compared; largest difference {largest:.1f}%; {over} over {args.limit:g}%")
    for name, note in (("run 1", first_note), ("run 2", second_note)):
        if note:
            print(f"{name}: " + "; ".join(f"{k} {v}" for k, v in note.items()))
        else:
            print(f"{name}: no machine note")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
