# SPDX-License-Identifier: MIT
"""The filter module, found and loaded once per process.

The module is the SMP filter itself (libTarnSmp.so); the extension only hosts
it. It is looked for in this order: the path in the environment variable
TARNSMP_MODULE, the copy bundled in this package's .libs folder (what pip
installs), and where the host runtime looks for it by itself (beside the
running program, then in ../lib).
"""

import os
import threading
from typing import Optional

from . import _native

_lock = threading.Lock()
_loaded: Optional["_native.FilterModule"] = None

#: The folder of the bundled libraries. Its name is no Python name, so that
#: help() and pkgutil do not take the libraries for submodules.
LIBRARY_FOLDER = os.path.join(os.path.dirname(os.path.abspath(_native.__file__)), ".libs")


def module_path() -> str:
    """The path the filter module is loaded from."""
    chosen = os.environ.get("TARNSMP_MODULE")
    if chosen:
        return chosen
    bundled = os.path.join(LIBRARY_FOLDER, _native.MODULE_FILE_NAME)
    if os.path.exists(bundled):
        return bundled
    return os.fsdecode(_native.default_module_path())


def module() -> "_native.FilterModule":
    """The loaded filter module (a tarnsmp._native.FilterModule)."""
    global _loaded
    if _loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = _native.FilterModule(os.fsencode(module_path()))
    return _loaded
