# SPDX-License-Identifier: MIT
"""The Pillow plugin: SMP files open as mode "1" images and save as SMP.

Opening is lazy, as Pillow expects: _open has the module identify the file
(fltInfo reads the 70-byte header and nothing more) and load() decodes it
(fltLoad). Every decision about what is SMP is the module's; there is no
second SMP reader here. Pillow's limits apply as to any format: the image
size is checked against Image.MAX_IMAGE_PIXELS when the file is opened (a
DecompressionBombWarning above it, a DecompressionBombError above twice it),
and tarnsmp.MAX_PIXELS stands behind it when the image is loaded.
ImageFile.LOAD_TRUNCATED_IMAGES makes loads lenient, as it does for Pillow's
own formats.
"""

from PIL import Image, ImageFile

from . import _api, _native
from ._module import module
from ._sources import readable

FORMAT = "SMP"
_DECODER = "tarnsmp"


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
            facts = module().identify(path, self.filename or name)
        if facts is None:
            raise SyntaxError("not an SMP file")  # Pillow tries its other formats
        width, height = facts["width"], facts["height"]
        if width < 0 or height < 0:
            # An SMP file, but a broken one: said here rather than passed on
            # to formats that will not know it either.
            raise _api.SmpError("%s: the file gives a negative size" % (self.filename or name))
        _set_mode(self, "1")
        self._size = (width, height)
        self.info["dpi"] = (facts["x_resolution"], facts["y_resolution"])
        self.info["compression"] = facts["compression"]
        self._smp_name = self.filename or name
        self.tile = [(_DECODER, (0, 0) + self.size, 0, (self._smp_name,))]

    def load_prepare(self):
        # Pillow allocates the image before the decoder runs: the limit is
        # checked first, so an oversized header allocates nothing.
        problem = _native.pixel_limit_problem(self.size[0], self.size[1], _api.checked_max_pixels(None))
        if problem:
            raise _api.SmpError("%s: %s" % (self._smp_name, problem))
        super().load_prepare()


class SmpDecoder(ImageFile.PyDecoder):
    """Has the module load the whole file and hands Pillow its rows."""

    _pulls_fd = True

    def decode(self, buffer):
        name = self.args[0]
        bitmap, _facts, _damaged = _api.load_bitmap(self.fd, ImageFile.LOAD_TRUNCATED_IMAGES, None)
        if (bitmap.width, bitmap.height) != (self.state.xsize, self.state.ysize):
            raise _api.SmpError("%s: the file changed between opening and loading" % name)
        # Pillow's decoders take bytes alone (no other buffer), so the packed
        # rows are copied once; 1 bits are black ("1;I").
        self.set_as_raw(bitmap.tobytes(), "1;I")
        return -1, 0


def _save(image, fp, filename):
    options = image.encoderinfo
    compression = options.get("compression", _api.DEFAULT_COMPRESSION)
    dpi = options.get("dpi", image.info.get("dpi", (0, 0)))
    if image.mode != "1":
        # As Pillow turns any image into a bi-level one (convert("1"), with
        # its dithering); a caller who wants a threshold converts first.
        image = image.convert("1")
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
    Image.register_open(FORMAT, SmpImageFile)
    Image.register_save(FORMAT, _save)
    Image.register_extensions(FORMAT, [".smp"])
    Image.register_decoder(_DECODER, SmpDecoder)
