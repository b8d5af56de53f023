# SPDX-License-Identifier: MIT
"""Builds tarnsmp's extension by running CMake on the repository (python/..).

The build makes the extension and the filter module's libraries (the module
libTarnSmp.so and the kernel, fax and Windows-services libraries it needs);
the wheel carries the libraries in the package's .libs folder, where the
extension's run path ($ORIGIN/.libs) and theirs ($ORIGIN) find them, so the
installed package needs nothing from the source or build tree. CMake builds
in a temporary folder of its own for each install, and so do setuptools'
build and egg-info folders, all removed afterwards: nothing is written into
the source tree, and a build folder left there (by an older install, or in a
clone that has been moved since) is never reused. Nothing is downloaded: CMake,
the compiler, pybind11 and the libraries come from Debian
(scripts/install-deps.sh). The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs
when that is set, else one a core.

Every way pip installs works:
- from the checkout (pip install ./python): the repository is python/..;
- from an sdist (python setup.py sdist): the sdist carries the repository's
  sources in its folder source/ (every file git tracks, or every file but
  build products where there is no git), and builds from there; an sdist is
  refused, with the reason, where python/.. is not the repository;
- editable (pip install -e ./python): the Python sources stay where they are,
  and the native part (the extension and its libraries) goes into
  site-packages' folder tarnsmp.native/, which the package looks in (no
  build product is written into the sources, and pip uninstall removes it).
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
# The folder of an sdist that holds the repository's sources.
SDIST_SOURCE = "source"
# The editable install's folder of the native part, beside the package in
# site-packages; a dotted name, so that it can never be imported by itself.
EDITABLE_NATIVE = "tarnsmp.native"
LIBRARIES = ("libTarnSmp.so", "libTarnKrn.so", "libTarnFax.so", "libTarnWin.so")
# Folders that are never sources: build products and caches.
NOT_SOURCES = {".git", "build", "__pycache__", ".venv", "dist"}


def is_repository(folder):
    """True for a TarnSmp source tree: what the build needs is there."""
    return all((folder / name).is_file() for name in ("CMakeLists.txt", "VERSION", "module/smp_format.h"))


def find_repository():
    """The TarnSmp sources: an sdist's own copy, else the checkout python/ is
    in. None when neither is there (never whatever folder is above)."""
    for folder in (HERE / SDIST_SOURCE, HERE.parent):
        if is_repository(folder):
            return folder
    return None


REPOSITORY = find_repository()
if REPOSITORY is None:
    sys.exit(
        "tarnsmp: the C++ sources of TarnSmp are neither in %s nor in %s: build from the repository's python/"
        " folder or from an sdist made there (python setup.py sdist)" % (HERE / SDIST_SOURCE, HERE.parent)
    )
# The repository's one version number, which CMake compiles into the
# extension as tarnsmp.__version__ too. setuptools reads no file outside
# python/ for a dynamic version, so it is given here.
VERSION = (REPOSITORY / "VERSION").read_text(encoding="ascii").strip()


def repository_files(repository):
    """The repository's source files, relative to it: what git tracks, or
    where there is no git every file outside build products."""
    try:
        listed = subprocess.run(
            ["git", "-C", str(repository), "ls-files", "-z"], check=True, capture_output=True
        ).stdout
        files = [Path(os.fsdecode(name)) for name in listed.split(b"\0") if name]
        if files:
            return [name for name in files if (repository / name).is_file()]
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, subfolders, names in os.walk(repository):
        subfolders[:] = sorted(name for name in subfolders if name not in NOT_SOURCES and not name.endswith(".egg-info"))
        found += [Path(folder, name).relative_to(repository) for name in sorted(names)]
    return found


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class SdistWithSources(sdist):
    """An sdist that builds: the package's files and, in source/, the
    repository's sources that CMake builds the native part from."""

    def run(self):
        if REPOSITORY != HERE.parent:
            sys.exit("tarnsmp: an sdist is made from the repository's python/ folder, not from an sdist")
        super().run()

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        target = Path(base_dir, SDIST_SOURCE)
        for name in repository_files(REPOSITORY):
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(REPOSITORY / name, target / name)


class BuildWithCMake(build_ext):
    def copy_extensions_to_source(self):
        # An editable install: the native part goes into the wheel pip
        # installs (site-packages' tarnsmp.native/), never into the sources.
        wheel = Path(self.get_finalized_command("install").install_lib)
        for ext in self.extensions:
            built = Path(self.build_lib, self.get_ext_filename(self.get_ext_fullname(ext.name)))
            native = wheel / EDITABLE_NATIVE
            native.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, native / built.name)
            shutil.copytree(built.parent / ".libs", native / ".libs", dirs_exist_ok=True)

    def get_output_mapping(self):
        return {}

    def build_extension(self, ext):
        if not sys.platform.startswith("linux"):
            raise RuntimeError("tarnsmp is built for Linux only")
        with tempfile.TemporaryDirectory(prefix="tarnsmp-build-") as folder:
            self._build_in(Path(folder), ext)

    def _build_in(self, build_dir, ext):
        configure = [
            "cmake",
            "-S",
            str(REPOSITORY),
            "-B",
            str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTARN_BUILD_TESTS=OFF",
            "-DTARN_BUILD_PYTHON=ON",
            "-DPython_EXECUTABLE=" + sys.executable,
            # Run paths of $ORIGIN alone, never this temporary build folder.
            "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "tarnsmp_python", "-j", jobs])

        stage = build_dir / "python" / "tarnsmp"
        built = sorted(stage.glob("_native*.so"))
        if len(built) != 1:
            raise RuntimeError("the CMake build made %d extensions in %s, not one" % (len(built), stage))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        libraries = target.parent / ".libs"
        libraries.mkdir(exist_ok=True)
        for library in LIBRARIES:
            shutil.copyfile(stage / ".libs" / library, libraries / library)


with tempfile.TemporaryDirectory(prefix="tarnsmp-setup-") as scratch:
    setup(
        version=VERSION,
        ext_modules=[CMakeExtension("tarnsmp._native")],
        cmdclass={"build_ext": BuildWithCMake, "sdist": SdistWithSources},
        options={"build": {"build_base": os.path.join(scratch, "build")}, "egg_info": {"egg_base": scratch}},
    )
