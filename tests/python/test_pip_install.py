"""`pip install --no-build-isolation --prefix SCRATCH .` with Debian's pip,
setuptools and pybind11 builds the module from a copy of the source; the
installed module imports from the scratch prefix and gives, to the last bit,
what the build tree's module gives."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import morvane
from conftest import EXAMPLES

SOURCE = pathlib.Path(os.environ.get("AUS_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))

# A run, a diagram and a batch, their arrays as bytes.
SCRIPT = """
import sys, numpy as np, morvane
steel = morvane.Steel.from_file(sys.argv[1])
time = np.linspace(0.0, 98.0, 50)
run = morvane.run(steel, time, 20.0 + 10.0 * time)
cht = morvane.cht(steel, rates=[1.0, 10.0], threads=1)
batch = morvane.batch(steel, [(time, 20.0 + 10.0 * time), (time, 20.0 + 9.0 * time)], threads=2)
arrays = [run.austenite, run.pearlite, run.ferrite, cht.T_start, cht.T_finish, cht.final_austenite]
arrays += [r.austenite for r in batch]
print(morvane.__file__)
print(b"".join(np.ascontiguousarray(a, dtype=float).tobytes() for a in arrays).hex())
"""


def test_pip_install_into_a_scratch_prefix(tmp_path):
    if shutil.which("cmake") is None:
        pytest.skip("no cmake")
    pip = subprocess.run(["/usr/bin/python3", "-m", "pip", "--version"], capture_output=True, text=True)
    if pip.returncode != 0:
        pytest.skip("Debian's pip is not there (python3-pip)")
    # A copy of the source without its build trees, so that the build leaves
    # the source as it was.
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("build*", ".git", ".pip-build", "*.egg-info",
                                                                 "__pycache__", "out"))
    prefix = tmp_path / "prefix"
    done = subprocess.run(["/usr/bin/python3", "-m", "pip", "install", "--no-build-isolation", "--no-deps",
                           "--no-index", "--prefix", str(prefix), "."], cwd=source, capture_output=True, text=True,
                          env={**os.environ, "AUS_JOBS": os.environ.get("AUS_JOBS", "4")})
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    packages = [p.parent.parent for p in prefix.rglob("morvane/__init__.py")]
    assert len(packages) == 1, packages
    assert list((packages[0] / "morvane").glob("_morvane*.so")), "no compiled module installed"
    assert (packages[0] / "morvane" / "py.typed").exists()

    steel = EXAMPLES / "c045-medium" / "heat-10Ks" / "inputfile3"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    installed = subprocess.run(["/usr/bin/python3", "-c", SCRIPT, str(steel)], cwd=tmp_path, capture_output=True,
                               text=True, env={**env, "PYTHONPATH": str(packages[0])})
    assert installed.returncode == 0, installed.stderr
    where, values = installed.stdout.splitlines()
    assert pathlib.Path(where).is_relative_to(prefix)
    here = subprocess.run([sys.executable, "-c", SCRIPT, str(steel)], cwd=tmp_path, capture_output=True, text=True)
    assert here.returncode == 0, here.stderr
    assert pathlib.Path(here.stdout.splitlines()[0]).is_relative_to(pathlib.Path(morvane.__file__).parents[1])
    assert values == here.stdout.splitlines()[1]
