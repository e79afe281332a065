"""pip with Debian's pip, setuptools, wheel and pybind11 builds the module from
a copy of the source once, as a wheel (`pip wheel --no-build-isolation .`);
installed from it as docs/python.md says, into a virtual environment made
with the system's packages and into a scratch prefix (the layout the page
documents), the module imports from there and gives, to the last bit, what
the build tree's module gives. The build requirements are declared for a
pip that reaches an index."""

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


def _values(python, steel, cwd, path=""):
    """The module's path and its values as `python` imports it: with the
    tests' own PYTHONPATH (path None), none ("") or `path`."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH" or path is None}
    if path:
        env["PYTHONPATH"] = str(path)
    done = subprocess.run([str(python), "-c", SCRIPT, str(steel)], cwd=cwd, capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    where, values = done.stdout.splitlines()
    return pathlib.Path(where), values


def test_build_requirements_are_declared():
    text = (SOURCE / "pyproject.toml").read_text()
    requires = text.split("requires = [", 1)[1].split("]", 1)[0]
    for name in ("setuptools", "wheel", "pybind11"):
        assert f'"{name}' in requires, f"pyproject.toml does not require {name} to build"


def test_pip_wheel_into_a_venv_and_a_prefix(tmp_path):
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
    wheels = tmp_path / "wheels"
    done = subprocess.run(["/usr/bin/python3", "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                           "--no-index", "-w", str(wheels), "."], cwd=source, capture_output=True, text=True,
                          env={**os.environ, "AUS_JOBS": os.environ.get("AUS_JOBS", "4")})
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    (wheel,) = wheels.glob("morvane-*.whl")
    # The package's version is the project's VERSION, as the module's __version__.
    version = (SOURCE / "VERSION").read_text().split()[0]
    assert wheel.name.startswith(f"morvane-{version}-"), wheel.name
    assert morvane.__version__ == version
    steel = EXAMPLES / "c045-medium" / "heat-10Ks" / "inputfile3"
    where, here = _values(sys.executable, steel, tmp_path, None)
    assert where.is_relative_to(pathlib.Path(morvane.__file__).parents[1])

    # The virtual environment of the page: with the system's numpy.
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    done = subprocess.run([str(venv / "bin" / "python"), "-m", "pip", "install", "--no-deps", "--no-index",
                           str(wheel)], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    where, values = _values(venv / "bin" / "python", steel, tmp_path)
    assert where.is_relative_to(venv)
    assert values == here

    # A prefix: Debian's pip puts the package under PREFIX/local/lib/pythonX.Y/dist-packages.
    prefix = tmp_path / "prefix"
    done = subprocess.run(["/usr/bin/python3", "-m", "pip", "install", "--no-deps", "--no-index", "--prefix",
                           str(prefix), str(wheel)], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    packages = [p.parent.parent for p in prefix.rglob("morvane/__init__.py")]
    assert len(packages) == 1, packages
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    assert packages[0] in (prefix / "local" / "lib" / version / "dist-packages",
                           prefix / "lib" / version / "site-packages"), packages[0]
    assert list((packages[0] / "morvane").glob("_morvane*.so")), "no compiled module installed"
    assert (packages[0] / "morvane" / "py.typed").exists()
    where, values = _values("/usr/bin/python3", steel, tmp_path, packages[0])
    assert where.is_relative_to(prefix)
    assert values == here
