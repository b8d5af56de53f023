# SPDX-License-Identifier: MIT
"""The package says what smptool says: the same facts and the same words,
since both go through the host runtime's one load policy. Needs smptool
(built beside the package, or TARNSMP_SMPTOOL); skipped without it."""

import json
import subprocess

import pytest

import tarnsmp
from conftest import REPOSITORY
from smp_fixtures import smp_header


def run_smptool(smptool, *arguments):
    return subprocess.run([smptool, *map(str, arguments)], capture_output=True, text=True)


def smptool_reason(smptool, path, tmp_path, *options):
    said = run_smptool(smptool, *options, "convert", path, tmp_path / "out.pbm")
    assert said.returncode == 1
    prefix = "smptool: %s: " % path
    line = said.stderr.splitlines()[0]
    assert line.startswith(prefix), line
    return line[len(prefix) :]


def test_info_equals_smptool_info_json(smptool, sample_files, coded_files):
    paths = [*sample_files, *coded_files.values(), REPOSITORY / "README.md"]
    expected = json.loads(run_smptool(smptool, "info", "--json", *paths).stdout)
    assert [tarnsmp.info(str(path)) for path in paths] == expected
    assert any(not facts["is_smp"] for facts in expected)


def test_a_missing_file_in_smptools_words(smptool, tmp_path):
    missing = tmp_path / "missing.smp"
    said = json.loads(run_smptool(smptool, "info", "--json", missing).stdout)[0]["error"]
    with pytest.raises(FileNotFoundError) as raised:
        tarnsmp.info(missing)
    assert raised.value.strerror == said


def test_bundled_samples_give_smptools_pixels(smptool, sample_files, tmp_path):
    from PIL import Image

    for path in sample_files:
        pbm = tmp_path / (path.stem + ".pbm")
        assert run_smptool(smptool, "convert", path, pbm).returncode == 0
        with Image.open(pbm) as reference, Image.open(path) as image:
            assert image.tobytes() == reference.convert("1").tobytes(), path


def test_damage_and_limits_in_smptools_words(smptool, coded_files, tmp_path):
    data = coded_files["g4"].read_bytes()
    damaged = tmp_path / "damaged.smp"
    damaged.write_bytes(data[: 70 + (len(data) - 70) // 3])
    reason = smptool_reason(smptool, damaged, tmp_path)
    with pytest.raises(tarnsmp.SmpDamagedError) as raised:
        tarnsmp.load(damaged)
    assert raised.value.reason == reason.replace("(--lenient keeps", "(lenient=True keeps")
    small = coded_files["g3"]
    reason = smptool_reason(smptool, small, tmp_path, "--max-pixels", "1000")
    with pytest.raises(tarnsmp.SmpTooLargeError) as raised:
        tarnsmp.load(small, max_pixels=1000)
    assert raised.value.reason == reason.replace("(--max-pixels)", "(max_pixels)")
    negative = tmp_path / "negative.smp"
    negative.write_bytes(smp_header(-2, 10, 0) + bytes(100))
    with pytest.raises(tarnsmp.SmpDamagedError) as raised:
        tarnsmp.load(negative)
    assert raised.value.reason == smptool_reason(smptool, negative, tmp_path)


def test_empty_and_extreme_sizes_end_as_smptools_do(smptool, tmp_path):
    for bytes_per_line, lines in [(0, 0), (0, 5), (5, 0), (1, 1), (32767, 1), (1, 32767)]:
        path = tmp_path / ("edge-%d-%d.smp" % (bytes_per_line, lines))
        path.write_bytes(smp_header(bytes_per_line, lines, 0) + bytes(bytes_per_line * lines))
        said = run_smptool(smptool, "convert", path, tmp_path / "edge.pbm")
        if said.returncode == 0:
            loaded = tarnsmp.load(path)
            assert (loaded.width, loaded.height) == (bytes_per_line * 8, lines)
            assert loaded.tobytes() == bytes(bytes_per_line * lines)
        else:
            reason = said.stderr.splitlines()[0].split(": ", 2)[2]
            with pytest.raises(tarnsmp.SmpError) as raised:
                tarnsmp.load(path)
            assert raised.value.reason == reason.replace("(--lenient", "(lenient=True")
