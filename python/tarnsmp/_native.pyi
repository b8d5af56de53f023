# SPDX-License-Identifier: MIT
# The extension's interface, for type checkers (the extension itself is C++).
# File names are bytes (os.fsencode): a name need not be UTF-8.
from typing import Any, Dict, List, Optional, Tuple

class Compression:
    """A coding of the table of codings (a pybind11 enumeration)."""

    NONE: "Compression"
    G3_1D: "Compression"
    G3_2D: "Compression"
    G4: "Compression"
    PACKBITS: "Compression"
    @property
    def name(self) -> str: ...
    @property
    def value(self) -> int: ...

class Bitmap:
    width: int
    height: int
    x_resolution: int
    y_resolution: int
    bytes_per_line: int
    def tobytes(self) -> bytes: ...

class FilterModule:
    def __init__(self, path: bytes) -> None: ...
    def identify(self, path: bytes, name: bytes) -> Optional[Dict[str, Any]]: ...
    def load(
        self, path: bytes, name: bytes, lenient: bool, max_pixels: int, lenient_hint: str
    ) -> Tuple[Bitmap, Dict[str, Any], Optional[str]]: ...
    def save(
        self,
        path: bytes,
        name: bytes,
        rows: Any,
        width: int,
        height: int,
        stride: int,
        x_resolution: int,
        y_resolution: int,
        compression: Compression,
    ) -> None: ...

def pixel_limit_problem(width: int, height: int, max_pixels: int) -> str: ...
def coding_from_name(name: str) -> Optional[Tuple[Compression, str, bool]]: ...
def coding_name(coding: Compression) -> str: ...
def saved_coding_names() -> List[str]: ...
def default_module_path() -> bytes: ...
def worker_threads() -> List[int]: ...

WORKER_CAPACITY: int
MODULE_FILE_NAME: str
SMP_HEADER_SIZE: int
SAVE_MAX_WIDTH: int
SMP_MAX_HEIGHT: int
DEFAULT_MAX_PIXELS: int
VERSION: str
