# SPDX-License-Identifier: MIT
"""File names that are not UTF-8 through every call; what lenient loading
keeps of uncompressed data, and how a refusal names the switch the caller
has; ImageFile.Parser fed a whole file at once; the small promises of the
plain API (its errors' names, its argument types)."""

import io
import os
import pickle
import shutil
import subprocess
import sys
import warnings

import pytest
from PIL import Image, ImageFile

import tarnsmp
from smp_fixtures import packed_rows, reference_smp, smp_header

LATIN1 = b"caf\xe9"  # "café" in Latin-1: no UTF-8


@pytest.fixture
def latin1_file(tmp_path, coded_files):
    """A G4 file whose name's bytes are not UTF-8, as (str, bytes) paths."""
    name = os.fsencode(tmp_path) + b"/" + LATIN1 + b".smp"
    with open(name, "wb") as out:
        out.write(coded_files["g4"].read_bytes())
    return os.fsdecode(name), name


@pytest.mark.parametrize("kind", ["str", "bytes"])
def test_a_name_that_is_not_utf8_works_through_every_call(latin1_file, page, kind, smptool):
    path = latin1_file[0] if kind == "str" else latin1_file[1]
    with Image.open(path) as image:
        assert image.tobytes() == page.tobytes()
    with open(path, "rb") as stream, Image.open(stream) as image:
        assert image.tobytes() == page.tobytes()
    facts = tarnsmp.info(path)
    assert facts["is_smp"] and facts["path"] == latin1_file[0]
    assert tarnsmp.load(path).rows == packed_rows(page)
    copy = latin1_file[1][:-4] + b"-copy.smp" if kind == "bytes" else latin1_file[0][:-4] + "-copy.smp"
    tarnsmp.save(copy, packed_rows(page), page.width)
    page.save(copy if kind == "str" else os.fsdecode(copy), "SMP")
    assert tarnsmp.load(copy).rows == packed_rows(page)
    # smptool reads the very file the package wrote.
    said = subprocess.run([os.fsencode(smptool), b"info", os.fsencode(copy)], capture_output=True)
    assert said.returncode == 0 and b"CCITT Fax G4" in said.stdout


def test_errors_name_such_a_file_as_open_does_and_print(tmp_path, latin1_file):
    missing = os.fsencode(tmp_path) + b"/" + LATIN1 + b"-missing.smp"
    with pytest.raises(FileNotFoundError) as raised:
        tarnsmp.load(missing)
    assert raised.value.filename == os.fsdecode(missing)  # as open() gives it
    truncated = latin1_file[1][:-4] + b"-cut.smp"
    with open(latin1_file[1], "rb") as whole, open(truncated, "wb") as out:
        out.write(whole.read()[:90])
    with pytest.raises(tarnsmp.SmpDamagedError) as raised:
        tarnsmp.load(os.fsdecode(truncated))
    assert raised.value.filename == os.fsdecode(truncated)
    text = str(raised.value)
    assert text.startswith(os.fsdecode(tmp_path) + "/caf\\xe9-cut.smp: ")
    text.encode("utf-8")  # prints on any terminal: no surrogate escapes in the text


@pytest.fixture
def uncompressed(page):
    return reference_smp(page, "none", 300, 200)


def rows_kept(data, lenient=True):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        loaded = tarnsmp.load(io.BytesIO(data), lenient=lenient)
    return loaded, [str(warning.message) for warning in caught]


@pytest.mark.parametrize(
    "kept_bytes, words",
    [
        (0, "the file has no image data; the rows that could not be read are white"),
        (26 * 40 + 11, "the image data ends after 1051 of its 3900 bytes (40 whole rows of 150)"),
    ],
)
def test_lenient_loading_keeps_what_uncompressed_data_holds(uncompressed, page, kept_bytes, words):
    header = 70
    cut = uncompressed[: header + kept_bytes]
    loaded, said = rows_kept(cut)
    assert loaded.damaged and loaded.resolution == (300, 200)
    expected = bytearray(len(packed_rows(page)))  # white beyond what the file holds
    expected[:kept_bytes] = packed_rows(page)[:kept_bytes]
    assert loaded.rows == bytes(expected)
    assert len(said) == 1 and words in said[0]
    with pytest.raises(tarnsmp.SmpDamagedError, match=r"\(lenient=True keeps what can be read\)$"):
        tarnsmp.load(io.BytesIO(cut))


