# SPDX-License-Identifier: MIT
"""tarnsmp: SMP bi-level image files through the TarnSmp filter module.

Importing the package registers an SMP plugin with Pillow (when Pillow is
installed): Image.open opens SMP files of every coding as mode "1" images,
with info["dpi"] and info["compression"], and img.save("x.smp",
compression="g4") writes them ("none", "g3", "g3-2d" or "g4"; Group 4 by
default).

The plain API, without Pillow:

    tarnsmp.info(path)                -> the facts `smptool info --json` gives
    tarnsmp.load(path, lenient=False) -> Page (width, height, resolution, rows)
    tarnsmp.save(path, rows, width, height, resolution=..., compression="g4")

Loading and saving go through the module (fltInfo, fltLoad, fltSave) and the
host runtime, exactly as smptool does, with the GIL released: loads on
several threads run on several cores. Errors raise SmpError, an OSError, in
smptool's words. Linux only.
"""

from . import _native
from ._api import (
    COMPRESSIONS,
    DEFAULT_COMPRESSION,
    Page,
    SmpDamagedWarning,
    SmpError,
    info,
    load,
    save,
)
from ._module import module_path

#: Loads refuse images of more pixels than this before allocating them, as
#: smptool's --max-pixels does (the same default: 2^31 pixels, 256 MiB of
#: rows). Set it to change every later load, Pillow's included.
MAX_PIXELS = _native.DEFAULT_MAX_PIXELS

__version__ = "0.1.0"

try:
    from PIL import Image as _Image
except ImportError:  # the plain API works without Pillow
    _Image = None
if _Image is not None:
    from . import _pillow

    _pillow.register()

__all__ = [
    "COMPRESSIONS",
    "DEFAULT_COMPRESSION",
    "MAX_PIXELS",
    "Page",
    "SmpDamagedWarning",
    "SmpError",
    "info",
    "load",
    "module_path",
    "save",
]
