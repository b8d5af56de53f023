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
(scripts/install-deps.sh).
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

REPOSITORY = Path(__file__).resolve().parent.parent
LIBRARIES = ("libTarnSmp.so", "libTarnKrn.so", "libTarnFax.so", "libTarnWin.so")
# The repository's one version number, which CMake compiles into the
# extension as tarnsmp.__version__ too. setuptools reads no file outside
# python/ for a dynamic version, so it is given here.
VERSION = (REPOSITORY / "VERSION").read_text(encoding="ascii").strip()


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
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
        cmdclass={"build_ext": BuildWithCMake},
        options={"build": {"build_base": os.path.join(scratch, "build")}, "egg_info": {"egg_base": scratch}},
    )
