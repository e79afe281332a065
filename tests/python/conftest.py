"""Shared set-up of the Python module's tests: where the programs and the
shipped examples are (from the environment CTest gives), and helpers to read
the example files and to run the morvane program on them."""

import csv
import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("AUS_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"
CASES = sorted(p.parent.relative_to(EXAMPLES).as_posix() for p in EXAMPLES.glob("*/*/temperature"))
STEEL_FILES = [EXAMPLES / c / "inputfile3" for c in CASES]


def read_schedule(path):
    """The points of a "temperature" file before its terminating point."""
    time, temperature = [], []
    for line in pathlib.Path(path).read_text().splitlines():
        fields = line.replace(",", " ").split()
        if not fields:
            continue
        t, temp = float(fields[0]), float(fields[1])
        if t < 0.0:
            break
        time.append(t)
        temperature.append(temp)
    return time, temperature


def read_results_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return rows


@pytest.fixture
def morvane_exe():
    exe = os.environ.get("MORVANE_EXE")
    if not exe:
        pytest.skip("MORVANE_EXE is not set (run the tests through ctest)")
    return exe


@pytest.fixture
def run_program(morvane_exe, tmp_path):
    """Runs morvane in a scratch copy of an example case with the given options
    (__WORK__ in them stands for the copy); returns the copy and the completed
    process."""

    def run(case, *options):
        work = tmp_path / case.replace("/", "-")
        shutil.copytree(EXAMPLES / case, work)
        options = [o.replace("__WORK__", str(work)) for o in options]
        done = subprocess.run([morvane_exe, "--dir", str(work), *options], capture_output=True, text=True)
        return work, done

    return run
