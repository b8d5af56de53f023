# SPDX-License-Identifier: MIT
"""tarnsmp: SMP bi-level image files through the TarnSmp filter module.

Importing the package registers an SMP plugin with Pillow (when Pillow is
installed): Image.open opens SMP files of every coding as mode "1" images,
with info["compression"] and, when the file gives it, info["dpi"];
img.save("x.smp", compression="g4") writes mode "1" images ("none", "g3",
"g3-2d" or "g4", or the names info["compression"] and Pillow's TIFF plugin
use; Group 4 by default).

The plain API, without Pillow:

    tarnsmp.info(path)                -> the facts `smptool info --json` gives
    tarnsmp.load(path, lenient=False) -> Page (width, height, resolution, rows)
    tarnsmp.save(path, pixels)        -> a (height, width) bool or 0/1 array
    tarnsmp.save(path, rows, width)   -> packed rows, 1 bits black

Loading and saving go through the module (fltInfo, fltLoad, fltSave) and the
host runtime, exactly as smptool does, on a fixed pool of the package's own
native threads (one a core) while the caller waits with the GIL released:
loads on several threads run on several cores, and any number of Python
threads leaves the module with no more than that many thread contexts.
What the system refuses raises its OSError (FileNotFoundError, ...); what is
wrong with a file raises SmpError (an OSError, in smptool's words) or its
subclasses SmpDamagedError and SmpTooLargeError. Linux only.
"""

import importlib.machinery as _machinery
import os as _os
import sys as _sys

_here = _os.path.dirname(_os.path.abspath(__file__))
_built = tuple("_native" + suffix for suffix in _machinery.EXTENSION_SUFFIXES)
if not any(name in _built for name in _os.listdir(_here)):
    # An editable install (pip install -e) leaves these sources where they
    # are and puts the native part, built elsewhere, into site-packages'
    # folder tarnsmp.native/ (setup.py): the package's modules are looked
    # for there too.
    for _entry in _sys.path:
        _native_folder = _os.path.join(_entry or ".", "tarnsmp.native")
        if _os.path.isdir(_native_folder):
            __path__.append(_native_folder)
            break

try:
    from . import _native
except ImportError as missing:
    if _os.path.exists(_os.path.join(_os.path.dirname(_here), "setup.py")):
        raise ImportError(
            "tarnsmp is being imported from its source folder (%s), which has no native part"
            " (tarnsmp._native): install the package (pip install ./python, see docs/python.md) and run"
            " Python outside the python/ folder" % _here
        ) from missing
    raise

from ._api import COMPRESSIONS, DEFAULT_COMPRESSION, Page, info, load, save
from ._errors import SmpDamagedError, SmpDamagedWarning, SmpError, SmpTooLargeError
from ._module import module_path

#: Loads refuse images of more pixels than this before allocating them, as
#: smptool's --max-pixels does (the same default: 2^31 pixels, 256 MiB of
#: rows). Set it to change every later load, Pillow's included.
MAX_PIXELS: int = _native.DEFAULT_MAX_PIXELS

#: The repository's one version number, as compiled into the native part
#: (the package's metadata has it from the same file).
__version__: str = _native.VERSION

try:
    import PIL.Image
except ImportError:  # the plain API works without Pillow
    pass
else:
    from . import _pillow

    _pillow.register()

__all__ = [
    "COMPRESSIONS",
    "DEFAULT_COMPRESSION",
    "MAX_PIXELS",
    "Page",
    "SmpDamagedError",
    "SmpDamagedWarning",
    "SmpError",
    "SmpTooLargeError",
    "info",
    "load",
    "module_path",
    "save",
]