def test_pillow_loads_truncated_uncompressed_data_with_its_own_switch(uncompressed, page, monkeypatch):
    cut = uncompressed[:1000]
    with Image.open(io.BytesIO(cut)) as image:
        with pytest.raises(tarnsmp.SmpDamagedError) as raised:
            image.load()
    # A Pillow user cannot pass lenient=: the refusal names the switch they have.
    assert str(raised.value).endswith("(ImageFile.LOAD_TRUNCATED_IMAGES = True keeps what can be read)")
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with pytest.warns(tarnsmp.SmpDamagedWarning), Image.open(io.BytesIO(cut)) as image:
        image.load()
        kept = image.tobytes("raw", "1;I")
    assert kept[: 1000 - 70] == packed_rows(page)[: 1000 - 70] and not any(kept[1000 - 70 :])


@pytest.mark.parametrize("truncate", [False, True])
def test_parser_fed_a_damaged_file_at_once_reports_the_damage(coded_files, page, truncate, monkeypatch):
    data = coded_files["g4"].read_bytes()[:-40]
    parser = ImageFile.Parser()
    parser.feed(data)
    if not truncate:
        with pytest.raises(tarnsmp.SmpDamagedError, match=r"row \d+, column \d+, byte offset \d+"):
            parser.close()
        return
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with pytest.warns(tarnsmp.SmpDamagedWarning):
        image = parser.close()
    assert image.size == page.size
    assert image.tobytes()[:100] == page.tobytes()[:100]  # the rows before the damage


def test_a_file_without_pixels_says_why_pillow_cannot_open_it():
    data = smp_header(0, 10, 0) + b"\0" * 8
    assert tarnsmp.info(io.BytesIO(data))["width"] == 0
    with pytest.raises(tarnsmp.SmpError, match=r"a size of 0 x 10 pixels, and Pillow opens no image without pixels"):
        Image.open(io.BytesIO(data))


def test_both_resolutions_are_kept_when_one_is_unknown(page):
    out = io.BytesIO()
    page.save(out, "SMP", dpi=(0, 200))
    facts = tarnsmp.info(io.BytesIO(out.getvalue()))
    assert (facts["x_resolution"], facts["y_resolution"]) == (0, 200)


@pytest.mark.parametrize(
    "options, error, words",
    [
        ({"resolution": "300"}, TypeError, "resolution must be a number or (x, y) in dots per inch, not '300'"),
        ({"resolution": (300, "200")}, TypeError, "resolution must be a number or (x, y)"),
        ({"resolution": (300, 200, 100)}, ValueError, "resolution must be one number or (x, y)"),
        ({"resolution": -1}, ValueError, "an SMP file holds resolutions from 0 to 32767 dpi, not -1"),
    ],
)
def test_resolutions_are_checked_with_pythons_errors(page, options, error, words):
    with pytest.raises(error) as raised:
        tarnsmp.save(io.BytesIO(), packed_rows(page), page.width, **options)
    assert str(raised.value).startswith(words)


@pytest.mark.parametrize(
    "limit, error",
    [(2**64, None), (2**200, None), (0, ValueError), ("10", TypeError), (1.5, TypeError), (True, TypeError)],
)
def test_any_whole_pixel_limit_is_taken(coded_files, page, limit, error):
    if error is None:
        assert tarnsmp.load(coded_files["g4"], max_pixels=limit).rows == packed_rows(page)
    else:
        with pytest.raises(error, match="max_pixels"):
            tarnsmp.load(coded_files["g4"], max_pixels=limit)


def test_errors_have_the_public_modules_name(tmp_path):
    path = tmp_path / "short.smp"
    path.write_bytes(smp_header(26, 150, 3) + b"\1\2")
    with pytest.raises(tarnsmp.SmpDamagedError) as raised:
        tarnsmp.load(path)
    for error in (tarnsmp.SmpError, tarnsmp.SmpDamagedError, tarnsmp.SmpTooLargeError, tarnsmp.SmpDamagedWarning):
        assert error.__module__ == "tarnsmp"
    assert repr(raised.value).startswith("SmpDamagedError(")
    again = pickle.loads(pickle.dumps(raised.value))
    assert (type(again), str(again), again.filename) == (tarnsmp.SmpDamagedError, str(raised.value), str(path))
    said = subprocess.run(
        [sys.executable, "-c", "import tarnsmp; tarnsmp.load(%r)" % str(path)], capture_output=True, text=True
    )
    assert said.stderr.strip().splitlines()[-1].startswith("tarnsmp.SmpDamagedError: ")


def test_mypy_strict_finds_nothing_in_the_package(tmp_path):
    mypy = shutil.which("mypy")
    if mypy is None:
        pytest.skip("mypy is not installed (scripts/install-deps.sh installs it)")
    package = os.path.dirname(os.path.dirname(tarnsmp.__file__))
    said = subprocess.run(
        [mypy, "--strict", "--no-incremental", "--cache-dir", str(tmp_path), "-p", "tarnsmp"],
        cwd=str(tmp_path),
        env={**os.environ, "MYPYPATH": package},
        capture_output=True,
        text=True,
    )
    assert said.returncode == 0, said.stdout + said.stderr
