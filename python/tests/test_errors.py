# SPDX-License-Identifier: MIT
"""Errors as Python and Pillow raise them: the system's OSError for what the
system refused, TypeError and ValueError for what is no path, file or image,
SmpError and its subclasses for what is wrong in the data; lenient loading,
the pixel limits of tarnsmp and of Pillow, and no crash whatever the bytes."""

import errno
import io
import random
import warnings

import pytest
from PIL import Image, ImageFile

import tarnsmp
from smp_fixtures import smp_header


@pytest.fixture
def damaged(coded_files, tmp_path):
    """The G4 page cut to a third of its coded data."""
    data = coded_files["g4"].read_bytes()
    path = tmp_path / "damaged.smp"
    path.write_bytes(data[: 70 + (len(data) - 70) // 3])
    return path


READERS = {
    "load": tarnsmp.load,
    "info": tarnsmp.info,
    "save": lambda source: tarnsmp.save(source, b"\x00", 8, 1),
}


@pytest.mark.parametrize("reader", ["load", "info"])
@pytest.mark.parametrize(
    "where, error, number, words",
    [
        ("missing.smp", FileNotFoundError, errno.ENOENT, "cannot open: No such file or directory"),
        (".", IsADirectoryError, errno.EISDIR, "cannot open: is a folder, not a file"),
    ],
)
def test_what_the_system_refuses_raises_its_oserror(tmp_path, reader, where, error, number, words):
    path = str(tmp_path / where)
    with pytest.raises(error) as raised:
        READERS[reader](path)
    assert (raised.value.errno, raised.value.strerror, raised.value.filename) == (number, words, path)
    assert not isinstance(raised.value, tarnsmp.SmpError)


@pytest.mark.parametrize("where, error", [("no-folder/out.smp", FileNotFoundError), (".", IsADirectoryError)])
def test_a_save_the_system_refuses_raises_its_oserror(tmp_path, where, error):
    path = str(tmp_path / where)
    with pytest.raises(error) as raised:
        READERS["save"](path)
    assert raised.value.filename == path and raised.value.strerror.startswith("cannot create: ")


@pytest.mark.parametrize("reader", ["load", "info", "save"])
def test_a_nul_in_a_path_is_refused_as_python_refuses_it(tmp_path, reader):
    for path in (str(tmp_path / "out.smp\0.txt"), bytes(tmp_path / "out.smp") + b"\0junk"):
        with pytest.raises(ValueError, match="^embedded null byte$"):
            READERS[reader](path)
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(ValueError, match="embedded null byte"):
        open(str(tmp_path / "out.smp\0.txt"), "rb")  # what Python itself says


@pytest.mark.parametrize("reader", ["load", "info", "save"])
@pytest.mark.parametrize("source", [None, 3, 2.5, io.StringIO("text"), object()])
def test_what_is_no_path_or_file_is_a_type_error(reader, source):
    with pytest.raises(TypeError, match="path or a binary file object"):
        READERS[reader](source)


def test_damaged_data_raises_smp_damaged_error(damaged):
    with pytest.raises(tarnsmp.SmpDamagedError) as raised:
        tarnsmp.load(damaged)
    error = raised.value
    assert isinstance(error, tarnsmp.SmpError) and isinstance(error, OSError)
    assert str(error) == "%s: %s" % (damaged, error.reason)
    assert error.filename == str(damaged)
    assert error.reason.startswith("the coded data ends after row ")
    assert error.reason.endswith(" (lenient=True keeps what can be read)")


def test_lenient_load_keeps_the_rows_before_the_damage(coded_files, damaged, page):
    with pytest.warns(tarnsmp.SmpDamagedWarning) as warned:
        loaded = tarnsmp.load(damaged, lenient=True)
    assert str(warned[0].message).startswith("%s: " % damaged) and "row " in str(warned[0].message)
    assert loaded.damaged
    whole = tarnsmp.load(coded_files["g4"]).tobytes()
    kept = loaded.tobytes()
    row = page.width // 8
    assert kept[:row] == whole[:row] and kept != whole
    assert kept[-row:] == b"\x00" * row  # the rows after the damage are white


def test_pillow_raises_on_damage_unless_truncated_images_are_allowed(damaged, monkeypatch):
    with Image.open(damaged) as image, pytest.raises(tarnsmp.SmpDamagedError, match="coded data"):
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


def test_max_pixels_refuses_before_allocating(coded_files, tmp_path):
    with pytest.raises(tarnsmp.SmpTooLargeError, match=r"\(262136 x 32767 pixels\) is larger than the 2147483648 pixels"):
        tarnsmp.load(huge_header(tmp_path))
    with pytest.raises(tarnsmp.SmpTooLargeError, match=r"than the 1000 pixels allowed \(max_pixels\)$"):
        tarnsmp.load(coded_files["g3"], max_pixels=1000)
    with pytest.raises(ValueError):
        tarnsmp.load(coded_files["g3"], max_pixels=0)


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
    with Image.open(huge_header(tmp_path)) as image, pytest.raises(tarnsmp.SmpTooLargeError, match="pixels allowed"):
        image.load()
    monkeypatch.setattr(tarnsmp, "MAX_PIXELS", 1000)
    with Image.open(coded_files["none"]) as image, pytest.raises(tarnsmp.SmpTooLargeError, match="1000 pixels allowed"):
        image.load()


def test_negative_size_is_damage(tmp_path):
    path = tmp_path / "negative.smp"
    path.write_bytes(smp_header(-2, 10, 0) + bytes(100))
    with pytest.raises(tarnsmp.SmpDamagedError, match="the file gives a negative size"):
        tarnsmp.load(path)


def test_not_smp_is_an_smp_error_for_load(tmp_path):
    path = tmp_path / "text.smp"
    path.write_bytes(b"hello" * 40)
    with pytest.raises(tarnsmp.SmpError, match="not an SMP file") as raised:
        tarnsmp.load(path)
    assert type(raised.value) is tarnsmp.SmpError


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
