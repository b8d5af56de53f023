# SPDX-License-Identifier: MIT
"""Fixture files for the tests, made by code, with nothing but the package,
Pillow and NumPy.

The SMP header builder here is deliberately independent of the module's (it
follows the header's published layout byte by byte), so that the module is
tested against a second reading of the format. The reference streams come
from libtiff (through Pillow's TIFF writer, whose Group 3 and Group 4
strips libtiff codes), wrapped in such a header: files the module did not
write. PackBits, which neither writes, is coded here.
"""

import io
import random
import struct

from PIL import Image, ImageDraw

SMP_CODES = {"none": 0, "g3": 1, "g3-2d": 2, "g4": 3, "packbits": 5}


def drawn_page(width, height, seed=1):
    """A mode "1" page of shapes, lines and speckle: every run length and
    colour change that a CCITT coder meets, deterministic by its seed."""
    rng = random.Random(seed)
    page = Image.new("1", (width, height), 1)
    draw = ImageDraw.Draw(page)
    for _ in range(max(4, width * height // 4000)):
        x0, y0 = rng.randrange(width), rng.randrange(height)
        x1, y1 = min(width - 1, x0 + rng.randrange(1, 60)), min(height - 1, y0 + rng.randrange(1, 30))
        shape = rng.randrange(3)
        if shape == 0:
            draw.rectangle((x0, y0, x1, y1), fill=0)
        elif shape == 1:
            draw.line((x0, y0, x1, y1), fill=0, width=rng.randrange(1, 4))
        else:
            draw.text((x0, y0), "SMP %d" % rng.randrange(1000), fill=0)
    for _ in range(width * height // 200):
        page.putpixel((rng.randrange(width), rng.randrange(height)), 0)
    # A black first column and last column: runs that touch both row ends.
    draw.line((0, 0, 0, height - 1), fill=0)
    draw.line((width - 1, 0, width - 1, height - 1), fill=0)
    return page


def packed_rows(page):
    """Rows of whole bytes, 1 bits black."""
    return page.tobytes("raw", "1;I")


def smp_header(bytes_per_line, lines, compression, x_resolution=200, y_resolution=200):
    header = bytearray(70)
    header[2:11] = b"Xionics F"
    header[11:14] = b"\x1b\x7f\x00"
    struct.pack_into("<HHHH", header, 14, 27, 27, 1, 1)
    struct.pack_into("<H", header, 28, compression)
    struct.pack_into("<hh", header, 31, bytes_per_line, lines)
    struct.pack_into("<I", header, 35, 0xFFFFFFFF)
    struct.pack_into("<i", header, 39, bytes_per_line * lines)
    struct.pack_into("<H", header, 43, 27)
    struct.pack_into("<BHh", header, 45, 0x19, 2, x_resolution)
    struct.pack_into("<BHh", header, 50, 0x1A, 2, y_resolution)
    struct.pack_into("<BHB", header, 55, 0x1B, 1, 0x30)
    struct.pack_into("<BHB", header, 59, 0x1D, 1, 0)
    struct.pack_into("<BHI", header, 63, 0x1E, 4, 0)
    return bytes(header)


def packbits(data):
    """PackBits of the whole stream: repeats of 3 or more as runs, the rest
    as literals of up to 128 bytes (runs may cross row ends, as in SMP)."""
    out = bytearray()
    i, literal = 0, bytearray()

    def flush():
        while literal:
            chunk = literal[:128]
            out.append(len(chunk) - 1)
            out.extend(chunk)
            del literal[:128]

    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            flush()
            out.append(257 - run)
            out.append(data[i])
            i += run
        else:
            literal.append(data[i])
            i += 1
    flush()
    return bytes(out)


# Pillow's TIFF compression and T4Options for libtiff's stream of each coding.
_LIBTIFF_CODINGS = {"g3": ("group3", 0), "g3-2d": ("group3", 1), "g4": ("group4", None)}


def libtiff_stream(page, coding):
    """The page coded by libtiff: the one strip of a TIFF that Pillow writes.
    Pillow writes mode "1" as BlackIsZero, whose 0 bits libtiff codes as the
    white runs; the page is inverted first, so that black is 1, as in SMP."""
    compression, t4_options = _LIBTIFF_CODINGS[coding]
    written = io.BytesIO()
    Image.frombytes("1", page.size, packed_rows(page)).save(written, "TIFF", compression=compression, tiffinfo={} if t4_options is None else {292: t4_options})
    written.seek(0)
    with Image.open(written) as tiff:
        (offset,), (size,) = tiff.tag_v2[273], tiff.tag_v2[279]
    return written.getvalue()[offset : offset + size]


def reference_smp(page, coding, x_resolution=200, y_resolution=200):
    """An SMP file of `page` that the module did not write: the stream from
    libtiff (CCITT codings), the rows as they are, or PackBits coded here."""
    assert page.width % 8 == 0
    rows = packed_rows(page)
    if coding == "none":
        data = rows
    elif coding == "packbits":
        data = packbits(rows)
    else:
        data = libtiff_stream(page, coding)
    header = smp_header(page.width // 8, page.height, SMP_CODES[coding], x_resolution, y_resolution)
    return header + data
