# SPDX-License-Identifier: MIT
"""Shared fixtures: smptool (made by the same build, the tests' reference
maker) and the SMP files of a drawn page in every coding."""

import os
import shutil
from pathlib import Path

import pytest

import smp_fixtures

REPOSITORY = Path(__file__).resolve().parents[2]
SAMPLES = REPOSITORY / "samples"
CODINGS = ("none", "g3", "g3-2d", "g4", "packbits")


def _smptool_path():
    chosen = os.environ.get("TARNSMP_SMPTOOL") or str(REPOSITORY / "build" / "default" / "bin" / "smptool")
    return chosen if os.access(chosen, os.X_OK) else shutil.which("smptool")


@pytest.fixture(scope="session")
def smptool():
    path = _smptool_path()
    if path is None:
        pytest.fail("smptool is needed to make the reference files: build it, or set TARNSMP_SMPTOOL")
    return path


@pytest.fixture(scope="session")
def page():
    # 203 columns of drawing on a page 208 wide: whole bytes, as SMP stores.
    return smp_fixtures.drawn_page(208, 150)


@pytest.fixture(scope="session")
def coded_files(smptool, page, tmp_path_factory):
    """{coding: path} for the drawn page, at 300 x 200 dpi."""
    folder = tmp_path_factory.mktemp("coded")
    return {coding: smp_fixtures.smp_file(smptool, folder, page, coding, dpi=(300, 200)) for coding in CODINGS}


@pytest.fixture(scope="session")
def sample_files():
    return sorted(SAMPLES.rglob("*.smp"))
