# SPDX-License-Identifier: MIT
"""The plain API: info's facts, load's rows (NumPy, in place, or bytes),
save's inputs (pixels, packed rows) and compression names."""

import array
import io

import numpy
import pytest

import tarnsmp
from conftest import CODINGS, REPOSITORY
from smp_fixtures import packed_rows

COMPRESSION_NAMES = {
    "none": "Uncompress",
    "g3": "CCITT Fax G3 1D",
    "g3-2d": "CCITT Fax G3 2D",
    "g4": "CCITT Fax G4",
    "packbits": "PackBits",
}


@pytest.mark.parametrize("coding", CODINGS)
def test_info_gives_the_header_facts(coded_files, page, coding):
    path = coded_files[coding]
    assert tarnsmp.info(path) == {
        "path": str(path),
        "is_smp": True,
        "width": page.width,
        "height": page.height,
        "bits_per_pixel": 1,
        "compression": COMPRESSION_NAMES[coding],
        "x_resolution": 300,
        "y_resolution": 200,
        "image_size": (page.width // 8 + 3) // 4 * 4 * page.height,  # rows padded to 4 bytes
        "file_size": path.stat().st_size,
    }


def test_info_of_other_files_and_of_file_objects(coded_files):
    readme = REPOSITORY / "README.md"
    assert tarnsmp.info(readme) == {"path": str(readme), "is_smp": False, "file_size": readme.stat().st_size}
    data = coded_files["g3"].read_bytes()
    stream = io.BytesIO(data)
    stream.seek(5)
    assert tarnsmp.info(stream) == {**tarnsmp.info(coded_files["g3"]), "path": None}
    assert stream.tell() == 5  # a query leaves the caller's position alone


@pytest.mark.parametrize("coding", CODINGS)
def test_load_gives_packed_rows_and_pillows_pixels(coded_files, page, coding):
    loaded = tarnsmp.load(coded_files[coding])
    assert (loaded.width, loaded.height, loaded.resolution) == (page.width, page.height, (300, 200))
    assert loaded.compression == COMPRESSION_NAMES[coding]
    assert not loaded.damaged
    assert type(loaded.rows) is bytes
    assert loaded.rows == packed_rows(page) == loaded.tobytes()
    pixels = loaded.pixels()
    assert pixels.dtype == numpy.bool_ and pixels.shape == (page.height, page.width)
    assert numpy.array_equal(pixels, numpy.asarray(page))  # Pillow's own array: True for white


def test_the_rows_are_bytes_with_or_without_numpy(coded_files, page, monkeypatch):
    with_numpy = tarnsmp.load(coded_files["g4"]).rows
    monkeypatch.setattr(tarnsmp._api, "numpy", None)
    without = tarnsmp.load(coded_files["g4"])
    assert type(without.rows) is type(with_numpy) is bytes and without.rows == with_numpy == packed_rows(page)
    with pytest.raises(ModuleNotFoundError, match="needs NumPy"):
        without.pixels()


@pytest.mark.parametrize("compression", ["none", "g3", "g3-2d", "g4"])
def test_save_and_load_round_trip(tmp_path, page, compression):
    path = tmp_path / "saved.smp"
    tarnsmp.save(path, packed_rows(page), page.width, page.height, resolution=(150, 75), compression=compression)
    loaded = tarnsmp.load(path)
    assert loaded.tobytes() == packed_rows(page)
    assert (loaded.resolution, loaded.compression) == ((150, 75), COMPRESSION_NAMES[compression])


def saved(rows, *arguments, **options):
    out = io.BytesIO()
    tarnsmp.save(out, rows, *arguments, **options)
    return out.getvalue()


def test_none_is_the_default_compression(page):
    rows = packed_rows(page)
    default = saved(rows, page.width)
    assert saved(rows, page.width, compression=None) == default
    assert tarnsmp.info(io.BytesIO(default))["compression"] == "CCITT Fax G4"


@pytest.mark.parametrize(
    "names, coding",
    [
        (["none", "Uncompress", "raw", "RAW"], "none"),
        (["g3", "CCITT Fax G3 1D", "group3", "tiff_ccitt"], "g3"),
        (["g3-2d", "CCITT Fax G3 2D", "ccitt fax g3 2d"], "g3-2d"),
        (["g4", "CCITT Fax G4", "group4", "G4"], "g4"),
    ],
)
def test_every_name_of_a_coding_writes_it(page, names, coding):
    rows = packed_rows(page)
    expected = saved(rows, page.width, compression=coding)
    assert tarnsmp.info(io.BytesIO(expected))["compression"] == COMPRESSION_NAMES[coding]
    for name in names:
        assert saved(rows, page.width, compression=name) == expected, name


def test_the_compression_info_reports_is_taken_back(coded_files, page):
    for coding in ("none", "g3", "g3-2d", "g4"):
        reported = tarnsmp.info(coded_files[coding])["compression"]
        again = io.BytesIO(saved(packed_rows(page), page.width, compression=reported))
        assert tarnsmp.info(again)["compression"] == reported


@pytest.mark.parametrize(
    "compression, error, words",
    [
        ("lzw", ValueError, "unknown SMP compression 'lzw' (none, g3, g3-2d or g4)"),
        ("g4 ", ValueError, "unknown SMP compression 'g4 ' (none, g3, g3-2d or g4)"),
        (4, TypeError, "compression must be a name such as 'g4', not int"),
    ],
)
def test_unknown_compressions_are_refused(page, compression, error, words):
    with pytest.raises(error) as raised:
        saved(packed_rows(page), page.width, compression=compression)
    assert str(raised.value) == words


def left_half_black(height=100, width=80):
    pixels = numpy.zeros((height, width), dtype=bool)
    pixels[:, : width // 2] = True
    return pixels


def black_pixels(data):
    page = tarnsmp.load(io.BytesIO(data))
    return int((~page.pixels()).sum()), (page.width, page.height)


def test_save_takes_pixel_arrays_true_or_one_white_as_pillow():
    pixels = ~left_half_black()  # True for white, as Pillow's arrays
    expected = (4000, (80, 100))
    assert black_pixels(saved(pixels)) == expected
    assert black_pixels(saved(pixels.astype(numpy.uint8))) == expected
    assert black_pixels(saved(numpy.asfortranarray(pixels), 80, 100)) == expected
    black = numpy.zeros((3, 13), dtype=bool)
    assert tarnsmp.load(io.BytesIO(saved(black))).tobytes() == b"\xff\xf8" * 3  # padded with white


def test_an_array_from_pillow_saves_as_the_image_shows(page):
    # The common input: numpy.asarray of a mode "1" image, and of its "L"
    # conversion as 0/1 (Pillow's "1" is 0 black, 255 or True white).
    expected = packed_rows(page)
    assert tarnsmp.load(io.BytesIO(saved(numpy.asarray(page)))).tobytes() == expected
    grey = (numpy.asarray(page.convert("L")) // 255).astype(numpy.uint8)
    assert tarnsmp.load(io.BytesIO(saved(grey))).tobytes() == expected
    loaded = tarnsmp.load(io.BytesIO(saved(numpy.asarray(page))))
    assert numpy.array_equal(loaded.pixels(), numpy.asarray(page))


def test_packbits_named_as_info_names_it_saves_the_default(coded_files, page):
    reported = tarnsmp.info(coded_files["packbits"])["compression"]
    default = saved(packed_rows(page), page.width)
    for name in (reported, "packbits", "PackBits"):
        assert saved(packed_rows(page), page.width, compression=name) == default, name


def test_save_takes_packed_rows_as_bytes_or_arrays_with_a_width(page):
    rows = numpy.frombuffer(packed_rows(page), dtype=numpy.uint8).reshape(page.height, -1)
    wide = numpy.zeros((page.height, rows.shape[1] + 5), dtype=numpy.uint8)
    wide[:, : rows.shape[1]] = rows
    expected = saved(packed_rows(page), page.width)
    assert saved(rows, page.width) == expected
    assert saved(wide, page.width) == expected
    assert saved(wide.tobytes(), page.width, page.height, bytes_per_row=wide.shape[1]) == expected
    assert saved(bytearray(packed_rows(page)), page.width) == expected
    assert saved(array.array("B", packed_rows(page)), page.width) == expected
    assert tarnsmp.load(io.BytesIO(expected)).tobytes() == packed_rows(page)


@pytest.mark.parametrize(
    "rows, arguments, error, words",
    [
        (numpy.zeros((10, 8), dtype=numpy.uint16), (), TypeError, "not uint16"),
        (numpy.zeros((10, 8), dtype=numpy.float64), (8,), TypeError, "not float64"),
        (numpy.zeros((10, 8), dtype=numpy.int64), (), TypeError, "not int64"),
        (numpy.full((10, 8), 255, dtype=numpy.uint8), (), ValueError, "pass width= for packed rows"),
        (numpy.zeros((2, 10, 8), dtype=bool), (), ValueError, "shape (height, width)"),
        (numpy.zeros(80, dtype=bool), (), ValueError, "shape (height, width)"),
        (numpy.zeros((10, 8), dtype=bool), (16,), ValueError, "width=16, but"),
        (numpy.zeros((2, 10, 8), dtype=numpy.uint8), (8,), ValueError, "one or two dimensions"),
        (b"\x00" * 10, (), TypeError, "packed rows need width="),
        (array.array("H", [0] * 10), (8,), TypeError, "not items of format 'H'"),
        ("rows", (8,), TypeError, "not str"),
        (None, (8,), TypeError, "not NoneType"),
        (b"\x00" * 10, (0, 1), ValueError, "the image (0 x 1 pixels) has no pixels"),
        (b"\x00" * 10, (80, 2), ValueError, "the rows hold 10 bytes; 2 rows of 80 pixels need 20"),
        (b"\x00" * 10, (8, 1, 0), ValueError, "from 0 to 32767 dpi, not -1"),
    ],
)
def test_save_refuses_what_is_not_bi_level_rows(tmp_path, rows, arguments, error, words):
    path = tmp_path / "refused.smp"
    options = {"resolution": -1} if len(arguments) == 3 else {}
    with pytest.raises(error) as raised:
        tarnsmp.save(path, rows, *arguments[:2], **options)
    assert words in str(raised.value)
    assert not path.exists()


@pytest.mark.parametrize("width, height", [(262137, 1), (8, 32768)])
def test_save_refuses_what_smp_cannot_hold(tmp_path, width, height):
    path = tmp_path / "refused.smp"
    with pytest.raises(tarnsmp.SmpTooLargeError) as raised:
        tarnsmp.save(path, b"\x00" * 10, width, height)
    assert "is larger than an SMP file holds (262136 x 32767)" in str(raised.value)
    assert not path.exists()


@pytest.mark.parametrize("resolution", [-1, 32768, (1, 2, 3)])
def test_save_refuses_resolutions_the_header_cannot_hold(tmp_path, resolution):
    with pytest.raises(ValueError):
        tarnsmp.save(tmp_path / "r.smp", b"\x00", 8, 1, resolution=resolution)
