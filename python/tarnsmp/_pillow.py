# SPDX-License-Identifier: MIT
"""The Pillow plugin: SMP files open as mode "1" images and save as SMP,
the way Pillow's own plugins behave.

- Image.open is lazy: _accept looks at the signature only, so that other
  files never reach the module; _open has the module identify the file
  (fltInfo reads the 70-byte header and nothing more); load() decodes it
  (fltLoad). Every decision about what is SMP is the module's: there is no
  second SMP reader here.
- verify() decodes the whole image strictly and keeps no pixels; it raises
  SmpDamagedError on damage.
- ImageFile.Parser takes the file in pieces, as it does PNG or TIFF, and
  has it loaded whole once it has ended.
- info["dpi"] only when the file gives both resolutions, as TIFF's plugin
  does; info["compression"] is Pillow's name of the coding ("group4",
  "group3", "raw", "packbits"), so that saving as TIFF keeps it, and
  info["smp_compression"] smptool's ("g3-2d", ...), which tells G3 2D from
  1D; a save takes either back.
- Saving writes mode "1" as it is and refuses other modes, as Pillow's
  writers of bi-level formats (XBM) do: a conversion is the caller's choice.
  The resolution is dpi= of the save, or the file's own when the image is
  an SMP file opened by this plugin; never another format's placeholder.

Pillow's limits apply as to any format: the image size is checked against
Image.MAX_IMAGE_PIXELS when the file is opened, and tarnsmp.MAX_PIXELS stands
behind it when the image is loaded. ImageFile.LOAD_TRUNCATED_IMAGES makes
loads lenient, as it does for Pillow's own formats.
"""

import os
from typing import IO, Any, Dict, Tuple

from PIL import Image, ImageFile

from . import _api, _native
from ._errors import SmpDamagedError, SmpError, SmpTooLargeError
from ._module import module
from ._sources import readable, shown

FORMAT = "SMP"
MIME = "image/x-smp"
_DECODER = "tarnsmp"

# The first 14 bytes of every SMP file: two zero bytes, the signature
# "Xionics F" and 1B 7F 00. Identification (the module's) requires these and
# more, so a file refused here is one the module would refuse too.
_MAGIC = b"\x00\x00Xionics F\x1b\x7f\x00"

#: Pillow's names for the codings (its TIFF writer's), by smptool's names of
#: them. G3 2D has none of its own: it is given as "group3", which Pillow's
#: TIFF writer writes as G3 1D, so the page stays coded;
#: info["smp_compression"] says "g3-2d".
PILLOW_COMPRESSIONS: Dict[str, str] = {
    "none": "raw",
    "g3": "group3",
    "g3-2d": "group3",
    "g4": "group4",
    "packbits": "packbits",
}

# How a Pillow user turns lenient loading on, in the words of a refusal.
LENIENT_SWITCH = "ImageFile.LOAD_TRUNCATED_IMAGES = True"


def _accept(prefix: bytes) -> bool:
    return prefix[: len(_MAGIC)] == _MAGIC


def _set_mode(image: Image.Image, mode: str) -> None:
    # Pillow 10.1 made `mode` a read-only property over `_mode`; setattr, as
    # the two attributes' types differ between Pillow's versions.
    if isinstance(getattr(type(image), "mode", None), property):
        setattr(image, "_mode", mode)
    else:
        setattr(image, "mode", mode)


def _refusal(error: Any, name: bytes, reason: str) -> SmpError:
    refused: SmpError = error("%s: %s" % (shown(name), reason), os.fsdecode(name), reason)
    return refused


class SmpImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "SMP bi-level image (TarnSmp filter module)"

    def _open(self) -> None:
        with readable(self.fp, limit=_native.SMP_HEADER_SIZE) as (path, name):
            if isinstance(self.filename, (str, bytes)) and self.filename:
                name = os.fsencode(self.filename)
            facts = module().identify(path, name)
        if facts is None:
            raise SyntaxError("not an SMP file")  # Pillow tries its other formats
        width, height = facts["width"], facts["height"]
        # An SMP file, but no image Pillow can hold: said here rather than
        # passed on to formats that will not know it either.
        if width < 0 or height < 0:
            raise _refusal(SmpDamagedError, name, "the file gives a negative size")
        if width == 0 or height == 0:
            raise _refusal(
                SmpError,
                name,
                "the file gives a size of %d x %d pixels, and Pillow opens no image without pixels"
                " (tarnsmp.info reads its header)" % (width, height),
            )
        _set_mode(self, "1")
        self._size = (width, height)
        if facts["x_resolution"] > 0 and facts["y_resolution"] > 0:
            self.info["dpi"] = (facts["x_resolution"], facts["y_resolution"])
        found = _native.coding_from_name(facts["compression"])
        coding = _native.coding_name(found[0]) if found is not None else facts["compression"]
        self.info["compression"] = PILLOW_COMPRESSIONS.get(coding, coding)
        self.info["smp_compression"] = coding
        self._smp_name = name
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (name,))]

    def load_read(self, size: int) -> bytes:
        # Never called for this format's loads (the decoder reads the file
        # itself). Its presence has ImageFile.Parser keep every piece fed and
        # open the whole file at close(), so that the load knows where the
        # data ends: damage is then reported as damage, with its place, and
        # LOAD_TRUNCATED_IMAGES is honoured, however the file was fed.
        assert self.fp is not None
        data: bytes = self.fp.read(size)
        return data

    def load_prepare(self) -> None:
        # Pillow allocates the image before the decoder runs: the limit is
        # checked first, so an oversized header allocates nothing.
        problem = _native.pixel_limit_problem(self.size[0], self.size[1], _api.checked_max_pixels(None))
        if problem:
            raise _refusal(SmpTooLargeError, self._smp_name, problem)
        super().load_prepare()

    def verify(self) -> None:
        """Decodes the whole image strictly, keeping no pixels; raises
        SmpDamagedError (an OSError) on damage. As for Pillow's other
        formats, the image must be opened again afterwards."""
        if self.fp is None or not self.tile:
            raise RuntimeError("verify must be called directly after open")
        _api.load_bitmap(self.fp, False, None, lenient_hint=LENIENT_SWITCH)  # its pixels are dropped at once
        self.tile = []
        super().verify()


class SmpDecoder(ImageFile.PyDecoder):
    """Has the module load the whole file, which it reads from the file
    object itself, and hands Pillow its rows."""

    _pulls_fd = True

    def init(self, args: Tuple[Any, ...]) -> None:
        self._name: bytes = args[0]

    def decode(self, buffer: bytes) -> Tuple[int, int]:  # type: ignore[override]
        if self.fd is None:
            raise OSError("%s: the SMP decoder reads the file itself, not data fed to it" % shown(self._name))
        bitmap, _facts, _damage = _api.load_bitmap(
            self.fd, ImageFile.LOAD_TRUNCATED_IMAGES, None, stacklevel=4, lenient_hint=LENIENT_SWITCH
        )
        if (bitmap.width, bitmap.height) != (self.state.xsize, self.state.ysize):
            raise _refusal(SmpError, self._name, "the file changed between opening and loading")
        # Pillow's decoders take bytes alone (no other buffer), so the packed
        # rows are copied once; 1 bits are black ("1;I").
        self.set_as_raw(bitmap.tobytes(), "1;I")
        return -1, 0


def _save(image: Image.Image, fp: IO[bytes], filename: Any) -> None:
    options: Dict[str, Any] = image.encoderinfo  # type: ignore[attr-defined]
    if image.mode != "1":
        # As Pillow's XBM writer says it; quietly converting would lose what
        # the caller did not choose to lose (greys, alpha, 16-bit values).
        raise OSError('cannot write mode %s as SMP (SMP holds mode "1" only: save im.convert("1"))' % image.mode)
    compression = options.get("compression")
    # As Pillow's own writers: dpi= of the save. Another format's info["dpi"]
    # may be a placeholder (TIFF's is (1, 1) for a file without one); an SMP
    # file's own, read by this plugin, is the file's.
    dpi = options.get("dpi")
    if dpi is None and isinstance(image, SmpImageFile):
        dpi = image.info.get("dpi")
    # 1 bits black, rows of (width + 7) // 8 bytes; the save pads the last
    # byte of a row with white.
    rows = image.tobytes("raw", "1;I")
    _api.save(fp, rows, image.size[0], image.size[1], resolution=dpi, compression=compression)
    if hasattr(fp, "flush"):
        fp.flush()


def register() -> None:
    # The common formats first (they are few and told apart by their first
    # bytes), so that opening a PNG does not ask the module first.
    Image.preinit()
    Image.register_open(FORMAT, SmpImageFile, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_extensions(FORMAT, [".smp"])
    Image.register_mime(FORMAT, MIME)
    Image.register_decoder(_DECODER, SmpDecoder)
