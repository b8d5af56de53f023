# SPDX-License-Identifier: MIT
"""File names the filter module can open, for paths and for file objects.

The module opens its files by name itself, through its own redirected I/O,
whose functions only a host linked into the module could change. So a file
object is handed to it by a name too:

- a real file on disk (a FileIO, or a buffered reader or writer over one) by
  the name of its open descriptor, /proc/self/fd/N: no copy, and the very file
  the caller opened, even if it has been renamed since;
- anything else (io.BytesIO, a socket's file, a GzipFile, ...) by a private
  copy of its bytes in an anonymous in-memory file (memfd_create; a private
  temporary file where that is missing), named the same way, and gone when
  the call ends. No other process sees it and nothing is left on disk.

Either way the image is the whole stream from its start, as Pillow reads it.
"""

import contextlib
import io
import os
import stat
import tempfile

_CHUNK = 1 << 20


def is_path(source):
    return isinstance(source, (str, bytes, os.PathLike))


def display_name(source):
    """The name messages use for a path or a file object."""
    if is_path(source):
        return os.fsdecode(source)
    name = getattr(source, "name", None)
    if isinstance(name, (str, bytes)):
        return os.fsdecode(name)
    return "<%s>" % type(source).__name__


def _descriptor_path(fd):
    return os.fsencode("/proc/self/fd/%d" % fd)


def _disk_descriptor(stream):
    """The descriptor of a regular file on disk behind the stream, or None."""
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
def _anonymous_file():
    if hasattr(os, "memfd_create"):
        fd = os.memfd_create("tarnsmp", os.MFD_CLOEXEC)
        try:
            yield fd
        finally:
            os.close(fd)
    else:
        with tempfile.TemporaryFile() as spare:
            yield spare.fileno()


def _write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view) :]


@contextlib.contextmanager
def readable(source, limit=None):
    """Yields (name for the module, name for messages) for reading `source`.

    limit: at most this many bytes of a stream are copied (the header is all
    that identification reads).
    """
    name = display_name(source)
    if is_path(source):
        yield os.fsencode(source), name
        return
    fd = _disk_descriptor(source)
    if fd is not None:
        yield _descriptor_path(fd), name
        return
    with _anonymous_file() as copy:
        source.seek(0)
        left = limit
        while left is None or left > 0:
            chunk = source.read(_CHUNK if left is None else min(left, _CHUNK))
            if not chunk:
                break
            _write_all(copy, chunk)
            if left is not None:
                left -= len(chunk)
        yield _descriptor_path(copy), name


@contextlib.contextmanager
def writable(target):
    """Yields (name for the module, name for messages) for writing `target`.

    A path is written in place by the module. A file object gets the bytes
    the module wrote to a private in-memory file, written at its position once
    the save has succeeded, so a failed save writes nothing to it.
    """
    name = display_name(target)
    if is_path(target):
        yield os.fsencode(target), name
        return
    with _anonymous_file() as copy:
        yield _descriptor_path(copy), name
        os.lseek(copy, 0, os.SEEK_SET)
        while True:
            chunk = os.read(copy, _CHUNK)
            if not chunk:
                break
            target.write(chunk)
