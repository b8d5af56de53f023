# SPDX-License-Identifier: MIT
"""The package's errors and warnings.

What the system refuses (a missing file, a folder, no permission) raises the
OSError of its errno (FileNotFoundError, IsADirectoryError, PermissionError,
...) with errno and filename, as open() does. SmpError is for what is wrong
with the file itself, in smptool's words; its subclasses say which kind of
wrong, so that callers need not match the text.
"""

from typing import Any, Optional, Tuple


class SmpError(OSError):
    """An SMP file that cannot be read or written: str() is "NAME: REASON",
    as smptool says it; `filename` and `reason` hold the two parts."""

    def __init__(self, message: str, filename: Optional[str] = None, reason: Optional[str] = None) -> None:
        super().__init__(message)
        self.filename = filename
        self.reason = message if reason is None else reason

    def __str__(self) -> str:
        # OSError would print "[Errno None] ..." once a filename is set.
        return str(self.args[0]) if self.args else ""

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (type(self), (self.args[0] if self.args else "", self.filename, self.reason))


class SmpDamagedError(SmpError):
    """The header or the image data is damaged, or the file ends early."""


class SmpTooLargeError(SmpError):
    """The image is over a limit: tarnsmp.MAX_PIXELS (max_pixels=), the
    memory a load may take, or the largest page an SMP file holds."""


class SmpDamagedWarning(UserWarning):
    """A lenient load met damaged data and kept the rows before the damage."""


# They are tarnsmp's, wherever they are defined: tracebacks and repr() name
# them as the caller imports them (tarnsmp.SmpError), and pickles find them
# there.
for _error in (SmpError, SmpDamagedError, SmpTooLargeError, SmpDamagedWarning):
    _error.__module__ = "tarnsmp"
del _error
