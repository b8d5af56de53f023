# SPDX-License-Identifier: MIT
"""The plain API: info, load and save, each through the filter module."""

import os
import sys
import warnings

from . import _native
from ._module import module
from ._sources import display_name, is_path, readable, writable

try:
    import numpy
except ImportError:  # the rows are then bytes
    numpy = None

SmpError = _native.SmpError

#: The codings a save writes, by smptool's names for them.
COMPRESSIONS = {
    "none": _native.Compression.NONE,
    "g3": _native.Compression.G3_1D,
    "g3-2d": _native.Compression.G3_2D,
    "g4": _native.Compression.G4,
}

#: What a save writes when it is not told: Group 4, smptool's default too,
#: the smallest of the four for every page that is not noise.
DEFAULT_COMPRESSION = "g4"

# The header stores resolutions as signed 16-bit values.
_MAX_RESOLUTION = 32767


class SmpDamagedWarning(UserWarning):
    """A lenient load met damaged data and kept the rows before the damage."""


class Page:
    """A loaded SMP image.

    rows: the packed rows, `bytes_per_row` bytes each, top row first, 1 bits
    black and the most significant bit of a byte the leftmost pixel. A NumPy
    array of shape (height, bytes_per_row) over the host's own image (no copy,
    read-only) when NumPy is installed, else bytes.
    """

    __slots__ = ("width", "height", "x_resolution", "y_resolution", "compression", "damaged", "rows", "_bitmap")

    def __init__(self, bitmap, facts, damaged):
        self._bitmap = bitmap
        self.width = bitmap.width
        self.height = bitmap.height
        self.x_resolution = bitmap.x_resolution
        self.y_resolution = bitmap.y_resolution
        self.compression = facts["compression"]
        self.damaged = damaged
        if numpy is not None:
            stored = numpy.frombuffer(bitmap, dtype=numpy.uint8).reshape(bitmap.height, bitmap.bytes_per_line)
            self.rows = stored[:, : self.bytes_per_row]
        else:
            self.rows = bitmap.tobytes()

    @property
    def bytes_per_row(self):
        return (self.width + 7) // 8

    @property
    def resolution(self):
        """(x, y) in dots per inch; 0 when the file does not say."""
        return (self.x_resolution, self.y_resolution)

    def tobytes(self):
        """The packed rows as one bytes object."""
        return self._bitmap.tobytes()

    def __repr__(self):
        return "<tarnsmp.Page %dx%d %s %dx%d dpi%s>" % (
            self.width,
            self.height,
            self.compression,
            self.x_resolution,
            self.y_resolution,
            " damaged" if self.damaged else "",
        )


def _file_size(source):
    if is_path(source):
        try:
            return os.stat(source).st_size
        except OSError:
            return None
    try:
        position = source.tell()
        size = source.seek(0, os.SEEK_END)
        source.seek(position)
        return size
    except (OSError, ValueError, AttributeError):
        return None


def info(source):
    """The facts of an SMP file, as `smptool info --json` gives them.

    source: a path or a binary file object. Returns a dict with path, is_smp
    and file_size; for an SMP file also width, height, bits_per_pixel,
    compression, x_resolution, y_resolution and image_size. A file that is
    not SMP gives is_smp False; one that cannot be opened raises SmpError.
    """
    with readable(source, limit=_native.SMP_HEADER_SIZE) as (path, name):
        facts = module().identify(path, name)
    path_given = name if is_path(source) else getattr(source, "name", None)
    result = {"path": path_given if isinstance(path_given, str) else None, "is_smp": facts is not None}
    if facts is not None:
        result.update(facts)
    size = _file_size(source)
    if size is not None:
        result["file_size"] = size
    return result


def checked_max_pixels(max_pixels):
    # The package's MAX_PIXELS, read at each call, so that setting
    # tarnsmp.MAX_PIXELS changes every later load, Pillow's included.
    limit = sys.modules[__package__].MAX_PIXELS if max_pixels is None else max_pixels
    if isinstance(limit, bool) or not isinstance(limit, int) or limit < 1:
        raise ValueError("max_pixels must be a positive whole number, not %r" % (limit,))
    return limit


