# SPDX-License-Identifier: MIT
"""Loads and saves on many threads give what one thread gives, and however
many Python threads call the package, the module only ever sees the
package's own worker threads: no more of them than cores."""

import io
import os
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest
from PIL import Image

import tarnsmp
from tarnsmp import _native


@pytest.mark.filterwarnings("ignore::tarnsmp.SmpDamagedWarning")
def test_eight_threads_load_what_one_thread_loads(coded_files, tmp_path):
    damaged = tmp_path / "damaged.smp"
    damaged.write_bytes(coded_files["g3-2d"].read_bytes()[:400])
    # Strict and lenient loads side by side: the settings are each load's own.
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


def test_short_lived_threads_never_enter_the_module(coded_files):
    callers = set()
    failures = []

    def call():
        callers.add(threading.get_native_id())
        try:
            tarnsmp.info(coded_files["g4"])
            tarnsmp.load(coded_files["g3"])
        except Exception as error:  # reported below, not lost in the thread
            failures.append(error)

    for _ in range(25):
        batch = [threading.Thread(target=call) for _ in range(20)]
        for thread in batch:
            thread.start()
        for thread in batch:
            thread.join()
    assert failures == []
    workers = set(_native.worker_threads())
    assert 1 <= len(workers) <= _native.WORKER_CAPACITY <= len(os.sched_getaffinity(0))
    assert not workers & callers
    assert threading.get_native_id() not in workers


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork()")
def test_a_forked_child_has_workers_of_its_own(coded_files):
    tarnsmp.info(coded_files["g4"])  # the parent's workers exist
    child = os.fork()
    if child == 0:
        try:
            ok = tarnsmp.load(coded_files["g4"]).width == 208 and set(_native.worker_threads())
            os._exit(0 if ok else 1)
        except BaseException:
            os._exit(2)
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0
