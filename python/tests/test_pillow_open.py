# SPDX-License-Identifier: MIT
"""Image.open of SMP files as Pillow's own plugins behave: every coding
pixel-exact, lazily, from paths and file objects, _accept, verify(),
ImageFile.Parser, info["dpi"] only when known, the MIME type; other formats
fall through to Pillow's own plugins."""

import io

import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import tarnsmp
from conftest import CODINGS
from smp_fixtures import reference_smp, smp_header

# Pillow's names of the codings (its TIFF writer's), and smptool's.
PILLOW_NAMES = {"none": "raw", "g3": "group3", "g3-2d": "group3", "g4": "group4", "packbits": "packbits"}


@pytest.mark.parametrize("coding", CODINGS)
def test_every_coding_opens_pixel_exact(coded_files, page, coding):
    with Image.open(coded_files[coding]) as image:
        assert (image.format, image.mode, image.size) == ("SMP", "1", page.size)
        assert image.info["dpi"] == (300, 200)
        assert image.info["compression"] == PILLOW_NAMES[coding]
        assert image.info["smp_compression"] == coding
        assert image.get_format_mimetype() == "image/x-smp"
        assert image.tobytes() == page.tobytes()


def test_no_dpi_when_the_file_gives_no_resolution(page, tmp_path):
    # As PNG without pHYs and TIFF without both resolutions: no key at all.
    path = tmp_path / "no-dpi.smp"
    path.write_bytes(reference_smp(page, "g4", 0, 0))
    png = io.BytesIO()
    page.save(png, "PNG")
    with Image.open(path) as image, Image.open(png) as pillows_own:
        assert "dpi" not in image.info and "dpi" not in pillows_own.info
        assert image.info["compression"] == "group4"


@pytest.mark.parametrize("opener", ["path", "file", "bytesio"])
def test_paths_and_file_objects_give_the_same_pixels(coded_files, page, opener):
    path = coded_files["g4"]
    source = {"path": lambda: str(path), "file": lambda: open(path, "rb"), "bytesio": lambda: io.BytesIO(path.read_bytes())}[
        opener
    ]()
    with Image.open(source) as image:
        assert image.tobytes() == page.tobytes()
    if opener == "file":
        assert not source.closed  # the caller's file stays the caller's
        source.close()


def test_bundled_samples_open_as_the_plain_api_loads_them(sample_files):
    assert sample_files
    for path in sample_files:
        with Image.open(path) as image:
            loaded = tarnsmp.load(path)
            assert image.size == (loaded.width, loaded.height), path
            assert image.tobytes("raw", "1;I") == loaded.tobytes(), path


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


def test_open_is_lazy_and_reads_the_file_it_opened(coded_files, tmp_path, page):
    # Renamed after opening: load() still reads the file that was opened,
    # as Pillow's own plugins do. Then cut: load() meets the damage.
    path = tmp_path / "cut.smp"
    path.write_bytes(coded_files["g4"].read_bytes())
    renamed = tmp_path / "renamed.smp"
    with Image.open(path) as image:
        path.rename(renamed)
        assert image.tobytes() == page.tobytes()
    image = Image.open(renamed)
    with open(renamed, "r+b") as file:
        file.truncate(100)
    with pytest.raises(tarnsmp.SmpDamagedError, match="coded data ends after row"):
        image.load()
    image.close()


def test_accept_keeps_other_files_from_the_module(monkeypatch):
    asked = []
    real = tarnsmp._pillow.module

    def spying_module():
        asked.append(True)
        return real()

    monkeypatch.setattr(tarnsmp._pillow, "module", spying_module)
    for data in (b"\x00\x00Xionics G" + bytes(100), bytes(200), b"hello" * 40):
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(data))
    assert asked == []


def test_accept_takes_every_header_the_module_takes(page):
    # Each of the 14 bytes _accept compares, changed: the module refuses too.
    data = bytearray(reference_smp(page, "none"))
    assert tarnsmp._pillow._accept(bytes(data[:16]))
    for offset in range(14):
        changed = bytearray(data)
        changed[offset] ^= 0x20
        assert not tarnsmp._pillow._accept(bytes(changed[:16]))
        assert not tarnsmp.info(io.BytesIO(bytes(changed)))["is_smp"], offset


def test_verify_decodes_and_raises_on_damage(coded_files, tmp_path):
    data = coded_files["g4"].read_bytes()
    with Image.open(coded_files["g4"]) as image:
        image.verify()
    cut = tmp_path / "cut.smp"
    cut.write_bytes(data[: 70 + (len(data) - 70) // 3])
    with Image.open(cut) as image, pytest.raises(tarnsmp.SmpDamagedError):
        image.verify()
    # As for PNG: verify comes directly after open.
    with Image.open(coded_files["g4"]) as image, pytest.raises(RuntimeError):
        image.verify()
        image.verify()


@pytest.mark.parametrize("piece", [1, 7, 69, 70, 1000, None])
def test_parser_takes_the_file_in_pieces(coded_files, page, piece):
    data = coded_files["g3-2d"].read_bytes()
    parser = ImageFile.Parser()
    step = piece or len(data)
    for start in range(0, len(data), step):
        parser.feed(data[start : start + step])
    image = parser.close()
    assert (image.format, image.size) == ("SMP", page.size)
    assert image.tobytes() == page.tobytes()


def test_parser_raises_on_damage(coded_files):
    data = coded_files["g4"].read_bytes()
    parser = ImageFile.Parser()
    for start in range(0, len(data) // 2, 50):
        parser.feed(data[start : start + 50])
    with pytest.raises(OSError):
        parser.close()


@pytest.mark.parametrize("pillow_format", ["PNG", "PPM", "TIFF", "BMP", "XBM"])
def test_other_formats_fall_through(page, pillow_format):
    written = io.BytesIO()
    page.save(written, pillow_format)
    written.seek(0)
    with Image.open(written) as image:
        assert image.format == pillow_format
        assert image.convert("1").tobytes() == page.tobytes()


def test_a_broken_smp_header_is_said_on_open(tmp_path):
    path = tmp_path / "negative.smp"
    path.write_bytes(smp_header(-2, 10, 0) + bytes(100))
    with pytest.raises(tarnsmp.SmpDamagedError, match="the file gives a negative size"):
        Image.open(path)


def test_registration():
    assert Image.registered_extensions()[".smp"] == "SMP"
    assert "SMP" in Image.SAVE
    assert Image.MIME["SMP"] == "image/x-smp"
