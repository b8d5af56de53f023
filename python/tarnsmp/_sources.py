# SPDX-License-Identifier: MIT
"""What the caller gave (a path or a file object), as a file the filter
module can open.

The module opens its files by name, through its own redirected I/O. A path
is handed to it as it is. A file object is never reopened by a path of its
own (its file may have been renamed, removed or made unreadable since it was
opened, and a pipe or a socket has no file to reopen): its bytes are read
from the descriptor or the object that was given into an unnamed in-memory
file of the package's own (memfd_create; an unnamed temporary file where
that is missing), and the module opens that one, as /proc/self/fd/N. It is
gone when the call ends; no other process sees it and nothing is left on
disk.

- A real file on disk (a FileIO, or a buffered reader or writer over one):
  the kernel copies its bytes from its descriptor, from the start, without
  moving the caller's position.
- Any other readable object (io.BytesIO, a GzipFile, ...): read from its
  start when it can seek, else (a pipe, a socket, stdin) from where it is.

Saving goes the other way: the module writes into a private in-memory file,
and its bytes go to the path or the file object once the save has
succeeded, so that a failed save writes nothing.
"""

import contextlib
import io
import os
import stat
import tempfile
from typing import IO, Callable, Iterator, Optional, Tuple, Union

PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Source = Union[PathType, IO[bytes]]

# File names go to the module, and to messages, as the system's bytes
# (os.fsencode): a name that is not UTF-8 (common in old archives, where
# os.fsdecode gives surrogate escapes) reaches the file exactly as given.

_CHUNK = 1 << 20


def is_path(source: object) -> bool:
    return isinstance(source, (str, bytes, os.PathLike))


def checked_path(source: PathType) -> Tuple[bytes, bytes]:
    """(the path for the module, the name messages use), both as bytes;
    ValueError for a path with a NUL in it, which the system would cut short."""
    path = os.fsencode(os.fspath(source))
    if b"\0" in path:
        raise ValueError("embedded null byte")
    return path, path


def display_name(source: object) -> bytes:
    """The name messages use for a file object, as bytes."""
    name = getattr(source, "name", None)
    if isinstance(name, (str, bytes)):
        return os.fsencode(name)
    return ("<%s>" % type(source).__name__).encode("ascii")


def shown(name: bytes) -> str:
    """A file name in a message's text: bytes that are not UTF-8 show as
    \\xNN, so that the text always prints (the errors' `filename` is
    os.fsdecode's, as open() gives it)."""
    return name.decode("utf-8", "backslashreplace")


def _refuse_unless_binary(source: object, operation: str) -> None:
    if is_path(source):
        return
    if isinstance(source, io.TextIOBase):
        raise TypeError("expected a path or a binary file object, not a text stream (open the file with 'b')")
    if not callable(getattr(source, operation, None)):
        raise TypeError("expected a path or a binary file object, not %s" % type(source).__name__)


def disk_descriptor(stream: object) -> Optional[int]:
    """The descriptor of a regular file on disk behind the stream, or None.
    Only the io module's own file classes: another object's fileno() (a
    GzipFile's, say) may be a descriptor of other bytes than it reads."""
    if not isinstance(stream, (io.FileIO, io.BufferedReader, io.BufferedRandom, io.BufferedWriter)):
        return None
    if not isinstance(getattr(stream, "raw", stream), io.FileIO):
        return None
    try:
        fd = stream.fileno()
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        if stream.writable():
            stream.flush()  # what the caller wrote is in the file before the module reads it
    except (OSError, ValueError):
        return None
    return fd


@contextlib.contextmanager
def _anonymous_file() -> Iterator[int]:
    if hasattr(os, "memfd_create"):
        fd = os.memfd_create("tarnsmp", os.MFD_CLOEXEC)
        try:
            yield fd
        finally:
            os.close(fd)
    else:
        with tempfile.TemporaryFile() as spare:
            yield spare.fileno()


