# SPDX-License-Identifier: MIT
"""img.save(..., format SMP): every compression round trip, the names it
takes, modes other than "1" refused, widths padded with white, resolution,
file objects, and what libtiff reads of the coded data."""

import io

import pytest
from PIL import Image

import tarnsmp
from smp_fixtures import drawn_page

SAVED_NAMES = {"none": "Uncompress", "g3": "CCITT Fax G3 1D", "g3-2d": "CCITT Fax G3 2D", "g4": "CCITT Fax G4"}


@pytest.mark.parametrize("compression", sorted(SAVED_NAMES))
def test_round_trip_for_each_compression(page, tmp_path, compression):
    path = tmp_path / "round.smp"
    page.save(path, compression=compression, dpi=(204, 196))
    facts = tarnsmp.info(path)
    assert facts["compression"] == SAVED_NAMES[compression]
    assert (facts["x_resolution"], facts["y_resolution"]) == (204, 196)
    with Image.open(path) as image:
        assert image.tobytes() == page.tobytes()
        assert image.info["dpi"] == (204, 196)


def test_default_compression_is_g4_and_resolution_carries_over(coded_files, tmp_path):
    path = tmp_path / "again.smp"
    with Image.open(coded_files["none"]) as image:
        image.save(path)
    facts = tarnsmp.info(path)
    assert facts["compression"] == "CCITT Fax G4"
    assert (facts["x_resolution"], facts["y_resolution"]) == (300, 200)


def test_compression_none_and_pillows_tiff_names(page, tmp_path):
    def written(**options):
        out = io.BytesIO()
        page.save(out, "SMP", **options)
        return out.getvalue()

    assert written(compression=None) == written() == written(compression="g4") == written(compression="group4")
    assert written(compression="group3") == written(compression="g3") == written(compression="tiff_ccitt")
    assert written(compression="raw") == written(compression="Uncompress") == written(compression="none")


def test_no_resolution_is_saved_as_none_known(tmp_path):
    path = tmp_path / "no-dpi.smp"
    Image.new("1", (16, 4), 1).save(path)
    assert (tarnsmp.info(path)["x_resolution"], tarnsmp.info(path)["y_resolution"]) == (0, 0)
    with Image.open(path) as image:
        assert "dpi" not in image.info


MODES = ["L", "LA", "RGB", "RGBA", "P", "I", "I;16", "F", "CMYK"]


@pytest.mark.parametrize("mode", MODES)
def test_other_modes_are_refused_as_pillows_xbm_writer_refuses_them(tmp_path, mode):
    image = Image.new(mode, (16, 4))
    path = tmp_path / "refused.smp"
    with pytest.raises(OSError) as raised:
        image.save(path)
    assert str(raised.value) == 'cannot write mode %s as SMP (SMP holds mode "1" only: save im.convert("1"))' % mode
    assert not path.exists()  # Pillow removes the file it created
    with pytest.raises(OSError, match="cannot write mode %s as XBM" % mode):
        image.save(io.BytesIO(), "XBM")
    converted = io.BytesIO()
    image.convert("1").save(converted, "SMP")
    assert tarnsmp.info(io.BytesIO(converted.getvalue()))["is_smp"]


@pytest.mark.parametrize("width", [1, 7, 9, 13, 203])
def test_widths_are_padded_with_white_to_whole_bytes(width):
    source = drawn_page(width, 40, seed=width)
    saved = io.BytesIO()
    source.save(saved, "SMP", compression="g3")
    saved.seek(0)
    with Image.open(saved) as image:
        padded = (width + 7) // 8 * 8
        assert image.size == (padded, 40)
        assert image.crop((0, 0, width, 40)).tobytes() == source.tobytes()
        if padded > width:
            assert image.crop((width, 0, padded, 40)).getextrema() == (255, 255)


def test_save_to_a_file_object_writes_at_its_position(page, tmp_path):
    stream = io.BytesIO()
    stream.write(b"kept")
    page.save(stream, "SMP", compression="g4")
    data = stream.getvalue()
    assert data[:4] == b"kept"
    with Image.open(io.BytesIO(data[4:])) as image:
        assert image.tobytes() == page.tobytes()


def test_a_compression_smp_does_not_know_is_refused(page):
    stream = io.BytesIO()
    with pytest.raises(ValueError, match=r"unknown SMP compression 'lzw' \(none, g3, g3-2d or g4\)"):
        page.save(stream, "SMP", compression="lzw")
    assert stream.getvalue() == b""


def test_an_image_wider_than_smp_holds_is_refused():
    stream = io.BytesIO()
    with pytest.raises(tarnsmp.SmpTooLargeError, match=r"larger than an SMP file holds \(262136 x 32767\)"):
        Image.new("1", (262137, 1), 1).save(stream, "SMP")
    assert stream.getvalue() == b""


