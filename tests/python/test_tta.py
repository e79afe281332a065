"""morvane.tta, the austenite's carbon and the quench from Python: the numbers
of morvane-tta -o, morvane --csv-carbon and morvane --quench-csv, to the last bit."""

import csv
import math
import os
import shutil
import subprocess

import numpy as np
import pytest

import morvane
from conftest import EXAMPLES

STEEL_FILE = EXAMPLES / "c045-medium" / "heat-1Ks" / "inputfile3"
# The programs' runs compared here are those of --equilibrium builtin
# (morvane's own default), without the cooling.
STEEL = morvane.Steel.from_file(STEEL_FILE, equilibrium="builtin")


def program(name):
    exe = os.environ.get(name)
    if not exe:
        pytest.skip(f"{name} is not set (run the tests through ctest)")
    return exe


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_tta_equals_the_program(tmp_path):
    out = tmp_path / "tta.csv"
    done = subprocess.run([program("MORVANE_TTA_EXE"), "--equilibrium", "builtin", "--holds", "730:760:15", "--longest-hold", "20", "--network",
                           "default", "-o", str(out), str(STEEL_FILE)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    rows = read_csv(out)
    diagram = morvane.tta(STEEL, [730.0, 745.0, 760.0], longest_hold=20.0, threads=2)
    arrays = [diagram.hold, diagram.t_start, diagram.t_50, diagram.t_pearlite_gone, diagram.t_finish,
              diagram.final_austenite]
    for name, values in zip(morvane.TTA_COLUMNS, arrays):
        expected = np.array([float(r[name]) if r[name] else math.nan for r in rows])
        assert np.array_equal(values, expected, equal_nan=True), name
    assert math.isnan(diagram.t_finish[0])  # 99 % is beyond the equilibrium at 730 degC
    assert diagram.t_50[0] > diagram.t_50[1] > diagram.t_50[2]
    with pytest.raises(ValueError):
        morvane.tta(STEEL, [10.0])


def test_carbon_and_quench_equal_the_program(tmp_path):
    run_dir = tmp_path / "run"
    run_dir.mkdir()
    shutil.copy(STEEL_FILE, run_dir / "inputfile3")
    time = [0.0, 74.0, 134.0]  # 10 K/s to 760 degC and a minute's hold: partial austenitisation
    temperature = [20.0, 760.0, 760.0]
    (run_dir / "temperature").write_text("".join(f"{t} {T}\n" for t, T in zip(time, temperature)) + "-1 0\n")
    done = subprocess.run([program("MORVANE_EXE"), "--dir", str(run_dir), "--network", "default", "--resolve",
                           "--csv", "results.csv", "--csv-carbon", "--quench-csv", "quench.csv",
                           "--quench-temperature", "25"], cwd=run_dir, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    result = morvane.run(STEEL, time, temperature, cooling=False)
    rows = read_csv(run_dir / "results.csv")
    assert np.array_equal(result.austenite_carbon, np.array([float(r["austenite_carbon_wt"]) for r in rows]))
    quenched = result.quench(temperature=25.0)
    (row,) = read_csv(run_dir / "quench.csv")
    assert list(row) == ["austenite_carbon_wt", "ms_C", "martensite", "retained_austenite", "ferrite", "pearlite",
                         "hardness_HV"]
    for column, value in zip(row, (quenched.austenite_carbon, quenched.ms, quenched.martensite,
                                   quenched.retained_austenite, quenched.ferrite, quenched.pearlite,
                                   quenched.hardness_HV)):
        assert float(row[column]) == value, column
    # Partly austenitised: carbon-rich austenite, so a lower Ms than the steel's own.
    assert quenched.austenite_carbon > 0.45  # the steel's carbon
    assert 0.0 < quenched.ferrite and quenched.retained_austenite > 0.0