def _module_name(fd: int) -> bytes:
    return os.fsencode("/proc/self/fd/%d" % fd)


def _write_all(fd: int, data: bytes) -> None:
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view) :]


def _copy_descriptor(source: int, target: int, limit: Optional[int]) -> None:
    """Copies the source file from its start, without moving its position."""
    offset = 0
    while limit is None or offset < limit:
        count = _CHUNK if limit is None else min(_CHUNK, limit - offset)
        try:
            copied = os.sendfile(target, source, offset, count)
        except OSError:
            chunk = os.pread(source, count, offset)
            _write_all(target, chunk)
            copied = len(chunk)
        if copied == 0:
            break
        offset += copied


def _copy_stream(source: IO[bytes], target: int, limit: Optional[int]) -> None:
    """Copies a readable object from its start, or where it is when it
    cannot seek; a bounded copy puts a seekable object's position back."""
    position = None
    seekable = False
    try:
        seekable = source.seekable()
    except (AttributeError, OSError, ValueError):
        seekable = hasattr(source, "seek") and hasattr(source, "tell")
    if seekable:
        if limit is not None:
            position = source.tell()
        source.seek(0)
    left = limit
    while left is None or left > 0:
        chunk = source.read(_CHUNK if left is None else min(left, _CHUNK))
        if not chunk:
            break
        if not isinstance(chunk, (bytes, bytearray, memoryview)):
            raise TypeError("expected a binary file object; its read() gave %s" % type(chunk).__name__)
        _write_all(target, chunk)
        if left is not None:
            left -= len(chunk)
    if position is not None:
        source.seek(position)


@contextlib.contextmanager
def readable(source: Source, limit: Optional[int] = None) -> Iterator[Tuple[bytes, bytes]]:
    """Yields (name for the module, name for messages) for reading `source`.

    limit: at most this many bytes of a file object are copied (the header
    is all that identification reads).
    """
    if isinstance(source, (str, bytes, os.PathLike)):
        yield checked_path(source)
        return
    _refuse_unless_binary(source, "read")
    name = display_name(source)
    with _anonymous_file() as copy:
        fd = disk_descriptor(source)
        if fd is not None:
            _copy_descriptor(fd, copy, limit)
        else:
            _copy_stream(source, copy, limit)
        yield _module_name(copy), name


@contextlib.contextmanager
def bytes_readable(data: bytes, name: bytes) -> Iterator[Tuple[bytes, bytes]]:
    """As readable, for bytes already in hand (those fed to Pillow's Parser)."""
    with _anonymous_file() as copy:
        _write_all(copy, data)
        yield _module_name(copy), name


def _drain(fd: int, write: Callable[[bytes], object]) -> None:
    os.lseek(fd, 0, os.SEEK_SET)
    while True:
        chunk = os.read(fd, _CHUNK)
        if not chunk:
            break
        write(chunk)


@contextlib.contextmanager
def writable(target: Source) -> Iterator[Tuple[bytes, bytes]]:
    """Yields (name for the module, name for messages) for writing `target`.

    The module writes a private in-memory file; once the save has succeeded
    its bytes go to the path (created or emptied, as open(path, "wb") does)
    or to the file object at its position. A failed save writes nothing.
    """
    path: Optional[bytes] = None
    if isinstance(target, (str, bytes, os.PathLike)):
        path, name = checked_path(target)
    else:
        _refuse_unless_binary(target, "write")
        name = display_name(target)
    with _anonymous_file() as copy:
        yield _module_name(copy), name
        if path is None:
            assert not isinstance(target, (str, bytes, os.PathLike))
            _drain(copy, target.write)
            return
        try:
            output = open(path, "wb")
        except OSError as refused:
            # The system's error, with smptool's words for it.
            raise type(refused)(refused.errno, "cannot create: %s" % refused.strerror, os.fsdecode(name)) from None
        with output:
            _drain(copy, output.write)
