# SPDX-License-Identifier: MIT
"""The filter module, found and loaded once per process.

The module is the SMP filter itself (libTarnSmp.so); the extension only hosts
it. It is looked for in this order: the path in the environment variable
TARNSMP_MODULE, the copy bundled beside this package (what pip installs), and
where the host runtime looks for it by itself (beside the running program,
then in ../lib).
"""

import os
import threading

from . import _native

_lock = threading.Lock()
_loaded = None


def module_path():
    """The path the filter module is loaded from."""
    chosen = os.environ.get("TARNSMP_MODULE")
    if chosen:
        return chosen
    bundled = os.path.join(os.path.dirname(os.path.abspath(__file__)), _native.MODULE_FILE_NAME)
    if os.path.exists(bundled):
        return bundled
    return _native.default_module_path()


def module():
    """The loaded filter module (a tarnsmp._native.FilterModule)."""
    global _loaded
    if _loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = _native.FilterModule(module_path())
    return _loaded
