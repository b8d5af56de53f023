# SPDX-License-Identifier: MIT
"""The plain API: info, load and save, each through the filter module."""

import os
import sys
import warnings
from typing import Any, Dict, Optional, Sequence, Tuple, Union

from . import _native
from ._errors import SmpDamagedWarning
from ._module import module
from ._sources import Source, bytes_readable, checked_path, disk_descriptor, is_path, readable, writable

try:
    import numpy
except ImportError:  # the rows are then bytes
    numpy = None

#: The names of the codings a save writes, smptool's names for them. A save
#: also takes the names identification reports ("CCITT Fax G4",
#: "Uncompress", ...) and Pillow's TIFF names ("group4", "group3",
#: "tiff_ccitt", "raw"), in any case: one table of codings knows them all.
COMPRESSIONS: Tuple[str, ...] = tuple(_native.saved_coding_names())

#: What a save writes when it is not told (or told None): Group 4,
#: smptool's default too, the smallest of the four for every page that is
#: not noise.
DEFAULT_COMPRESSION = "g4"

# The header stores resolutions as signed 16-bit values.
_MAX_RESOLUTION = 32767

Resolution = Union[int, float, Sequence[Union[int, float]], None]


class Page:
    """A loaded SMP image.

    rows: the packed rows, `bytes_per_row` bytes each, top row first, 1 bits
    black and the most significant bit of a byte the leftmost pixel. A NumPy
    array of shape (height, bytes_per_row) over the host's own image (no copy,
    read-only) when NumPy is installed, else bytes.
    """

    __slots__ = ("width", "height", "x_resolution", "y_resolution", "compression", "damaged", "rows", "_bitmap")

    width: int
    height: int
    x_resolution: int
    y_resolution: int
    compression: str
    damaged: bool
    rows: Any

    def __init__(self, bitmap: "_native.Bitmap", facts: Dict[str, Any], damage: Optional[str]) -> None:
        self._bitmap = bitmap
        self.width = bitmap.width
        self.height = bitmap.height
        self.x_resolution = bitmap.x_resolution
        self.y_resolution = bitmap.y_resolution
        self.compression = facts["compression"]
        self.damaged = damage is not None
        if numpy is not None:
            stored = numpy.frombuffer(bitmap, dtype=numpy.uint8).reshape(bitmap.height, bitmap.bytes_per_line)
            self.rows = stored[:, : self.bytes_per_row]
        else:
            self.rows = bitmap.tobytes()

    @property
    def bytes_per_row(self) -> int:
        return (self.width + 7) // 8

    @property
    def resolution(self) -> Tuple[int, int]:
        """(x, y) in dots per inch; 0 when the file does not say."""
        return (self.x_resolution, self.y_resolution)

    def tobytes(self) -> bytes:
        """The packed rows as one bytes object."""
        return self._bitmap.tobytes()

    def __repr__(self) -> str:
        return "<tarnsmp.Page %dx%d %s %dx%d dpi%s>" % (
            self.width,
            self.height,
            self.compression,
            self.x_resolution,
            self.y_resolution,
            " damaged" if self.damaged else "",
        )


def _file_size(source: Source) -> Optional[int]:
    if is_path(source):
        try:
            return os.stat(checked_path(source)[0]).st_size
        except OSError:
            return None
    fd = disk_descriptor(source)
    if fd is not None:
        return os.fstat(fd).st_size
    try:
        if not source.seekable():
            return None
        position = source.tell()
        size = source.seek(0, os.SEEK_END)
        source.seek(position)
        return size
    except (OSError, ValueError, AttributeError):
        return None


def info(source: Source) -> Dict[str, Any]:
    """The facts of an SMP file, as `smptool info --json` gives them.

    source: a path or a binary file object (read from its start, its
    position left as it was; one that cannot seek is read from where it is,
    and gives up its header). Returns a dict with path, is_smp
    and file_size; for an SMP file also width, height, bits_per_pixel,
    compression, x_resolution, y_resolution and image_size. A file that is
    not SMP gives is_smp False. A file that cannot be opened raises the
    system's error (FileNotFoundError, IsADirectoryError, PermissionError).
    """
    with readable(source, limit=_native.SMP_HEADER_SIZE) as (path, name):
        facts = module().identify(path, name)
    path_given = name if is_path(source) else getattr(source, "name", None)
    result: Dict[str, Any] = {"path": path_given if isinstance(path_given, str) else None, "is_smp": facts is not None}
    if facts is not None:
        result.update(facts)
    size = _file_size(source)
    if size is not None:
        result["file_size"] = size
    return result


