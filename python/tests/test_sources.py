# SPDX-License-Identifier: MIT
"""File objects are read through what was given, never reopened by a path:
a descriptor whose file has become unreadable by path, a pipe, a socket's
file, any readable object; the caller's position is left alone."""

import gzip
import io
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import textwrap
import threading

import pytest
from PIL import Image

import tarnsmp
from smp_fixtures import packed_rows

_UNPRIVILEGED = 65534  # nobody


def _enterable_by_anyone(folder):
    """Whether every folder from the root down to `folder` lets any user in."""
    path = os.path.realpath(folder)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def _folder_for_nobody():
    """A folder of nobody's own, for the package and the child's files: the
    checkout, the build and TMPDIR may be private to root, so nobody gets a
    copy of what it needs under a folder anyone may enter. Skips the test
    when there is none (and when nobody could not even run Python)."""
    # The interpreter as it is started (a virtual environment's link) and as
    # it is stored: nobody must reach both.
    for interpreter in (os.path.abspath(sys.executable), os.path.realpath(sys.executable)):
        if not _enterable_by_anyone(os.path.dirname(interpreter)):
            pytest.skip("this Python is in a folder that nobody may enter: " + os.path.dirname(interpreter))
    for parent in (tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"):
        if os.path.isdir(parent) and os.access(parent, os.W_OK) and _enterable_by_anyone(parent):
            return tempfile.mkdtemp(prefix="tarnsmp-nobody-", dir=parent)
    pytest.skip("no folder that nobody may enter to hold the package's copy")


def _give_to_nobody(folder):
    os.chown(folder, _UNPRIVILEGED, _UNPRIVILEGED)
    for inside, folders, files in os.walk(folder):
        for name in folders + files:
            os.chown(os.path.join(inside, name), _UNPRIVILEGED, _UNPRIVILEGED, follow_symlinks=False)


def run_unprivileged(script):
    """Runs `script` in a child process where opening a file by a path obeys
    its permissions: as this user when it is not root, else as nobody. The
    script makes its files in a folder of its own under the temporary
    folder it is given, which it removes."""
    package = os.path.dirname(os.path.dirname(tarnsmp.__file__))
    tests = os.path.dirname(os.path.abspath(__file__))
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([package, tests]), "PYTHONDONTWRITEBYTECODE": "1"}
    code = textwrap.dedent(script)
    if os.geteuid() != 0:
        return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True)

    # As root: nobody runs a copy of the package and the fixtures, with a
    # temporary folder of its own, all in one folder that is removed after.
    own = _folder_for_nobody()
    try:
        shutil.copytree(os.path.dirname(tarnsmp.__file__), os.path.join(own, "tarnsmp"))
        shutil.copy(os.path.join(tests, "smp_fixtures.py"), own)
        if environment.get("TARNSMP_MODULE"):
            environment["TARNSMP_MODULE"] = shutil.copy(environment["TARNSMP_MODULE"], own)
        os.mkdir(os.path.join(own, "tmp"))
        _give_to_nobody(own)
        environment.update(PYTHONPATH=own, TMPDIR=os.path.join(own, "tmp"))

        def become_nobody():
            os.setgid(_UNPRIVILEGED)
            os.setuid(_UNPRIVILEGED)

        return subprocess.run(
            [sys.executable, "-c", code],
            env=environment,
            capture_output=True,
            text=True,
            preexec_fn=become_nobody,
            cwd="/",
        )
    finally:
        shutil.rmtree(own)


def test_an_open_file_made_unreadable_by_path_still_loads():
    said = run_unprivileged(
        """
        import os, shutil, tempfile
        from PIL import Image
        import tarnsmp
        from smp_fixtures import drawn_page, packed_rows
        page = drawn_page(64, 20)
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "letter.smp")
        tarnsmp.save(path, packed_rows(page), 64)
        opened = open(path, "rb")
        os.chmod(path, 0)
        try:
            tarnsmp.load(path)
        except PermissionError as refused:
            print("path refused:", refused.errno, refused.filename == path)
        assert tarnsmp.load(opened).tobytes() == packed_rows(page)
        assert tarnsmp.info(opened)["is_smp"]
        with Image.open(opened) as image:
            assert image.tobytes() == page.tobytes()
        opened.close()
        shutil.rmtree(folder)
        print("loaded")
        """
    )
    assert said.returncode == 0, said.stderr
    assert said.stdout.splitlines() == ["path refused: 13 True", "loaded"]


def test_a_removed_file_still_loads_from_its_descriptor(coded_files, tmp_path, page):
    path = tmp_path / "gone.smp"
    path.write_bytes(coded_files["g4"].read_bytes())
    with open(path, "rb") as opened:
        opened.seek(17)
        path.unlink()
        assert tarnsmp.load(opened).tobytes() == packed_rows(page)
        assert opened.tell() == 17  # read from the descriptor, not through the caller's position


def pipe_reader(data):
    read_end, write_end = os.pipe()

    def write():
        with open(write_end, "wb") as writer:
            writer.write(data)

    threading.Thread(target=write, daemon=True).start()
    return open(read_end, "rb")


def socket_reader(data):
    ours, theirs = socket.socketpair()
    threading.Thread(target=lambda: (theirs.sendall(data), theirs.close()), daemon=True).start()
    reader = ours.makefile("rb")
    ours.close()
    return reader


@pytest.mark.parametrize("make", [pipe_reader, socket_reader], ids=["pipe", "socket"])
def test_streams_that_cannot_seek_load_as_image_open_takes_them(coded_files, page, make):
    data = coded_files["g3"].read_bytes()
    with make(data) as stream:
        assert tarnsmp.load(stream).tobytes() == packed_rows(page)
    with make(data) as stream, Image.open(stream) as image:
        assert image.tobytes() == page.tobytes()


def test_any_readable_object_loads_from_its_start(coded_files, page):
    data = coded_files["g3-2d"].read_bytes()
    packed = io.BytesIO()
    with gzip.GzipFile(fileobj=packed, mode="wb") as writer:
        writer.write(data)
    packed.seek(0)
    with gzip.GzipFile(fileobj=packed, mode="rb") as unpacking:  # its fileno() would be other bytes
        assert tarnsmp.load(unpacking).tobytes() == packed_rows(page)
    stream = io.BytesIO(data)
    stream.seek(40)
    assert tarnsmp.load(stream).tobytes() == packed_rows(page)


def test_save_to_a_file_object_writes_at_its_position_and_only_on_success(page):
    stream = io.BytesIO()
    stream.write(b"kept")
    tarnsmp.save(stream, packed_rows(page), page.width)
    with pytest.raises(ValueError):
        tarnsmp.save(stream, b"\x00", 80, 1)
    data = stream.getvalue()
    assert data[:4] == b"kept"
    assert tarnsmp.load(io.BytesIO(data[4:])).tobytes() == packed_rows(page)
