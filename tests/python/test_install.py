"""`cmake --install` puts the package where Debian's Python finds packages of a
prefix (lib/python3/dist-packages), and it works from there, built-in network
and type stubs included."""

import os
import pathlib
import subprocess
import sys

import pytest

import morvane
from conftest import EXAMPLES


def test_installed_package_imports_and_runs(tmp_path):
    build = os.environ.get("AUS_BUILD_DIR")
    if not build:
        pytest.skip("AUS_BUILD_DIR is not set (run the tests through ctest)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True, capture_output=True)
    package = prefix / "lib" / "python3" / "dist-packages" / "morvane"
    assert {"__init__.py", "_morvane.pyi", "py.typed"} <= {p.name for p in package.iterdir()}
    steel = EXAMPLES / "c045-medium" / "heat-10Ks" / "inputfile3"
    script = ("import morvane, sys; s = morvane.Steel.from_file(sys.argv[1]); "
              "r = morvane.run(s, [0, 58, 93], [20, 600, 950], resolve=False); "
              "print(morvane.__file__); print(repr(r.austenite[-1]))")
    done = subprocess.run([sys.executable, "-c", script, str(steel)], cwd=tmp_path, capture_output=True, text=True,
                          env={**os.environ, "PYTHONPATH": str(package.parent)})
    assert done.returncode == 0, done.stderr
    where, final = done.stdout.splitlines()
    assert pathlib.Path(where).is_relative_to(prefix)
    expected = morvane.run(morvane.Steel.from_file(steel), [0, 58, 93], [20, 600, 950], resolve=False)
    assert float(final) == expected.austenite[-1]
