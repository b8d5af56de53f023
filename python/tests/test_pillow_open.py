# SPDX-License-Identifier: MIT
"""Image.open of SMP files: every coding pixel-exact, lazily, from paths and
file objects; other formats fall through to Pillow's own plugins."""

import io

import pytest
from PIL import Image, UnidentifiedImageError

import tarnsmp
from conftest import CODINGS
from smp_fixtures import smptool_pbm

COMPRESSION_NAMES = {
    "none": "Uncompress",
    "g3": "CCITT Fax G3 1D",
    "g3-2d": "CCITT Fax G3 2D",
    "g4": "CCITT Fax G4",
    "packbits": "PackBits",
}


@pytest.mark.parametrize("coding", CODINGS)
def test_every_coding_opens_pixel_exact(coded_files, page, coding):
    with Image.open(coded_files[coding]) as image:
        assert image.format == "SMP"
        assert image.mode == "1"
        assert image.size == page.size
        assert image.info["dpi"] == (300, 200)
        assert image.info["compression"] == COMPRESSION_NAMES[coding]
        assert image.info["compression"] == tarnsmp.info(coded_files[coding])["compression"]
        assert image.tobytes() == page.tobytes()


@pytest.mark.parametrize("opener", ["path", "file", "bytesio"])
def test_paths_and_file_objects_give_the_same_pixels(coded_files, page, opener):
    path = coded_files["g4"]
    if opener == "path":
        source = str(path)
    elif opener == "file":
        source = open(path, "rb")
    else:
        source = io.BytesIO(path.read_bytes())
    with Image.open(source) as image:
        assert image.tobytes() == page.tobytes()
    if opener == "file":
        assert not source.closed  # the caller's file stays the caller's
        source.close()


def test_bundled_samples_match_smptools_pbm(smptool, sample_files, tmp_path):
    assert sample_files
    for path in sample_files:
        reference = smptool_pbm(smptool, tmp_path, path)
        with Image.open(path) as image:
            assert image.size == reference.size, path
            assert image.tobytes() == reference.convert("1").tobytes(), path


class CountingBytesIO(io.BytesIO):
    """Remembers how far into the stream anything has read."""

    furthest = 0

    def read(self, size=-1):
        data = super().read(size)
        self.furthest = max(self.furthest, self.tell())
        return data


def test_open_reads_the_header_only_and_load_decodes(coded_files, page):
    data = coded_files["g4"].read_bytes()
    stream = CountingBytesIO(data)
    image = Image.open(stream)
    assert image.size == page.size
    assert stream.furthest <= 70 < len(data)
    image.load()
    assert stream.furthest == len(data)
    assert image.tobytes() == page.tobytes()


def test_open_of_a_real_file_is_lazy(coded_files, tmp_path, page):
    # Cut the data after opening: only load() meets the damage.
    path = tmp_path / "cut.smp"
    path.write_bytes(coded_files["g4"].read_bytes())
    image = Image.open(path)
    assert image.size == page.size
    with open(path, "r+b") as file:
        file.truncate(100)
    with pytest.raises(tarnsmp.SmpError, match="coded data ends after row"):
        image.load()
    image.close()


@pytest.mark.parametrize("pillow_format", ["PNG", "PPM", "TIFF", "BMP"])
def test_other_formats_fall_through(page, pillow_format):
    written = io.BytesIO()
    page.save(written, pillow_format)
    written.seek(0)
    with Image.open(written) as image:
        assert image.format == pillow_format
        assert image.convert("1").tobytes() == page.tobytes()


def test_unknown_data_is_not_identified():
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(b"\x00\x00Xionics G" + bytes(100)))


def test_registration():
    assert Image.registered_extensions()[".smp"] == "SMP"
    assert "SMP" in Image.SAVE
