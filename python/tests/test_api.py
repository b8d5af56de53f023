# SPDX-License-Identifier: MIT
"""The plain API: info as smptool info --json says it, load's rows (NumPy,
in place, or bytes), save's round trip."""

import io

import numpy
import pytest

import tarnsmp
from conftest import CODINGS, REPOSITORY
from smp_fixtures import packed_rows, smptool_info


def test_info_equals_smptool_info_json(smptool, sample_files, coded_files):
    paths = [*sample_files, *coded_files.values(), REPOSITORY / "README.md"]
    expected = smptool_info(smptool, *paths)
    assert [tarnsmp.info(str(path)) for path in paths] == expected
    assert any(not facts["is_smp"] for facts in expected)


def test_info_of_a_file_that_cannot_be_opened_says_what_smptool_says(smptool, tmp_path):
    missing = str(tmp_path / "missing.smp")
    said = smptool_info(smptool, missing)[0]["error"]
    with pytest.raises(tarnsmp.SmpError) as raised:
        tarnsmp.info(missing)
    assert str(raised.value) == "%s: %s" % (missing, said)
    assert isinstance(raised.value, OSError)


def test_info_of_a_file_object(coded_files):
    data = coded_files["g3"].read_bytes()
    facts = tarnsmp.info(io.BytesIO(data))
    assert facts == {**tarnsmp.info(coded_files["g3"]), "path": None}


@pytest.mark.parametrize("coding", CODINGS)
def test_load_gives_the_rows_in_place(coded_files, page, coding):
    loaded = tarnsmp.load(coded_files[coding])
    assert (loaded.width, loaded.height, loaded.resolution) == (page.width, page.height, (300, 200))
    assert not loaded.damaged
    assert isinstance(loaded.rows, numpy.ndarray)
    assert loaded.rows.shape == (page.height, page.width // 8)
    assert not loaded.rows.flags.owndata and not loaded.rows.flags.writeable
    assert loaded.rows.tobytes() == packed_rows(page) == loaded.tobytes()


def test_load_gives_bytes_without_numpy(coded_files, page, monkeypatch):
    monkeypatch.setattr(tarnsmp._api, "numpy", None)
    loaded = tarnsmp.load(coded_files["g4"])
    assert loaded.rows == packed_rows(page)


def test_rows_outlive_the_page(coded_files, page):
    rows = tarnsmp.load(coded_files["g4"]).rows  # the Page is gone; its image stays while the view does
    assert rows.tobytes() == packed_rows(page)


@pytest.mark.parametrize("compression", ["none", "g3", "g3-2d", "g4"])
def test_save_and_load_round_trip(tmp_path, page, compression):
    path = tmp_path / "saved.smp"
    tarnsmp.save(path, packed_rows(page), page.width, page.height, resolution=(150, 75), compression=compression)
    loaded = tarnsmp.load(path)
    assert loaded.tobytes() == packed_rows(page)
    assert loaded.resolution == (150, 75)


def test_save_takes_arrays_strided_rows_and_file_objects(page):
    rows = numpy.frombuffer(packed_rows(page), dtype=numpy.uint8).reshape(page.height, -1)
    wide = numpy.zeros((page.height, rows.shape[1] + 5), dtype=numpy.uint8)
    wide[:, : rows.shape[1]] = rows
    from_array, from_strided = io.BytesIO(), io.BytesIO()
    tarnsmp.save(from_array, rows, page.width)
    tarnsmp.save(from_strided, wide.tobytes(), page.width, page.height, bytes_per_row=wide.shape[1])
    assert tarnsmp.load(io.BytesIO(from_array.getvalue())).tobytes() == packed_rows(page)
    assert from_strided.getvalue() == from_array.getvalue()


def test_save_pads_a_width_with_white_whatever_the_spare_bits_hold(tmp_path):
    path = tmp_path / "odd.smp"
    tarnsmp.save(path, b"\xff\xff" * 3, 13)  # the 3 spare bits of each row are set
    loaded = tarnsmp.load(path)
    assert loaded.width == 16
    assert loaded.tobytes() == b"\xff\xf8" * 3


@pytest.mark.parametrize(
    "rows, width, height, words",
    [
        (b"\x00" * 10, 0, 1, "the image (0 x 1 pixels) has no pixels"),
        (b"\x00" * 10, 80, 2, "the rows hold 10 bytes; 2 rows of 80 pixels need 20"),
        (b"\x00" * 10, 262137, 1, "is larger than an SMP file holds (262136 x 32767)"),
        (b"\x00" * 10, 8, 32768, "is larger than an SMP file holds (262136 x 32767)"),
    ],
)
def test_save_refuses_what_smp_cannot_hold(tmp_path, rows, width, height, words):
    path = tmp_path / "refused.smp"
    with pytest.raises(tarnsmp.SmpError) as raised:
        tarnsmp.save(path, rows, width, height)
    assert words in str(raised.value)
    assert not path.exists()


@pytest.mark.parametrize("resolution", [-1, 32768, (1, 2, 3)])
def test_save_refuses_resolutions_the_header_cannot_hold(tmp_path, resolution):
    with pytest.raises(ValueError):
        tarnsmp.save(tmp_path / "r.smp", b"\x00", 8, 1, resolution=resolution)