def checked_max_pixels(max_pixels: Optional[int]) -> int:
    # The package's MAX_PIXELS, read at each call, so that setting
    # tarnsmp.MAX_PIXELS changes every later load, Pillow's included.
    limit = sys.modules[__package__].MAX_PIXELS if max_pixels is None else max_pixels
    if isinstance(limit, bool) or not isinstance(limit, int) or limit < 1:
        raise ValueError("max_pixels must be a positive whole number, not %r" % (limit,))
    return limit


def _loaded(path: bytes, name: str, lenient: bool, max_pixels: Optional[int], stacklevel: int):
    bitmap, facts, damage = module().load(path, name, bool(lenient), checked_max_pixels(max_pixels))
    if damage is not None:
        warnings.warn("%s: %s" % (name, damage), SmpDamagedWarning, stacklevel=stacklevel + 1)
    return bitmap, facts, damage


def load_bitmap(source: Source, lenient: bool, max_pixels: Optional[int], stacklevel: int = 3):
    """(Bitmap, facts, damage), with a warning when damaged data was kept."""
    with readable(source) as (path, name):
        return _loaded(path, name, lenient, max_pixels, stacklevel)


def load_bytes(data: bytes, name: str, lenient: bool, stacklevel: int = 3):
    """As load_bitmap, for a whole file's bytes in hand."""
    with bytes_readable(data, name) as (path, name):
        return _loaded(path, name, lenient, None, stacklevel)


def load(source: Source, lenient: bool = False, max_pixels: Optional[int] = None) -> Page:
    """Loads an SMP file (a path or a binary file object) into a Page.

    Damaged data raises SmpDamagedError unless lenient, which keeps the rows
    before the damage (for Group 3 also those after the next end-of-line
    code), leaves the rest white and warns (SmpDamagedWarning). Images of
    more than max_pixels pixels (default tarnsmp.MAX_PIXELS) raise
    SmpTooLargeError before anything of their size is allocated.
    """
    return Page(*load_bitmap(source, lenient, max_pixels))


def resolution_pair(resolution: Resolution) -> Tuple[int, int]:
    if resolution is None:
        return (0, 0)
    pair = (resolution, resolution) if isinstance(resolution, (int, float)) else tuple(resolution)
    if len(pair) != 2:
        raise ValueError("resolution must be one number or (x, y), not %r" % (resolution,))
    rounded = tuple(int(round(value)) for value in pair)
    for value in rounded:
        if not 0 <= value <= _MAX_RESOLUTION:
            raise ValueError("an SMP file holds resolutions from 0 to %d dpi, not %r" % (_MAX_RESOLUTION, value))
    return rounded  # type: ignore[return-value]


def _names_written() -> str:
    return "%s or %s" % (", ".join(COMPRESSIONS[:-1]), COMPRESSIONS[-1])


def compression_code(compression: Optional[str]) -> "_native.Compression":
    """The coding a compression name stands for; None is the default."""
    if compression is None:
        compression = DEFAULT_COMPRESSION
    if not isinstance(compression, str):
        raise TypeError("compression must be a name such as %r, not %s" % (DEFAULT_COMPRESSION, type(compression).__name__))
    found = _native.coding_from_name(compression)
    if found is None:
        raise ValueError("unknown SMP compression %r (%s)" % (compression, _names_written()))
    code, label, saved = found
    if not saved:
        raise ValueError("SMP files are not written with %s (%s)" % (label, _names_written()))
    return code


