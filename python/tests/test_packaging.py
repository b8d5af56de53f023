# SPDX-License-Identifier: MIT
"""The package as a user meets it: its namespace holds its modules and no
bundled library, it carries type information, its version is the
repository's one number, and imported from its source folder without a
native part it says so."""

import importlib.metadata
import os
import pkgutil
import pydoc
import subprocess
import sys
from pathlib import Path

import pytest

import tarnsmp
from conftest import REPOSITORY


def test_the_bundled_libraries_are_no_submodules():
    # Beside the extension: in the package, or in an editable install's
    # tarnsmp.native/ folder in site-packages.
    package = os.path.dirname(tarnsmp._native.__file__)
    libraries = sorted(os.listdir(os.path.join(package, ".libs")))
    assert libraries == ["libTarnFax.so", "libTarnKrn.so", "libTarnSmp.so", "libTarnWin.so"]
    names = {module.name for module in pkgutil.iter_modules(tarnsmp.__path__)}
    assert "_native" in names and not any(name.startswith("libTarn") for name in names)
    assert "libTarn" not in pydoc.render_doc(tarnsmp)
    assert tarnsmp.module_path() == os.path.join(package, ".libs", "libTarnSmp.so") or os.environ.get("TARNSMP_MODULE")


def test_an_editable_install_writes_nothing_into_the_sources():
    package = os.path.dirname(tarnsmp.__file__)
    built = [name for name in os.listdir(package) if name.startswith("_native.") and not name.endswith(".pyi")]
    if Path(package) == REPOSITORY / "python" / "tarnsmp":
        assert built == [] and not os.path.exists(os.path.join(package, ".libs"))
        assert Path(tarnsmp._native.__file__).parent.name == "tarnsmp.native"
    else:
        assert len(built) == 1


def test_type_information_is_shipped():
    package = os.path.dirname(tarnsmp.__file__)
    assert os.path.exists(os.path.join(package, "py.typed"))
    assert os.path.exists(os.path.join(package, "_native.pyi"))
    assert tarnsmp.load.__annotations__["return"] is tarnsmp.Page
    assert set(tarnsmp.save.__annotations__) >= {"target", "rows", "width", "compression", "return"}


def test_importing_from_the_source_folder_says_what_to_do():
    if Path(tarnsmp.__file__).resolve().parent == (REPOSITORY / "python" / "tarnsmp").resolve():
        pytest.skip("an editable install: the source folder is the installed package, and imports")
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


def repository_version():
    return (REPOSITORY / "VERSION").read_text(encoding="ascii").strip()


def test_the_version_is_the_repositorys_one_number():
    assert tarnsmp.__version__ == repository_version()


def test_smptool_has_the_packages_version(smptool):
    said = subprocess.run([smptool, "--version"], capture_output=True, text=True)
    assert said.returncode == 0 and said.stdout.strip() == "smptool " + tarnsmp.__version__


def test_the_installed_metadata_has_the_same_version():
    try:
        distribution = importlib.metadata.distribution("tarnsmp")
    except importlib.metadata.PackageNotFoundError:
        distribution = None
    imported = Path(tarnsmp.__file__).resolve()
    if distribution is None or Path(distribution.locate_file("tarnsmp/__init__.py")).resolve() != imported:
        pytest.skip("the package imported is not installed with metadata (the build's staged copy)")
    assert distribution.version == tarnsmp.__version__ == repository_version()