def load_bitmap(source, lenient, max_pixels):
    """(Bitmap, facts, damaged), with a warning when damaged data was kept."""
    with readable(source) as (path, name):
        bitmap, facts, damaged = module().load(path, name, bool(lenient), checked_max_pixels(max_pixels))
    if damaged:
        warnings.warn(
            "%s: damaged image data; the rows that could not be read are white" % name, SmpDamagedWarning, stacklevel=3
        )
    return bitmap, facts, damaged


def load(source, lenient=False, max_pixels=None):
    """Loads an SMP file (a path or a binary file object) into a Page.

    Damaged data raises SmpError unless lenient, which keeps the rows before
    the damage (for Group 3 also those after the next end-of-line code),
    leaves the rest white and warns (SmpDamagedWarning). Images of more than
    max_pixels pixels (default tarnsmp.MAX_PIXELS) are refused before
    anything of their size is allocated.
    """
    return Page(*load_bitmap(source, lenient, max_pixels))


def _resolution_pair(resolution):
    pair = (resolution, resolution) if isinstance(resolution, (int, float)) else tuple(resolution)
    if len(pair) != 2:
        raise ValueError("resolution must be one number or (x, y), not %r" % (resolution,))
    rounded = tuple(int(round(value)) for value in pair)
    for value in rounded:
        if not 0 <= value <= _MAX_RESOLUTION:
            raise ValueError("an SMP file holds resolutions from 0 to %d dpi, not %r" % (_MAX_RESOLUTION, value))
    return rounded


def compression_code(compression):
    key = str(compression).lower()
    if key == "packbits":
        raise ValueError("SMP files are not written with PackBits (none, g3, g3-2d or g4)")
    if key not in COMPRESSIONS:
        raise ValueError("unknown SMP compression %r (none, g3, g3-2d or g4)" % (compression,))
    return COMPRESSIONS[key]


def save(target, rows, width, height=None, resolution=0, compression=DEFAULT_COMPRESSION, bytes_per_row=None):
    """Saves packed rows as an SMP file through the filter module.

    target: a path, or a binary file object that receives the file's bytes
    at its position (only once the save has succeeded).
    rows: bytes-like, or a 2-D NumPy array of shape (height, bytes per row),
    1 bits black, the most significant bit of a byte the leftmost pixel.
    width: pixels per row. A width that is not a multiple of 8 is padded with
    white to the next one (SMP stores whole bytes of a row).
    height: rows; by default as many as `rows` holds.
    bytes_per_row: the distance between rows in `rows`; (width + 7) // 8 by default.
    resolution: dots per inch, one number or (x, y); 0 when unknown.
    compression: "none", "g3", "g3-2d" or "g4" (the default).
    """
    code = compression_code(compression)
    x_resolution, y_resolution = _resolution_pair(resolution)
    width = int(width)
    if numpy is not None and isinstance(rows, numpy.ndarray):
        if rows.ndim != 2:
            raise ValueError("rows as an array must have two dimensions (rows, bytes), not %d" % rows.ndim)
        rows = numpy.ascontiguousarray(rows, dtype=numpy.uint8)
        if bytes_per_row is None:
            bytes_per_row = rows.shape[1]
        if height is None:
            height = rows.shape[0]
    stride = (width + 7) // 8 if bytes_per_row is None else int(bytes_per_row)
    if height is None:
        height = len(memoryview(rows).cast("B")) // stride if stride > 0 else 0
    with writable(target) as (path, name):
        module().save(path, name, rows, width, int(height), stride, x_resolution, y_resolution, code)


__all__ = [
    "COMPRESSIONS",
    "DEFAULT_COMPRESSION",
    "Page",
    "SmpDamagedWarning",
    "SmpError",
    "info",
    "load",
    "save",
]
