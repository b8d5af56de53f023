# SPDX-License-Identifier: MIT
"""The package as a user meets it: its namespace holds its modules and no
bundled library, it carries type information, and imported from its source
folder without a native part it says so."""

import os
import pkgutil
import pydoc
import subprocess
import sys

import tarnsmp
from conftest import REPOSITORY


def test_the_bundled_libraries_are_no_submodules():
    package = os.path.dirname(tarnsmp.__file__)
    libraries = sorted(os.listdir(os.path.join(package, ".libs")))
    assert libraries == ["libTarnFax.so", "libTarnKrn.so", "libTarnSmp.so", "libTarnWin.so"]
    names = {module.name for module in pkgutil.iter_modules(tarnsmp.__path__)}
    assert "_native" in names and not any(name.startswith("libTarn") for name in names)
    assert "libTarn" not in pydoc.render_doc(tarnsmp)
    assert tarnsmp.module_path() == os.path.join(package, ".libs", "libTarnSmp.so") or os.environ.get("TARNSMP_MODULE")


def test_type_information_is_shipped():
    package = os.path.dirname(tarnsmp.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))
    assert os.path.exists(os.path.join(package, "_native.pyi"))
    assert tarnsmp.load.__annotations__["return"] is tarnsmp.Page
    assert set(tarnsmp.save.__annotations__) >= {"target", "rows", "width", "compression", "return"}


def test_importing_from_the_source_folder_says_what_to_do():
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    said = subprocess.run(
        [sys.executable, "-c", "import tarnsmp"],
        cwd=str(REPOSITORY / "python"),
        env=environment,
        capture_output=True,
        text=True,
    )
    assert said.returncode == 1
    last = said.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: tarnsmp is being imported from its source folder")
    assert "pip install ./python" in last and "circular import" not in last
