"""morvane.cct and morvane.ttt from Python: the numbers of morvane-cct -o and
morvane-ttt -o, to the last bit, and their arguments refused as the programs
refuse them."""

import csv
import math
import os
import subprocess

import numpy as np
import pytest

import morvane

# C45E of the grade table, as morvane-steel --grade C45E writes it with
# ferrite 5 um, spacing 0.2 um and colony 15 um.
C45E = ("0.45  0.25  0.65  0  0  0  0\n"
        "5e-06  1.2031250000000001e-05  2e-07  7.0312500000000015e-06  1.5e-05\n"
        "735\n0.013  5.334\n780\n")


def program(name):
    exe = os.environ.get(name)
    if not exe:
        pytest.skip(f"{name} is not set (run the tests through ctest)")
    return exe


def run_csv(tmp_path, exe, *args):
    steel_file = tmp_path / "inputfile3"
    steel_file.write_text(C45E)
    out = tmp_path / "diagram.csv"
    done = subprocess.run([program(exe), *args, "-o", str(out), str(steel_file)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(out, newline="") as f:
        return list(csv.DictReader(f)), morvane.Steel.from_file(steel_file)


def same_numbers(rows, columns, arrays):
    for column, values in zip(columns, arrays):
        for row, value in zip(rows, values):
            if row[column] == "":
                assert math.isnan(value), (column, row)
            else:
                assert float(row[column]) == value, (column, row[column], value)


def test_cct_equals_the_program(tmp_path):
    rows, steel = run_csv(tmp_path, "MORVANE_CCT_EXE", "--rates", "0.3,3,30,300", "--grain-size-astm", "6",
                          "--hold", "120")
    d = morvane.cct(steel, [0.3, 3, 30, 300], grain_size_astm=6, hold=120, threads=2)
    assert list(rows[0].keys()) == list(morvane.CCT_COLUMNS)
    same_numbers(rows, morvane.CCT_COLUMNS, [getattr(d, name) for name in d._ARRAYS[:len(morvane.CCT_COLUMNS)]])
    assert d.from_temperature == 830.0 and d.hold == 120.0
    assert d.ae3 == 780.0 and d.ae1 == 735.0
    total = d.ferrite + d.pearlite + d.bainite + d.martensite + d.retained_austenite
    np.testing.assert_allclose(total, 1.0, atol=1e-12)
    assert d.austenitised["austenite"] == pytest.approx(1.0)


def test_ttt_equals_the_program(tmp_path):
    rows, steel = run_csv(tmp_path, "MORVANE_TTT_EXE", "--holds", "400:700:25", "--longest-hold", "1e5")
    d = morvane.ttt(steel, np.arange(400.0, 701.0, 25.0), longest_hold=1e5)
    assert list(rows[0].keys()) == list(morvane.TTT_COLUMNS)
    same_numbers(rows, morvane.TTT_COLUMNS, [getattr(d, name) for name in d._ARRAYS[:len(morvane.TTT_COLUMNS)]])
    # The default holds: every 10 K from above Ms to below Ae3.
    default = morvane.ttt(steel)
    assert default.hold[0] > default.ms and default.hold[0] - 10.0 <= default.ms
    assert default.hold[-1] < default.ae3 and np.all(np.diff(default.hold) == 10.0)


def test_partly_austenitised_is_warned_of_and_bad_values_refused(tmp_path):
    (tmp_path / "inputfile3").write_text(C45E)
    steel = morvane.Steel.from_file(tmp_path / "inputfile3")
    with pytest.warns(morvane.InputWarning, match="partly austenitised"):
        morvane.cct(steel, [1.0], from_temperature=760.0, hold=10.0)
    for kwargs in ({"rates": [0.0]}, {"rates": [1.0], "from_temperature": 700.0}, {"rates": [1.0], "hold": -1.0},
                   {"rates": [1.0], "grain_size_astm": math.nan}):
        with pytest.raises(ValueError):
            morvane.cct(steel, **kwargs)
    for kwargs in ({"holds": []}, {"holds": [math.nan]}, {"holds": [500.0], "longest_hold": 0.0}):
        with pytest.raises(ValueError):
            morvane.ttt(steel, **kwargs)
