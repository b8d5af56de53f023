# SPDX-License-Identifier: MIT
"""Loads of large Group 4 pages on 1 thread and on N threads, through the
package's load or through Pillow's Image.open (the GIL released while the
package's workers run the module), and the speed-up.

    PYTHONPATH=build/default/python /usr/bin/python3 python/bench/bench_threads.py [--pages 32] [--threads 8] [--via pillow]

(or with the installed package: .venv/bin/python python/bench/bench_threads.py)
The pages are A4 at 300 dpi, drawn with text and shapes, saved as G4 by
tarnsmp.save into a temporary folder. Each configuration runs --rounds
times; the best round counts.
"""

import argparse
import os
import random
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from PIL import Image, ImageDraw

import tarnsmp


def a4_page(seed):
    rng = random.Random(seed)
    page = Image.new("1", (2480, 3508), 1)
    draw = ImageDraw.Draw(page)
    for line in range(150):  # lines of "text"
        y = 150 + line * 21
        x = 150
        while x < 2300:
            word = rng.randrange(20, 120)
            draw.rectangle((x, y, x + word, y + 12), fill=0)
            for _ in range(word // 8):
                draw.line((x + rng.randrange(word), y, x + rng.randrange(word), y + 12), fill=1)
            x += word + rng.randrange(10, 25)
    for _ in range(40):
        x, y = rng.randrange(2300), rng.randrange(3300)
        draw.ellipse((x, y, x + rng.randrange(20, 180), y + rng.randrange(20, 180)), outline=0, width=3)
    return page


def pillow_load(path):
    with Image.open(path) as image:
        image.load()


def timed(paths, threads, load):
    start = time.perf_counter()
    if threads == 1:
        for path in paths:
            load(path)
    else:
        with ThreadPoolExecutor(threads) as pool:
            list(pool.map(load, paths))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=32)
    parser.add_argument("--distinct", type=int, default=8, help="different pages drawn (then reused)")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--via", choices=("tarnsmp", "pillow"), default="tarnsmp",
                        help="tarnsmp.load, or Image.open and load()")
    options = parser.parse_args()
    load = tarnsmp.load if options.via == "tarnsmp" else pillow_load
    with tempfile.TemporaryDirectory() as folder:
        distinct = []
        for seed in range(options.distinct):
            path = os.path.join(folder, "page-%d.smp" % seed)
            tarnsmp.save(path, a4_page(seed).tobytes("raw", "1;I"), 2480, 3508, resolution=300, compression="g4")
            distinct.append(path)
        paths = [distinct[i % len(distinct)] for i in range(options.pages)]
        coded = sum(os.path.getsize(path) for path in paths)
        timed(paths, 1, load)  # warm the page cache and the module
        one = min(timed(paths, 1, load) for _ in range(options.rounds))
        many = min(timed(paths, options.threads, load) for _ in range(options.rounds))
    print("tarnsmp %s via %s, %d cores, %d G4 pages of 2480 x 3508 (%.1f KiB coded each)"
          % (tarnsmp.__version__, options.via, os.cpu_count(), options.pages, coded / options.pages / 1024))
    print("1 thread:   %7.1f pages/s" % (options.pages / one))
    print("%d threads: %7.1f pages/s" % (options.threads, options.pages / many))
    print("speed-up of %d threads over 1: %.2fx" % (options.threads, one / many))
    return 0


if __name__ == "__main__":
    sys.exit(main())
