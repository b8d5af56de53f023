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
- ImageFile.Parser takes the file in pieces, as it does PNG or TIFF.
- info["dpi"] only when the file gives both resolutions, as TIFF's plugin
  does; info["compression"] is the module's name of the coding, which a save
  takes back.
- Saving writes mode "1" as it is and refuses other modes, as Pillow's
  writers of bi-level formats (XBM) do: a conversion is the caller's choice.

Pillow's limits apply as to any format: the image size is checked against
Image.MAX_IMAGE_PIXELS when the file is opened, and tarnsmp.MAX_PIXELS stands
behind it when the image is loaded. ImageFile.LOAD_TRUNCATED_IMAGES makes
loads lenient, as it does for Pillow's own formats.
"""

from PIL import Image, ImageFile

from . import _api, _native
from ._errors import SmpDamagedError, SmpError, SmpTooLargeError
from ._module import module
from ._sources import readable

FORMAT = "SMP"
MIME = "image/x-smp"
_DECODER = "tarnsmp"

# The first 14 bytes of every SMP file: two zero bytes, the signature
# "Xionics F" and 1B 7F 00. Identification (the module's) requires these and
# more, so a file refused here is one the module would refuse too.
_MAGIC = b"\x00\x00Xionics F\x1b\x7f\x00"


def _accept(prefix: bytes) -> bool:
    return prefix[: len(_MAGIC)] == _MAGIC


def _set_mode(image, mode):
    # Pillow 10.1 made `mode` a read-only property over `_mode`.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


class SmpImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "SMP bi-level image (TarnSmp filter module)"

    def _open(self):
        with readable(self.fp, limit=_native.SMP_HEADER_SIZE) as (path, name):
            name = self.filename or name
            facts = module().identify(path, name)
        if facts is None:
            raise SyntaxError("not an SMP file")  # Pillow tries its other formats
        width, height = facts["width"], facts["height"]
        if width < 0 or height < 0:
            # An SMP file, but a broken one: said here rather than passed on
            # to formats that will not know it either.
            raise SmpDamagedError("%s: the file gives a negative size" % name, name, "the file gives a negative size")
        _set_mode(self, "1")
        self._size = (width, height)
        if facts["x_resolution"] > 0 and facts["y_resolution"] > 0:
            self.info["dpi"] = (facts["x_resolution"], facts["y_resolution"])
        self.info["compression"] = facts["compression"]
        self._smp_name = name
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (name,))]

    def load_prepare(self):
        # Pillow allocates the image before the decoder runs: the limit is
        # checked first, so an oversized header allocates nothing.
        problem = _native.pixel_limit_problem(self.size[0], self.size[1], _api.checked_max_pixels(None))
        if problem:
            raise SmpTooLargeError("%s: %s" % (self._smp_name, problem), self._smp_name, problem)
        super().load_prepare()

    def verify(self):
        """Decodes the whole image strictly, keeping no pixels; raises
        SmpDamagedError (an OSError) on damage. As for Pillow's other
        formats, the image must be opened again afterwards."""
        if self.fp is None or not self.tile:
            raise RuntimeError("verify must be called directly after open")
        _api.load_bitmap(self.fp, False, None)  # its pixels are dropped at once
        self.tile = []
        super().verify()


class SmpDecoder(ImageFile.PyDecoder):
    """Has the module load the whole file and hands Pillow its rows.

    From Image.open's load() it reads the file object itself. Fed by
    ImageFile.Parser, it collects the pieces and tries a load whenever what
    it holds has doubled since the last try (so the tries cost at most twice
    one load), and for good once the parser says the data has ended.
    """

    _pulls_fd = True

    def init(self, args):
        self._name = args[0]
        self._fed = bytearray()
        self._tried_at = 0

    def decode(self, buffer):
        if self.fd is not None:
            bitmap, _facts, _damage = _api.load_bitmap(self.fd, ImageFile.LOAD_TRUNCATED_IMAGES, None, stacklevel=4)
            self._deliver(bitmap)
            return -1, 0
        return self._feed(bytes(buffer))

    def _feed(self, piece):
        self._fed += piece
        ended = not piece
        # The first piece is always tried: Parser.close() hands over what it
        # held before the decoder existed in one last call, not always
        # followed by an empty one.
        if not ended and self._tried_at and len(self._fed) < 2 * self._tried_at:
            return len(piece), 0
        self._tried_at = len(self._fed)
        try:
            lenient = ended and ImageFile.LOAD_TRUNCATED_IMAGES
            bitmap, _facts, _damage = _api.load_bytes(bytes(self._fed), self._name, lenient, stacklevel=5)
        except SmpError:
            if ended:
                raise
            return len(piece), 0  # perhaps not all of it yet
        self._deliver(bitmap)
        return -1, 0

    def _deliver(self, bitmap):
        if (bitmap.width, bitmap.height) != (self.state.xsize, self.state.ysize):
            raise SmpError(
                "%s: the file changed between opening and loading" % self._name,
                self._name,
                "the file changed between opening and loading",
            )
        # Pillow's decoders take bytes alone (no other buffer), so the packed
        # rows are copied once; 1 bits are black ("1;I").
        self.set_as_raw(bitmap.tobytes(), "1;I")


def _save(image, fp, filename):
    options = image.encoderinfo
    if image.mode != "1":
        # As Pillow's XBM writer says it; quietly converting would lose what
        # the caller did not choose to lose (greys, alpha, 16-bit values).
        raise OSError('cannot write mode %s as SMP (SMP holds mode "1" only: save im.convert("1"))' % image.mode)
    compression = options.get("compression")
    dpi = options.get("dpi", image.info.get("dpi"))
    # 1 bits black, rows of (width + 7) // 8 bytes; the save pads the last
    # byte of a row with white.
    rows = image.tobytes("raw", "1;I")
    _api.save(fp, rows, image.size[0], image.size[1], resolution=dpi, compression=compression)
    if hasattr(fp, "flush"):
        fp.flush()


def register():
    # The common formats first (they are few and told apart by their first
    # bytes), so that opening a PNG does not ask the module first.
    Image.preinit()
    Image.register_open(FORMAT, SmpImageFile, _accept)
    Image.register_save(FORMAT, _save)
    Image.register_extensions(FORMAT, [".smp"])
    Image.register_mime(FORMAT, MIME)
    Image.register_decoder(_DECODER, SmpDecoder)
