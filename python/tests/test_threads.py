# SPDX-License-Identifier: MIT
"""Loads and saves on many threads give what one thread gives: each thread
has its own context in the module and its own load settings in the host."""

import io
from concurrent.futures import ThreadPoolExecutor

import pytest
from PIL import Image

import tarnsmp


@pytest.mark.filterwarnings("ignore::tarnsmp.SmpDamagedWarning")
def test_eight_threads_load_what_one_thread_loads(coded_files, tmp_path):
    damaged = tmp_path / "damaged.smp"
    damaged.write_bytes(coded_files["g3-2d"].read_bytes()[:400])
    # Strict and lenient loads side by side: the settings are the thread's own.
    jobs = [(path, False) for path in coded_files.values()] + [(damaged, False), (damaged, True)]
    jobs *= 6

    def run(job):
        path, lenient = job
        try:
            return tarnsmp.load(path, lenient=lenient).tobytes()
        except tarnsmp.SmpError as error:
            return str(error)
    alone = [run(job) for job in jobs]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(run, jobs))
    assert together == alone
    assert len(set(alone)) > 2  # pages, a damaged page kept, an error


def test_pillow_opens_and_saves_on_threads(coded_files, page):
    def round_trip(coding):
        with Image.open(coded_files[coding]) as image:
            saved = io.BytesIO()
            image.save(saved, "SMP", compression="g3-2d")
        saved.seek(0)
        with Image.open(saved) as again:
            return again.tobytes()
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(round_trip, list(coded_files) * 8))
    assert all(result == page.tobytes() for result in results)
