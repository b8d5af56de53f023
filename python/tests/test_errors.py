# SPDX-License-Identifier: MIT
"""Damaged and hostile files: errors in smptool's words, lenient loading,
the pixel limits of tarnsmp and of Pillow, and no crash whatever the bytes."""

import io
import random
import warnings

import pytest
from PIL import Image, ImageFile

import tarnsmp
from smp_fixtures import run_smptool, smp_header


@pytest.fixture
def damaged(coded_files, tmp_path):
    """The G4 page cut to a third of its coded data."""
    data = coded_files["g4"].read_bytes()
    path = tmp_path / "damaged.smp"
    path.write_bytes(data[: 70 + (len(data) - 70) // 3])
    return path


def smptool_reason(smptool, path, tmp_path, *options):
    said = run_smptool(smptool, *options, "convert", str(path), str(tmp_path / "out.pbm"), check=False)
    assert said.returncode == 1
    prefix = "smptool: %s: " % path
    line = said.stderr.splitlines()[0]
    assert line.startswith(prefix), line
    return line[len(prefix) :]


def test_damaged_file_raises_in_smptools_words(smptool, damaged, tmp_path):
    reason = smptool_reason(smptool, damaged, tmp_path)
    assert reason.endswith(" (--lenient keeps what can be read)")
    with pytest.raises(tarnsmp.SmpError) as raised:
        tarnsmp.load(damaged)
    assert str(raised.value) == "%s: %s" % (
        damaged,
        reason.replace("(--lenient keeps", "(lenient=True keeps"),
    )


def test_lenient_load_keeps_the_rows_before_the_damage(coded_files, damaged, page):
    with pytest.warns(tarnsmp.SmpDamagedWarning, match="damaged image data"):
        loaded = tarnsmp.load(damaged, lenient=True)
    assert loaded.damaged
    whole = tarnsmp.load(coded_files["g4"]).tobytes()
    kept = loaded.tobytes()
    row = page.width // 8
    assert kept[:row] == whole[:row] and kept != whole
    assert kept[-row:] == b"\x00" * row  # the rows after the damage are white


def test_pillow_raises_on_damage_unless_truncated_images_are_allowed(damaged, monkeypatch):
    with Image.open(damaged) as image, pytest.raises(OSError, match="coded data"):
        image.load()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with Image.open(damaged) as image, pytest.warns(tarnsmp.SmpDamagedWarning):
        image.load()
        assert image.getextrema() == (0, 255)


def huge_header(tmp_path):
    # 32767 bytes a row by 32767 rows: 8.6e9 pixels, and no data behind them.
    path = tmp_path / "huge.smp"
    path.write_bytes(smp_header(32767, 32767, 3))
    return path


def test_max_pixels_refuses_before_allocating(smptool, coded_files, tmp_path):
    huge = huge_header(tmp_path)
    with pytest.raises(tarnsmp.SmpError, match=r"\(262136 x 32767 pixels\) is larger than the 2147483648 pixels"):
        tarnsmp.load(huge)
    small = coded_files["g3"]
    reason = smptool_reason(smptool, small, tmp_path, "--max-pixels", "1000")
    with pytest.raises(tarnsmp.SmpError) as raised:
        tarnsmp.load(small, max_pixels=1000)
    assert str(raised.value) == "%s: %s" % (small, reason.replace("(--max-pixels)", "(max_pixels)"))
    with pytest.raises(ValueError):
        tarnsmp.load(small, max_pixels=0)


def test_pillow_honours_max_image_pixels(coded_files, monkeypatch):
    path = coded_files["g4"]
    pixels = 208 * 150
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", pixels // 2 - 1)
    with pytest.raises(Image.DecompressionBombError):
        Image.open(path)
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", pixels - 1)
    with pytest.warns(Image.DecompressionBombWarning):
        Image.open(path).close()


def test_pillow_loads_within_tarnsmps_limit_too(tmp_path, coded_files, monkeypatch):
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", None)
    with Image.open(huge_header(tmp_path)) as image, pytest.raises(tarnsmp.SmpError, match="pixels allowed"):
        image.load()
    monkeypatch.setattr(tarnsmp, "MAX_PIXELS", 1000)
    with Image.open(coded_files["none"]) as image, pytest.raises(tarnsmp.SmpError, match="1000 pixels allowed"):
        image.load()


def test_negative_size_is_refused_on_open(smptool, tmp_path):
    path = tmp_path / "negative.smp"
    path.write_bytes(smp_header(-2, 10, 0) + bytes(100))
    assert smptool_reason(smptool, path, tmp_path) == "the file gives a negative size"
    with pytest.raises(tarnsmp.SmpError, match="the file gives a negative size"):
        tarnsmp.load(path)
    with pytest.raises(tarnsmp.SmpError, match="the file gives a negative size"):
        Image.open(path)


def test_not_smp_is_an_error_for_load(tmp_path):
    path = tmp_path / "text.smp"
    path.write_bytes(b"hello" * 40)
    with pytest.raises(tarnsmp.SmpError, match="not an SMP file"):
        tarnsmp.load(path)


def test_no_crash_whatever_the_bytes(coded_files):
    # Random damage to every coding's data, header and length: each load ends
    # in a page or an SmpError, strict or lenient.
    rng = random.Random(7)
    outcomes = {"page": 0, "error": 0}
    for path in coded_files.values():
        original = path.read_bytes()
        for trial in range(40):
            data = bytearray(original)
            for _ in range(rng.randrange(1, 12)):
                data[rng.randrange(len(data) if trial % 4 else 70)] = rng.randrange(256)
            if trial % 5 == 0:
                del data[rng.randrange(len(data)) :]
            for lenient in (False, True):
                try:
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore", tarnsmp.SmpDamagedWarning)
                        tarnsmp.load(io.BytesIO(bytes(data)), lenient=lenient, max_pixels=1 << 24)
                    outcomes["page"] += 1
                except tarnsmp.SmpError:
                    outcomes["error"] += 1
    assert outcomes["page"] > 0 and outcomes["error"] > 0


def test_empty_and_extreme_sizes_end_as_smptools_do(smptool, tmp_path):
    for bytes_per_line, lines in [(0, 0), (0, 5), (5, 0), (1, 1), (32767, 1), (1, 32767)]:
        path = tmp_path / ("edge-%d-%d.smp" % (bytes_per_line, lines))
        path.write_bytes(smp_header(bytes_per_line, lines, 0) + bytes(bytes_per_line * lines))
        said = run_smptool(smptool, "convert", str(path), str(tmp_path / "edge.pbm"), check=False)
        if said.returncode == 0:
            loaded = tarnsmp.load(path)
            assert (loaded.width, loaded.height) == (bytes_per_line * 8, lines)
            assert loaded.tobytes() == bytes(bytes_per_line * lines)
        else:
            reason = said.stderr.splitlines()[0].split(": ", 2)[2]
            with pytest.raises(tarnsmp.SmpError) as raised:
                tarnsmp.load(path)
            assert str(raised.value) == "%s: %s" % (path, reason.replace("(--lenient", "(lenient=True"))