def _pixel_rows(pixels: Any, width: Optional[int], height: Optional[int], bytes_per_row: Optional[int]):
    """Packed rows of a (height, width) array of pixels, True or 1 black."""
    if pixels.ndim != 2:
        raise ValueError("an array of pixels has the shape (height, width), not %r" % (pixels.shape,))
    if bytes_per_row is not None:
        raise ValueError("bytes_per_row is for packed rows, not for an array of pixels")
    for given, actual, what in ((height, pixels.shape[0], "height"), (width, pixels.shape[1], "width")):
        if given is not None and int(given) != actual:
            raise ValueError("%s=%r, but the array of pixels is %d pixels in %s" % (what, given, actual, what))
    if pixels.dtype == numpy.uint8 and pixels.size and int(pixels.max()) > 1:
        raise ValueError(
            "a uint8 array without width= is pixels, 0 white and 1 black, but this one holds %d;"
            " pass width= for packed rows" % int(pixels.max())
        )
    packed = numpy.packbits(pixels.astype(bool, copy=False), axis=1)
    return packed, pixels.shape[1], pixels.shape[0], packed.shape[1]


def _packed_rows(rows: Any, width: Optional[int], height: Optional[int], bytes_per_row: Optional[int]):
    """Packed rows as bytes-like or a uint8 array, checked and measured."""
    if width is None:
        raise TypeError("packed rows need width= (the pixels in a row)")
    if numpy is not None and isinstance(rows, numpy.ndarray):
        if rows.ndim == 2:
            if bytes_per_row is None:
                bytes_per_row = rows.shape[1]
            if height is None:
                height = rows.shape[0]
        elif rows.ndim != 1:
            raise ValueError("packed rows as an array have one or two dimensions, not %d" % rows.ndim)
        rows = numpy.ascontiguousarray(rows)
    else:
        try:
            view = memoryview(rows)
        except TypeError:
            raise TypeError(
                "rows must be bytes-like packed rows or a NumPy array, not %s" % type(rows).__name__
            ) from None
        if view.itemsize != 1 or view.format not in ("B", "b", "c"):
            raise TypeError("packed rows are bytes, not items of format %r" % view.format)
        if not view.contiguous:
            rows = view.tobytes()
    width = int(width)
    stride = (width + 7) // 8 if bytes_per_row is None else int(bytes_per_row)
    if height is None:
        height = len(memoryview(rows).cast("B")) // stride if stride > 0 else 0
    return rows, width, int(height), stride


def save(
    target: Source,
    rows: Any,
    width: Optional[int] = None,
    height: Optional[int] = None,
    resolution: Resolution = 0,
    compression: Optional[str] = DEFAULT_COMPRESSION,
    bytes_per_row: Optional[int] = None,
) -> None:
    """Saves a bi-level image as an SMP file through the filter module.

    target: a path, or a binary file object that receives the file's bytes
    at its position (only once the save has succeeded).
    rows, one of:
      - pixels: a NumPy array of shape (height, width), bool or uint8 0/1,
        True or 1 black (as in the packed rows; note that
        numpy.asarray(image) of a Pillow mode "1" image is True for white);
      - packed rows with width= given: bytes-like or a uint8 NumPy array
        (2-D: (height, bytes per row)), 1 bits black, the most significant
        bit of a byte the leftmost pixel.
    Anything else raises TypeError (another dtype) or ValueError (another
    shape, sizes that do not fit).
    width: pixels per row, for packed rows. A width that is not a multiple
    of 8 is padded with white to the next one (SMP stores whole bytes).
    height: rows; by default as many as `rows` holds.
    bytes_per_row: the distance between packed rows; (width + 7) // 8 by default.
    resolution: dots per inch, one number or (x, y); 0 (or None) when unknown.
    compression: any name of COMPRESSIONS or its aliases; None for the
    default, DEFAULT_COMPRESSION (Group 4).
    """
    code = compression_code(compression)
    x_resolution, y_resolution = resolution_pair(resolution)
    if numpy is not None and isinstance(rows, numpy.ndarray):
        if rows.dtype == numpy.bool_ or (rows.dtype == numpy.uint8 and width is None):
            rows, width, height, bytes_per_row = _pixel_rows(rows, width, height, bytes_per_row)
        elif rows.dtype != numpy.uint8:
            raise TypeError(
                "an array of rows is bool or uint8 pixels of shape (height, width), or uint8 packed rows"
                " with width=, not %s" % rows.dtype
            )
    rows, width, height, stride = _packed_rows(rows, width, height, bytes_per_row)
    with writable(target) as (path, name):
        module().save(path, name, rows, width, height, stride, x_resolution, y_resolution, code)


__all__ = ["COMPRESSIONS", "DEFAULT_COMPRESSION", "Page", "info", "load", "save"]
