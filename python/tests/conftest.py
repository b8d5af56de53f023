# SPDX-License-Identifier: MIT
"""Shared fixtures: a drawn page, its SMP files in every coding (made by
libtiff and the independent header builder, not by the module), the
repository's samples, and smptool when one is at hand (a second opinion on
messages; the tests need nothing but the installed package)."""

import os
import shutil
from pathlib import Path

import pytest

import smp_fixtures

REPOSITORY = Path(__file__).resolve().parents[2]
SAMPLES = REPOSITORY / "samples"
CODINGS = ("none", "g3", "g3-2d", "g4", "packbits")


@pytest.fixture(scope="session")
def smptool():
    chosen = os.environ.get("TARNSMP_SMPTOOL") or str(REPOSITORY / "build" / "default" / "bin" / "smptool")
    path = chosen if os.access(chosen, os.X_OK) else shutil.which("smptool")
    if path is None:
        pytest.skip("smptool is not built (set TARNSMP_SMPTOOL): its words are not compared")
    return path


@pytest.fixture(scope="session")
def page():
    # 203 columns of drawing on a page 208 wide: whole bytes, as SMP stores.
    return smp_fixtures.drawn_page(208, 150)


@pytest.fixture(scope="session")
def coded_files(page, tmp_path_factory):
    """{coding: path} for the drawn page, at 300 x 200 dpi."""
    folder = tmp_path_factory.mktemp("coded")
    files = {}
    for coding in CODINGS:
        files[coding] = folder / ("page-%s.smp" % coding)
        files[coding].write_bytes(smp_fixtures.reference_smp(page, coding, 300, 200))
    return files


@pytest.fixture(scope="session")
def sample_files():
    return sorted(SAMPLES.rglob("*.smp"))
