# SPDX-License-Identifier: MIT
"""The plain API: info, load and save, each through the filter module."""

import numbers
import os
import sys
import warnings
from typing import Any, Dict, Optional, Sequence, Tuple, Union

from . import _native
from ._errors import SmpDamagedWarning
from ._module import module
from ._sources import (
    PathType,
    Source,
    bytes_readable,
    checked_path,
    disk_descriptor,
    is_path,
    readable,
    shown,
    writable,
)

try:
    import numpy
except ImportError:  # the plain API takes bytes-like rows then
    numpy = None  # type: ignore[assignment]

#: The names of the codings a save writes, smptool's names for them. A save
#: also takes the names identification reports ("CCITT Fax G4",
#: "Uncompress", ...) and Pillow's TIFF names ("group4", "group3",
#: "tiff_ccitt", "raw", "packbits"), in any case: one table of codings knows
#: them all. The name of a coding SMP files are read in but not written in
#: (PackBits) saves in DEFAULT_COMPRESSION, so that a name read back is a
#: name accepted.
COMPRESSIONS: Tuple[str, ...] = tuple(_native.saved_coding_names())

#: What a save writes when it is not told (or told None): Group 4,
#: smptool's default too, the smallest of the four for every page that is
#: not noise.
DEFAULT_COMPRESSION = "g4"

# The header stores resolutions as signed 16-bit values.
_MAX_RESOLUTION = 32767
# The largest pixel limit the host runtime takes; any larger one allows as much.
_MAX_PIXEL_LIMIT = 2**64 - 1
#: How a caller of the plain API turns lenient loading on, in the words of a
#: strict load's refusal.
LENIENT_KEYWORD = "lenient=True"

Resolution = Union[int, float, Sequence[Union[int, float]], None]


class Page:
    """A loaded SMP image.

    rows: the packed rows as bytes, `bytes_per_row` bytes each, top row
    first, 1 bits black and the most significant bit of a byte the leftmost
    pixel (as SMP and fax store them; Image.frombytes("1", size, rows, "raw",
    "1;I") reads them). bytes whether or not NumPy is installed;
    numpy.frombuffer(rows, numpy.uint8).reshape(height, bytes_per_row) is
    an array over them with no copy. pixels() gives Pillow's convention.
    """

    __slots__ = ("width", "height", "x_resolution", "y_resolution", "compression", "damaged", "rows", "_bitmap")

    width: int
    height: int
    x_resolution: int
    y_resolution: int
    compression: str
    damaged: bool
    rows: bytes

    def __init__(self, bitmap: "_native.Bitmap", facts: Dict[str, Any], damage: Optional[str]) -> None:
        self._bitmap = bitmap
        self.width = bitmap.width
        self.height = bitmap.height
        self.x_resolution = bitmap.x_resolution
        self.y_resolution = bitmap.y_resolution
        self.compression = facts["compression"]
        self.damaged = damage is not None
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
        return self.rows

    def pixels(self) -> Any:
        """A (height, width) bool NumPy array, True for white: what
        numpy.asarray gives for a Pillow mode "1" image, and what save takes."""
        if numpy is None:
            raise ModuleNotFoundError("Page.pixels() needs NumPy")
        packed = numpy.frombuffer(self.rows, dtype=numpy.uint8).reshape(self.height, self.bytes_per_row)
        return numpy.unpackbits(packed, axis=1, count=self.width) == 0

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
            return os.stat(checked_path(source)[0]).st_size  # type: ignore[arg-type]
        except OSError:
            return None
    fd = disk_descriptor(source)
    if fd is not None:
        return os.fstat(fd).st_size
    assert not isinstance(source, (str, bytes, os.PathLike))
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
    # The path as os.fsdecode gives it (as os.listdir would name it).
    given = os.fsdecode(path_given) if isinstance(path_given, (str, bytes)) else None
    result: Dict[str, Any] = {"path": given, "is_smp": facts is not None}
    if facts is not None:
        result.update(facts)
    size = _file_size(source)
    if size is not None:
        result["file_size"] = size
    return result


def checked_max_pixels(max_pixels: Optional[int]) -> int:
    # The package's MAX_PIXELS, read at each call, so that setting
    # tarnsmp.MAX_PIXELS changes every later load, Pillow's included.
    limit = sys.modules[__package__ or "tarnsmp"].MAX_PIXELS if max_pixels is None else max_pixels
    if isinstance(limit, bool) or not isinstance(limit, int):
        raise TypeError("max_pixels must be a whole number, not %s" % type(limit).__name__)
    if limit < 1:
        raise ValueError("max_pixels must be a positive whole number, not %r" % (limit,))
    # No file holds more pixels than the largest limit the runtime takes.
    return min(limit, _MAX_PIXEL_LIMIT)