def _tiff_around(data, width, height, compression, t4_options):
    """A one-strip bi-level TIFF (little-endian, WhiteIsZero) whose strip is
    `data` as it stands: libtiff then decodes our coded stream on its own."""
    import struct

    entries = [
        (256, 4, width),  # ImageWidth
        (257, 4, height),  # ImageLength
        (258, 3, 1),  # BitsPerSample
        (259, 3, compression),  # Compression: 3 Group 3, 4 Group 4
        (262, 3, 0),  # PhotometricInterpretation: WhiteIsZero, 1 bits black
        (273, 4, 0),  # StripOffsets, filled in below
        (277, 3, 1),  # SamplesPerPixel
        (278, 4, height),  # RowsPerStrip
        (279, 4, len(data)),  # StripByteCounts
    ]
    if t4_options is not None:
        entries.append((292, 4, t4_options))  # T4Options: bit 0 set for 2D
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    strip_offset = 8 + ifd_size
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = strip_offset if tag == 273 else value
        packed = struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", tag, kind, 1) + packed
    ifd += struct.pack("<I", 0)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + bytes(data)


@pytest.mark.parametrize("compression,tiff_compression,t4_options", [("g3", 3, 0), ("g3-2d", 3, 1), ("g4", 4, None)])
def test_saved_coded_data_decodes_with_libtiff(page, tmp_path, compression, tiff_compression, t4_options):
    path = tmp_path / "for-libtiff.smp"
    page.save(path, compression=compression)
    data = path.read_bytes()[70:]  # the coded stream after the 70-byte header
    tiff = io.BytesIO(_tiff_around(data, page.width, page.height, tiff_compression, t4_options))
    with Image.open(tiff) as decoded:  # Pillow hands Group 3 and 4 strips to libtiff
        assert decoded.size == page.size
        assert decoded.convert("1").tobytes() == page.tobytes()


def test_a_pillow_pipeline_turns_an_smp_file_into_png(coded_files, page, tmp_path):
    png = tmp_path / "letter.png"
    with Image.open(coded_files["g4"]) as image:
        image.save(png, dpi=image.info["dpi"])
    with Image.open(png) as again:
        assert again.format == "PNG"
        assert again.convert("1").tobytes() == page.tobytes()
        assert tuple(round(d) for d in again.info["dpi"]) == (300, 200)


@pytest.mark.parametrize("coding, tiff_compression", [("g4", "group4"), ("g3", "group3"), ("g3-2d", "group3")])
def test_smp_to_tiff_through_pillow_keeps_the_coding(coded_files, page, tmp_path, coding, tiff_compression):
    # Pillow's TIFF writer (libtiff) takes info["compression"] as it is: the
    # TIFF is as small as libtiff's own coding of the page, not raw.
    tiff = tmp_path / "page.tif"
    with Image.open(coded_files[coding]) as image:
        image.save(tiff)
    reference = tmp_path / "reference.tif"
    page.save(reference, compression=tiff_compression)
    raw = tmp_path / "raw.tif"
    page.save(raw, compression="raw")
    with Image.open(tiff) as written:
        assert written.info["compression"] == tiff_compression
        assert written.tobytes() == page.tobytes()
    assert tiff.stat().st_size <= reference.stat().st_size + 64 < raw.stat().st_size


def test_a_placeholder_resolution_of_another_format_is_not_saved(page, tmp_path):
    # A TIFF without a resolution gives info["dpi"] (1, 1) in some Pillow
    # versions; Pillow's own writers take dpi= alone, and so does this one.
    tiff = tmp_path / "n.tif"
    page.save(tiff, compression="group4")
    smp = tmp_path / "n.smp"
    with Image.open(tiff) as image:
        image.info["dpi"] = (1, 1)  # what Pillow may hold for it
        image.save(smp)
    facts = tarnsmp.info(smp)
    assert (facts["x_resolution"], facts["y_resolution"]) == (0, 0)
    with Image.open(tiff) as image:
        image.save(smp, dpi=(204, 196))
    with Image.open(smp) as image:
        assert image.info["dpi"] == (204, 196)
        image.save(tmp_path / "again.smp")  # an SMP file's own resolution is kept
    assert tarnsmp.info(tmp_path / "again.smp")["x_resolution"] == 204


def test_every_name_info_gives_is_taken_back(coded_files, page):
    for coding, path in coded_files.items():
        with Image.open(path) as image:
            for name in (image.info["compression"], image.info["smp_compression"]):
                out = io.BytesIO()
                image.save(out, "SMP", compression=name)
                assert tarnsmp.load(io.BytesIO(out.getvalue())).rows == tarnsmp.load(path).rows, (coding, name)