Loaded = Tuple["_native.Bitmap", Dict[str, Any], Optional[str]]


def _loaded(
    path: bytes, name: bytes, lenient: bool, max_pixels: Optional[int], stacklevel: int, lenient_hint: str
) -> Loaded:
    bitmap, facts, damage = module().load(path, name, bool(lenient), checked_max_pixels(max_pixels), lenient_hint)
    if damage is not None:
        warnings.warn("%s: %s" % (shown(name), damage), SmpDamagedWarning, stacklevel=stacklevel + 1)
    return bitmap, facts, damage


def load_bitmap(
    source: Source, lenient: bool, max_pixels: Optional[int], stacklevel: int = 3, lenient_hint: str = LENIENT_KEYWORD
) -> Loaded:
    """(Bitmap, facts, damage), with a warning when damaged data was kept.
    lenient_hint: how the caller turns lenient loading on, for the message
    of a strict load that meets damage."""
    with readable(source) as (path, name):
        return _loaded(path, name, lenient, max_pixels, stacklevel, lenient_hint)


def load(source: Source, lenient: bool = False, max_pixels: Optional[int] = None) -> Page:
    """Loads an SMP file (a path or a binary file object) into a Page.

    Damaged data raises SmpDamagedError unless lenient, which keeps the rows
    before the damage (for Group 3 also those after the next end-of-line
    code; for uncompressed data every byte the file holds, also when it ends
    early or has no data at all), leaves the rest white and warns
    (SmpDamagedWarning). Images of
    more than max_pixels pixels (default tarnsmp.MAX_PIXELS) raise
    SmpTooLargeError before anything of their size is allocated.
    """
    return Page(*load_bitmap(source, lenient, max_pixels))


def _is_number(value: object) -> bool:
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def resolution_pair(resolution: Resolution) -> Tuple[int, int]:
    if resolution is None:
        return (0, 0)
    if _is_number(resolution):
        pair: Tuple[Any, ...] = (resolution, resolution)
    elif isinstance(resolution, (str, bytes)) or not isinstance(resolution, Sequence):
        raise TypeError("resolution must be a number or (x, y) in dots per inch, not %r" % (resolution,))
    else:
        pair = tuple(resolution)
    if len(pair) != 2:
        raise ValueError("resolution must be one number or (x, y), not %r" % (resolution,))
    for value in pair:
        if not _is_number(value):
            raise TypeError("resolution must be a number or (x, y) in dots per inch, not %r" % (resolution,))
    x, y = (int(round(value)) for value in pair)
    for value in (x, y):
        if not 0 <= value <= _MAX_RESOLUTION:
            raise ValueError("an SMP file holds resolutions from 0 to %d dpi, not %r" % (_MAX_RESOLUTION, value))
    return x, y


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
    code, _label, saved = found
    if not saved:
        # A coding SMP files are read in but not written in (PackBits): its
        # name comes back from info["compression"], and saves the default.
        return compression_code(DEFAULT_COMPRESSION)
    return code


Rows = Tuple[Any, int, int, int]


def _pixel_rows(pixels: Any, width: Optional[int], height: Optional[int], bytes_per_row: Optional[int]) -> Rows:
    """Packed rows (1 bits black) of a (height, width) array of pixels,
    True or 1 white as in Pillow's mode "1" arrays."""
    if pixels.ndim != 2:
        raise ValueError("an array of pixels has the shape (height, width), not %r" % (pixels.shape,))
    if bytes_per_row is not None:
        raise ValueError("bytes_per_row is for packed rows, not for an array of pixels")
    for given, actual, what in ((height, pixels.shape[0], "height"), (width, pixels.shape[1], "width")):
        if given is not None and int(given) != actual:
            raise ValueError("%s=%r, but the array of pixels is %d pixels in %s" % (what, given, actual, what))
    if pixels.dtype == numpy.uint8 and pixels.size and int(pixels.max()) > 1:
        raise ValueError(
            "a uint8 array without width= is pixels, 0 black and 1 white, but this one holds %d;"
            " pass width= for packed rows" % int(pixels.max())
        )
    packed = numpy.packbits(~pixels.astype(bool, copy=False), axis=1)
    return packed, pixels.shape[1], pixels.shape[0], packed.shape[1]


def _packed_rows(rows: Any, width: Optional[int], height: Optional[int], bytes_per_row: Optional[int]) -> Rows:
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
        True or 1 white, as in Pillow: numpy.asarray(image) of a mode "1"
        image saves as it shows (and Page.pixels() gives such an array);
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
    default, DEFAULT_COMPRESSION (Group 4). PackBits, which SMP files are
    not written in, saves the default too.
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
